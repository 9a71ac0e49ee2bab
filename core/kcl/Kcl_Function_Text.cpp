// Parse, analyse, fold, generate: the steps of compileFunction.
#include "core/kcl/Kcl_Function_Text.h"

#include "core/io/String_Stream.h"

namespace kest {

std::unique_ptr<Ast_Function_Definition> analyzeFunctionText(Kcl_Parser& parser, Kcl_Semantic_Analyzer& analyzer,
                                                             const char* text, int length)
{
    if (text == nullptr || length <= 0 || text[0] == '\0')
        throw Parse_Error("Expected function definition", Text_Position{0, 0});
    std::unique_ptr<Ast_Function_Definition> definition;
    {
        // The stream goes with the parse, also when it throws.
        std::unique_ptr<String_Stream> stream(String_Stream::open(text, length));
        definition.reset(parser.parseFunctionText(*stream));
    }
    if (!definition)
        throw Parse_Error("Expected function definition", Text_Position{0, 0});
    // A failed analysis takes the tree with it.
    analyzeDefinition(analyzer, *definition);
    return definition;
}

void analyzeDefinition(Kcl_Semantic_Analyzer& analyzer, Ast_Function_Definition& definition)
{
    analyzer.analyzeFunction(definition);
    // A definition folds in place: its result is itself.
    definition.fold();
}

Value generateDefinition(Kcl_Code_Generator& generator, Ast_Function_Definition& definition)
{
    Value function = generator.generateFunction(definition);
    if (function.isNull())
        throw Parse_Error("Function too large", definition.position());
    return function;
}

} // namespace kest
