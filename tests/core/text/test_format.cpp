// kest::format and kest::formatNumber: directives, display formats, trimming,
// unit conversion, the integer fallback and the caller's buffer size.
#include "TextTestHelpers.h"
#include "core/text/Format.h"
#include "core/value/Status.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

using fixtures::bytes;
using fixtures::i32;
using fixtures::list;
using fixtures::num;
using fixtures::str;
using kest::Value;
using text_test::formatted;
using text_test::vec;

// Positive infinity for the infinity rows of both the format table and the formatNumber tables.
const double kInf = std::numeric_limits<double>::infinity();

// One row of the table: a name shown on failure, the argument array handed whole to kest::format,
// and the exact bytes the result must hold.
struct FormatCase {
    const char* name;
    // The directives in the format take the values after it, one each, from left to right; the
    // rows under "Arguments" show which directives take one and which do not.
    std::vector<Value> args; // args[0] is the format
    std::string text;
};

// Returns a fresh table on each call, so the locale test runs exactly the rows the C-locale test
// runs.
std::vector<FormatCase> formatCases()
{
    // A bracketed unit after the precision converts a vector when the units are compatible and
    // keeps the vector's own unit otherwise; trailing zeros are trimmed unless "!" follows. For
    // example, %f.3[mV] of 0.0125 [V] gives 12.5 mV, printed as 12.500 and trimmed to 12.5[mV]. In
    // the same way, 1.005 is stored just below 1.005, so %f.2[V] prints 1.00, which is trimmed to
    // 1[V]. A precision above 15 counts as 15.
    return {
        // Display formats with a unit.
        {"convert to mV, trimmed", {str("%f.3[mV]"), vec(0.0125, "[V]")}, "12.5[mV]"},
        {"! keeps zeros", {str("%f.3![mV]"), vec(0.0125, "[V]")}, "12.500[mV]"},
        {"x drops the unit", {str("%f.3x[mV]"), vec(0.0125, "[V]")}, "12.5"},
        {"incompatible keeps the own unit", {str("%f.3[A]"), vec(0.0125, "[V]")}, "0.013[V]"},
        {"invalid unit keeps the own unit", {str("%f.1[xyz]"), vec(2, "[V]")}, "2[V]"},
        {"[] shows no unit", {str("%f[]"), vec(2, "[V]")}, "2"},
        {"prefix up", {str("%f.2[kV]"), vec(1500, "[V]")}, "1.5[kV]"},
        {"derived unit", {str("%g[W]"), vec(3, "[J*s^-1]")}, "3[W]"},
        {"a plain number takes the unit", {str("%f.2[V]"), num(1.005)}, "1[V]"},
        {"unitless vector takes the unit", {str("%f.1[mV]"), vec(2, "[]")}, "2[mV]"},
        {"[ without ] is text", {str("%f.3[mV"), vec(0.0125, "[V]")}, "0.013[V][mV"},
        // Integers.
        {"i truncates", {str("%i"), num(2.9)}, "2"},
        {"i truncates toward zero", {str("%i"), num(-2.9)}, "-2"},
        {"x", {str("%x"), i32(255)}, "ff"},
        {"X with precision pads", {str("%X.4"), i32(255)}, "00FF"},
        {"i precision pads after the sign", {str("%i.3"), i32(-7)}, "-007"},
        {"i forced sign", {str("%i+"), i32(3)}, "+3"},
        {"sign flag goes after the letter", {str("%+i"), i32(3)}, "%+i"},
        {"x ignores +", {str("%x+"), i32(255)}, "ff"},
        {"x of a negative", {str("%x"), i32(-1)}, "ffffffffffffffff"},
        {"i of a vector keeps its unit", {str("%i"), vec(2.5, "[ms]")}, "2[ms]"},
        {"xx: hex without unit", {str("%xx"), vec(26, "[Hz]")}, "1a"},
        {"i of true", {str("%i"), Value(true)}, "1"},
        {"f of false", {str("%f"), Value(false)}, "0"},
        // Doubles and trimming.
        {"e trimmed", {str("%e"), num(12345)}, "1.2345e+04"},
        {"e all zeros", {str("%e"), num(1000)}, "1e+03"},
        {"e of zero", {str("%e"), i32(0)}, "0e+00"},
        {"E kept", {str("%E.2!"), num(12345)}, "1.23E+04"},
        {"G exponent", {str("%G"), num(1e-10)}, "1E-10"},
        {"g fixed", {str("%g"), num(0.0001)}, "0.0001"},
        {"g.7", {str("%g.7"), num(1234.5)}, "1234.5"},
        {"g.7 small", {str("%g.7"), num(0.000012345)}, "1.2345e-05"},
        {"g.7 zero", {str("%g.7"), num(0)}, "0"},
        {"g! keeps printf's text", {str("%g.3!"), num(2.5)}, "2.5"},
        {"f forced sign", {str("%f+.2"), i32(3)}, "+3"},
        {"f default precision 5", {str("%f"), num(1.0 / 3)}, "0.33333"},
        {"f.0 is printf's default", {str("%f.0"), num(2.5)}, "2.500000"},
        {"precision 10", {str("%f.10!"), num(0.5)}, "0.5000000000"},
        {"precision 15", {str("%f.15!"), num(0.5)}, "0.500000000000000"},
        {"precision 20 counts as 15", {str("%f.20!"), num(0.5)}, "0.500000000000000"},
        {"f of infinity", {str("%f"), num(kInf)}, "inf"},
        {"E of minus infinity", {str("%E"), num(-kInf)}, "-INF"},
        // Other directives.
        {"b of 0.0", {str("%b"), num(0.0)}, "false"},
        {"B of 2", {str("%B"), i32(2)}, "True"},
        {"b of a vector", {str("%b"), vec(0.5, "[V]")}, "true"},
        {"b of a zero vector", {str("%B"), vec(0, "[V]")}, "False"},
        {"b of a string", {str("%b"), str("yes")}, ""},
        {"s of 5", {str("%s"), i32(5)}, ""},
        {"s of a string", {str("<%s>"), str("a%fb")}, "<a%fb>"},
        {"s keeps NUL bytes", {str("%s"), Value::makeString("a\0b", 3)}, std::string("a\0b", 3)},
        {"* of a list", {str("%*"), list({i32(1), str("a")})}, "[1,\"a\"]"},
        {"* of a string", {str("%*"), str("q\"")}, "q\""},
        {"* of a vector", {str("%*"), vec(1.5, "[mV]")}, "1.5[mV]"},
        {"unknown directive", {str("%d"), i32(1)}, "%d"},
        {"percent percent", {str("100%%"), i32(1)}, "100%"},
        {"final percent", {str("50%"), i32(1)}, "50%"},
        // Arguments.
        {"missing argument writes nothing", {str("%i and %i;"), i32(3)}, "3 and ;"},
        {"a dot after the letter is an empty precision", {str("%i."), i32(4)}, "4"},
        {"unsuitable argument is consumed", {str("%f|%i"), str("s"), i32(4)}, "|4"},
        {"null is consumed", {str("%i|%i"), Value(), i32(4)}, "|4"},
        {"unknown directive consumes nothing", {str("%d%i"), i32(7)}, "%d7"},
        {"text around", {str("U = %f.2[V] (%b)"), vec(1.25, "[V]"), Value(true)}, "U = 1.25[V] (true)"},
        {"format as argument count 2 with no directive", {str("plain"), i32(1)}, "plain"},
        {"number format gives the empty string", {i32(5), i32(1)}, ""},
    };
}

