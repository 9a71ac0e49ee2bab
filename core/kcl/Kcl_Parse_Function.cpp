// The function form: a whole text that is one function definition, and the
// definition procedure itself (also met inside expressions and literals).
#include "core/kcl/Kcl_Parser.h"

#include <memory>

namespace kest {

Kcl_Parser::Level::Level(Kcl_Parser& parser, Text_Position at) : nesting_(parser, at)
{
    if (parser.nesting_ > parser.peak_)
        parser.peak_ = parser.nesting_;
}

Ast_Function_Definition* Kcl_Parser::parseFunctionText(Stream& stream)
{
    return parseText(stream, [this]() -> Ast_Function_Definition* {
        peak_ = 0;
        std::unique_ptr<Ast_Function_Definition> definition(parseFunctionDefinition());
        if (!definition)
            return nullptr;
        expect(TokenEOF);
        return definition.release();
    });
}

Ast_Function_Definition* Kcl_Parser::parseFunctionDefinition()
{
    const std::optional<Token> keyword = accept(TokenFunction);
    if (!keyword)
        return nullptr;
    Level level(*this, keyword->position);
    expect(TokenLeftParen);
    auto definition = std::make_unique<Ast_Function_Definition>(keyword->position);

    // Parameters: identifiers, each with an optional default; a comma may
    // follow the last one.
    while (const std::optional<Token> name = acceptSymbol(true)) {
        std::unique_ptr<Ast_Expression> defaultValue;
        if (accept(TokenAssign)) {
            defaultValue.reset(parseAssignment());
            if (!defaultValue)
                throw Parse_Error("Expected expression", nextPosition());
            // Folded now, so that the analyser finds a constant default as
            // a literal.
            defaultValue.reset(foldExpression(defaultValue.release()));
        }
        // addParameter deletes both when it refuses.
        if (!definition->addParameter(new Ast_Symbol(name->value, name->position), defaultValue.release()))
            throw Parse_Error("Too many parameters", name->position);
        if (!accept(TokenComma))
            break;
    }
    if (std::optional<Token> symbol = acceptSymbol(false)) {
        if (!symbol->identifier)
            throw Parse_Error("Invalid parameter name", symbol->position);
        pushBack(std::move(*symbol));
    }
    expect(TokenRightParen);

    if (accept(TokenColon)) {
        // function (m) : keys -- the parameters go to the builtin as they are.
        const Token builtin = expectIdentifier(true);
        definition->setBuiltinName(builtin.value);
        definition->setBody(new Ast_Block(nullptr, Text_Position{}));
        return definition.release();
    }
    std::unique_ptr<Ast_Block> body(parseStatements(nullptr));
    // Falling off the end returns null.
    body->append(new Ast_Return(new Ast_Literal(Value(), Text_Position{})));
    definition->setBody(body.release());
    expect(TokenEnd);
    expect(TokenFunction);
    return definition.release();
}

} // namespace kest
