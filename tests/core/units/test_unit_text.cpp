/*
 * Exercises kest::Unit's text syntax, its normalised formatting, ordering, construction and binary
 * encoding. Parse tests call Unit::parse with an explicit length into an output that already holds
 * a value. They then compare textOf of the result with the expected normalised text, so a refused
 * parse must leave its output as it was. Format tests push single factors through format and back
 * through parse. Binary tests write to a Memory_Stream and read back, then judge bad or short
 * input by the stream's failed and end-of-input flags and by how many bytes stay unread.
 */
#include "tests/core/support/UnitTestHelpers.h"

#include "core/io/Memory_Stream.h"
#include "core/io/String_Stream.h"
#include "core/units/Unit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using kest::Memory_Stream;
using kest::Unit;
using unit_test::textOf;
using unit_test::unitOf;

// Builds a Factor from plain ints so the tables stay short; the casts narrow without checking, and
// fac(0, 0, 0) serves throughout as the empty factor.
Unit::Factor fac(int prefix, int base, int exponent)
{
    return Unit::Factor{int8_t(prefix), uint8_t(base), int8_t(exponent)};
}

// One row of the parse table: the input text and the text textOf must produce after a successful
// parse.
struct ParseCase {
    const char* text;
    const char* formatted; // null: refused
};

// Rules the rows pin down: "/" flips the sign of every later exponent and a second "/" flips it
// back ("[m/s/A]" gives A^+1). Equal neighbours in the input merge by adding exponents, and a zero
// sum vanishes. Factors are then sorted by base. Exponents must end within -8..7 and be non-zero.
// At most four factors may remain. Spaces, leading or doubled operators and trailing characters
// are refused, but a single trailing operator is accepted.
const ParseCase kParseCases[] = {
    {"[]", "[]"},
    {"[m]", "[m]"},
    {"[m^-8]", "[m^-8]"},
    {"[m*]", "[m]"},
    {"[m/]", "[m]"},
    {"[mm]", "[mm]"},
    {"[Hz]", "[Hz]"},
    {"[mHz]", "[mHz]"},
    {"[dC]", "[dC]"},
    {"[mdC]", "[mdC]"},
    {"[kg]", "[kg]"},
    {"[%]", "[%]"},
    {"[YV*yW]", "[YV*yW]"},
    {"[m/s^-1]", "[m*s]"},
    {"[V/A]", "[A^-1*V]"},
    {"[m/s/A]", "[A*m*s^-1]"},
    {"[m/s*A]", "[A^-1*m*s^-1]"},
    {"[m*m]", "[m^2]"},
    {"[m/m]", "[]"},
    {"[m*m^-1]", "[]"},
    {"[m^3/m^3*s]", "[s^-1]"}, // the sign of "/" holds on
    {"[s*m*s]", "[m*s*s]"},    // not adjacent: not merged
    {"[s*m/m*s]", "[s*s^-1]"}, // the vanished m was between them
    {"[km*km]", "[km^2]"},
    {"[km/km]", "[]"},
    {"[m*s*A*V*g/g]", "[A*m*s*V]"}, // the fifth factor vanishes again
    {"[m^7*m^-8]", "[m^-1]"},
    // refused
    {"[ m]", nullptr},
    {"[m ]", nullptr},
    {"[Pa]", nullptr},
    {"[x]", nullptr},
    {"[m^0]", nullptr},
    {"[m^8]", nullptr},
    {"[m^9]", nullptr},
    {"[m^12]", nullptr},
    {"[s^]", nullptr},
    {"[s^-]", nullptr},
    {"[s^+1]", nullptr},
    {"[/m^8]", nullptr},
    {"[/m^-8]", nullptr}, // would be m^8
    {"[m^7*m]", nullptr}, // the merge leaves -8..7
    {"[m*s*A*V*g]", nullptr},
    {"[m*s*A*V*g/g*C]", nullptr},
    {"[km*m]", nullptr}, // different prefixes have no exact merged form
    {"[m*km]", nullptr},
    {"[*m]", nullptr},
    {"[m**s]", nullptr},
    {"[m]x", nullptr},
    {"[m", nullptr},
    {"[", nullptr},
    {"m", nullptr},
    {"", nullptr},
    {"(m)", nullptr},
    {"[Wm]", nullptr},
    {"[M]", nullptr},
    {"[mx]", nullptr},
};