// `where` labels each failure, so the C-locale run and the comma-locale run can be told apart in
// the output.
void expectFormatCases(const char* where)
{
    for (const FormatCase& c : formatCases()) {
        // The argument count includes the format itself, so a row with one value passes 2.
        const Value r = kest::format(int(c.args.size()), c.args.data());
        // Inside this helper an ASSERT returns from the helper, which ends the loop at the first
        // result that is not a string.
        ASSERT_TRUE(r.isString()) << where << ": " << c.name;
        EXPECT_EQ(bytes(r), c.text) << where << ": " << c.name;
    }
}

// Runs the whole table with the process locale left unchanged.
TEST(Format, DirectivesAndDisplayFormats) { expectFormatCases("C locale"); }

// withDecimalComma returns false when the locale cannot be set, and the test is then skipped
// rather than passed. Under the locale every row must give the same bytes, for example "0.33333"
// with a point and no comma.
TEST(Format, TextsIgnoreTheProcessLocale)
{
    if (!text_test::withDecimalComma([] { expectFormatCases("de_DE.UTF-8"); }))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
}

// With only the format and no values, nothing is expanded: "%%" stays two characters and "%f"
// stays as text.
TEST(Format, SingleArgumentReturnsTheFormatItself)
{
    const Value f = str("a%%b%f%*");
    // Equal words show that the very same string value comes back and no new string is built.
    const Value r = kest::format(1, &f);
    EXPECT_EQ(r.word(), f.word()) << "the same string value, unprocessed";
    EXPECT_EQ(bytes(r), "a%%b%f%*");

    // A single argument that is not a string gives the empty string, and so do zero arguments with
    // a null array.
    const Value n = i32(5);
    EXPECT_EQ(bytes(kest::format(1, &n)), "");
    EXPECT_EQ(bytes(kest::format(0, nullptr)), "");
}

