/*
 * Checks the byte streams by driving them through their public calls and comparing the results
 * with expected bytes, texts and flags. String_Stream is a growable buffer, and open also makes it
 * a read-only view over text the caller holds. Memory_Stream reads and writes inside a caller
 * buffer of fixed capacity, and Text_Stream wraps an inner stream, passing locks, flags and writes
 * through to it while turning numbers into text. The flags describe only the last operation, so
 * each check of isGood, isEof or isFailed follows the call it concerns. Typed << and >> move
 * little-endian bytes, and a typed read that lacks bytes changes neither its target nor the stored
 * bytes.
 */
#include "tests/core/support/LocaleTestHelpers.h"

#include "core/io/Memory_Stream.h"
#include "core/io/String_Stream.h"
#include "core/io/Text_Stream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using kest::Memory_Stream;
using kest::Stream;
using kest::String_Stream;
using kest::Text_Stream;

// Copies the stored bytes bounded by length(), so it needs no terminator and also works on an
// open() view, which has none.
std::string data(String_Stream& s) { return std::string(s.text(), size_t(s.length())); }

TEST(StringStream, GrowsFromSixteenToWhatAWriteNeeds)
{
    // Even with 0 as the argument, the starting capacity is 16, as the next check expects.
    String_Stream s(0);
    EXPECT_EQ(s.capacity(), 16);
    const char twenty[] = "abcdefghijklmnopqrst";
    EXPECT_EQ(s.write(twenty, 20, true), 20);
    EXPECT_TRUE(s.isGood());
    EXPECT_EQ(s.capacity(), 21); // 20 + 1 beats 16 x 13 / 10 = 20
    EXPECT_EQ(s.length(), 20);
    const char* t = s.text();
    EXPECT_EQ(std::memcmp(t, twenty, 20), 0);
    // text() keeps a NUL after the data, which is why growth reserves one byte beyond what the
    // write needs.
    EXPECT_EQ(t[20], '\0');
}

TEST(StringStream, GrowthPolicy)
{
    struct Case {
        int capacity, writePos, length;
        int64_t grown; // -1: refused
    };
    // Each row holds capacity, write position, write length and the expected result. grownCapacity
    // takes the larger of writePos + length + 1 and capacity x 13 / 10, caps it at INT_MAX, and
    // gives -1 once writePos + length + 1 passes INT_MAX. For the third row, 90 + 20 + 1 = 111
    // loses to 100 x 13 / 10 = 130, so the result is 130.
    const Case cases[] = {
        {16, 0, 20, 21},
        {16, 10, 5, 20}, // 30 percent beats the 16 needed
        {100, 90, 20, 130},
        {100, 95, 100, 196},
        // 32-bit arithmetic would overflow capacity x 13 here.
        {200000000, 199999990, 20, 260000000},
        {2000000000, 1999999000, 10, INT_MAX}, // 30 percent is cut to INT32_MAX
        {INT_MAX - 10, INT_MAX - 11, 10, INT_MAX},
        {INT_MAX - 10, INT_MAX - 10, 10, -1}, // needs INT32_MAX + 1 bytes
        {16, 0, INT_MAX, -1},
    };
    // The streamed inputs name the failing row, since EXPECT_EQ alone would show only the two
    // results.
    for (const Case& c : cases)
        EXPECT_EQ(String_Stream::grownCapacity(c.capacity, c.writePos, c.length), c.grown)
            << c.capacity << " " << c.writePos << " " << c.length;
}

