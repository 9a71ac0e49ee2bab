#pragma once
// What the Kcl tokenizer knows about single bytes and token texts: the
// character classes, the lookup of keyword and operator texts, and the
// operator classes the parse procedures ask about.

#include "core/kcl/Kcl_Token.h"

#include <array>
#include <cstdint>

namespace kest {

// Bits of the character class table. White space and delimiter are the
// language's own classes (a number, a symbol and an unrecognised run end at a
// delimiter); the others spare the scanners a chain of range tests.
enum Char_Class : uint8_t {
    CharWhiteSpace = 1, // TAB, LF, CR, space
    CharDelimiter = 2,  // white space, ` ! % & ( ) * + , - . / : ; < = > ? [ ] ^ { }
    CharLetter = 4,     // A-Z, a-z
    CharDigit = 8,      // 0-9
    CharHexDigit = 16,  // 0-9, A-F, a-f
    CharSymbol = 32,    // what may follow a symbol's first letter: letters, digits, _ . '
    CharUnit = 64,      // inside a number's unit brackets: letters, digits, % * - / ^
};

// Indexed by the byte as an unsigned number; bytes 0x80..0xFF have no bit,
// so kEndOfInput (-1, read as 0xFF) falls in no class.
extern const std::array<uint8_t, 256> kCharClasses;

inline bool hasCharClass(int c, uint8_t bits) { return (kCharClasses[uint8_t(c)] & bits) != 0; }
inline bool isWhiteSpace(int c) { return hasCharClass(c, CharWhiteSpace); }
inline bool isDelimiter(int c) { return hasCharClass(c, CharDelimiter); }

// The keyword or operator (types 0..53) whose text is exactly length bytes
// of text; kNoToken when none is.
constexpr int kNoToken = -1;
int lookupToken(const char* text, int length);

// Operator classes of the expression grammar.
inline bool isAssignOperator(int type) { return type >= TokenAssign && type <= TokenConcatAssign; }
inline bool isUnaryOperator(int type) { return type == TokenMinus || type == TokenNot; }
// The binding level of a binary operator, 1 (and, or, xor, in) to 5 (^);
// 0 for every other type, "<<" and ">>" included (no construct takes them).
int binaryLevel(int type);
inline bool isBinaryOperator(int type) { return binaryLevel(type) > 0; }

} // namespace kest
