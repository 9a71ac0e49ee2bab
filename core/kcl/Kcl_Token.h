#pragma once
// Token types of the Kcl language. The numbers are stored in the syntax tree
// (operator nodes) and their texts appear in parse error messages, so both
// stay fixed. Keywords and operators come first (0..53, the texts the
// tokenizer matches against); value, symbol and EOF name the other tokens.

#include <cstdint>

namespace kest {

enum Token_Type : int32_t {
    TokenFunction = 0,
    TokenReturn = 1,
    TokenBlock = 2,
    TokenElsif = 3,
    TokenWhile = 4,
    TokenElse = 5,
    TokenExit = 6,
    TokenLoop = 7,
    TokenSelf = 8,
    TokenStep = 9,
    TokenThen = 10,
    TokenWhen = 11,
    TokenAnd = 12,
    TokenEnd = 13,
    TokenFor = 14,
    TokenVar = 15,
    TokenXor = 16,
    TokenIf = 17,
    TokenIn = 18,
    TokenIs = 19,
    TokenOr = 20,
    TokenTo = 21,
    TokenAssign = 22,       // :=
    TokenAddAssign = 23,    // +=
    TokenSubAssign = 24,    // -=
    TokenMulAssign = 25,    // *=
    TokenDivAssign = 26,    // /=
    TokenConcatAssign = 27, // &=
    TokenGreaterEqual = 28, // >=
    TokenLessEqual = 29,    // <=
    TokenNotEqual = 30,     // !=
    TokenShiftLeft = 31,    // << (scanned, accepted by no construct)
    TokenShiftRight = 32,   // >>
    TokenGreater = 33,      // >
    TokenLess = 34,         // <
    TokenEqual = 35,        // =
    TokenMinus = 36,        // -
    TokenNot = 37,          // !
    TokenStar = 38,         // *
    TokenSlash = 39,        // /
    TokenPercent = 40,      // %
    TokenPlus = 41,         // +
    TokenAmpersand = 42,    // &
    TokenCaret = 43,        // ^
    TokenLeftParen = 44,
    TokenRightParen = 45,
    TokenLeftBrace = 46,
    TokenRightBrace = 47,
    TokenLeftBracket = 48,
    TokenRightBracket = 49,
    TokenQuestion = 50,
    TokenColon = 51,
    TokenSemicolon = 52,
    TokenComma = 53,
    TokenValue = 54,  // a number, vector, string, null, true or false
    TokenSymbol = 55, // an identifier or a settings path
    TokenEOF = 56,
};

constexpr int kTokenTypeCount = 57;
// Types 0..kLastMatchedToken are matched against scanned text.
constexpr int kLastMatchedToken = TokenComma;

// The text of a token type: the keyword or operator itself, "value",
// "symbol" or "EOF"; "" for a number outside 0..56.
const char* tokenName(int type);

} // namespace kest
