// Integer writers, the "%.*g" double text and base64.
#include "TextTestHelpers.h"
#include "core/text/Base64.h"
#include "core/text/DecimalText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using kest::String_Stream;

// Writes with one of the integer writers into the middle of a guarded
// buffer and checks that nothing outside the text was touched.
template <class Writer, class T>
std::string written(Writer write, T value)
{
    // The 64 bytes are all set to '#' as guards. The text must end just before index 40 and start
    // no lower than 40 - kMaxIntegerText, so any stray write on either side shows up.
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    const int end = 40;
    // The writers fill the text so that it ends just before end and return its first index: 123
    // with end 40 gives 37, with "123" at bytes 37 to 39.
    const int first = write(value, buffer, end);
    // An empty text would give first equal to end, which the check after this one rules out.
    EXPECT_GE(first, end - kest::kMaxIntegerText);
    EXPECT_LT(first, end);
    for (int i = 0; i < first; ++i)
        EXPECT_EQ(buffer[i], '#') << "byte " << i << " before the text";
    for (int i = end; i < int(sizeof buffer); ++i)
        EXPECT_EQ(buffer[i], '#') << "byte " << i << " after the text";
    return std::string(buffer + first, size_t(end - first));
}

TEST(IntegerText, SignedAndUnsignedWritersMatchDecimalText)
{
    // The cases sit on digit-count and 32-bit boundaries, plus the minimum values INT32_MIN and
    // INT64_MIN, whose magnitudes have no positive value in their own type.
    const int64_t signedCases[] = {0,
                                   1,
                                   -1,
                                   9,
                                   10,
                                   -10,
                                   99,
                                   100,
                                   -100,
                                   101,
                                   999,
                                   1000,
                                   1001,
                                   12345,
                                   -98765,
                                   INT32_MAX,
                                   INT32_MIN,
                                   int64_t(INT32_MAX) + 1,
                                   int64_t(INT32_MIN) - 1,
                                   4294967295LL,
                                   4294967296LL,
                                   4294967396LL,
                                   -4294967296LL,
                                   1000000000000LL,
                                   100000000000000000LL,
                                   INT64_MAX,
                                   INT64_MIN};
    for (const int64_t v : signedCases) {
        EXPECT_EQ(written(kest::formatInt64, v), std::to_string(v)) << v;
        // The cast comes after the range check, so formatInt32 never sees a wrapped value. The
        // unsigned loop below does the same for formatUInt32.
        if (v >= INT32_MIN && v <= INT32_MAX) {
            EXPECT_EQ(written(kest::formatInt32, int32_t(v)), std::to_string(v)) << v;
        }
    }
    const uint64_t unsignedCases[] = {0,
                                      7,
                                      42,
                                      100,
                                      4294967295ULL,
                                      4294967296ULL,
                                      4294967300ULL,
                                      10000000000000000000ULL,
                                      18446744073709551615ULL,
                                      99999999999ULL,
                                      100000000000ULL};
    for (const uint64_t v : unsignedCases) {
        EXPECT_EQ(written(kest::formatUInt64, v), std::to_string(v)) << v;
        if (v <= UINT32_MAX) {
            EXPECT_EQ(written(kest::formatUInt32, uint32_t(v)), std::to_string(v)) << v;
        }
    }
}

TEST(IntegerText, EveryValueBelowOneHundredThousand)
{
    // Every two-digit pair in every position, and the odd/even digit counts.
    for (int32_t v = -100000; v <= 100000; ++v) {
        // The end equals the buffer size and there are no guard bytes here, so only the text is
        // checked. A six-digit negative such as "-100000" takes seven bytes.
        char buffer[kest::kMaxIntegerText];
        const int first = kest::formatInt32(v, buffer, kest::kMaxIntegerText);
        ASSERT_EQ(std::string(buffer + first, size_t(kest::kMaxIntegerText - first)), std::to_string(v));
    }
}

// The C library's "%.*g" in the C locale is the reference.
std::string printfG(double x, int precision)
{
    char text[1200];
    // A C++ program starts in the C locale, so outside withDecimalComma this always writes a
    // point.
    std::snprintf(text, sizeof text, "%.*g", precision, x);
    return text;
}

