// Expression procedures of the function form, from the loosest binding
// (assignment, right to left) to primaries.
//
// Tree heights. Recursive constructs count their nesting with Level; the
// two chains that are read in a loop, binary operators and indexing, make
// trees deeper with every link without any recursion. So that later walks
// stay shallow, each chain works out the height of what it built, in
// nesting levels: peak_ is set to the chain's own level before an operand
// is parsed, so afterwards it tells how deep the operand reached; a chain
// refuses the link that would take it past kMaxNesting and leaves its own
// height in peak_ for the chain around it.
#include "core/kcl/Kcl_Parser.h"

#include <algorithm>
#include <memory>
#include <string>

namespace kest {

namespace {

[[noreturn]] void failAt(const char* message, Text_Position at) { throw Parse_Error(message, at); }

} // namespace

Ast_Expression* Kcl_Parser::parseRequiredExpression()
{
    Ast_Expression* expression = parseAssignment();
    if (expression == nullptr)
        failAt("Expected expression", nextPosition());
    return expression;
}

Ast_Expression* Kcl_Parser::parseDefinitionOrExpression()
{
    if (Ast_Expression* definition = parseFunctionDefinition())
        return definition;
    return parseAssignment();
}

Ast_Expression* Kcl_Parser::parseRequiredDefinitionOrExpression()
{
    if (Ast_Expression* definition = parseFunctionDefinition())
        return definition;
    return parseRequiredExpression();
}

Ast_Expression* Kcl_Parser::parseAssignment()
{
    std::unique_ptr<Ast_Expression> target(parseConditional());
    if (!target)
        return nullptr;
    const std::optional<Token> op = acceptAssignOp();
    if (!op)
        return target.release();

    std::unique_ptr<Ast_Expression> value;
    {
        Level level(*this, op->position);
        value.reset(parseFunctionDefinition());
        if (value) {
            // A function value is stored, never combined with the old one.
            if (op->type != TokenAssign) {
                const std::string message =
                    std::string("Expected '") + tokenName(TokenAssign) + "', found '" + tokenName(op->type) + "'";
                throw Token_Error(message.data(), message.size(), op->position);
            }
        } else {
            // a := b := c groups from the right.
            value.reset(parseAssignment());
            if (!value)
                failAt("Expected expression", nextPosition());
        }
    }
    Ast_Assign* node = makeAssign(op->type, target.get(), value.get(), op->position);
    if (node == nullptr)
        failAt("Parser failure", op->position);
    target.release();
    value.release();
    return node;
}

Ast_Expression* Kcl_Parser::parseConditional()
{
    std::unique_ptr<Ast_Expression> condition(parseBinary(0));
    if (!condition)
        return nullptr;
    const std::optional<Token> question = accept(TokenQuestion);
    if (!question)
        return condition.release();
    // Both arms are conditionals: c ? a : d ? b : e groups from the right.
    Level level(*this, question->position);
    std::unique_ptr<Ast_Expression> thenArm(parseConditional());
    if (!thenArm)
        failAt("Expected expression", nextPosition());
    expect(TokenColon);
    std::unique_ptr<Ast_Expression> elseArm(parseConditional());
    if (!elseArm)
        failAt("Expected expression", nextPosition());
    return new Ast_Conditional(condition.release(), thenArm.release(), elseArm.release(), question->position);
}

Ast_Expression* Kcl_Parser::parseBinary(int minimumLevel)
{
    const int start = nesting_;
    const int outerPeak = peak_;
    peak_ = start;
    std::unique_ptr<Ast_Expression> left(parseUnary());
    if (!left) {
        peak_ = outerPeak;
        return nullptr;
    }
    int height = peak_ - start;
    while (std::optional<Token> op = acceptBinaryOp()) {
        const int level = binaryLevel(op->type);
        if (level <= minimumLevel) {
            pushBack(std::move(*op));
            break;
        }
        // The right side takes only operators that bind tighter, so equal
        // levels group from the left: 2^3^2 is (2^3)^2.
        peak_ = start;
        std::unique_ptr<Ast_Expression> right(parseBinary(level));
        if (!right)
            failAt("Expected operand", nextPosition());
        height = std::max(height, peak_ - start) + 1;
        if (start + height > kMaxNesting)
            failAt("Nesting too deep", op->position);
        Ast_Binary_Op* node = makeBinaryOp(op->type, left.get(), right.get(), op->position);
        if (node == nullptr)
            failAt("Parser failure", op->position);
        left.release();
        right.release();
        left.reset(node);
    }
    peak_ = std::max(outerPeak, start + height);
    return left.release();
}

Ast_Expression* Kcl_Parser::parseUnary()
{
    const std::optional<Token> op = acceptUnaryOp();
    if (!op)
        return parsePostfix();
    Level level(*this, op->position);
    std::unique_ptr<Ast_Expression> operand(parseUnary());
    if (!operand)
        failAt("Expected operand", nextPosition());
    Ast_Unary_Op* node = makeUnaryOp(op->type, operand.get(), op->position);
    if (node == nullptr)
        failAt("Parser failure", op->position);
    operand.release();
    return node;
}

Ast_Expression* Kcl_Parser::parsePostfix()
{
    const int start = nesting_;
    const int outerPeak = peak_;
    peak_ = start;
    std::unique_ptr<Ast_Expression> indexed(parsePrimary());
    if (!indexed) {
        peak_ = outerPeak;
        return nullptr;
    }
    int height = peak_ - start;
    while (const std::optional<Token> open = accept(TokenLeftBracket)) {
        peak_ = start;
        std::unique_ptr<Ast_Expression> index;
        {
            Level level(*this, open->position);
            index.reset(parseRequiredExpression());
            expect(TokenRightBracket);
        }
        height = std::max(height, peak_ - start) + 1;
        if (start + height > kMaxNesting)
            failAt("Nesting too deep", open->position);
        const Text_Position at = index->position();
        indexed.reset(new Ast_Nth(indexed.release(), index.release(), at));
    }
    peak_ = std::max(outerPeak, start + height);
    return indexed.release();
}

Ast_Expression* Kcl_Parser::parsePrimary()
{
    if (Ast_Expression* constructor = parseConstructor())
        return constructor;
    if (Ast_Expression* call = parseCall())
        return call;
    if (const std::optional<Token> symbol = acceptSymbol(false))
        return new Ast_Symbol(symbol->value, symbol->position);
    if (const std::optional<Token> open = accept(TokenLeftParen)) {
        Level level(*this, open->position);
        std::unique_ptr<Ast_Expression> inner(parseRequiredExpression());
        expect(TokenRightParen);
        return inner.release();
    }
    return nullptr;
}

Ast_Expression* Kcl_Parser::parseConstructor()
{
    if (const std::optional<Token> value = accept(TokenValue))
        return new Ast_Literal(value->value, value->position);

    if (const std::optional<Token> open = accept(TokenLeftBracket)) {
        Level level(*this, open->position);
        auto list = std::make_unique<Ast_List>(open->position);
        // No comma after the last element.
        if (Ast_Expression* element = parseDefinitionOrExpression()) {
            list->add(element);
            while (accept(TokenComma))
                list->add(parseRequiredDefinitionOrExpression());
        }
        expect(TokenRightBracket);
        return list.release();
    }

    if (const std::optional<Token> open = accept(TokenLeftBrace)) {
        Level level(*this, open->position);
        auto map = std::make_unique<Ast_Map>(open->position);
        // A comma may follow the last entry: a missing key ends the entries.
        for (;;) {
            std::unique_ptr<Ast_Expression> key(parseAssignment());
            if (!key)
                break;
            expect(TokenColon);
            std::unique_ptr<Ast_Expression> value(parseRequiredDefinitionOrExpression());
            map->add(key.release(), value.release());
            if (!accept(TokenComma))
                break;
        }
        expect(TokenRightBrace);
        return map.release();
    }
    return nullptr;
}

Ast_Expression* Kcl_Parser::parseCall()
{
    std::unique_ptr<Ast_Function_Call> call;
    Text_Position openAt;
    if (const std::optional<Token> self = accept(TokenSelf)) {
        openAt = expect(TokenLeftParen).position;
        call = std::make_unique<Ast_Function_Call>(self->position);
    } else if (std::optional<Token> name = acceptSymbol(false)) {
        const std::optional<Token> open = accept(TokenLeftParen);
        if (!open) {
            // A plain symbol: the primary takes it.
            pushBack(std::move(*name));
            return nullptr;
        }
        openAt = open->position;
        call = std::make_unique<Ast_Function_Call>(name->value, name->position);
    } else {
        return nullptr;
    }
    Level level(*this, openAt);
    parseArguments(*call);
    expect(TokenRightParen);
    return call.release();
}

void Kcl_Parser::parseArguments(Ast_Function_Call& call)
{
    // No comma after the last argument.
    Ast_Expression* argument = parseDefinitionOrExpression();
    while (argument != nullptr) {
        const Text_Position at = argument->position();
        // addArgument deletes the argument when it refuses.
        if (!call.addArgument(argument))
            failAt("Too many arguments", at);
        argument = accept(TokenComma) ? parseRequiredDefinitionOrExpression() : nullptr;
    }
}

} // namespace kest