TEST(StringStream, WritePastTheSizeLimitSetsEndOfInputAndWritesNothing)
{
    String_Stream s(0);
    ASSERT_EQ(s.write("abc", 3, true), 3);
    const char small[4] = {'x', 'y', 'z', 'w'}; // never read: the write is refused first
    // The 3 stored bytes plus INT_MAX - 3 new ones plus the terminator come to INT_MAX + 1, which
    // is the case where grownCapacity gives -1.
    EXPECT_EQ(s.write(small, INT_MAX - 3, true), 0);
    // A size that cannot fit counts as end of input, not as failure, and both the 16-byte buffer
    // and its text stay as they were.
    EXPECT_TRUE(s.isEof());
    EXPECT_FALSE(s.isFailed());
    EXPECT_EQ(s.capacity(), 16);
    EXPECT_EQ(data(s), "abc");
    // The next operation starts from clear flags.
    EXPECT_EQ(s.write("d", 1, true), 1);
    EXPECT_TRUE(s.isGood());
    EXPECT_EQ(data(s), "abcd");
}

TEST(StringStream, GrowthKeepsUnreadBytes)
{
    String_Stream s(0);
    ASSERT_EQ(s.write("0123456789", 10, true), 10);
    char got[4];
    // Reading moves the read position past 0123, and the later write has to keep the 6 bytes that
    // are still unread.
    ASSERT_EQ(s.read(got, 4, true), 4);
    EXPECT_EQ(std::string(got, 4), "0123");
    const std::string more(40, 'x');
    ASSERT_EQ(s.write(more.data(), 40, true), 40);
    // The capacity reaches at least 10 + 40 + 1 = 51, the write position plus the new bytes plus
    // the terminator, even though only 6 of the old bytes are still unread.
    EXPECT_GE(s.capacity(), 51);
    // length() counts only unread bytes: 10 written, minus 4 read, plus 40 more gives 46.
    EXPECT_EQ(s.length(), 46);
    std::string rest(46, '\0');
    ASSERT_EQ(s.read(rest.data(), 46, true), 46);
    EXPECT_EQ(rest, "456789" + more);
    EXPECT_EQ(s.length(), 0);
}

TEST(StringStream, ResetEmptiesTheBuffer)
{
    String_Stream s(0);
    // Kept so the test can show that reset reuses the same allocation from its start.
    const char* before = s.text();
    ASSERT_EQ(s.write("abc", 3, true), 3);
    char got[8];
    s.read(got, 1, true);
    // Asking for 5 bytes with all set while only 2 remain sets end of input.
    s.read(got, 5, true); // only 2 left: end of input
    ASSERT_TRUE(s.isEof());
    // reset drops the stored bytes and the end-of-input flag together.
    s.reset();
    EXPECT_EQ(s.length(), 0);
    EXPECT_FALSE(s.isEof());
    ASSERT_EQ(s.write("xy", 2, true), 2);
    EXPECT_EQ(s.text(), before); // the same buffer, from its beginning
    EXPECT_STREQ(s.text(), "xy");
}

TEST(StringStream, OpenIsAReadOnlyViewOfTheCallersText)
{
    char text[] = "abcX";
    // open wraps text without copying and returns a heap stream that the caller deletes. The
    // length 3 leaves the X outside the view.
    String_Stream* s = String_Stream::open(text, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length(), 3);
    EXPECT_EQ(s->text(), text); // no copy

    // A view refuses every write, raw or typed, by setting the failed flag, and its length stays
    // the same.
    EXPECT_EQ(s->write("zz", 2, true), 0);
    EXPECT_TRUE(s->isFailed());
    *s << int32_t(7) << 1.5;
    EXPECT_TRUE(s->isFailed());
    EXPECT_EQ(s->length(), 3);
    EXPECT_STREQ(text, "abcX"); // and no NUL stored into it by text()

    s->reset(); // no effect on a view
    EXPECT_EQ(s->length(), 3);

    char got[3];
    EXPECT_EQ(s->read(got, 3, true), 3);
    EXPECT_TRUE(s->isGood());
    EXPECT_EQ(std::string(got, 3), "abc");
    // With all three bytes consumed, one more read finds end of input.
    EXPECT_EQ(s->read(got, 1, true), 0);
    EXPECT_TRUE(s->isEof());
    delete s;
}

