// Base64 writer and strict decoder.
#include "core/text/Base64.h"

#include "core/io/Stream.h"

namespace kest {
namespace {

// Indexed by a 6-bit value; the 65th byte holds the string literal's NUL.
constexpr char kAlphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a character, or -1.
int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // "=" also gives -1, so padding anywhere it is not expected fails the decode.
    return -1;
}

} // namespace

void writeBase64(Stream& out, const uint8_t* bytes, int count)
{
    int i = 0;
    // Each full group of 3 bytes gives 4 characters; a remainder of 1 byte gives 2 characters and
    // "==", a remainder of 2 gives 3 and "=". Four bytes thus give 8 characters.
    for (; i + 3 <= count; i += 3) {
        const uint32_t g = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        out << kAlphabet[g >> 18] << kAlphabet[(g >> 12) & 63] << kAlphabet[(g >> 6) & 63] << kAlphabet[g & 63];
    }
    const int rest = count - i;
    if (rest == 1) {
        const uint32_t g = uint32_t(bytes[i]) << 16;
        out << kAlphabet[g >> 18] << kAlphabet[(g >> 12) & 63] << '=' << '=';
    } else if (rest == 2) {
        const uint32_t g = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
        out << kAlphabet[g >> 18] << kAlphabet[(g >> 12) & 63] << kAlphabet[(g >> 6) & 63] << '=';
    }
}

int decodeBase64(const char* text, int length, uint8_t* out, int capacity)
{
    if (length < 0 || length % 4 != 0)
        return -1;
    if (length == 0)
        return 0;
    int padding = 0;
    // The length is a multiple of 4 and above 0 here, so text[length - 2] exists. Padding is
    // detected only from the last two characters.
    if (text[length - 1] == '=')
        padding = text[length - 2] == '=' ? 2 : 1;
    // For 8 characters ending "==": 8 / 4 * 3 - 2 = 4 bytes.
    const int64_t needed = int64_t(length) / 4 * 3 - padding;
    if (capacity < needed)
        return -1;

    int written = 0;
    for (int i = 0; i < length; i += 4) {
        const bool last = i + 4 == length;
        // "=" only in the last group: "xy==" or "xyz=".
        const int pad = last ? padding : 0;
        int s[4];
        for (int k = 0; k < 4 - pad; ++k) {
            s[k] = sextet(text[i + k]);
            if (s[k] < 0)
                return -1;
        }
        // Padded places contribute zero bits, and only the bytes fully covered by real characters
        // are written.
        const uint32_t g = uint32_t(s[0]) << 18 | uint32_t(s[1]) << 12 | (pad < 2 ? uint32_t(s[2]) << 6 : 0u) |
                           (pad < 1 ? uint32_t(s[3]) : 0u);
        out[written++] = uint8_t(g >> 16);
        if (pad < 2)
            out[written++] = uint8_t(g >> 8);
        if (pad < 1)
            out[written++] = uint8_t(g);
    }
    return written;
}

} // namespace kest
