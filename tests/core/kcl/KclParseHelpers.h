#pragma once
// Running function texts through the parser (and the analyser and folding)
// for the parser tests, with results as text: a tree dump, or
// "line:column message" for a Parse_Error.

#include "AstPrinter.h"

#include "core/kcl/Kcl_Function_Text.h"
#include "core/kcl/Kcl_Parser.h"
#include "core/kcl/Kcl_Semantic_Analyzer.h"
#include "core/io/String_Stream.h"

#include <memory>
#include <string>

namespace kcltest {

inline std::string errorText(const kest::Parse_Error& e)
{
    return std::to_string(e.position().line) + ":" + std::to_string(e.position().column) + " " +
           std::string(e.what(), e.length());
}

// The parser's tree of the whole text; null when it does not begin with
// "function". Parse errors propagate.
inline std::unique_ptr<kest::Ast_Function_Definition> parseFunction(kest::Kcl_Parser& parser, const std::string& text)
{
    std::unique_ptr<kest::String_Stream> stream(kest::String_Stream::open(text.data(), int(text.size())));
    return std::unique_ptr<kest::Ast_Function_Definition>(parser.parseFunctionText(*stream));
}

// The parsed tree's dump, "<none>" when the text holds no definition, or the
// error.
inline std::string parsed(kest::Kcl_Parser& parser, const std::string& text)
{
    try {
        std::unique_ptr<kest::Ast_Function_Definition> d = parseFunction(parser, text);
        return printAst(d.get());
    } catch (const kest::Parse_Error& e) {
        return errorText(e);
    }
}

// The same after analysis and folding (the order of compileFunction).
inline std::string analysed(kest::Kcl_Parser& parser, kest::Kcl_Semantic_Analyzer& analyzer, const std::string& text,
                            PrintOptions options = {})
{
    try {
        std::unique_ptr<kest::Ast_Function_Definition> d =
            kest::analyzeFunctionText(parser, analyzer, text.data(), int(text.size()));
        return printAst(d.get(), options);
    } catch (const kest::Parse_Error& e) {
        return errorText(e);
    }
}

// "function () " + statements + " end function"
inline std::string inFunction(const std::string& statements) { return "function () " + statements + " end function"; }

// The statements of a parsed body without the "return null" the parser
// appends, as printed by printAst, separated by spaces; or the error.
inline std::string statements(kest::Kcl_Parser& parser, const std::string& body, bool analyse = false)
{
    try {
        std::unique_ptr<kest::Ast_Function_Definition> d;
        const std::string text = inFunction(body);
        if (analyse) {
            kest::Kcl_Semantic_Analyzer analyzer;
            d = kest::analyzeFunctionText(parser, analyzer, text.data(), int(text.size()));
        } else {
            d = parseFunction(parser, text);
        }
        std::string out;
        for (kest::Ast_Statement* s = d->body()->first(); s != nullptr; s = s->next()) {
            const std::string one = printAst(s);
            if (s->next() == nullptr) {
                if (one != "(return null)")
                    out += "<last statement is not the appended return: " + one + ">";
                break;
            }
            if (!out.empty())
                out += ' ';
            out += one;
        }
        return out;
    } catch (const kest::Parse_Error& e) {
        return errorText(e);
    }
}

} // namespace kcltest
