// Token type numbers and their texts, which parse errors quote.
#include "core/kcl/Kcl_Token.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(KclToken, NumbersAndTexts)
{
    // Indexed by token number: the text at index t must be tokenName(t). The last three entries,
    // value, symbol and EOF, name kinds of token rather than text that is matched.
    const char* const texts[kest::kTokenTypeCount] = {
        "function", "return", "block", "elsif", "while", "else", "exit",  "loop",   "self", "step", "then", "when",
        "and",      "end",    "for",   "var",   "xor",   "if",   "in",    "is",     "or",   "to",   ":=",   "+=",
        "-=",       "*=",     "/=",    "&=",    ">=",    "<=",   "!=",    "<<",     ">>",   ">",    "<",    "=",
        "-",        "!",      "*",     "/",     "%",     "+",    "&",     "^",      "(",    ")",    "{",    "}",
        "[",        "]",      "?",     ":",     ";",     ",",    "value", "symbol", "EOF",
    };
    for (int t = 0; t < kest::kTokenTypeCount; ++t)
        EXPECT_STREQ(kest::tokenName(t), texts[t]) << t;
    // The matched texts (0..53) are all different, so a lookup is unambiguous.
    std::set<std::string> matched;
    for (int t = 0; t <= kest::kLastMatchedToken; ++t)
        matched.insert(kest::tokenName(t));
    // The set size equals the count only if no two matched texts are the same.
    EXPECT_EQ(matched.size(), size_t(kest::kLastMatchedToken + 1));
}

TEST(KclToken, NamedConstantsCarryTheirNumbers)
{
    const struct {
        kest::Token_Type type;
        const char* text;
    } cases[] = {
        {kest::TokenFunction, "function"},
        {kest::TokenAnd, "and"},
        {kest::TokenTo, "to"},
        {kest::TokenAssign, ":="},
        {kest::TokenConcatAssign, "&="},
        {kest::TokenNotEqual, "!="},
        {kest::TokenShiftRight, ">>"},
        {kest::TokenEqual, "="},
        {kest::TokenMinus, "-"},
        {kest::TokenNot, "!"},
        {kest::TokenCaret, "^"},
        {kest::TokenComma, ","},
        {kest::TokenValue, "value"},
        {kest::TokenSymbol, "symbol"},
        {kest::TokenEOF, "EOF"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(kest::tokenName(c.type), c.text);
    // EOF is the last number, 56, so 57 is the first number past the end.
    EXPECT_EQ(kest::TokenEOF, 56);
    EXPECT_EQ(kest::kLastMatchedToken, 53);
}

TEST(KclToken, OutOfRangeIsEmpty)
{
    // Numbers below zero and from 57 up give an empty string, not a missing one.
    for (int t : {-1, 57, 1000})
        EXPECT_STREQ(kest::tokenName(t), "") << t;
}

} // namespace