// The output must grow past its first buffer, both from long strings and from a single directive
// whose text is very long.
TEST(Format, LongTextsGrowTheBuffer)
{
    // Past the first buffer: a 1000-byte string three times and a number.
    const std::string k(1000, 'k');
    // 3 × 1000 bytes plus "=42" gives 3003 bytes.
    const Value s = str(k.c_str());
    EXPECT_EQ(formatted({str("%s%s%s=%i"), s, s, s, i32(42)}), k + k + k + "=42");

    // "%f" of 1e300 writes more than 300 digits; its text is sized to fit.
    char reference[400];
    // The default precision 5 trims away all of 1e300's zero decimals, so the reference is printed
    // with none.
    std::snprintf(reference, sizeof reference, "%.0f", 1e300); // C locale: the test does not change it
    EXPECT_EQ(formatted({str("[%f]"), num(1e300)}), std::string("[") + reference + "]");
    // With "!" the three decimals are kept, and the sign is written before the digits.
    EXPECT_EQ(formatted({str("%f.3!"), num(-1e300)}), std::string("-") + reference + ".000");
}

// Each string is 16 MiB. Five of them make 80 MiB, which is refused with a code-only out-of-memory
// error; four make exactly 64 MiB, which still passes. The limit therefore includes 64 MiB and
// lies below 80 MiB.
TEST(Format, ResultPastTheBoundIsOutOfMemory)
{
    // 5 x 16 MiB: the text would pass the bound; no string is built.
    const std::string big(16 * 1024 * 1024, 'b');
    const Value s = str(big.c_str());
    const Value args[] = {str("%s%s%s%s%s"), s, s, s, s, s};
    const Value r = kest::format(6, args);
    ASSERT_TRUE(r.isError());
    EXPECT_EQ(r.errorCode(), kest::StatusOutOfMemory);
    EXPECT_EQ(r.tag(), Value::TagCodeError);

    const Value fits[] = {str("%s%s%s%s"), s, s, s, s}; // exactly 64 MiB
    // 4 × 16 × 1024 × 1024 = 67108864 bytes.
    EXPECT_EQ(kest::format(5, fits).size(), 4 * 16 * 1024 * 1024);
}

// ---- formatNumber ----

std::string numberText(const Value& v, const char* displayFormat)
{
    // 512 bytes holds every text in these tests, so nothing is cut, and the length returned must
    // equal the length written.
    char text[512];
    const int n = kest::formatNumber(v, text, sizeof text, displayFormat);
    EXPECT_EQ(n, int(std::strlen(text)));
    return text;
}

// With no display format: integral values within the int48 range print all their digits; other
// numbers print in fixed form only when their size lies strictly between 0.001 and 1000, and in
// trimmed e-form otherwise. For example, 999.5 gives "999.5", while 1000.5 gives "1.0005e+03". A
// vector adds its unit unless the unit is "[]". Strings and null give "". Negative zero prints as
// "0".
TEST(FormatNumber, DefaultForm)
{
    const struct {
        Value v;
        const char* text;
    } cases[] = {
        {vec(2500, "[Hz]"), "2500[Hz]"},
        {vec(1.5, "[mV]"), "1.5[mV]"},
        {vec(0.00001, "[s]"), "1e-05[s]"},
        {num(1000.5), "1.0005e+03"},
        {num(999.5), "999.5"},
        {num(0.001), "1e-03"}, // both bounds of the fixed range excluded
        {num(0.0015), "0.0015"},
        {num(-0.25), "-0.25"},
        {num(1000.25), "1.00025e+03"},
        {num(140737488355327.0), "140737488355327"}, // the int48 range is written as an integer
        {num(-140737488355328.0), "-140737488355328"},
        {num(140737488355328.0), "1.40737e+14"}, // one past it is not
        {num(-0.0), "0"},
        {i32(-42), "-42"},
        {vec(-3, "[km*s^-2]"), "-3[km*s^-2]"},
        {vec(7, "[]"), "7"},
        {Value(true), "1"},
        {num(kInf), "inf"},
        {str("12"), ""},
        {Value(), ""},
    };
    // Each row is checked twice: with no format, and with a text whose first character is not a
    // conversion letter, which must act as no format.
    for (const auto& c : cases) {
        EXPECT_EQ(numberText(c.v, nullptr), c.text) << c.text;
        // A text that does not begin with a conversion letter is no format.
        EXPECT_EQ(numberText(c.v, "q.3[mV]"), c.text) << c.text;
    }
}

