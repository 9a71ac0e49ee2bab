#pragma once
// A function text up to the point where code is generated: parsed, checked
// by the semantic analyser, then folded -- the order of compileFunction,
// which adds only the code generation. Tests of the front end use it
// directly.

#include "core/Kcl_Ast.h"
#include "core/Kcl_Parser.h"
#include "core/Kcl_Semantic_Analyzer.h"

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

} // namespace kest
