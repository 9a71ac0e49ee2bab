// Character classes and token text lookup of the Kcl tokenizer.
#include "core/kcl/Kcl_Lexicon.h"

#include <cstring>
#include <string_view>

namespace kest {

namespace {

constexpr std::array<uint8_t, 256> makeCharClasses()
{
    std::array<uint8_t, 256> t{};
    for (int c : {'\t', '\n', '\r', ' '})
        t[c] |= CharWhiteSpace | CharDelimiter;
    for (char c : std::string_view("`!%&()*+,-./:;<=>?[]^{}"))
        t[uint8_t(c)] |= CharDelimiter;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] |= CharLetter | CharSymbol | CharUnit;
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] |= CharLetter | CharSymbol | CharUnit;
    for (int c = '0'; c <= '9'; ++c)
        t[c] |= CharDigit | CharHexDigit | CharSymbol | CharUnit;
    for (int c = 'A'; c <= 'F'; ++c) {
        t[c] |= CharHexDigit;
        t[c + 'a' - 'A'] |= CharHexDigit;
    }
    for (char c : std::string_view("_.'"))
        t[uint8_t(c)] |= CharSymbol;
    for (char c : std::string_view("%*-/^"))
        t[uint8_t(c)] |= CharUnit;
    return t;
}

// The matched texts grouped by their first byte, so that a lookup compares
// against the two or three candidates that could match rather than all 54.
struct Lookup_Index {
    // For each first byte: the matched types beginning with it, then -1.
    int8_t candidates[256][8];
    uint8_t lengths[kLastMatchedToken + 1];
    // The one-character texts by their byte, kNoToken for the others.
    int8_t single[256];

    Lookup_Index()
    {
        std::memset(candidates, -1, sizeof candidates);
        std::memset(single, kNoToken, sizeof single);
        int counts[256] = {};
        for (int type = 0; type <= kLastMatchedToken; ++type) {
            const uint8_t first = uint8_t(tokenName(type)[0]);
            candidates[first][counts[first]++] = int8_t(type);
            lengths[type] = uint8_t(std::strlen(tokenName(type)));
            if (lengths[type] == 1)
                single[first] = int8_t(type);
        }
    }
};

const Lookup_Index& lookupIndex()
{
    static const Lookup_Index index;
    return index;
}

} // namespace

constinit const std::array<uint8_t, 256> kCharClasses = makeCharClasses();

int lookupToken(const char* text, int length)
{
    if (text == nullptr || length <= 0)
        return kNoToken;
    const Lookup_Index& index = lookupIndex();
    if (length == 1)
        return index.single[uint8_t(text[0])];
    for (int8_t type : index.candidates[uint8_t(text[0])]) {
        if (type < 0)
            break;
        if (index.lengths[type] == length && std::memcmp(tokenName(type), text, size_t(length)) == 0)
            return type;
    }
    return kNoToken;
}

int binaryLevel(int type)
{
    switch (type) {
    case TokenAnd:
    case TokenXor:
    case TokenIn:
    case TokenOr:
        return 1;
    case TokenGreaterEqual:
    case TokenLessEqual:
    case TokenNotEqual:
    case TokenGreater:
    case TokenLess:
    case TokenEqual:
        return 2;
    case TokenMinus:
    case TokenPlus:
    case TokenAmpersand:
        return 3;
    case TokenStar:
    case TokenSlash:
    case TokenPercent:
        return 4;
    case TokenCaret:
        return 5;
    default:
        return 0;
    }
}

} // namespace kest
