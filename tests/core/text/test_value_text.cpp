// Display text and typed text of every kind, and the typed-map decoders.
#include "TextTestHelpers.h"
#include "core/text/Base64.h"
#include "core/kcl/Kcl_Compiler.h"
#include "core/value/Status.h"
#include "core/value/ValueObjects.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using fixtures::function;
using fixtures::i32;
using fixtures::i48;
using fixtures::list;
using fixtures::map;
using fixtures::num;
using fixtures::str;
using kest::Value;
using text_test::printed;
using text_test::serialized;
using text_test::vec;

// Builds a reference value straight from its 64-bit word. The reference tag sits in the bits from
// 48 up and the payload fills the low 48 bits, so a payload must fit in 48 bits. The "reference
// max" row uses all of them: 2^48 - 1 = 281474976710655.
Value reference(uint64_t payload) { return Value::fromWord((uint64_t(Value::TagReference) << 48) | payload); }

// One row of the text table. print is what printed gives and serialize is what serialized gives
// for v; name only labels failure messages.
struct TextCase {
    const char* name;
    Value v;
    std::string print;
    std::string serialize;
};

// The rows show where display text and typed text part. Doubles display with 16 significant digits
// but serialize with enough digits to read back the same bits, so 0.1 + 0.2 gives 0.3 against
// 0.30000000000000004. Infinities display as inf and serialize as 1e999. References display their
// payload but serialize as null. A code-only error of -1 displays 65535 and serializes -1. Errors,
// functions and dates serialize as {"#t":kind,"#v":payload}.
std::vector<TextCase> textCases()
{
    return {
        {"null", Value(), "null", "null"},
        {"false", Value(false), "false", "false"},
        {"true", Value(true), "true", "true"},
        {"odd boolean word", Value::fromWord(0x7ff8000300000007ull), "true", "true"},
        {"kind-less tag", Value::fromWord(0x7ffd000000000001ull), "null", "null"},
        {"int32", i32(-5), "-5", "-5"},
        {"int32 min", i32(INT32_MIN), "-2147483648", "-2147483648"},
        {"int48", i48(4294967296LL), "4294967296", "4294967296"},
        {"int48 min", i48(-140737488355328LL), "-140737488355328", "-140737488355328"},
        {"small int48", i48(-3), "-3", "-3"},
        {"double 0.1", num(0.1), "0.1", "0.1"},
        {"double 1.0", num(1.0), "1", "1"},
        {"0.1 + 0.2 shows %.16g, is stored whole", num(0.1 + 0.2), "0.3", "0.30000000000000004"},
        {"double -0.0", num(-0.0), "-0", "-0"},
        {"double 1e300", num(1e300), "1e+300", "1e+300"},
        {"double 17 digits", num(123456789012345678.0), "1.234567890123457e+17", "1.2345678901234568e+17"},
        {"largest double", num(DBL_MAX), "1.797693134862316e+308", "1.7976931348623157e+308"},
        {"infinity", num(HUGE_VAL), "inf", "1e999"},
        {"minus infinity", num(-HUGE_VAL), "-inf", "-1e999"},
        {"reference", reference(12345), "<ref @12345>", "null"},
        {"reference max", reference(0xffffffffffffull), "<ref @281474976710655>", "null"},
        {"string with quote", str("a\"b"), "a\"b", "\"a\\\"b\""},
        {"escapes", str("\a\b\t\n\v\f\r\"\\"), "\a\b\t\n\v\f\r\"\\", "\"\\a\\b\\t\\n\\v\\f\\r\\\"\\\\\""},
        {"other bytes unchanged", str("\x01\x1b\x7f\xc3\xa9z"), "\x01\x1b\x7f\xc3\xa9z", "\"\x01\x1b\x7f\xc3\xa9z\""},
        {"empty string", str(""), "", "\"\""},
        {"NUL inside a string", Value::makeString("a\0\"", 3), std::string("a\0\"", 3), std::string("\"a\0\\\"\"", 6)},
        {"list", list({i32(1), str("a"), Value()}), "[1,\"a\",null]", "[1,\"a\",null]"},
        {"empty list", list({}), "[]", "[]"},
        {"nested", list({list({}), map({str("k"), list({num(0.5)})})}), "[[],{\"k\":[0.5]}]", "[[],{\"k\":[0.5]}]"},
        {"map in key order", map({str("b"), i32(1), str("a"), Value(true)}), "{\"a\":true,\"b\":1}",
         "{\"a\":true,\"b\":1}"},
        {"map key escaped", map({str("x\ny"), str("v")}), "{\"x\\ny\":\"v\"}", "{\"x\\ny\":\"v\"}"},
        {"empty map", map({}), "{}", "{}"},
        {"code-only error", Value::makeError(64), "64", "{\"#t\":2,\"#v\":{\"c\":64}}"},
        {"code-only error -1", Value::makeError(-1), "65535", "{\"#t\":2,\"#v\":{\"c\":-1}}"},
        {"error with message", Value::makeError(65, "bad"), "[error 65: bad]",
         "{\"#t\":2,\"#v\":{\"c\":65,\"m\":\"bad\"}}"},
        {"error message up to NUL", Value::makeError(-7, "a\"b\0c", 5), "[error -7: a\"b]",
         "{\"#t\":2,\"#v\":{\"c\":-7,\"m\":\"a\\\"b\"}}"},
        {"error empty message", Value::makeError(3, ""), "[error 3: ]", "{\"#t\":2,\"#v\":{\"c\":3,\"m\":\"\"}}"},
        {"error in a list", list({Value::makeError(64)}), "[{\"#t\":2,\"#v\":{\"c\":64}}]",
         "[{\"#t\":2,\"#v\":{\"c\":64}}]"},
        {"vector", vec(1.5, "[mV]"), "1.5[mV]", "1.5[mV]"},
        {"vector typed keeps 16 digits", vec(1.0 / 3, "[km*s^-2]"), "0.33333[km*s^-2]", "0.3333333333333333[km*s^-2]"},
        {"vector without unit", vec(2500, "[]"), "2500", "2500"},
        {"vector large", vec(1e20, "[Hz]"), "1e+20[Hz]", "1e+20[Hz]"},
        {"vector infinite", vec(-HUGE_VAL, "[V]"), "-inf[V]", "-1e999[V]"},
        // Bytes 01 .. 08 (two little-endian words) are AQIDBAUGBwg= in base64.
        {"function with a default", function(1, 2, {i32(5)}, {0x04030201, 0x08070605}, {}), "function(1..2)",
         "{\"#t\":3,\"#v\":{\"a\":2,\"ad\":[5],\"pl\":2,\"p\":\"AQIDBAUGBwg=\"}}"},
        {"function without arguments", function(0, 0, {}, {-1}, {str("k"), num(0.5)}), "function(0)",
         "{\"#t\":3,\"#v\":{\"pl\":1,\"p\":\"/////w==\",\"d\":[\"k\",0.5]}}"},
        {"function without defaults", function(2, 2, {}, {0}, {}), "function(2)",
         "{\"#t\":3,\"#v\":{\"a\":2,\"pl\":1,\"p\":\"AAAAAA==\"}}"},
        {"function with all defaults", function(0, 2, {Value(), str("x")}, {0x00ffffff}, {list({})}), "function(0..2)",
         "{\"#t\":3,\"#v\":{\"a\":2,\"ad\":[null,\"x\"],\"pl\":1,\"p\":\"////AA==\",\"d\":[[]]}}"},
        // Time 1577934282250000000 (1577934245 UTC seconds + 37), its 8 bytes
        // little-endian in base64.
        {"date", Value::makeDate(2020, 1, 2, 3, 4, 5, 250000000), "2020-01-02T03:04:05.250Z",
         "{\"#t\":1,\"#v\":\"gBZslN7y5RU=\"}"},
        // Time 0x0102030405060708: bytes 08 07 06 05 04 03 02 01.
        {"date bytes in order", Value::makeTimestamp(0x0102030405060708ull), "1972-04-20T13:17:29.790Z",
         "{\"#t\":1,\"#v\":\"CAcGBQQDAgE=\"}"},
    };
}

