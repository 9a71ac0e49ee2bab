// Name hash: two 8-bit Pearson hashes over the same bytes, the second seeded
// from the first byte, give the high and low byte of the result.
#include "core/kcl/Kcl_Hash.h"

#include <cstring>

namespace kest {

namespace {

// The permutation table published with Pearson's hashing method.
constexpr uint8_t kPermutation[256] = {
    1,   87,  49,  12,  176, 178, 102, 166, 121, 193, 6,   84,  249, 230, 44,  163, 14,  197, 213, 181, 161, 85,
    218, 80,  64,  239, 24,  226, 236, 142, 38,  200, 110, 177, 104, 103, 141, 253, 255, 50,  77,  101, 81,  18,
    45,  96,  31,  222, 25,  107, 190, 70,  86,  237, 240, 34,  72,  242, 20,  214, 244, 227, 149, 235, 97,  234,
    57,  22,  60,  250, 82,  175, 208, 5,   127, 199, 111, 62,  135, 248, 174, 169, 211, 58,  66,  154, 106, 195,
    245, 171, 17,  187, 182, 179, 0,   243, 132, 56,  148, 75,  128, 133, 158, 100, 130, 126, 91,  13,  153, 246,
    216, 219, 119, 68,  223, 78,  83,  88,  201, 99,  122, 11,  92,  32,  136, 114, 52,  10,  138, 30,  48,  183,
    156, 35,  61,  26,  143, 74,  251, 94,  129, 162, 63,  152, 170, 7,   115, 167, 241, 206, 3,   150, 55,  59,
    151, 220, 90,  53,  23,  131, 125, 173, 15,  238, 79,  95,  89,  16,  105, 137, 225, 224, 217, 160, 37,  123,
    118, 73,  2,   157, 46,  116, 9,   145, 134, 228, 207, 212, 202, 215, 69,  229, 27,  188, 67,  124, 168, 252,
    42,  4,   29,  108, 21,  247, 19,  205, 39,  203, 233, 40,  186, 147, 198, 192, 155, 33,  164, 191, 98,  204,
    165, 180, 117, 76,  140, 36,  210, 172, 41,  54,  159, 8,   185, 232, 113, 196, 231, 47,  146, 120, 51,  65,
    28,  144, 254, 221, 93,  189, 194, 139, 112, 43,  71,  109, 184, 209,
};

} // namespace

// Both bytes come from one permutation table walked over the same bytes; the two walks start from
// different seeds, so they give different bytes.
uint16_t hashName(const char* text, size_t length)
{
    if (text == nullptr || length == 0)
        return 0;
    // The bytes are read as unsigned, so every byte, 0x80..0xFF included, indexes the 256-entry
    // table.
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    uint8_t low = 0;
    // Each step looks up the running byte and mixes in the next text byte; the walk starts from 0
    // and covers every byte.
    for (size_t i = 0; i < length; ++i)
        low = kPermutation[low] ^ s[i];
    // The seed is the first byte plus one, wrapping at 256, then XOR 1: 'a' (97) gives 98 ^ 1 =
    // 99. The walk below starts at the second byte, so a one-byte text's high byte is just this
    // seed.
    uint8_t high = uint8_t(s[0] + 1) ^ 1;
    for (size_t i = 1; i < length; ++i)
        high = kPermutation[high] ^ s[i];
    // The high byte fills bits 8..15 and the low byte bits 0..7.
    return uint16_t((high << 8) | low);
}

// The length comes from strlen, so the hash stops at the first NUL.
uint16_t hashName(const char* text) { return text == nullptr ? 0 : hashName(text, std::strlen(text)); }

} // namespace kest
