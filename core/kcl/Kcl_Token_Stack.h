#pragma once
// Scanned Kcl tokens and the parser's push-back stack.
//
// A token is a small value (type, position and, for values and symbols, a
// kest::Value), copied rather than shared: the parse procedures pass tokens
// around and push them back, and a copy costs no more than a reference
// count while a shared object would cost an allocation per token.

#include "core/kcl/Kcl_Token.h"
#include "core/kcl/Kest_Exception.h"
#include "core/value/Value.h"

#include <cstdint>

namespace kest {

struct Token {
    Token_Type type = TokenEOF;
    Text_Position position;
    // A value token: the number, vector, string, null, true or false.
    // A symbol token: the name, a string.
    Value value;
    // A symbol token: true for a plain identifier (letters, digits and "_"),
    // false for a settings path (with "." or "'", or backquoted).
    bool identifier = false;

    Token() = default;
    Token(Token_Type t, Text_Position at) : type(t), position(at) {}
    Token(Token_Type t, Text_Position at, Value v, bool isIdentifier = false)
        : type(t)
        , position(at)
        , value(static_cast<Value&&>(v))
        , identifier(isIdentifier)
    {}

    // The name of a symbol token.
    const Value& name() const { return value; }
    // The type's text as parse errors quote it: the keyword or operator,
    // "value", "symbol" or "EOF".
    const char* typeName() const { return tokenName(type); }
};

// A symbol token for length bytes of text at the position, when the text
// has the syntax of a settings path (NVDB::checkPath); false otherwise. The
// scanners turn false into their own message ("Invalid symbol", "Invalid
// path expression").
bool makeSymbolToken(const char* text, int length, bool identifier, Text_Position position, Token& out);

// Tokens pushed back by the parser, taken back last in, first out. The
// grammar never needs more than three.
class Token_Stack
{
public:
    static constexpr int64_t kCapacity = 3;

    int64_t capacity() const noexcept { return kCapacity; }
    int64_t count() const noexcept { return count_; }
    bool isEmpty() const noexcept { return count_ == 0; }

    // Stack_Error "stack is full" for a fourth token.
    void push(const Token& token);
    void push(Token&& token);
    // Stack_Error "stack is empty" when there is nothing to pop.
    Token pop();
    // The token a pop would return; only meaningful when not empty.
    const Token& top() const noexcept { return items_[count_ > 0 ? count_ - 1 : 0]; }
    void clear();

private:
    int64_t count_ = 0;
    Token items_[kCapacity];
};

} // namespace kest