std::string doubleText(double x, int precision)
{
    char text[1200];
    // formatDouble returns the full length. When the text fits, that length must equal strlen,
    // which shows the terminator sits right after the text.
    const int n = kest::formatDouble(x, text, sizeof text, precision);
    EXPECT_EQ(n, int(std::strlen(text)));
    return text;
}

// The table covers both zeros, sums with no short binary form, the largest finite double and the
// smallest subnormal. It includes the pairs 1e-5/1e-4 and 1e15/1e16, where %g switches between
// fixed and exponent form: 1e-4 prints 0.0001 but 1e-5 prints 1e-05, and at precision 16 1e15
// stays fixed while 1e16 becomes 1e+16. 9.999999999999999e22 carries into a new digit at low
// precision, giving 1e+23 at precision 1.
const double kDoubles[] = {0.0,
                           -0.0,
                           0.1,
                           1.0,
                           0.1 + 0.2,
                           1.0 / 3,
                           -2.5,
                           1e300,
                           -1e-300,
                           5e-324,
                           std::numeric_limits<double>::max(),
                           123456789.0,
                           1e16,
                           1e15,
                           1e-5,
                           1e-4,
                           9.999999999999999e22,
                           0.000123456,
                           1234567.0,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};

void expectDoublesMatchPrintf()
{
    for (const double x : kDoubles) {
        // A negative precision is taken as omitted, which means 6, and %g treats 0 as 1. So -1 and
        // 0 check that formatDouble follows the same rules.
        for (const int precision : {-1, 0, 1, 2, 6, 15, 16, 17, 25, 400, 1000})
            EXPECT_EQ(doubleText(x, precision), printfG(x, precision)) << x << " precision " << precision;
    }
}

TEST(DoubleText, MatchesPrintfG) { expectDoublesMatchPrintf(); }

TEST(DoubleText, TypedPrecisionTexts)
{
    // The stored form of settings files: short texts where they exist.
    EXPECT_EQ(doubleText(0.1, 16), "0.1");
    EXPECT_EQ(doubleText(1.0, 16), "1");
    // 0.1 + 0.2 is 0.30000000000000004 only at 17 digits. At 16 the trailing zeros are stripped,
    // leaving "0.3".
    EXPECT_EQ(doubleText(0.1 + 0.2, 16), "0.3");
    EXPECT_EQ(doubleText(1e300, 16), "1e+300");
}

TEST(DoubleText, CutToTheBufferAndReportsTheFullLength)
{
    char text[8];
    std::memset(text, '#', sizeof text);
    // A size of 5 holds four characters and the terminator, as snprintf does, and the return is
    // still the full 11 so that a caller can size a second try.
    EXPECT_EQ(kest::formatDouble(-1234.56789, text, 5, 9), 11); // "-1234.56789"
    EXPECT_STREQ(text, "-123");
    // text[5] keeps its guard: nothing at or beyond the size is written.
    EXPECT_EQ(text[5], '#');

    std::memset(text, '#', sizeof text);
    EXPECT_EQ(kest::formatDouble(0.5, text, 0, 6), 3);
    EXPECT_EQ(text[0], '#') << "size 0 writes nothing";
    // Size 1 holds only the terminator, so the text comes out empty while the length is still 3.
    EXPECT_EQ(kest::formatDouble(0.5, text, 1, 6), 3);
    EXPECT_STREQ(text, "");
}

TEST(DoubleText, IgnoresTheProcessLocale)
{
    // withDecimalComma returns false without running the lambda when the locale is missing, so the
    // skip happens only then. Inside it, printf itself would write "0,1".
    if (!text_test::withDecimalComma([] {
            EXPECT_EQ(doubleText(0.1, 16), "0.1");
            // %g always writes at least two exponent digits, so 1e-7 appears as e-07.
            EXPECT_EQ(doubleText(-2.5e-7, 6), "-2.5e-07");
            EXPECT_EQ(doubleText(1234.5, 17), "1234.5");
        }))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
}

// ---- base64 ----

std::string base64(const std::string& bytes)
{
    String_Stream s(0);
    kest::writeBase64(s, reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()));
    EXPECT_TRUE(s.isGood());
    return std::string(s.text(), size_t(s.length()));
}

