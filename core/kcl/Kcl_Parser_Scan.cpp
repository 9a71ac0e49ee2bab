// The Kcl tokenizer's scanners: numbers, strings, symbols, backquoted paths
// and operators. Each is called with the token's first character already
// read and the token start set; every error but a bad escape is reported at
// the token start.
#include "core/kcl/Kcl_Parser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kest {

namespace {

// The byte a backslash sequence stands for; -1 for no valid escape.
int escapedByte(int c)
{
    switch (c) {
    case 'a':
        return 7;
    case 'b':
        return 8;
    case 'f':
        return 12;
    case 'n':
        return 10;
    case 'r':
        return 13;
    case 't':
        return 9;
    case 'v':
        return 11;
    case '"':
        return '"';
    case '\\':
        return '\\';
    default:
        return -1;
    }
}

// Eight bytes as a number whose low byte is the first in memory.
inline uint64_t loadLittleEndian(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

// The index (0..7) of the first of eight bytes (low byte first) that ends a
// run of plain string text: a control character, the double quote or the
// backslash; 8 when none does. Each test flags its lowest matching byte
// exactly (a borrow only reaches the bytes above it).
inline int firstStringStop(uint64_t v)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    auto zeroBytes = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    const uint64_t mask =
        ((v - kOnes * 0x20) & ~v & kHighs) | zeroBytes(v ^ (kOnes * '"')) | zeroBytes(v ^ (kOnes * '\\'));
    return mask == 0 ? 8 : std::countr_zero(mask) >> 3;
}

// The value of a plain decimal number (digits, an optional fraction and
// exponent, no unit) when it can be had exactly without strtod: at most
// 2^53 as an integer of all its digits and a power of ten up to 10^22, so
// that one multiplication or division rounds correctly, as strtod does.
// False for every other text, which goes to the general number reader.
bool fastDecimal(const char* text, int length, Value& out)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr uint64_t kExactLimit = uint64_t(1) << 53;
    uint64_t mantissa = 0;
    int scale = 0; // the power of ten applied to the mantissa
    int i = 0;
    auto digits = [&](bool fraction) {
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
            mantissa = mantissa * 10 + uint64_t(text[i] - '0');
            if (mantissa > kExactLimit)
                return false;
            if (fraction)
                --scale;
        }
        return true;
    };
    if (!digits(false))
        return false;
    if (i < length && text[i] == '.') {
        ++i;
        if (!digits(true))
            return false;
    }
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative = i < length && text[i] == '-';
        if (i < length && (text[i] == '-' || text[i] == '+'))
            ++i;
        int exponent = 0;
        for (int n = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i, ++n) {
            if (n == 4)
                return false;
            exponent = exponent * 10 + (text[i] - '0');
        }
        scale += negative ? -exponent : exponent;
    }
    if (i != length || scale < -22 || scale > 22)
        return false;
    const double d = scale < 0 ? double(mantissa) / kPowers[-scale] : double(mantissa) * kPowers[scale];
    // As the number reader makes it: an integral value within 48 bits is
    // an integer word, anything else a double.
    constexpr double kInt48Limit = 140737488355328.0;
    if (d == std::floor(d) && d < kInt48Limit)
        out = Value::fromInteger(int64_t(d));
    else
        out = Value::fromDouble(d);
    return true;
}

} // namespace

Value Kcl_Parser::numberValue(int length) const
{
    // The number reader takes at most 62 characters; the fast path keeps
    // to the same texts.
    constexpr int kMaxNumberText = 62;
    Value value;
    if (length <= kMaxNumberText && fastDecimal(tokenText_, length, value))
        return value;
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

void Kcl_Parser::appendStringBytes(const char* bytes, size_t count)
{
    const size_t have = stringText_.size();
    if (count > size_t(kMaxStringBytes) - have)
        tokenError("String length exceeded");
    // Room grows by doubling, but never past the limit.
    if (have + count > stringText_.capacity())
        stringText_.reserve(std::min(std::max(have + count, 2 * stringText_.capacity()), size_t(kMaxStringBytes)));
    stringText_.append(bytes, count);
}

Token Kcl_Parser::scanString(int first)
{
    if (first != '"')
        tokenError("Malformed string");
    stringText_.clear();
    for (;;) {
        // Plain bytes straight from the chunk, eight at a time; the
        // character loop below takes everything that needs a decision.
        if (unreadCount_ == 0 && next_ != end_) {
            const unsigned char* p = next_;
            for (int k = 8; k == 8;) {
                // The chunk has eight spare bytes after its end.
                k = firstStringStop(loadLittleEndian(p));
                if (k > end_ - p)
                    k = int(end_ - p);
                p += k;
            }
            const int run = int(p - next_);
            const char* text = reinterpret_cast<const char*>(next_);
            if (stringText_.empty() && p != end_ && *p == '"') {
                // The whole string lies in the chunk: no copy.
                column_ += run + 1;
                next_ = p + 1;
                return Token(TokenValue, tokenStart_, internString(text, run));
            }
            appendStringBytes(text, size_t(run));
            // No TAB, LF or CR among them: one column each.
            column_ += run;
            next_ += run;
        }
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
        const char byte = char(c);
        appendStringBytes(&byte, 1);
    }
    return Token(TokenValue, tokenStart_, internString(stringText_.data(), int(stringText_.size())));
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