TEST(UnitParse, Table)
{
    // A non-empty unit that no row produces, so any refused parse that writes to its output fails
    // the equality check.
    const Unit sentinel = Unit::fromFactors(fac(2, Unit::BaseO, 3), fac(0, 0, 0));
    for (const ParseCase& c : kParseCases) {
        Unit u = sentinel;
        // The explicit length lets the empty-text row pass length 0 rather than relying on a
        // terminator.
        const bool ok = Unit::parse(c.text, int(std::strlen(c.text)), u);
        if (c.formatted == nullptr) {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_TRUE(u == sentinel) << c.text << " touched the output";
        } else {
            // ASSERT rather than EXPECT, since the formatted text of a failed parse would only add
            // noise.
            ASSERT_TRUE(ok) << c.text;
            EXPECT_EQ(textOf(u), c.formatted) << c.text;
        }
    }
}

// Checks the stored factors, not only the text: milli is stored as prefix 1 and kilo as -1. After
// "/", "us^-1" becomes us^1, and equal bases keep input order (Ys before us).
TEST(UnitParse, FactorsOfPrefixedAndTwoLetterUnits)
{
    struct Case {
        const char* text;
        std::vector<Unit::Factor> factors;
    };
    const std::vector<Case> cases = {
        {"[mm]", {fac(1, Unit::BaseM, 1)}},
        {"[m^2]", {fac(0, Unit::BaseM, 2)}},
        {"[kg]", {fac(-1, Unit::BaseG, 1)}},
        {"[mdC]", {fac(1, Unit::BaseDC, 1)}},
        {"[dC]", {fac(0, Unit::BaseDC, 1)}},
        {"[MHz^-2]", {fac(-2, Unit::BaseHz, -2)}},
        {"[km*km]", {fac(-1, Unit::BaseM, 2)}},
        {"[Ys*m/us^-1]", {fac(0, Unit::BaseM, 1), fac(-8, Unit::BaseS, 1), fac(2, Unit::BaseS, 1)}},
        {"[%*yA^-8/W^-2*C]",
         {fac(8, Unit::BaseA, -8), fac(0, Unit::BaseC, -1), fac(0, Unit::BasePercent, 1), fac(0, Unit::BaseW, 2)}},
    };
    for (const Case& c : cases) {
        Unit u;
        ASSERT_TRUE(Unit::parse(c.text, int(std::strlen(c.text)), u)) << c.text;
        EXPECT_EQ(u.count(), int(c.factors.size())) << c.text;
        // Slots past count() must hold the all-zero factor, so stale data never sits behind the
        // used factors.
        for (int i = 0; i < Unit::kMaxFactors; ++i) {
            const Unit::Factor want = i < int(c.factors.size()) ? c.factors[size_t(i)] : fac(0, 0, 0);
            EXPECT_EQ(u.factors[i].prefix, want.prefix) << c.text << " factor " << i;
            EXPECT_EQ(u.factors[i].base, want.base) << c.text << " factor " << i;
            EXPECT_EQ(u.factors[i].exponent, want.exponent) << c.text << " factor " << i;
        }
    }
}

TEST(UnitParse, ReadsOnlyTheGivenLength)
{
    Unit u;
    // Only the first four characters are read, so the trailing "xyz" cannot make the parse fail.
    ASSERT_TRUE(Unit::parse("[ms]xyz", 4, u));
    EXPECT_EQ(textOf(u), "[ms]");
    EXPECT_FALSE(Unit::parse("[ms]", 3, u)); // "[ms" has no closing bracket
    // No terminator: parse must stay within the given length.
    const char noTerminator[4] = {'[', 'k', 'm', ']'};
    ASSERT_TRUE(Unit::parse(noTerminator, 4, u));
    EXPECT_EQ(textOf(u), "[km]");
}