TEST(MemoryStream, RawReadAndWrite)
{
    char buffer[8] = {'a', 'b', 'c', 'd', 'e', 0, 0, 0};
    // The capacity is 8, 5 bytes are already present and the stream is not fixed, so reads start
    // at a and writes append after e.
    Memory_Stream m(buffer, 8, 5, false);
    char got[8] = {};

    // With all, a short read takes nothing and sets end of input.
    EXPECT_EQ(m.read(got, 6, true), 0);
    EXPECT_TRUE(m.isEof());
    // Without all it takes what there is; the flags are this read's.
    EXPECT_EQ(m.read(got, 2, false), 2);
    EXPECT_TRUE(m.isGood());
    EXPECT_EQ(m.read(got, 8, false), 3);
    EXPECT_EQ(std::string(got, 3), "cde");
    EXPECT_EQ(m.read(got, 0, true), 0);
    EXPECT_TRUE(m.isGood()); // length 0 is not end of input
    EXPECT_EQ(m.read(got, 1, false), 0);
    EXPECT_TRUE(m.isEof());

    // Writes append up to the capacity: 3 bytes of room.
    EXPECT_EQ(m.write("1234", 4, true), 0);
    EXPECT_TRUE(m.isEof());
    // A zero-length write succeeds and clears the earlier end-of-input flag.
    EXPECT_EQ(m.write("12", 0, true), 0);
    EXPECT_TRUE(m.isGood());
    // Without all, a write stores what fits (here 3 of the 4 bytes), and the next write finds no
    // room.
    EXPECT_EQ(m.write("1234", 4, false), 3);
    EXPECT_EQ(m.write("9", 1, false), 0);
    EXPECT_TRUE(m.isEof());
    // The reads had already reached the old end, so the three appended bytes are all that is left
    // to read.
    EXPECT_EQ(m.read(got, 3, true), 3);
    EXPECT_EQ(std::string(got, 3), "123");
}

TEST(MemoryStream, FixedStreamRefusesWrites)
{
    char buffer[4] = {'a', 'b', 0, 0};
    // The last argument true makes the stream fixed: its 2 bytes can be read, but nothing can be
    // appended.
    Memory_Stream m(buffer, 4, 2, true);
    EXPECT_EQ(m.write("x", 1, false), 0);
    // A fixed stream reports a refused write as failure, while running out of room is end of
    // input; the byte after the data stays 0.
    EXPECT_TRUE(m.isFailed());
    EXPECT_FALSE(m.isEof());
    EXPECT_EQ(buffer[2], 0);
    char got[2];
    EXPECT_EQ(m.read(got, 2, true), 2);
    EXPECT_TRUE(m.isGood());
}

TEST(MemoryStream, ShortTypedReadLeavesTargetAndBytes)
{
    char buffer[3] = {1, 2, 3};
    // Three bytes cannot satisfy the 4-byte int32_t read that follows.
    Memory_Stream m(buffer, 3, 3, true);
    int32_t v = 12345;
    m >> v;
    EXPECT_EQ(v, 12345);
    EXPECT_TRUE(m.isEof());
    char got[3];
    EXPECT_EQ(m.read(got, 3, true), 3);
    EXPECT_EQ(std::memcmp(got, buffer, 3), 0);
}

// Every typed width: with one byte missing the read changes nothing.
template <typename T>
void expectShortReadRefused(T sentinel)
{
    // Only the first 8 bytes are set, which is enough for the widest type. The length sizeof(T) -
    // 1 leaves each read exactly one byte short.
    char buffer[16] = {0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a};
    Memory_Stream m(buffer, 16, int(sizeof(T)) - 1, true);
    T v = sentinel;
    m >> v;
    EXPECT_TRUE(m.isEof()) << sizeof(T);
    // Comparing bytes keeps the check independent of the type's operator==.
    EXPECT_EQ(std::memcmp(&v, &sentinel, sizeof(T)), 0) << sizeof(T);
}

