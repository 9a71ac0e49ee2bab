// Token type texts, indexed by Token_Type.
#include "core/kcl/Kcl_Token.h"

namespace kest {

namespace {

// The texts follow Token_Type order one for one, so adding, dropping or moving an entry shifts the
// text of every later type. With the array sized by kTokenTypeCount, a surplus entry fails to
// compile and a missing one leaves a null pointer at the end.
constexpr const char* kTokenNames[kTokenTypeCount] = {
    "function", "return", "block", "elsif", "while", "else", "exit",  "loop",   "self", "step", "then", "when",
    "and",      "end",    "for",   "var",   "xor",   "if",   "in",    "is",     "or",   "to",   ":=",   "+=",
    "-=",       "*=",     "/=",    "&=",    ">=",    "<=",   "!=",    "<<",     ">>",   ">",    "<",    "=",
    "-",        "!",      "*",     "/",     "%",     "+",    "&",     "^",      "(",    ")",    "{",    "}",
    "[",        "]",      "?",     ":",     ";",     ",",    "value", "symbol", "EOF",
};

} // namespace

const char* tokenName(int type)
{
    // Any number outside the table gives "" instead of reading past either end of the array.
    if (type < 0 || type >= kTokenTypeCount)
        return "";
    return kTokenNames[type];
}

} // namespace kest