// Decoded bytes, or "<-1>" for a refused text.
std::string decoded(const std::string& text, int capacity = 64)
{
    // The byte just past the capacity is set to 0xee as a guard, which only a decoder writing
    // beyond its allowance can change.
    std::vector<uint8_t> out(size_t(capacity) + 1, 0xee);
    const int n = kest::decodeBase64(text.data(), int(text.size()), out.data(), capacity);
    EXPECT_EQ(out[size_t(capacity)], 0xee) << "wrote past the capacity";
    // A refusal is returned as text such as "<-1>" so that a failing check shows the code next to
    // the expected bytes.
    if (n < 0)
        return "<" + std::to_string(n) + ">";
    return std::string(reinterpret_cast<const char*>(out.data()), size_t(n));
}

TEST(Base64, StandardTestVectorsBothWays)
{
    const struct {
        const char* bytes;
        const char* text;
    } vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    // Lengths 0 to 6 cover rests of 0, 1 and 2 bytes, with no, two or one padding signs.
    // base64Length must give 4 for each started group of 3 bytes: 4 bytes give 8.
    for (const auto& v : vectors) {
        EXPECT_EQ(base64(v.bytes), v.text) << v.bytes;
        EXPECT_EQ(decoded(v.text), v.bytes) << v.text;
        EXPECT_EQ(kest::base64Length(int64_t(std::strlen(v.bytes))), int64_t(std::strlen(v.text)));
    }
}

TEST(Base64, EveryByteValueRoundTrips)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    for (size_t n : {size_t(254), size_t(255), size_t(256)}) { // rests of 2, 0 and 1 bytes
        const std::string bytes = all.substr(0, n);
        const std::string text = base64(bytes);
        ASSERT_EQ(text.size(), size_t(kest::base64Length(int64_t(n))));
        // Only the 64 standard letters and '=' may appear.
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        // 300 leaves room for all 256 decoded bytes, so the guard and the capacity check play no
        // part here.
        EXPECT_EQ(decoded(text, 300), bytes);
    }
    EXPECT_EQ(base64("\xfb\xff\xbf"), "+/+/"); // the last two letters of the alphabet
}

TEST(Base64, DecoderRefusesMalformedTexts)
{
    // The well-formed all-zero groups decode to NUL bytes and are built as std::string so that the
    // NULs count in the comparison. Each other text is refused as a whole with -1.
    const struct {
        const char* text;
        std::string result;
    } cases[] = {
        {"AAAA", std::string(3, '\0')},
        {"AA==", std::string(1, '\0')},
        {"AAA=", std::string(2, '\0')},
        {"AAAAAA", "<-1>"}, // length not a multiple of 4
        {"AAA", "<-1>"},
        {"A=AA", "<-1>"}, // "=" inside
        {"AA=A", "<-1>"}, // "=" second-to-last without a final one
        {"A===", "<-1>"},
        {"====", "<-1>"},
        {"Zg==Zg==", "<-1>"}, // padding before the last group
        {"Zm9v-g==", "<-1>"}, // URL-safe alphabet is not standard base64
        {"Zm9v_g==", "<-1>"},
        {"Zm 9", "<-1>"}, // no white space
        {"Zm9\n", "<-1>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decoded(c.text), c.result) << c.text;
    // A NUL byte is a character like any other and not in the alphabet.
    EXPECT_EQ(decoded(std::string("Zm\0v", 4)), "<-1>");
}

TEST(Base64, DecoderChecksTheCapacityFirst)
{
    // The need is the decoded length after padding. "Zm9vYmFy" is 8 letters, or 6 bytes, so
    // capacity 5 gives -1. In "Zm9vYg==" the two padding signs lower the need from 6 to 4.
    EXPECT_EQ(decoded("Zm9vYmFy", 6), "foobar");
    EXPECT_EQ(decoded("Zm9vYmFy", 5), "<-1>");
    EXPECT_EQ(decoded("Zm9vYg==", 4), "foob"); // padding lowers the need
    EXPECT_EQ(decoded("Zm9vYg==", 3), "<-1>");
    EXPECT_EQ(decoded("Zm9vYmE=", 5), "fooba");
    EXPECT_EQ(decoded("Zm9vYmE=", 4), "<-1>");
    // An empty text with capacity 0 decodes to no bytes and is not a refusal.
    EXPECT_EQ(decoded("", 0), "");
}

} // namespace