// Checks both writers on every row. where is added to each message, so a failure from the locale
// run can be told apart from the plain run.
void expectTextCases(const char* where)
{
    for (const TextCase& c : textCases()) {
        EXPECT_EQ(printed(c.v), c.print) << where << ": print " << c.name;
        EXPECT_EQ(serialized(c.v), c.serialize) << where << ": serialize " << c.name;
    }
}

// Runs the table under the default locale; this is the baseline for the locale test below.
TEST(ValueText, PrintAndSerializeEveryKind) { expectTextCases("C locale"); }

TEST(ValueText, TextsIgnoreTheProcessLocale)
{
    // withDecimalComma runs the lambda under a locale that writes decimals with a comma, and
    // returns false when that locale cannot be set. The same table must still pass, so no writer
    // may take its decimal point from the process locale.
    if (!text_test::withDecimalComma([] { expectTextCases("de_DE.UTF-8"); }))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
}

TEST(ValueText, WritesLongStringsWhole)
{
    // Runs of plain bytes and escapes over a text far larger than the
    // stream's first buffer.
    std::string text;
    // Each of the 20000 runs is 4 bytes in the string and 5 in the typed text, because the quote
    // becomes backslash-quote. That gives 100000 bytes between the two outer quotes.
    std::string expected = "\"";
    for (int i = 0; i < 20000; ++i) {
        text += "abc\"";
        expected += "abc\\\"";
    }
    expected += "\"";
    // The text holds no NUL, so c_str hands str the whole 80000 bytes.
    EXPECT_EQ(serialized(str(text.c_str())), expected);
}