TEST(MemoryStream, EveryWidthNeedsAllItsBytes)
{
    expectShortReadRefused<double>(1.25);
    expectShortReadRefused<float>(2.5f);
    expectShortReadRefused<uint64_t>(7);
    expectShortReadRefused<int64_t>(-7);
    expectShortReadRefused<uint32_t>(7);
    expectShortReadRefused<int32_t>(-7);
    expectShortReadRefused<uint16_t>(7);
    expectShortReadRefused<int16_t>(-7);
    expectShortReadRefused<char>('q');
    expectShortReadRefused<int8_t>(-7);
    expectShortReadRefused<uint8_t>(7);
    expectShortReadRefused<bool>(true);
}

// Writes every typed width, checks the little-endian bytes, reads them back.
TEST(Stream, TypedRoundTripOfEveryWidth)
{
    char buffer[128] = {};
    // The stream starts empty and is not fixed, so the writes append from offset 0.
    Memory_Stream m(buffer, sizeof buffer, 0, false);
    const double d = -2.5;
    const float f = 0.15625f;
    const uint64_t u64 = 0x0102030405060708ull;
    // min() + 1 has 0x80 as its top byte and 0x01 as its bottom byte, so a reversed byte order
    // would show.
    const int64_t i64 = std::numeric_limits<int64_t>::min() + 1;
    const uint32_t u32 = 0xa1b2c3d4u;
    const int32_t i32 = -2;
    const uint16_t u16 = 0xbeef;
    const int16_t i16 = std::numeric_limits<int16_t>::min();
    const char c = 'Q';
    const int8_t i8 = -128;
    const uint8_t u8 = 255;

    m << d << f << u64 << i64 << u32 << i32 << u16 << i16 << c << i8 << u8 << true << false;
    ASSERT_TRUE(m.isGood());
    // Each value appears least significant byte first, and each bool takes one byte, 1 or 0.
    const unsigned char expected[] = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xc0, // -2.5
        0x00, 0x00, 0x20, 0x3e,                         // 0.15625f
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // u64
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, // i64
        0xd4, 0xc3, 0xb2, 0xa1,                         // u32
        0xfe, 0xff, 0xff, 0xff,                         // -2
        0xef, 0xbe,                                     // u16
        0x00, 0x80,                                     // i16 min
        'Q',  0x80, 0xff, 0x01, 0x00,
    };
    ASSERT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);

    double d2 = 0;
    float f2 = 0;
    uint64_t u64b = 0;
    int64_t i64b = 0;
    uint32_t u32b = 0;
    int32_t i32b = 0;
    uint16_t u16b = 0;
    int16_t i16b = 0;
    char c2 = 0;
    int8_t i8b = 0;
    uint8_t u8b = 0;
    bool t = false, fl = true;
    // The reads are wrapped so the loop can check the flags after each one and name the field that
    // failed.
    const std::vector<std::function<void()>> reads = {
        [&] { m >> d2; },   [&] { m >> f2; },   [&] { m >> u64b; }, [&] { m >> i64b; }, [&] { m >> u32b; },
        [&] { m >> i32b; }, [&] { m >> u16b; }, [&] { m >> i16b; }, [&] { m >> c2; },   [&] { m >> i8b; },
        [&] { m >> u8b; },  [&] { m >> t; },    [&] { m >> fl; },
    };
    for (size_t i = 0; i < reads.size(); ++i) {
        reads[i]();
        EXPECT_TRUE(m.isGood()) << "field " << i;
    }
    EXPECT_EQ(d2, d);
    EXPECT_EQ(f2, f);
    EXPECT_EQ(u64b, u64);
    EXPECT_EQ(i64b, i64);
    EXPECT_EQ(u32b, u32);
    EXPECT_EQ(i32b, i32);
    EXPECT_EQ(u16b, u16);
    EXPECT_EQ(i16b, i16);
    EXPECT_EQ(c2, c);
    EXPECT_EQ(i8b, i8);
    EXPECT_EQ(u8b, u8);
    EXPECT_TRUE(t);
    EXPECT_FALSE(fl);
    // All 45 written bytes have been consumed, so one more read reaches end of input.
    m >> u8b;
    EXPECT_TRUE(m.isEof());
}