// As with snprintf, formatNumber writes at most capacity − 1 characters plus a NUL, and it always
// returns the full length.
TEST(FormatNumber, CapacityCutsLikeSnprintf)
{
    // "%f" of 1e300 into a 16-byte buffer: cut, with the full length reported.
    char full[400];
    // A 400-byte buffer holds the whole text of more than 300 digits, which gives the reference
    // length.
    const int length = kest::formatNumber(num(1e300), full, sizeof full, "f");
    ASSERT_EQ(length, int(std::strlen(full)));
    ASSERT_GT(length, 300);

    char text[20];
    std::memset(text, '#', sizeof text);
    // With capacity 16, the first 15 characters are written and then a NUL.
    EXPECT_EQ(kest::formatNumber(num(1e300), text, 16, "f"), length);
    EXPECT_EQ(std::string(text), std::string(full, 15));
    // text[16] lies past the capacity, so it must still hold the fill byte.
    EXPECT_EQ(text[16], '#') << "nothing past the capacity";

    std::memset(text, '#', sizeof text);
    // "1.5[mV]" is 7 characters, so capacity 7 keeps 6 of them and capacity 8 keeps all 7.
    EXPECT_EQ(kest::formatNumber(vec(1.5, "[mV]"), text, 0, nullptr), 7);
    EXPECT_EQ(text[0], '#') << "capacity 0 writes nothing";
    EXPECT_EQ(kest::formatNumber(vec(1.5, "[mV]"), text, 7, nullptr), 7);
    EXPECT_STREQ(text, "1.5[mV");
    EXPECT_EQ(kest::formatNumber(vec(1.5, "[mV]"), text, 8, nullptr), 7);
    EXPECT_STREQ(text, "1.5[mV]");
}

// Fallback to the e-form shows up as "9.22337e+18": six significant digits with trailing zeros
// trimmed.
TEST(FormatNumber, IntegerConversionsFallBackOutsideTheirRange)
{
    // Largest double below 2^63 still converts; 2^63 and beyond, infinities
    // fall back to the trimmed "e" form (no undefined conversion).
    const double below = std::nextafter(9223372036854775808.0, 0.0);
    const struct {
        const char* format;
        Value v;
        const char* text;
    } cases[] = {
        {"i", num(1e300), "1e+300"},
        {"x", num(1e300), "1e+300"},
        {"X", num(-1e300), "-1e+300"},
        {"i", num(kInf), "inf"},
        {"x", num(-kInf), "-inf"},
        {"i", num(9223372036854775808.0), "9.22337e+18"},
        {"i", num(-9223372036854775808.0), "-9.22337e+18"},
        {"i", num(below), "9223372036854774784"},
        {"i", num(-below), "-9223372036854774784"},
        {"x", num(below), "7ffffffffffffc00"},
        {"i.3[mV]", vec(1e300, "[V]"), "1e+303[mV]"},
        {"i+", num(1e300), "+1e+300"},
    };
    // The "i.3[mV]" row converts 1e300 V to 1e303 mV before the range check. The "i+" row shows
    // that the forced sign carries into the fallback text.
    for (const auto& c : cases)
        EXPECT_EQ(numberText(c.v, c.format), c.text) << c.format << " " << c.text;
}

// The same expectations must hold while a comma locale is active; the test is skipped when that
// locale cannot be set.
TEST(FormatNumber, IgnoresTheProcessLocale)
{
    // Checks three paths under the comma locale: unit conversion with trimming, the default
    // e-form, and a plain "g".
    if (!text_test::withDecimalComma([] {
            EXPECT_EQ(numberText(vec(0.0125, "[V]"), "f.3[mV]"), "12.5[mV]");
            EXPECT_EQ(numberText(num(1000.5), nullptr), "1.0005e+03");
            EXPECT_EQ(numberText(num(0.25), "g"), "0.25");
        }))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
}

} // namespace