// Every single factor formats to a text that parses back to it.
TEST(UnitFormat, EveryFactorRoundTrips)
{
    // Bases 1 to 14 are the range the binary reader accepts (base 15 fails there), and base 0 is
    // the empty factor.
    for (int base = 1; base <= 14; ++base) {
        for (int prefix = Unit::kMinPrefix; prefix <= Unit::kMaxPrefix; ++prefix) {
            for (int e = Unit::kMinExponent; e <= Unit::kMaxExponent; ++e) {
                // A zero exponent is never a valid factor in text ("[m^0]" is refused), so it is
                // skipped.
                if (e == 0)
                    continue;
                const Unit u = Unit::fromFactors(fac(prefix, base, e), fac(0, 0, 0));
                // Room for kMaxText characters plus one; the buffer is also streamed as text in
                // failure messages.
                char text[Unit::kMaxText + 1];
                const int n = u.format(text);
                ASSERT_LE(n, Unit::kMaxText);
                Unit back;
                ASSERT_TRUE(Unit::parse(text, n, back)) << text;
                EXPECT_TRUE(back == u) << text;
            }
        }
    }
}

TEST(UnitFormat, LongestTextsFit)
{
    // Four factors, two with two-letter bases, each prefixed and with a two-character exponent: 27
    // characters that must survive formatting intact.
    const Unit u = unitOf("[mdC^-8*kHz^-8*mm^-8*ms^-8]");
    EXPECT_EQ(textOf(u), "[mdC^-8*kHz^-8*mm^-8*ms^-8]");
}

TEST(UnitFormat, PrintWritesTheSameText)
{
    for (const char* t : {"[]", "[A^-1*V]", "[km^2*s^-1]"}) {
        kest::String_Stream s(0);
        // print must write the same characters that format produces, including "[]" for the empty
        // unit.
        unitOf(t).print(s);
        EXPECT_EQ(std::string(s.text(), size_t(s.length())), t);
    }
}

TEST(UnitCompare, EqualityAndOrder)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal, greater;
    };
    // Within a factor, base decides before prefix, and exponent also breaks ties. Factors are
    // compared in stored order, and a unit that runs out of factors first is the smaller.
    const Case cases[] = {
        {"[]", "[]", true, false},        {"[m]", "[m]", true, false},
        {"[km]", "[m]", false, true}, // the larger multiplier is greater
        {"[m]", "[km]", false, false},    {"[mm]", "[m]", false, false},
        {"[s]", "[m]", false, true}, // base index decides first
        {"[m^2]", "[m]", false, true},    {"[m^-1]", "[m]", false, false},
        {"[m]", "[]", false, true},       {"[]", "[m]", false, false},
        {"[m*s]", "[m]", false, true},    {"[m*s]", "[m*V]", false, false},
        {"[km*s]", "[m*V]", false, true}, // the first difference decides
    };
    for (const Case& c : cases) {
        const Unit a = unitOf(c.a);
        const Unit b = unitOf(c.b);
        EXPECT_EQ(a == b, c.equal) << c.a << " == " << c.b;
        EXPECT_EQ(a != b, !c.equal) << c.a << " != " << c.b;
        EXPECT_EQ(a > b, c.greater) << c.a << " > " << c.b;
    }
}

