/*
 * Checks kest::errorText, which maps a status code to a fixed message and returns null for codes
 * that have none, including negative and very large codes.
 */
#include "core/value/Status.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct TextCase {
    int code;
    const char* text; // null: no text
};

// Codes with no message sit among ones that have one, so lookup must not fall through to a
// neighbour; null rows expect a null pointer.
const TextCase kTextCases[] = {
    {0, "OK"},
    {4, "No response/timed out"},
    {7, nullptr},
    {20, "Unknown error"},
    {65, "Type mismatch"},
    {83, nullptr},
    {84, "Port is busy"},
    {110, "Invalid NVDB path syntax"},
    {301, "File record is corrupt"},
    {322, "Flash checksum mismatch"},
    {323, nullptr},
    {-1, nullptr},
    {70000, nullptr},
};

TEST(StatusText, TableLookup)
{
    for (const auto& c : kTextCases) {
        const char* t = kest::errorText(c.code);
        if (c.text == nullptr) {
            EXPECT_EQ(t, nullptr) << "code " << c.code;
        } else {
            ASSERT_NE(t, nullptr) << "code " << c.code;
            // Runs only after the null check above, so strcmp never receives a null.
            EXPECT_STREQ(t, c.text) << "code " << c.code;
        }
    }
}

TEST(StatusText, EveryEnumeratedCodeHasText)
{
    // Every code listed here must have text; the gaps between them are tested as null in the table
    // above.
    const int codes[] = {0,  1,  2,   3,   4,   5,   6,   20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,
                         31, 32, 33,  40,  41,  42,  43,  44,  45,  60,  61,  62,  63,  64,  65,  80,  81,  82,
                         84, 85, 100, 101, 102, 110, 301, 302, 303, 304, 310, 311, 312, 313, 314, 320, 321, 322};
    for (int code : codes)
        EXPECT_NE(kest::errorText(code), nullptr) << code;
}

} // namespace
