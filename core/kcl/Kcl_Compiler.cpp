// The compiler entry points over in-memory text.
#include "core/kcl/Kcl_Compiler.h"

#include "core/kcl/Kcl_Function_Text.h"
#include "core/io/String_Stream.h"

#include <memory>

namespace kest {

Value Kcl_Compiler::parseLiteral(const char* text, int length)
{
    if (text == nullptr || length < 0)
        length = 0;
    // The stream goes with the call, also when the parse throws.
    std::unique_ptr<String_Stream> stream(String_Stream::open(text != nullptr ? text : "", length));
    std::unique_ptr<Ast_Literal> literal(parser_.parseLiteralText(*stream));
    if (!literal)
        throw Parse_Error("Expected literal value", Text_Position{0, 0});
    return literal->value();
}

Value Kcl_Compiler::compileFunction(const char* text, int length)
{
    // Parser and analyser are fit for the next text however this one ends;
    // the generator starts every function from empty lists.
    const std::unique_ptr<Ast_Function_Definition> definition = analyzeFunctionText(parser_, analyzer_, text, length);
    return generateDefinition(generator_, *definition);
}

} // namespace kest