TEST(ValueText, SelfContainingListEnds)
{
    // A list that holds itself has no finite text; it is cut with null
    // deep down, and the text stays a literal of balanced brackets.
    Value l = Value::makeList(2);
    l.append(i32(1), true);
    // Appending l to itself makes the list reach itself at every depth. The checks only require
    // the text to start with two nested levels, to hold a null where it is cut, and to have over
    // 100 balanced brackets; no particular cut depth is required.
    l.append(l, true);
    const std::string s = serialized(l);
    // Display text and typed text agree here, because the list holds only an int32 and lists.
    EXPECT_EQ(printed(l), s);
    EXPECT_EQ(s.substr(0, 6), "[1,[1,");
    EXPECT_NE(s.find("null"), std::string::npos);
    size_t open = 0, close = 0;
    for (char c : s) {
        open += c == '[';
        close += c == ']';
    }
    EXPECT_EQ(open, close);
    EXPECT_GT(open, 100u);
    l.setAt(2, Value(), true); // break the cycle so that the list is freed
}

TEST(ValueText, SerializeIntoAFailingStreamDoesNotFail)
{
    // A read-only stream refuses every write; the writer just goes on.
    kest::String_Stream* s = kest::String_Stream::open("", 0);
    list({str("a"), Value::makeError(65, "m")}).serialize(*s);
    EXPECT_TRUE(s->isFailed());
    // The stream comes from open as a pointer and is deleted here.
    delete s;
}

TEST(ValueText, DateDisplayText)
{
    // Each row passes its calendar fields straight to makeDate, with the display text expected.
    // Milliseconds are the nanoseconds cut to three digits: 999999 ns shows .000 and 1000000 ns
    // shows .001.
    const struct {
        unsigned y, mo, d, h, mi, s, ns;
        const char* text;
    } cases[] = {
        {2020, 1, 2, 3, 4, 5, 250000000, "2020-01-02T03:04:05.250Z"},
        {1970, 1, 1, 0, 0, 0, 0, "1970-01-01T00:00:00.000Z"},
        // Cut to milliseconds, never rounded up into a second 60.
        {2021, 6, 30, 12, 0, 59, 999600000, "2021-06-30T12:00:59.999Z"},
        {2021, 12, 31, 23, 59, 59, 999999999, "2021-12-31T23:59:59.999Z"},
        {2000, 2, 29, 9, 8, 7, 1000000, "2000-02-29T09:08:07.001Z"},
        {2000, 2, 29, 9, 8, 7, 999999, "2000-02-29T09:08:07.000Z"},
        // Only a real leap second shows 60.
        {2016, 12, 31, 23, 59, 60, 500000000, "2016-12-31T23:59:60.500Z"},
        {2017, 1, 1, 0, 0, 0, 0, "2017-01-01T00:00:00.000Z"},
    };
    for (const auto& c : cases) {
        const Value d = Value::makeDate(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ns);
        // ASSERT stops at the first date that makeDate refuses, because printing a non-date would
        // only add misleading failures.
        ASSERT_TRUE(d.isDate()) << c.text;
        EXPECT_EQ(printed(d), c.text);
    }
}

TEST(ValueText, DateDisplayTextFollowsTheDateParts)
{
    // Across the scale, the second before and after every leap second
    // included: the text is exactly the calendar fields.
    std::vector<uint64_t> times = {
        0, 1, 8000000000ull, 1483228826999999999ull, 1483228827000000000ull, 1483228825999999999ull, UINT64_MAX};
    // After the fixed instants, the loop adds a spread that roughly triples each step (t becomes
    // 3t + 12345), starting just above one second of nanoseconds.
    for (uint64_t t = 1000000007ull; t < UINT64_MAX / 3; t = t * 3 + 12345)
        times.push_back(t);
    for (const uint64_t t : times) {
        const Value d = Value::makeTimestamp(t);
        unsigned y, mo, dd, h, mi, sec, ns;
        // The expected text is built from dateParts, so display text is tied to the decoded fields
        // rather than to a hand-written table. %.4u pads the year to at least four digits and %.3u
        // pads the milliseconds.
        ASSERT_TRUE(d.dateParts(y, mo, dd, h, mi, sec, ns));
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.4u-%.2u-%.2uT%.2u:%.2u:%.2u.%.3uZ", y, mo, dd, h, mi, sec,
                      ns / 1000000);
        EXPECT_EQ(printed(d), expected) << t;
    }
}

