#pragma once
// kest::Kcl_Compiler: the one way the rest of the program turns Kcl text
// into values. Readers make one on the stack for each file or text they
// read; every problem of the text leaves as a Parse_Error with the message
// and the line and column in the given text.
//
// A compiler serves any number of calls one after the other; a call that
// fails leaves it fit for the next. One thread at a time.

#include "core/kcl/Kcl_Code_Generator.h"
#include "core/kcl/Kcl_Parser.h"
#include "core/kcl/Kcl_Semantic_Analyzer.h"
#include "core/value/Value.h"

namespace kest {

class Kcl_Compiler
{
public:
    Kcl_Compiler() = default;
    Kcl_Compiler(const Kcl_Compiler&) = delete;
    Kcl_Compiler& operator=(const Kcl_Compiler&) = delete;

    // The value of the literal that is the whole text: length bytes read in
    // place (no copy, no terminator needed; a null text reads as empty).
    // Lines and columns count from 1 at the first byte. An empty text, or
    // one that does not begin with a literal, gives "Expected literal value"
    // at (0, 0).
    Value parseLiteral(const char* text, int length);

    // The function value compiled from the function definition that is the
    // whole text (read the same way): parsed, analysed, folded and turned
    // into byte code. An empty text, one whose first byte is NUL and one
    // that does not begin with "function" give "Expected function
    // definition" at (0, 0); every other problem is the Parse_Error of the
    // parser or the analyser, at the offending token or node, or "Function
    // too large" at the definition when its byte code would not fit the
    // operand fields.
    Value compileFunction(const char* text, int length);

private:
    // Built in this order, destroyed in the reverse one.
    Kcl_Parser parser_;
    Kcl_Semantic_Analyzer analyzer_;
    Kcl_Code_Generator generator_;
};

} // namespace kest