TEST(Stream, BoolReadTakesAnyNonZeroByte)
{
    // The second byte, 2, reads as true, so decoding a bool tests for non-zero rather than for 1.
    char buffer[2] = {0, 2};
    Memory_Stream m(buffer, 2, 2, true);
    bool a = true, b = false;
    m >> a >> b;
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
}

// A stream that records what a filter forwards to it.
class Probe final : public Stream
{
public:
    // When given, destroyed lets a test learn that an owning filter deleted the probe.
    explicit Probe(bool* destroyed = nullptr) : destroyed_(destroyed) {}
    ~Probe() override
    {
        if (destroyed_)
            *destroyed_ = true;
    }
    // Counting rather than locking lets the test see how many calls the filter passes through.
    void lock() override { ++locks; }
    void unlock() override { ++unlocks; }
    // Reads always report zero bytes; the tests only write through the probe.
    int read(char*, int, bool) override { return 0; }
    int write(const char* data, int length, bool) override
    {
        // Keeps every forwarded byte in order, so the test can compare the exact text the filter
        // produced.
        written.append(data, size_t(length));
        return length;
    }
    int locks = 0, unlocks = 0;
    std::string written;

private:
    bool* destroyed_;
};

TEST(FilterStream, ForwardsLocksFlagsAndTransfers)
{
    Probe inner;
    {
        // false means the filter does not own inner, so inner has to outlive it.
        Text_Stream t(&inner, false);
        t.lock();
        t.lock();
        t.unlock();
        // Each lock and unlock reaches inner one to one, so the counts follow the calls exactly.
        EXPECT_EQ(inner.locks, 2);
        EXPECT_EQ(inner.unlocks, 1);

        t.setFailed();
        EXPECT_TRUE(inner.isFailed());
        t.setEof();
        EXPECT_TRUE(inner.isEof());
        // The filter's own queries read the flags of the inner stream, so end of input set through
        // t makes t not good.
        EXPECT_FALSE(t.isGood());
        t.setMarked();
        EXPECT_TRUE(inner.isMarked());
        EXPECT_TRUE(t.isMarked());
        t.clear(); // through the forwarding clearEof and clearFailed
        EXPECT_TRUE(inner.isGood());
        EXPECT_TRUE(inner.isMarked()); // clear leaves the third flag
        // A flag set directly on inner also shows through t, since t reads the flags of inner.
        inner.setEof();
        EXPECT_TRUE(t.isEof());

        // The number arrives as the characters 12, unlike the binary typed writes of
        // Memory_Stream.
        t << "ab" << int32_t(12);
        EXPECT_EQ(inner.written, "ab12");
    }
    // Not owned: still alive and usable.
    inner.write("!", 1, true);
    EXPECT_EQ(inner.written, "ab12!");

    bool destroyed = false;
    {
        // true hands ownership to the filter, so leaving the scope deletes the probe and sets
        // destroyed.
        Text_Stream owner(new Probe(&destroyed), true);
    }
    EXPECT_TRUE(destroyed);
}

// The texts a Text_Stream writes for numbers and words.
struct TextCase {
    const char* name;
    // Writes one value, or a chain of values, into the stream it is given.
    std::function<void(Text_Stream&)> write;
    // The exact bytes expected, with no terminator.
    const char* text;
};

