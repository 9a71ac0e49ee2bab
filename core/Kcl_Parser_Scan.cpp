// The Kcl tokenizer's scanners: numbers, strings, symbols, backquoted paths
// and operators. Each is called with the token's first character already
// read and the token start set; every error but a bad escape is reported at
// the token start.
#include "core/Kcl_Parser.h"

#include <cstring>

namespace kest {

namespace {

// The byte a backslash sequence stands for; -1 for no valid escape.
int escapedByte(int c)
{
    switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    case '"': return '"';
    case '\\': return '\\';
    default: return -1;
    }
}

// The value of a plain run of at most 15 decimal digits: exact in a double,
// so the same value the general number reader gives, without its detour
// through strtod.
Value digitsValue(const char* text, int length)
{
    int64_t n = 0;
    for (int i = 0; i < length; ++i)
        n = n * 10 + (text[i] - '0');
    return Value::fromInteger(n);
}

} // namespace

Value Kcl_Parser::numberValue(int length) const
{
    if (length <= 15) {
        int i = 0;
        while (i < length && hasCharClass(tokenText_[i], CharDigit))
            ++i;
        if (i == length)
            return digitsValue(tokenText_, length);
    }
    return Value::parseNumber(tokenText_, length);
}

Token Kcl_Parser::scanNumber(int first)
{
    int n = 0;
    // The buffer holds at most 1023 characters of a number; only the closing
    // "]" of a unit may be the 1024th.
    auto take = [&](int ch) {
        if (n >= kTokenBufferSize - 1)
            tokenError("Exceeded number length");
        tokenText_[n++] = char(ch);
    };
    // c is always the character after the ones taken: read, not yet taken.
    int c = first;
    bool hex = false;
    if (c == '0') {
        const int d = readChar();
        if (d == 'x' || d == 'X') {
            take(c);
            take(d);
            c = readChar();
            if (!hasCharClass(c, CharHexDigit))
                tokenError("Invalid number");
            while (hasCharClass(c, CharHexDigit)) {
                take(c);
                c = readChar();
            }
            hex = true;
        } else {
            take(c);
            c = d;
        }
    }
    if (!hex) {
        while (hasCharClass(c, CharDigit)) {
            take(c);
            c = readChar();
        }
        if (c == '.') {
            take(c);
            c = readChar();
            if (!hasCharClass(c, CharDigit))
                tokenError("Invalid number");
            while (hasCharClass(c, CharDigit)) {
                take(c);
                c = readChar();
            }
        }
        if (c == 'e' || c == 'E') {
            take(c);
            c = readChar();
            if (c == '+' || c == '-') {
                take(c);
                c = readChar();
            }
            if (!hasCharClass(c, CharDigit))
                tokenError("Invalid number");
            while (hasCharClass(c, CharDigit)) {
                take(c);
                c = readChar();
            }
        }
    }
    if (c == '[') {
        take(c);
        c = readChar();
        while (hasCharClass(c, CharUnit)) {
            take(c);
            c = readChar();
        }
        if (c != ']')
            tokenError("Unterminated units");
        tokenText_[n++] = char(c); // room is left for it (see take)
        c = readChar();
    }
    if (c != kEndOfInput) {
        unreadChar(c);
        if (!isDelimiter(c))
            tokenError("Invalid number");
    }
    Value value = numberValue(n);
    if (value.isNull())
        tokenError("Invalid number");
    return Token(TokenValue, tokenStart_, std::move(value));
}

Token Kcl_Parser::scanString(int first)
{
    if (first != '"')
        tokenError("Malformed string");
    int n = 0;
    for (;;) {
        int c = readChar();
        if (c == kEndOfInput || c == '\n')
            tokenError("Unterminated string");
        if (c == '"')
            break;
        if (c == '\\') {
            // Nothing is pushed back inside a string, so the next character
            // comes from the stream at the current line and column.
            const Text_Position escape{line_, column_};
            c = readChar();
            if (c == kEndOfInput || c == '\n')
                tokenError("Unterminated string");
            c = escapedByte(c);
            if (c < 0)
                throw Token_Error("Invalid escape sequence", escape);
        }
        if (n >= kTokenBufferSize - 1)
            tokenError("String length exceeded");
        tokenText_[n++] = char(c);
    }
    return Token(TokenValue, tokenStart_, Value::makeString(tokenText_, n));
}

Token Kcl_Parser::scanSymbol(int first)
{
    int n = 0;
    bool lowerCase = true; // every character a lower-case letter
    bool path = false;     // a "." or "'" seen
    int c = first;
    while (hasCharClass(c, CharSymbol)) {
        if (n >= kTokenBufferSize)
            tokenError("Symbol too long");
        tokenText_[n++] = char(c);
        lowerCase = lowerCase && c >= 'a' && c <= 'z';
        path = path || c == '.' || c == '\'';
        c = readChar();
    }
    if (c != kEndOfInput) {
        if (!isDelimiter(c))
            tokenError("Invalid symbol");
        unreadChar(c);
    }
    if (lowerCase) {
        const int type = lookupToken(tokenText_, n);
        if (type != kNoToken)
            return Token(Token_Type(type), tokenStart_);
        if (n == 4 && std::memcmp(tokenText_, "null", 4) == 0)
            return Token(TokenValue, tokenStart_, Value());
        if (n == 4 && std::memcmp(tokenText_, "true", 4) == 0)
            return Token(TokenValue, tokenStart_, Value(true));
        if (n == 5 && std::memcmp(tokenText_, "false", 5) == 0)
            return Token(TokenValue, tokenStart_, Value(false));
    }
    Token token;
    if (!makeSymbolToken(tokenText_, n, !path, tokenStart_, token))
        tokenError("Invalid symbol");
    return token;
}

Token Kcl_Parser::scanPath(int first)
{
    if (first != '`')
        tokenError("Malformed path expression");
    int n = 0;
    for (;;) {
        const int c = readChar();
        if (c == kEndOfInput || c == '\n')
            tokenError("Unterminated path expression");
        if (c == '`')
            break;
        if (n >= kTokenBufferSize - 1)
            tokenError("Path expression too long");
        tokenText_[n++] = char(c);
    }
    Token token;
    if (n == 0 || !makeSymbolToken(tokenText_, n, false, tokenStart_, token))
        tokenError("Invalid path expression");
    return token;
}

Token Kcl_Parser::scanOperator(int first)
{
    const int c = first;
    int type = kNoToken;
    const int d = readChar();
    if (d == kEndOfInput) {
        const char one = char(c);
        type = lookupToken(&one, 1);
    } else if (isDelimiter(c) || isDelimiter(d)) {
        if (isDelimiter(c) && isDelimiter(d) && !isWhiteSpace(d)) {
            const char two[2] = {char(c), char(d)};
            type = lookupToken(two, 2);
            if (type != kNoToken)
                return Token(Token_Type(type), tokenStart_);
        }
        unreadChar(d);
        const char one = char(c);
        type = lookupToken(&one, 1);
    } else {
        // No operator text holds a character that is not a delimiter, so
        // this run is unrecognised; it is read to its end all the same, so
        // that an overlong run is reported as such.
        int n = 0;
        tokenText_[n++] = char(c);
        int next = d;
        while (next != kEndOfInput && !isDelimiter(next)) {
            if (n >= kTokenBufferSize - 1)
                tokenError("Token size exceeded");
            tokenText_[n++] = char(next);
            next = readChar();
        }
        unreadChar(next);
        type = lookupToken(tokenText_, n);
    }
    if (type == kNoToken)
        tokenError("Unrecognized token");
    return Token(Token_Type(type), tokenStart_);
}

} // namespace kest