TEST(UnitConstruct, FromFactorsPutsTheLowerBaseFirst)
{
    struct Case {
        Unit::Factor f1, f2;
        const char* text;
    };
    // Argument order must not matter, and an empty factor in either position is dropped rather
    // than listed.
    const Case cases[] = {
        {fac(0, Unit::BaseS, -1), fac(0, Unit::BaseM, 1), "[m*s^-1]"},
        {fac(0, Unit::BaseM, 1), fac(0, Unit::BaseS, -1), "[m*s^-1]"},
        {fac(0, 0, 0), fac(1, Unit::BaseV, 1), "[mV]"},
        {fac(1, Unit::BaseV, 1), fac(0, 0, 0), "[mV]"},
        {fac(0, 0, 0), fac(0, 0, 0), "[]"},
    };
    for (const Case& c : cases) {
        const Unit u = Unit::fromFactors(c.f1, c.f2);
        EXPECT_EQ(textOf(u), c.text);
        // Only two factors were given, so the third slot must stay empty.
        EXPECT_EQ(u.factors[2].base, 0);
    }
}

TEST(UnitConstruct, ToBaseRemovesPrefixes)
{
    struct Case {
        const char* unit;
        const char* base;
        int power;
    };
    // power sums -3 × prefix × exponent over the factors: "[kg*mm^2]" gives -3·(-1)·1 + -3·1·2 = 3
    // - 6 = -3.
    const Case cases[] = {
        {"[km]", "[m]", 3},          {"[ms^-2]", "[s^-2]", 6}, {"[kg*mm^2]", "[g*m^2]", -3},
        {"[A^-1*V]", "[A^-1*V]", 0}, {"[]", "[]", 0},
    };
    for (const Case& c : cases) {
        const kest::ScaledUnit s = unitOf(c.unit).toBase();
        EXPECT_EQ(textOf(s.unit), c.base) << c.unit;
        EXPECT_EQ(s.power, c.power) << c.unit;
    }
}

// Binary form.

std::vector<unsigned char> bytesOf(const Unit& u)
{
    // Writes into a fixed buffer, then counts the bytes that can be read back one at a time to
    // learn how many write produced.
    char buffer[32];
    Memory_Stream m(buffer, sizeof buffer, 0, false);
    u.write(m);
    EXPECT_TRUE(m.isGood());
    char probe;
    int n = 0;
    while (m.read(&probe, 1, true) == 1)
        ++n;
    return std::vector<unsigned char>(buffer, buffer + n);
}

TEST(UnitBinary, WritesCountThenPrefixBaseExponent)
{
    // A count byte, then three bytes per factor in sorted order; signed fields appear as two's
    // complement, so 0xff is -1 and 0xfe is -2.
    const std::vector<unsigned char> want = {0x02, 0xff, 0x08, 0x01, 0x00, 0x0c, 0xfe};
    EXPECT_EQ(bytesOf(unitOf("[km*s^-2]")), want);
    EXPECT_EQ(bytesOf(unitOf("[]")), std::vector<unsigned char>{0x00});
}

TEST(UnitBinary, RoundTrip)
{
    // Includes unmerged factors of one base and extreme prefixes and exponents, which must all
    // survive the byte form unchanged.
    for (const char* t : {"[]", "[m]", "[km*s^-2]", "[A^-1*mdC^3*YHz^-8*%^7]", "[ms*m*ks]", "[yW^-8]"}) {
        const Unit u = unitOf(t);
        char buffer[32];
        Memory_Stream m(buffer, sizeof buffer, 0, false);
        u.write(m);
        const Unit back = Unit::read(m);
        EXPECT_TRUE(m.isGood()) << t;
        EXPECT_TRUE(back == u) << t << " read back as " << textOf(back);
    }
}

// A read-only memory stream over some bytes.
struct Bytes {
    // Owns the bytes; declared before stream, so it is destroyed after the stream that points into
    // it.
    std::vector<char> storage;
    std::unique_ptr<Memory_Stream> stream;
    explicit Bytes(const std::vector<unsigned char>& bytes) : storage(bytes.begin(), bytes.end())
    {
        // Made after storage is filled, so the stream's pointer and length match the final buffer.
        stream = std::make_unique<Memory_Stream>(storage.data(), int(storage.size()), int(storage.size()), true);
    }
    // Counts by consuming the rest of the stream, so a second call returns 0.
    int unread()
    {
        char c;
        int n = 0;
        while (stream->read(&c, 1, true) == 1)
            ++n;
        return n;
    }
};

