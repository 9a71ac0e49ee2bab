// Error values and wildcard matching.
#include "tests/core/support/ValueFixtures.h"

#include "core/value/Status.h"
#include "core/value/Wildcard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace fixtures;
using kest::Value;

namespace {

// Each row passes a code, a message and a length to makeError and states the code, message and
// heap placement it must keep. Codes outside the 16-bit signed range become 20: 70000, -40000 and
// 99999 all read back as 20, while 32767 and -32768 stay. A null message gives an empty text that
// is not on the heap, whatever the length. Every row with a non-null message, even an empty one,
// expects a heap error. A length of -1 takes the text up to its NUL, and an explicit length cuts
// "abcdef" to "abc" and keeps embedded NUL bytes.
TEST(ValueError, MakeError)
{
    const struct {
        int code;
        const char* message;
        int length;
        bool heap;
        int expectedCode;
        std::string expectedMessage;
    } cases[] = {
        {70000, nullptr, -1, false, 20, ""},
        {-40000, nullptr, -1, false, 20, ""},
        {-1, nullptr, -1, false, -1, ""},
        {32767, nullptr, -1, false, 32767, ""},
        {-32768, nullptr, -1, false, -32768, ""},
        {63, nullptr, 5, false, 63, ""},
        {64, "", 0, true, 64, ""},
        {64, "ignored", 0, true, 64, ""},
        {41, "boom", -1, true, 41, "boom"},
        {5, "abcdef", 3, true, 5, "abc"},
        {99999, "big", -1, true, 20, "big"},
        {-32768, "low", -1, true, -32768, "low"},
        {7, "a\0b", 3, true, 7, std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        const Value e = Value::makeError(c.code, c.message, c.length);
        EXPECT_EQ(e.type(), Value::TypeError) << c.code;
        EXPECT_TRUE(e.isError());
        EXPECT_EQ(e.isHeap(), c.heap) << c.code;
        EXPECT_EQ(e.errorCode(), c.expectedCode) << c.code;
        EXPECT_EQ(e.errorMessageLength(), int(c.expectedMessage.size())) << c.code;
        EXPECT_EQ(std::string(e.errorMessage(), size_t(e.errorMessageLength())), c.expectedMessage) << c.code;
        // The stored message is always followed by a NUL, so it also reads as a C string.
        EXPECT_EQ(e.errorMessage()[e.errorMessageLength()], '\0');
    }
    const char text[] = "copied";
    const Value e = Value::makeError(3, text);
    // A different pointer shows that the message was copied, so the caller's buffer need not
    // outlive the error.
    EXPECT_NE(e.errorMessage(), text);
}

TEST(ValueError, OtherKindsHaveNoCodeOrMessage)
{
    // Low 16 bits that would read as a code in each of these words.
    const Value others[] = {Value(),   i32(63),         Value::fromInteger(0x10000003fll),     num(63.0), Value(true),
                            str("63"), list({i32(63)}), Value::fromWord(0x7ffa00000000003full)};
    // Every non-error kind answers with code 0 and an empty, non-null message of length 0.
    for (const Value& v : others) {
        EXPECT_FALSE(v.isError());
        EXPECT_EQ(v.errorCode(), 0);
        EXPECT_STREQ(v.errorMessage(), "");
        EXPECT_EQ(v.errorMessageLength(), 0);
    }
}

TEST(ValueError, StatusTextsOfErrorCodes)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {{65, "Type mismatch"}, {7, nullptr}, {83, nullptr}, {322, "Flash checksum mismatch"},
                 {60, "Out of range"},  {63, "NaN"}};
    // Codes with no text, such as 7 and 83, give a null pointer rather than a generic text.
    for (const auto& c : cases) {
        const Value e = Value::makeError(c.code);
        const char* t = kest::errorText(e.errorCode());
        if (c.text)
            EXPECT_STREQ(t, c.text) << c.code;
        else
            EXPECT_EQ(t, nullptr) << c.code;
    }
    // 123456 lies outside the 16-bit range, so makeError stores 20, and code 20 has the text
    // "Unknown error".
    EXPECT_STREQ(kest::errorText(Value::makeError(123456).errorCode()), "Unknown error");
}

// '*' matches any run of bytes including none, '?' matches exactly one byte, and other bytes match
// only themselves with case kept. The whole text must be used, so "a*c" fails on "abcd" and "*?"
// fails on "".
TEST(Wildcard, MatchTable)
{
    const struct {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"a*c", "abc", true},
        {"a*c", "ac", true},
        {"a*c", "abbbc", true},
        {"a*c", "abcd", false},
        {"a?c", "ac", false},
        {"a?c", "abc", true},
        {"*", "", true},
        {"*?", "", false},
        {"*?", "x", true},
        {"abc", "ABC", false},
        {"A*", "abc", false},
        {"", "", true},
        {"", "a", false},
        {"a", "", false},
        {"**", "", true},
        {"*a*b*", "xxaxxbxx", true},
        {"*a*b*", "xxbxxaxx", false},
        {"*.nvs", "app.nvs", true},
        {"*.nvs", "app.nvd", false},
        {"T3*", "T3-100", true},
        {"?", "", false},
        {"???", "abc", true},
        {"???", "abcd", false},
        {"*ab", "aab", true},
        {"*aab", "aaab", true},
        {"a*a", "a", false},
        {"*x*x*x", "xxx", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kest::wildcardMatch(c.pattern, std::strlen(c.pattern), c.text, std::strlen(c.text)), c.match)
            << "'" << c.pattern << "' ~ '" << c.text << "'";
    }
    // Lengths bound both texts; bytes past them do not count.
    EXPECT_TRUE(kest::wildcardMatch("abX", 2, "abY", 2));
    // NUL bytes inside the given lengths compare as ordinary bytes.
    EXPECT_TRUE(kest::wildcardMatch("a\0c", 3, "a\0c", 3));
    // A null text is accepted when its length is 0, and "*" matches it just as it matches "".
    EXPECT_TRUE(kest::wildcardMatch("*", 1, nullptr, 0));
}

} // namespace