std::vector<TextCase> textCases()
{
    // Floating values follow a %g-like form: 6 significant digits, switching to an exponent when
    // the exponent is below -4 or at least 6. So 1234567.0 becomes 1.23457e+06 while 100000 stays
    // plain. Single-byte integer types print as characters, so uint8_t(65) is A, and endl writes
    // CR LF.
    return {
        {"0.1", [](Text_Stream& t) { t << 0.1; }, "0.1"},
        {"1234567.0", [](Text_Stream& t) { t << 1234567.0; }, "1.23457e+06"},
        {"-5", [](Text_Stream& t) { t << int32_t(-5); }, "-5"},
        {"true", [](Text_Stream& t) { t << true; }, "true"},
        {"false", [](Text_Stream& t) { t << false; }, "false"},
        {"endl", [](Text_Stream& t) { t.endl(); }, "\r\n"},
        {"-2.5", [](Text_Stream& t) { t << -2.5; }, "-2.5"},
        {"100000", [](Text_Stream& t) { t << 100000.0; }, "100000"},
        {"1e6", [](Text_Stream& t) { t << 1e6; }, "1e+06"},
        {"1e-5", [](Text_Stream& t) { t << 0.00001; }, "1e-05"},
        {"1e-4", [](Text_Stream& t) { t << 0.0001; }, "0.0001"},
        {"-0", [](Text_Stream& t) { t << -0.0; }, "-0"},
        {"max double", [](Text_Stream& t) { t << std::numeric_limits<double>::max(); }, "1.79769e+308"},
        {"min denormal", [](Text_Stream& t) { t << std::numeric_limits<double>::denorm_min(); }, "4.94066e-324"},
        {"nan", [](Text_Stream& t) { t << std::numeric_limits<double>::quiet_NaN(); }, "nan"},
        {"-inf", [](Text_Stream& t) { t << -std::numeric_limits<double>::infinity(); }, "-inf"},
        {"float 0.1", [](Text_Stream& t) { t << 0.1f; }, "0.1"},
        {"float 3.25", [](Text_Stream& t) { t << 3.25f; }, "3.25"},
        {"uint64 max", [](Text_Stream& t) { t << std::numeric_limits<uint64_t>::max(); }, "18446744073709551615"},
        {"int64 min", [](Text_Stream& t) { t << std::numeric_limits<int64_t>::min(); }, "-9223372036854775808"},
        {"uint32 max", [](Text_Stream& t) { t << std::numeric_limits<uint32_t>::max(); }, "4294967295"},
        {"int32 min", [](Text_Stream& t) { t << std::numeric_limits<int32_t>::min(); }, "-2147483648"},
        {"uint16", [](Text_Stream& t) { t << uint16_t(65535); }, "65535"},
        {"int16", [](Text_Stream& t) { t << int16_t(-32768); }, "-32768"},
        {"zero", [](Text_Stream& t) { t << int32_t(0); }, "0"},
        {"char", [](Text_Stream& t) { t << 'x'; }, "x"},
        {"int8", [](Text_Stream& t) { t << int8_t('y'); }, "y"},
        {"uint8", [](Text_Stream& t) { t << uint8_t(65); }, "A"},
        {"text", [](Text_Stream& t) { t << "a b"; }, "a b"},
        {"chain", [](Text_Stream& t) { t << int32_t(1) << ',' << 2.5 << "x"; }, "1,2.5x"},
    };
}

// Each case gets a fresh stream, so neither flags nor text carry over between cases; where tags
// every failure with the locale in force.
void expectTexts(const char* where)
{
    for (const TextCase& c : textCases()) {
        String_Stream s(0);
        c.write(s);
        EXPECT_TRUE(s.isGood()) << where << ": " << c.name;
        EXPECT_EQ(data(s), c.text) << where << ": " << c.name;
    }
}

TEST(TextStream, NumberTexts) { expectTexts("C locale"); }

TEST(TextStream, NumberTextsIgnoreTheProcessLocale)
{
    // The same texts must come out under a decimal-comma locale, which shows that number output
    // does not follow LC_NUMERIC. The test is skipped when that locale is absent.
    if (!locale_test::withDecimalComma([] { expectTexts("de_DE.UTF-8"); }))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)";
}

TEST(TextStream, ReadsStayBinary)
{
    // A little-endian 5 followed by one character byte.
    const char bytes[] = {5, 0, 0, 0, 'z'};
    String_Stream* s = String_Stream::open(bytes, 5);
    int32_t v = 0;
    char c = 0;
    *s >> v >> c;
    EXPECT_TRUE(s->isGood());
    EXPECT_EQ(v, 5);
    EXPECT_EQ(c, 'z');
    delete s;
}

} // namespace