TEST(ValueText, NumbersReadBackAsTheSameValue)
{
    // The typed text of numbers and vectors is what the number reader reads.
    const Value cases[] = {num(0.1),
                           num(1.0),
                           num(-2.5e-300),
                           num(1e300),
                           num(123456.75),
                           num(0.1 + 0.2),
                           num(123456789012345678.0),
                           num(DBL_MAX),
                           num(-DBL_MAX),
                           num(DBL_MIN),
                           num(DBL_TRUE_MIN),
                           num(HUGE_VAL),
                           num(-HUGE_VAL),
                           i32(-7),
                           i48(140737488355327LL),
                           vec(1.5, "[mV]"),
                           vec(-0.25, "[km*s^-2]"),
                           vec(1e-9, "[Hz]"),
                           vec(0.1 + 0.2, "[V]"),
                           vec(HUGE_VAL, "[V]")};
    for (const Value& v : cases) {
        const std::string text = serialized(v);
        // parseNumber takes a pointer and a length, and reads a number or a number with a unit
        // bracket.
        const Value back = Value::parseNumber(text.c_str(), int(text.size()));
        EXPECT_EQ(Value::compare(back, v), 0) << text;
        // Doubles come back bit for bit, not only close enough to compare equal.
        if (!v.isBoxed()) {
            // The raw bits of number() are compared, so a sign lost on -0 or a drift in the last
            // digit fails even where compare reports equal.
            EXPECT_EQ(std::bit_cast<uint64_t>(back.number()), std::bit_cast<uint64_t>(v.number())) << text;
        }
        // Vectors are boxed and skip the check above, so their magnitude is compared bit for bit
        // here.
        if (v.isVector()) {
            EXPECT_EQ(std::bit_cast<uint64_t>(back.vectorMagnitude()), std::bit_cast<uint64_t>(v.vectorMagnitude()))
                << text;
        }
    }
    // 1.0 as a plain double is written as 1 and comes back as an int32.
    const Value one = Value::parseNumber(serialized(num(1.0)).c_str(), 0);
    EXPECT_EQ(one.tag(), Value::TagInt32);
}

// Values of the kinds that have a literal form: null, booleans, numbers,
// vectors, strings of any bytes, lists and maps. With exact set, every
// double has few digits; else it is any double, infinities included.
class LiteralGenerator
{
public:
    // A fixed seed builds the same values on every run, so a failing index n can be reproduced.
    explicit LiteralGenerator(uint32_t seed) : rng_(seed) {}

    Value any(int depth, bool exact)
    {
        // depth gates the containers. At depth 0, pick(7) reaches only cases 0 to 6, while lists
        // and maps (7 and the default) need depth above 0. Each child gets depth - 1, so nesting
        // never exceeds depth levels of containers.
        switch (pick(depth > 0 ? 9 : 7)) {
        case 0:
            return Value();
        case 1:
            return Value(pick(2) == 1);
        case 2:
            return i32(int32_t(rng_()));
        case 3:
            // Two 32-bit draws make 64 bits. Shifting left 16 and then arithmetically right 16
            // sign-extends the low 48 bits, giving any int48 from -2^47 to 2^47 - 1.
            return i48(int64_t((uint64_t(rng_()) << 32 | rng_()) << 16) >> 16);
        case 4:
            return num(aDouble(exact));
        case 5: { // a vector without a unit is written, and read, as a number
            static const char* units[] = {"[mV]", "[km*s^-2]", "[%]", "[dC]", "[A^-1*V]", "[ns^2]"};
            // The unit index is drawn over the array size, so every unit can appear.
            return vec(aDouble(exact), units[pick(int(std::size(units)))]);
        }
        case 6:
            return aString();
        case 7: {
            Value l = Value::makeList(2);
            // pick(5) gives 0 to 4 items, so empty lists and maps are generated too.
            for (int n = pick(5); n > 0; --n)
                l.append(any(depth - 1, exact), true);
            return l;
        }
        default: {
            Value m = Value::makeMap();
            for (int n = pick(5); n > 0; --n)
                m.set(aString(), any(depth - 1, exact), true);
            return m;
        }
        }
    }

private:
    // Reduces a 32-bit draw modulo n; n must be positive.
    int pick(int n) { return int(rng_() % uint32_t(n)); }