TEST(UnitBinary, ReadSortsTheFactorsByBase)
{
    struct Case {
        std::vector<unsigned char> bytes;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{0x02, 0x00, 0x0c, 0x01, 0x00, 0x08, 0x01}, "[m*s]"},
        // Equal bases keep their stored order.
        {{0x02, 0xff, 0x0c, 0x01, 0x01, 0x0c, 0x01}, "[ks*ms]"},
        {{0x03, 0x01, 0x0c, 0x01, 0x00, 0x08, 0x01, 0xff, 0x0c, 0x01}, "[m*ms*ks]"},
        {{0x01, 0x01, 0x0d, 0x01}, "[mV]"},
        // x^0 stands for 1 and is dropped.
        {{0x02, 0x00, 0x08, 0x00, 0x00, 0x0c, 0x01}, "[s]"},
        // A counted empty factor sorts first and empties the unit.
        {{0x02, 0x00, 0x00, 0x01, 0x00, 0x0c, 0x01}, "[]"},
    };
    for (const Case& c : cases) {
        Bytes in(c.bytes);
        const Unit u = Unit::read(*in.stream);
        EXPECT_TRUE(in.stream->isGood()) << c.text;
        EXPECT_EQ(textOf(u), c.text);
    }
}

TEST(UnitBinary, MalformedFieldFailsTheStream)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes; // each ends with two marker bytes
        int unread;                       // bytes left after reading stops
    };
    // Reading stops right after the first out-of-range field. For "prefix 9" the count and prefix
    // bytes are consumed, leaving 4 bytes. For "count 5" only the count byte is consumed, leaving
    // 5. The second-factor row fails on exponent 0x7f after a valid first factor, and the result
    // is still the empty unit.
    const std::vector<Case> cases = {
        {"count 5", {0x05, 0x00, 0x08, 0x01, 0xaa, 0xbb}, 5},
        {"count 255", {0xff, 0xaa, 0xbb}, 2},
        {"prefix 9", {0x01, 0x09, 0x08, 0x01, 0xaa, 0xbb}, 4},
        {"prefix -9", {0x01, 0xf7, 0x08, 0x01, 0xaa, 0xbb}, 4},
        {"base 15", {0x01, 0x00, 0x0f, 0x01, 0xaa, 0xbb}, 3},
        {"base 255", {0x01, 0x00, 0xff, 0x01, 0xaa, 0xbb}, 3},
        {"exponent 8", {0x01, 0x00, 0x08, 0x08, 0xaa, 0xbb}, 2},
        {"exponent -9", {0x01, 0x00, 0x08, 0xf7, 0xaa, 0xbb}, 2},
        {"second factor", {0x02, 0x00, 0x08, 0x01, 0x00, 0x0c, 0x7f, 0xaa, 0xbb}, 2},
    };
    for (const Case& c : cases) {
        Bytes in(c.bytes);
        const Unit u = Unit::read(*in.stream);
        EXPECT_TRUE(in.stream->isFailed()) << c.what;
        EXPECT_TRUE(u == Unit()) << c.what;
        // Reading stopped at the bad field.
        EXPECT_EQ(in.unread(), c.unread) << c.what;
    }
}

TEST(UnitBinary, TruncatedUnitEndsInput)
{
    // Input that ends inside a unit reports end of input rather than failure, and still yields the
    // empty unit.
    const std::vector<std::vector<unsigned char>> cases = {
        {},
        {0x02, 0x00, 0x08, 0x01, 0x00},
        {0x01, 0x00},
    };
    for (const auto& bytes : cases) {
        Bytes in(bytes);
        const Unit u = Unit::read(*in.stream);
        EXPECT_TRUE(in.stream->isEof()) << bytes.size();
        EXPECT_FALSE(in.stream->isFailed()) << bytes.size();
        EXPECT_TRUE(u == Unit()) << bytes.size();
    }
}

} // namespace
