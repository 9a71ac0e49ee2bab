// String values: the three ways to hold bytes and the text operations.
#include "tests/core/support/ValueFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace fixtures;
using kest::Value;

namespace {

const std::string kNul(1, '\0');

TEST(ValueString, MakeCopiesExactlyTheGivenBytes)
{
    // The literal holds five bytes counting its terminator, so a length of 4 copies 'a', NUL, 'b',
    // 'c'; the NUL inside is kept, the stored pointer differs from the source's, and a terminator
    // sits at index 4.
    const char text[] = "a\0bc";
    const Value withNul = Value::makeString(text, 4);
    EXPECT_EQ(withNul.size(), 4);
    EXPECT_EQ(bytes(withNul), std::string(text, 4));
    EXPECT_NE(withNul.chars(), text);
    EXPECT_EQ(withNul.chars()[4], '\0');

    // A length of -1 measures the text up to its first NUL, so "hello" gives 5, while a length of
    // 2 takes only the prefix "he".
    const Value whole = Value::makeString("hello", -1);
    EXPECT_EQ(whole.size(), 5);
    EXPECT_EQ(bytes(whole), "hello");
    EXPECT_EQ(bytes(Value::makeString("hello", 2)), "he");
}

TEST(ValueString, EmptyStringIsOneSharedObject)
{
    // An empty text, a zero length over non-empty text, a null pointer with a non-zero length, and
    // static empty text all lead to the same object.
    const Value a = Value::makeString("");
    const Value b = Value::makeString("abc", 0);
    const Value c = Value::makeString(nullptr, 5);
    const Value d = Value::fromStatic("");
    EXPECT_TRUE(a.isString());
    EXPECT_EQ(a.size(), 0);
    EXPECT_STREQ(a.chars(), "");
    EXPECT_EQ(a.object(), b.object());
    EXPECT_EQ(a.object(), c.object());
    EXPECT_EQ(a.object(), d.object());
    // The shared empty object is counted like any other: a new empty value raises its count by
    // one, and leaving the scope gives that one back.
    const int count = a.refCount();
    {
        Value e = Value::makeString("", -1);
        EXPECT_EQ(a.refCount(), count + 1);
    }
    EXPECT_EQ(a.refCount(), count);
}

TEST(ValueString, StaticTextIsBorrowedAdoptedBufferIsOwned)
{
    static const char kText[] = "constant";
    // fromStatic keeps the given pointer rather than copying, so the text needs static storage
    // that outlives every value made from it.
    const Value s = Value::fromStatic(kText);
    EXPECT_EQ(s.chars(), kText);
    EXPECT_EQ(s.size(), 8);

    // The buffer comes from new[] with six bytes, terminator included; adoptString takes ownership
    // and keeps the pointer itself.
    char* buffer = new char[6];
    std::memcpy(buffer, "owned", 6);
    {
        const Value a = Value::adoptString(buffer);
        EXPECT_EQ(a.chars(), buffer);
        EXPECT_EQ(a.size(), 5); // stored as minus its length; the size is positive
        EXPECT_LT(kest::stringObject(a)->length, 0);
    } // the release frees the buffer (the sanitizer build reports a leak otherwise)

    // Adopting a buffer that holds only a terminator still yields the shared empty object.
    const Value empty = Value::adoptString(new char[1]{'\0'});
    EXPECT_EQ(empty.object(), Value::makeString("").object());
}

TEST(ValueString, CharsAtAndFind)
{
    const Value hello = str("hello");
    // Offsets from 0 to size give the rest of the text, with offset 5 landing on the terminator; a
    // negative offset or one past the end gives "".
    const struct {
        int offset;
        const char* rest;
    } at[] = {{0, "hello"}, {4, "o"}, {5, ""}, {-1, ""}, {100, ""}};
    for (const auto& c : at)
        EXPECT_STREQ(hello.charsAt(c.offset), c.rest) << c.offset;

    const Value abc = str("abcabc");
    // find returns the index of the first match at or after start, or -1. For example, "c" from 3
    // finds index 5, and from 6, which is the size, it finds nothing. A start of -1 also gives -1,
    // an empty pattern matches at the start itself, and a pattern longer than the text never
    // matches.
    const struct {
        const char* pattern;
        int start;
        int index;
    } finds[] = {
        {"c", 3, 5},  {"c", 6, -1}, {"c", 0, 2},   {"c", -1, -1},      {"abc", 1, 3},
        {"x", 0, -1}, {"", 2, 2},   {"cab", 0, 2}, {"abcabcd", 0, -1},
    };
    for (const auto& c : finds)
        EXPECT_EQ(abc.find(c.pattern, c.start), c.index) << c.pattern << " from " << c.start;
}

TEST(ValueString, Substr)
{
    const Value hello = str("hello");
    // Positions and lengths are clipped to the text. {-2, 10} and {0, 5} cover all of it and
    // return the same object. {3, 10} stops at the end, giving "lo". {-1, 2} gives "he". A zero or
    // negative length, or a position at the end, gives the shared empty object.
    const struct {
        int pos;
        int length;
        const char* result; // null: the very same object
    } cases[] = {
        {1, 3, "ell"}, {-2, 10, nullptr}, {0, 5, nullptr}, {5, 1, ""},  {0, 4, "hell"},
        {3, 10, "lo"}, {-1, 2, "he"},     {2, 0, ""},      {2, -1, ""}, {4, 1, "o"},
    };
    for (const auto& c : cases) {
        const Value sub = hello.substr(c.pos, c.length);
        if (c.result == nullptr) {
            EXPECT_EQ(sub.object(), hello.object()) << c.pos << "," << c.length;
        } else {
            EXPECT_EQ(bytes(sub), c.result) << c.pos << "," << c.length;
            if (*c.result == '\0') {
                EXPECT_EQ(sub.object(), Value::makeString("").object());
            }
        }
    }
    // A NUL inside the source ends the copy; the length stays as asked.
    const Value withNul = Value::makeString("ab\0cd", 5);
    // With raw copying the result would be 'b', NUL, 'c'; instead it is 'b' followed by two NULs,
    // for three bytes.
    EXPECT_EQ(bytes(withNul.substr(1, 3)), "b" + kNul + kNul);
}

TEST(ValueString, Trimmed)
{
    // Space, tab, CR and LF are stripped from both ends, but \v and \f are not, so "\vx\f" comes
    // back as the same object, as does text with nothing to strip; all-whitespace text becomes "".
    const struct {
        const char* text;
        const char* result; // null: the very same object
    } cases[] = {
        {" \tx \r\n", "x"}, {"   ", ""},      {"", ""},       {"\vx\f", nullptr},
        {"a b", nullptr},   {"\n\nab", "ab"}, {"ab\t", "ab"},
    };
    for (const auto& c : cases) {
        const Value s = str(c.text);
        const Value t = s.trimmed();
        if (c.result == nullptr)
            EXPECT_EQ(t.object(), s.object()) << c.text;
        else
            EXPECT_EQ(bytes(t), c.result) << c.text;
    }
}

TEST(ValueString, AppendAndPrependText)
{
    const Value ab = str("ab");
    // The optional count takes that many bytes of the source, so "cd" with 1 adds only "c". An
    // empty source, a count of 0 or a null source returns the receiver object unchanged.
    EXPECT_EQ(bytes(ab.appendText("cd")), "abcd");
    EXPECT_EQ(bytes(ab.appendText("cd", 1)), "abc");
    EXPECT_EQ(bytes(ab.prependText("xy")), "xyab");
    EXPECT_EQ(bytes(ab.prependText("xy", 1)), "xab");
    EXPECT_EQ(ab.appendText("").object(), ab.object());
    EXPECT_EQ(ab.appendText("cd", 0).object(), ab.object());
    EXPECT_EQ(ab.prependText(nullptr).object(), ab.object());
    EXPECT_EQ(bytes(Value::makeString("").appendText("z")), "z");

    // Sources are copied as NUL-terminated texts: the new string keeps the
    // full length, with NULs where a source ended early.
    const Value withNul = Value::makeString("a\0b", 3);
    // Tracing this case: the new length is 3 + 2 = 5, but the receiver is copied only up to its
    // NUL after "a", so the bytes are a, NUL, NUL, c, d.
    EXPECT_EQ(bytes(withNul.appendText("cd")), "a" + kNul + kNul + "cd");
    EXPECT_EQ(bytes(withNul.prependText("cd")), "cda" + kNul + kNul);
    // A count of 3 reserves three bytes, but copying stops at the NUL after "c", leaving two NULs
    // at the end.
    EXPECT_EQ(bytes(ab.appendText("c\0d", 3)), "abc" + kNul + kNul);
}

TEST(ValueString, WrongKindReceivers)
{
    // Each non-string kind, including a heap error with a message, gives "" from the text readers,
    // -1 from find, and null from every operation that builds a string.
    const Value notStrings[] = {Value(), i32(5), num(1.5), list({str("a")}), Value::makeError(3, "msg")};
    for (const Value& v : notStrings) {
        EXPECT_STREQ(v.charsAt(0), "");
        EXPECT_STREQ(v.chars(), "");
        EXPECT_EQ(v.find("a", 0), -1);
        EXPECT_TRUE(v.substr(0, 1).isNull());
        EXPECT_TRUE(v.trimmed().isNull());
        EXPECT_TRUE(v.appendText("x").isNull());
        EXPECT_TRUE(v.prependText("x").isNull());
    }
}

} // namespace