    double aDouble(bool exact)
    {
        // An int32 divided by 8 has at most three binary fraction digits, so its decimal text is
        // short and exact: -13 / 8 = -1.625.
        if (exact)
            return double(int32_t(rng_())) / 8;
        if (pick(16) == 0) // random bits are almost never an infinity
            return pick(2) == 0 ? HUGE_VAL : -HUGE_VAL;
        double d;
        // Any 64-bit pattern except a NaN is kept, so subnormals, -0 and huge magnitudes all
        // appear.
        do
            d = std::bit_cast<double>(uint64_t(rng_()) << 32 | rng_());
        while (std::isnan(d)); // no value holds a NaN
        return d;
    }

    Value aString()
    {
        // The length is 0 to 9 bytes, and each byte takes any of its 256 values.
        std::string s(size_t(pick(10)), '\0');
        for (char& c : s)
            c = char(rng_()); // NUL, quotes, backslashes and bytes above 127 included
        return Value::makeString(s.data(), int(s.size()));
    }

    std::mt19937 rng_;
};

TEST(ValueText, TypedTextReadsBackThroughTheLiteralReader)
{
    // The settings and layout files hold the typed text and read it with the
    // literal reader: what it reads must write the same text again and be
    // the same value, whatever the double.
    LiteralGenerator gen(20250611);
    // One compiler serves all 4000 reads. parseLiteral throws on text it cannot read, and the
    // catch turns that into a failure that names n and the text.
    kest::Kcl_Compiler compiler;
    for (int n = 0; n < 4000; ++n) {
        // Even n draw exact doubles and odd n any double, while depth cycles through 0 to 3.
        const bool exact = n % 2 == 0;
        const Value v = gen.any(n % 4, exact);
        const std::string text = serialized(v);
        Value back;
        try {
            back = compiler.parseLiteral(text.data(), int(text.size()));
        } catch (const std::exception& e) {
            FAIL() << n << ": " << text << " is no literal: " << e.what();
        }
        // Writing, reading and writing again must give the same bytes; compare then checks the
        // value itself. ASSERT stops at the first mismatch, so one bad value does not flood the
        // output.
        ASSERT_EQ(serialized(back), text) << n;
        ASSERT_EQ(Value::compare(back, v), 0) << n << ": " << text;
    }
}

// ---- decoders ----

// The payload of a typed text: the map {"c":..} etc. is built by hand, as
// the Kcl reader will build it from the text.
std::string base64(const void* bytes, int count)
{
    // Writes into an in-memory stream and copies length() bytes out of text().
    kest::String_Stream s(0);
    kest::writeBase64(s, static_cast<const uint8_t*>(bytes), count);
    return std::string(s.text(), size_t(s.length()));
}

TEST(DateFromTyped, Payloads)
{
    const uint64_t time = 1577836837250000000ull; // 2020-01-01 00:00:00.25
    const Value date = Value::makeTimestamp(time);
    // The date's typed text carries an 8-byte payload. Eight bytes make three base64 groups, 12
    // characters, with one "=" pad, which is why 12 characters are taken after the prefix.
    const std::string typed = serialized(date);
    const std::string prefix = "{\"#t\":1,\"#v\":\"";
    ASSERT_EQ(typed.substr(0, prefix.size()), prefix);
    const std::string payload = typed.substr(prefix.size(), 12);
    EXPECT_EQ(typed, prefix + payload + "\"}");

    // dateFromTyped takes only the "#v" string, not the whole typed map.
    const Value back = Value::dateFromTyped(str(payload.c_str()));
    ASSERT_TRUE(back.isDate());
    EXPECT_EQ(back.dateTime(), time);
    // base64 of &time encodes the integer's own 8 bytes, the layout the date rows of the table
    // show.
    EXPECT_EQ(Value::dateFromTyped(str(base64(&time, 8).c_str())).dateTime(), time);
    const uint64_t high = 0xfedcba9876543210ull;
    // A value with eight distinct bytes and the top bit set checks both byte order and the high
    // bits.
    EXPECT_EQ(Value::dateFromTyped(str(base64(&high, 8).c_str())).dateTime(), high);

    const std::string refused[] = {
        base64("1234567", 7),   // 12 characters, 7 bytes
        base64("123456789", 9), // 12 characters, 9 bytes
        base64("12345678ABCD", 12),
        "AAAAAAAAAA=",  // 11 characters
        "AAA=AAAAAAA=", // "=" inside
        "AAAAAAAAAA-=", // not the standard alphabet
        "",
    };
    for (const std::string& r : refused)
        EXPECT_TRUE(Value::dateFromTyped(str(r.c_str())).isNull()) << r;
    // A non-string payload, a date value and the whole typed map (with "#v" but no "#t") all give
    // null rather than a date.
    EXPECT_TRUE(Value::dateFromTyped(i32(5)).isNull());
    EXPECT_TRUE(Value::dateFromTyped(date).isNull());
    EXPECT_TRUE(Value::dateFromTyped(map({str("#v"), str(payload.c_str())})).isNull());
}

