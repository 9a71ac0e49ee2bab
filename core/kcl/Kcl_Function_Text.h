#pragma once
// A function text up to the point where code is generated: parsed, checked
// by the semantic analyser, then folded -- the order of compileFunction,
// which adds only the code generation. Tests of the front end use it
// directly; function literals inside a literal text take the same steps.

#include "core/kcl/Kcl_Ast.h"
#include "core/kcl/Kcl_Code_Generator.h"
#include "core/kcl/Kcl_Parser.h"
#include "core/kcl/Kcl_Semantic_Analyzer.h"

#include <memory>

namespace kest {

// The analysed and folded definition that is the whole text (length bytes,
// read in place; no terminator needed). An empty text, one whose first byte
// is NUL and one that does not begin with "function" give "Expected function
// definition" at (0, 0); every other problem leaves as the Parse_Error of
// the parser or the analyser. Parser and analyser are fit for the next text
// afterwards, whatever happened.
std::unique_ptr<Ast_Function_Definition> analyzeFunctionText(Kcl_Parser& parser, Kcl_Semantic_Analyzer& analyzer,
                                                             const char* text, int length);

// The steps after parsing, for every parsed definition: the analyser's check
// (its Parse_Error leaves unchanged), then folding in place.
void analyzeDefinition(Kcl_Semantic_Analyzer& analyzer, Ast_Function_Definition& definition);

// The function value of an analysed definition; "Function too large" at the
// definition when its byte code would not fit the operand fields.
Value generateDefinition(Kcl_Code_Generator& generator, Ast_Function_Definition& definition);

} // namespace kest