TEST(ErrorFromTyped, Payloads)
{
    const struct {
        const char* name;
        Value payload;
        // Because code 0 marks a null result, no row here decodes a code-0 error; the next test
        // covers makeError(0, "").
        int code; // 0: null expected
        bool message;
        std::string text;
    } cases[] = {
        {"code only", map({str("c"), i32(64)}), 64, false, ""},
        {"with message", map({str("c"), i32(65), str("m"), str("bad")}), 65, true, "bad"},
        {"message keeps NUL bytes", map({str("c"), i32(1), str("m"), Value::makeString("a\0b", 3)}), 1, true,
         std::string("a\0b", 3)},
        {"empty message", map({str("c"), i32(2), str("m"), str("")}), 2, true, ""},
        {"negative code", map({str("c"), i32(-1)}), -1, false, ""},
        {"code out of range becomes 20", map({str("c"), i32(70000)}), 20, false, ""},
        {"code -32769 becomes 20", map({str("c"), i32(-32769)}), 20, false, ""},
        {"int48 code: its low 32 bits", map({str("c"), i48(4294967297LL)}), 1, false, ""},
        {"int48 small code", map({str("c"), i48(61)}), 61, false, ""},
        {"extra keys ignored", map({str("c"), i32(60), str("z"), i32(1)}), 60, false, ""},
        {"double code", map({str("c"), num(64.5)}), 0, false, ""},
        {"string code", map({str("c"), str("64")}), 0, false, ""},
        {"no code", map({str("m"), str("bad")}), 0, false, ""},
        {"message not a string", map({str("c"), i32(64), str("m"), i32(5)}), 0, false, ""},
        {"not a map", list({i32(64)}), 0, false, ""},
        {"null", Value(), 0, false, ""},
    };
    for (const auto& c : cases) {
        // Judged by the rows, "c" must be an int32 or int48, and an int48 keeps its low 32 bits:
        // 4294967297 = 2^32 + 1 gives 1. Codes such as 70000 and -32769 become 20. A "m" that is
        // present must be a string. Extra keys are ignored.
        const Value e = Value::errorFromTyped(c.payload);
        if (c.code == 0) {
            EXPECT_TRUE(e.isNull()) << c.name;
            continue;
        }
        ASSERT_TRUE(e.isError()) << c.name;
        EXPECT_EQ(e.errorCode(), c.code) << c.name;
        // Whether the result holds a message is read from its tag: TagError appears exactly when
        // "m" was given, even when it is empty.
        EXPECT_EQ(e.tag() == Value::TagError, c.message) << c.name;
        // The message is read with its length, so bytes after a NUL are compared too.
        EXPECT_EQ(std::string(e.errorMessage(), size_t(e.errorMessageLength())), c.text) << c.name;
    }
}

TEST(ErrorFromTyped, ReadsWhatSerializeWrites)
{
    // The payload holds "c" and, for an error with message, "m".
    for (const Value& e : {Value::makeError(64), Value::makeError(-300, "x\"y\n"), Value::makeError(0, "")}) {
        // Rebuilds the payload map that the literal reader would make from the typed text.
        Value payload = map({str("c"), i32(e.errorCode())});
        // Only values tagged TagError carry a message, so only they get "m".
        if (e.tag() == Value::TagError)
            payload.set(str("m"), Value::makeString(e.errorMessage(), e.errorMessageLength()), true);
        const Value back = Value::errorFromTyped(payload);
        EXPECT_EQ(back.tag(), e.tag());
        // Matching tags and typed texts show that the decoder and the writer agree.
        EXPECT_EQ(serialized(back), serialized(e));
    }
}

// The payload of a function value, field by field.
struct FunctionPayload {
    // The field names follow the payload keys. map() sets all five keys, even to null; the table
    // below shows a null field read as absent, since a null "a" gives maxArgs 0 and a null "pl" is
    // refused.
    Value a, ad, pl, p, d;
    Value map() const
    {
        Value m = Value::makeMap();
        m.set(str("a"), a, true);
        m.set(str("ad"), ad, true);
        m.set(str("pl"), pl, true);
        m.set(str("p"), p, true);
        m.set(str("d"), d, true);
        return m;
    }
};

// The smallest code the byte-code check accepts: one jump to itself.
constexpr int32_t kJumpToItself = 0x7FFFFF0B;

// Each int32 word becomes 4 bytes, so one word gives 8 base64 characters, as "/////w==" in the
// text table.
std::string codeBytes(std::vector<int32_t> words) { return base64(words.data(), int(words.size() * 4)); }

TEST(FunctionFromTyped, RoundTripOfTheParts)
{
    // push integer, return: code the byte-code check accepts.
    const Value f = function(1, 2, {i32(5)}, {0x04030204, 0x0000000A}, {});
    // "a" is maxArgs, and minArgs is "a" less the length of "ad": 2 - 1 = 1. "pl" is the code
    // length in words, and "p" holds those words in base64.
    FunctionPayload fp{i32(2), list({i32(5)}), i32(2), str("BAIDBAoAAAA="), Value()};
    const Value g = Value::functionFromTyped(fp.map());
    ASSERT_TRUE(g.isFunction());
    EXPECT_EQ(g.minArgs(), 1);
    EXPECT_EQ(g.maxArgs(), 2);
    // Defaults are indexed by argument position. With minArgs 1 and maxArgs 2, the single default
    // sits at index 1.
    EXPECT_EQ(Value::compare(g.defaultArgument(1), i32(5)), 0);
    ASSERT_EQ(g.codeLength(), 2);
    EXPECT_EQ(g.code()[0], 0x04030204);
    EXPECT_EQ(g.code()[1], 0x0000000A);
    EXPECT_EQ(g.constantCount(), 0);
    // The decoded function writes the same typed text as the one built directly.
    EXPECT_EQ(serialized(g), serialized(f));

    // Constants and defaults are shared, not copied.
    const Value shared = list({i32(1)});
    FunctionPayload withConstants{i32(3), list({shared}), i48(1), str(codeBytes({kJumpToItself}).c_str()),
                                  list({str("k"), shared})};
    const Value h = Value::functionFromTyped(withConstants.map());
    ASSERT_TRUE(h.isFunction());
    EXPECT_EQ(h.minArgs(), 2);
    EXPECT_EQ(h.maxArgs(), 3);
    // Equal words mean both hold the identical reference, not an equal copy.
    EXPECT_EQ(h.defaultArgument(2).word(), shared.word());
    ASSERT_EQ(h.constantCount(), 2);
    EXPECT_EQ(h.constants()[1].word(), shared.word());
    EXPECT_EQ(h.code()[0], kJumpToItself);
    // The int48 "pl" of 1 is written back as a plain 1.
    EXPECT_EQ(serialized(h), "{\"#t\":3,\"#v\":{\"a\":3,\"ad\":[[1]],\"pl\":1,\"p\":\"C///fw==\",\"d\":[\"k\",[1]]}}");
}

TEST(FunctionFromTyped, Limits)
{
    const std::string one = codeBytes({kJumpToItself});
    // 16384 words is the longest code accepted; the zero words before the last are the no-op words
    // the existing comment mentions.
    std::vector<int32_t> maxCode(16384, 0); // no operations, then a jump to itself
    maxCode.back() = kJumpToItself;
    std::vector<int32_t> tooLongCode(16385, 0);
    Value constants16384 = Value::makeList(16384);
    for (int i = 0; i < 16384; ++i)
        constants16384.append(i32(i), true);
    // The clone lets the 16385 list grow while constants16384 keeps its size.
    Value constants16385 = constants16384.clone();
    constants16385.append(i32(0), true);
    const Value five = list({i32(1), i32(2), i32(3), i32(4), i32(5)});

    // The rows set out these rules. "a" must be 0 to 255, and a double "a" counts as 0. "ad" may
    // not be longer than "a" and needs "a" to be present, but an "ad" that is not a list is
    // ignored. "pl" must be an integer from 1 to 16384, and "p" must decode to exactly pl * 4
    // bytes. "d" may hold up to 16384 constants, and a "d" that is not a list is ignored.
    const struct {
        const char* name;
        FunctionPayload payload;
        bool ok;
        int minArgs, maxArgs;
    } cases[] = {
        {"minimal", {Value(), Value(), i32(1), str(one.c_str()), Value()}, true, 0, 0},
        {"maxArgs 255", {i32(255), Value(), i32(1), str(one.c_str()), Value()}, true, 255, 255},
        {"maxArgs 256", {i32(256), Value(), i32(1), str(one.c_str()), Value()}, false, 0, 0},
        {"maxArgs negative", {i32(-1), Value(), i32(1), str(one.c_str()), Value()}, false, 0, 0},
        {"maxArgs int48 huge", {i48(4294967296LL + 3), Value(), i32(1), str(one.c_str()), Value()}, false, 0, 0},
        {"maxArgs a double counts as 0", {num(2.5), Value(), i32(1), str(one.c_str()), Value()}, true, 0, 0},
        {"ad as long as maxArgs", {i32(5), five, i32(1), str(one.c_str()), Value()}, true, 0, 5},
        {"ad longer than maxArgs", {i32(4), five, i32(1), str(one.c_str()), Value()}, false, 0, 0},
        {"ad without a", {Value(), list({i32(1)}), i32(1), str(one.c_str()), Value()}, false, 0, 0},
        {"ad not a list", {i32(2), i32(1), i32(1), str(one.c_str()), Value()}, true, 2, 2},
        {"pl 0", {Value(), Value(), i32(0), str(""), Value()}, false, 0, 0},
        {"pl 16384", {Value(), Value(), i32(16384), str(codeBytes(maxCode).c_str()), Value()}, true, 0, 0},
        {"pl 16385", {Value(), Value(), i32(16385), str(codeBytes(tooLongCode).c_str()), Value()}, false, 0, 0},
        {"pl negative", {Value(), Value(), i32(-1), str(one.c_str()), Value()}, false, 0, 0},
        {"pl a double", {Value(), Value(), num(1.0), str(one.c_str()), Value()}, false, 0, 0},
        {"pl missing", {Value(), Value(), Value(), str(one.c_str()), Value()}, false, 0, 0},
        {"p too short", {Value(), Value(), i32(2), str(one.c_str()), Value()}, false, 0, 0},
        {"p 7 bytes for 2 words", {Value(), Value(), i32(2), str(base64("1234567", 7).c_str()), Value()}, false, 0, 0},
        {"p 9 bytes for 2 words",
         {Value(), Value(), i32(2), str(base64("123456789", 9).c_str()), Value()},
         false,
         0,
         0},
        {"p misplaced =", {Value(), Value(), i32(1), str("BwA=AA=="), Value()}, false, 0, 0},
        {"p not base64", {Value(), Value(), i32(1), str("BwA*AA=="), Value()}, false, 0, 0},
        {"p not a string", {Value(), Value(), i32(1), i32(7), Value()}, false, 0, 0},
        {"16384 constants", {Value(), Value(), i32(1), str(one.c_str()), constants16384}, true, 0, 0},
        {"16385 constants", {Value(), Value(), i32(1), str(one.c_str()), constants16385}, false, 0, 0},
        {"d not a list", {Value(), Value(), i32(1), str(one.c_str()), str("x")}, true, 0, 0},
    };
    for (const auto& c : cases) {
        const Value f = Value::functionFromTyped(c.payload.map());
        if (!c.ok) {
            EXPECT_TRUE(f.isNull()) << c.name;
            continue;
        }
        ASSERT_TRUE(f.isFunction()) << c.name;
        EXPECT_EQ(f.minArgs(), c.minArgs) << c.name;
        EXPECT_EQ(f.maxArgs(), c.maxArgs) << c.name;
        // toInt(0) reads "pl"; in every accepted row it is an int32, so it gives the code length.
        EXPECT_EQ(f.codeLength(), c.payload.pl.toInt(0)) << c.name;
        // A "d" that is not a list adds no constants, so 0 is expected.
        EXPECT_EQ(f.constantCount(), c.payload.d.isList() ? c.payload.d.size() : 0) << c.name;
    }
    // The largest code is decoded again to read its last word at index 16383, which shows that all
    // 65536 bytes arrived.
    const Value big = Value::functionFromTyped(
        FunctionPayload{Value(), Value(), i32(16384), str(codeBytes(maxCode).c_str()), Value()}.map());
    ASSERT_TRUE(big.isFunction());
    EXPECT_EQ(big.code()[16383], kJumpToItself);
    // A payload that is a list rather than a map gives null.
    EXPECT_TRUE(Value::functionFromTyped(list({})).isNull());
}

} // namespace
