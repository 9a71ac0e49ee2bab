/*
 * Checks the unit algebra: products, quotients and integer powers of units, placing a power of ten
 * into prefixes, normalising raw factor lists, and testing or reconciling compatibility. Units are
 * written as bracketed text, parsed by unitOf and rendered by textOf for comparison. Operations
 * return a ScaledUnit, which holds the unit, the power of ten the value is scaled by, and an
 * outOfRange flag. Results are recomposed into named units where one fits and otherwise left as
 * factors. A refused result carries the empty unit and power 0.
 */
#include "tests/core/support/UnitTestHelpers.h"

#include "core/units/Unit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kest::ScaledUnit;
using kest::Unit;
using unit_test::textOf;
using unit_test::unitOf;

// One binary case: operands a and b, the expected unit text, and the power of ten the result
// carries.
struct BinaryCase {
    const char* a;
    const char* b;
    const char* unit;
    int power;
};

TEST(UnitAlgebra, Products)
{
    // km times m is 1000 m^2; the kilo moves into power 3 because m^2 takes prefixes only in steps
    // of six. MHz times MHz is 10^12 s^-2, written us^-2. kHz times ms is 10^3 times 10^-3, which
    // is dimensionless with power 0.
    const BinaryCase cases[] = {
        {"[V]", "[A]", "[A*V]", 0}, // no row combines them
        {"[N]", "[m]", "[J]", 0},
        {"[A]", "[s]", "[C]", 0},
        {"[J]", "[Hz]", "[W]", 0},
        {"[km]", "[m]", "[m^2]", 3},
        {"[km]", "[km]", "[km^2]", 0},
        {"[MHz]", "[MHz]", "[us^-2]", 0},
        {"[V]", "[Hz]", "[s^-1*V]", 0},
        {"[kHz]", "[ms]", "[]", 0},
        {"[ns]", "[GHz]", "[]", 0},
        {"[mV]", "[kA]", "[kA*mV]", 0},
        {"[]", "[]", "[]", 0},
        {"[]", "[mV]", "[mV]", 0},
        {"[g*m^2]", "[s^-3]", "[mW]", 0}, // the kilogram of the watt accounts for the milli
        {"[m]", "[m^-1*s]", "[s]", 0},
        {"[A^-1]", "[W]", "[V]", 0},
        {"[C]", "[V^-1]", "[F]", 0},
        {"[A^2*s^2]", "[]", "[C^2]", 0},
        {"[m^7]", "[m^-8]", "[m^-1]", 0},
        // Five factors that recompose into two fit a unit.
        {"[kg*m^2*s^-3]", "[A^-1*dC]", "[dC*V]", 0},
        // The decomposition test gives up beyond eight factors, so this
        // product (a joule over a joule) is not reduced.
        {"[C*V]", "[J^-1]", "[C*J^-1*V]", 0},
    };
    for (const BinaryCase& c : cases) {
        const ScaledUnit r = Unit::multiply(unitOf(c.a), unitOf(c.b));
        EXPECT_FALSE(r.outOfRange) << c.a << " * " << c.b;
        EXPECT_EQ(textOf(r.unit), c.unit) << c.a << " * " << c.b;
        EXPECT_EQ(r.power, c.power) << c.a << " * " << c.b;
    }
}

TEST(UnitAlgebra, Quotients)
{
    // W over mA is 10^3 V, written kV. mV over V and s over ms leave only the powers -3 and 3. m
    // over ms stays as factors because no named unit fits.
    const BinaryCase cases[] = {
        {"[V]", "[A]", "[O]", 0},        {"[mV]", "[A]", "[mO]", 0},    {"[W]", "[A]", "[V]", 0},
        {"[W]", "[mA]", "[kV]", 0},      {"[W]", "[V]", "[V^-1*W]", 0}, {"[C]", "[V]", "[F]", 0},
        {"[J]", "[s]", "[W]", 0},        {"[]", "[s]", "[Hz]", 0},      {"[]", "[ms]", "[kHz]", 0},
        {"[]", "[Hz]", "[s]", 0},        {"[mV]", "[V]", "[]", -3},     {"[s]", "[ms]", "[]", 3},
        {"[J]", "[N*m]", "[]", 0},       {"[m]", "[s]", "[m*s^-1]", 0}, {"[km]", "[s]", "[km*s^-1]", 0},
        {"[m]", "[ms]", "[m*ms^-1]", 0}, {"[kg]", "[g]", "[]", 3},      {"[m^-8]", "[m^-1]", "[m^-7]", 0},
    };
    for (const BinaryCase& c : cases) {
        const ScaledUnit r = Unit::divide(unitOf(c.a), unitOf(c.b));
        EXPECT_FALSE(r.outOfRange) << c.a << " / " << c.b;
        EXPECT_EQ(textOf(r.unit), c.unit) << c.a << " / " << c.b;
        EXPECT_EQ(r.power, c.power) << c.a << " / " << c.b;
    }
}

// Results that do not fit a unit are refused, never cut down.
TEST(UnitAlgebra, ProductsThatDoNotFitAreRefused)
{
    struct Case {
        const char* a;
        const char* b;
        bool divide;
    };
    // A result is refused when it needs more than five factors or an exponent outside -8 to 7. For
    // example, m^7 times m would be m^8.
    const Case cases[] = {
        {"[A*dC*g]", "[m*%*s]", false}, // six factors (A*s recomposes: still five)
        {"[A*dC]", "[g*m*%]", false},   {"[A*dC*g*m]", "[%]", false},
        {"[A*dC*g*m]", "[%^-1]", true}, {"[m^7]", "[m]", false}, // m^8
        {"[]", "[m^-8]", true},                                  // m^8
        {"[s^4]", "[Hz^-4]", false},
    };
    for (const Case& c : cases) {
        const Unit a = unitOf(c.a);
        const Unit b = unitOf(c.b);
        const ScaledUnit r = c.divide ? Unit::divide(a, b) : Unit::multiply(a, b);
        // A refusal must also clear the unit to empty and the power to 0, not leave a partial
        // result.
        EXPECT_TRUE(r.outOfRange) << c.a << (c.divide ? " / " : " * ") << c.b << " gave " << textOf(r.unit);
        EXPECT_TRUE(r.unit == Unit()) << c.a << " " << c.b;
        EXPECT_EQ(r.power, 0) << c.a << " " << c.b;
    }
}

TEST(UnitAlgebra, Powers)
{
    struct Case {
        const char* unit;
        int n;
        const char* result; // null: refused
        int power;
    };
    // ms^-1 is 10^3 s^-1, written kHz. A zero exponent drops the unit together with its prefix. Hz
    // squared is written s^-2.
    const Case cases[] = {
        {"[ms]", -1, "[kHz]", 0},   {"[kHz]", -1, "[ms]", 0},         {"[km]", -2, "[km^-2]", 0},
        {"[km]", 2, "[km^2]", 0},   {"[mV]", 3, "[mV^3]", 0},         {"[V]", 0, "[]", 0},
        {"[kV]", 0, "[]", 0},       {"[s]", -1, "[Hz]", 0},           {"[kHz]", 1, "[kHz]", 0},
        {"[Hz]", 2, "[s^-2]", 0},   {"[m*s^-1]", 2, "[m^2*s^-2]", 0}, {"[km^2]", 1, "[km^2]", 0},
        {"[m^-1]", 7, "[m^-7]", 0}, {"[m]", -8, "[m^-8]", 0},         {"[m^4]", 2, nullptr, 0},
        {"[m^-1]", -8, nullptr, 0}, {"[m*s^2]", 4, nullptr, 0},       {"[m]", 8, nullptr, 0},
        {"[m]", -9, nullptr, 0},
    };
    for (const Case& c : cases) {
        // out is preset to [O^3] and 99, so a refused power can be seen to leave the output
        // untouched.
        ScaledUnit out;
        out.unit = unitOf("[O^3]");
        out.power = 99;
        const bool ok = Unit::power(unitOf(c.unit), c.n, out);
        if (c.result == nullptr) {
            EXPECT_FALSE(ok) << c.unit << "^" << c.n;
            EXPECT_EQ(textOf(out.unit), "[O^3]") << c.unit << "^" << c.n << " touched the output";
            EXPECT_EQ(out.power, 99);
        } else {
            ASSERT_TRUE(ok) << c.unit << "^" << c.n;
            EXPECT_EQ(textOf(out.unit), c.result) << c.unit << "^" << c.n;
            EXPECT_EQ(out.power, c.power) << c.unit << "^" << c.n;
            EXPECT_FALSE(out.outOfRange);
        }
    }
}

TEST(UnitAlgebra, NormalizeFactorsPlacesThePowerIntoPrefixes)
{
    struct Case {
        const char* unit;
        int p;
        const char* result;
        int power;
    };
    // Power p moves into prefixes in steps of 3 for exponent 1 and steps of 6 for m^2. m with -1
    // becomes mm with 2 left, since 10^-1 = 10^-3 * 10^2, while m with +2 stays as it is. An
    // existing prefix is folded in first, so km with 3 becomes Mm.
    const Case cases[] = {
        {"[m*s^-1]", 3, "[km*s^-1]", 0},
        {"[m*s^-1]", 4, "[km*s^-1]", 1},
        {"[m^2]", 3, "[m^2]", 3}, // 3 is not a multiple of 6
        {"[m^2]", 6, "[km^2]", 0},
        {"[V]", 27, "[YV]", 3},   // the largest prefix, 3 left
        {"[V]", -30, "[yV]", -6}, // the smallest prefix
        {"[m]", -1, "[mm]", 2},   // 0.1 m is 100 mm
        {"[m]", -2, "[mm]", 1},
        {"[m]", -3, "[mm]", 0},
        {"[m]", -4, "[um]", 2},
        {"[m]", 2, "[m]", 2},
        {"[Hz]", 6, "[MHz]", 0},
        {"[V]", -3, "[mV]", 0},
        {"[km]", 3, "[Mm]", 0},      // nothing free: the prefix is folded and placed again
        {"[km*s]", 3, "[km*ks]", 0}, // the unprefixed factor takes it first
        {"[m*s]", 3, "[km*s]", 0},
        {"[m^2*s]", 3, "[m^2*ks]", 0},
        {"[]", 5, "[]", 5},
        {"[g*m^2*s^-3]", 0, "[mW]", 0},
        {"[A^-1*V]", 0, "[O]", 0},
        {"[A^-1*V]", 3, "[kO]", 0},
    };
    for (const Case& c : cases) {
        const ScaledUnit r = Unit::normalizeFactors(unitOf(c.unit), c.p);
        EXPECT_FALSE(r.outOfRange) << c.unit << " " << c.p;
        EXPECT_EQ(textOf(r.unit), c.result) << c.unit << " " << c.p;
        EXPECT_EQ(r.power, c.power) << c.unit << " " << c.p;
    }
}

TEST(UnitAlgebra, NormalizeTakesUpToEightFactors)
{
    using F = Unit::Factor;
    // The two volt factors cancel, leaving only their prefixes' combined scale as power -3.
    const F cancelling[] = {{1, Unit::BaseV, 1}, {0, Unit::BaseV, -1}};
    ScaledUnit r = Unit::normalize(cancelling, 2, 0);
    EXPECT_FALSE(r.outOfRange);
    EXPECT_EQ(textOf(r.unit), "[]");
    EXPECT_EQ(r.power, -3);

    // Too many for the decomposition test; the pairs still cancel by merging.
    const F eight[] = {{0, Unit::BaseV, 1}, {0, Unit::BaseA, 1},  {0, Unit::BaseM, 1},  {0, Unit::BaseM, -1},
                       {0, Unit::BaseS, 1}, {0, Unit::BaseS, -1}, {-1, Unit::BaseG, 1}, {-1, Unit::BaseG, -1}};
    // The extra power 3 is placed on the ampere, giving kA.
    r = Unit::normalize(eight, 8, 3);
    EXPECT_FALSE(r.outOfRange);
    EXPECT_EQ(textOf(r.unit), "[kA*V]");
    EXPECT_EQ(r.power, 0);

    r = Unit::normalize(eight, 9, 0);
    EXPECT_TRUE(r.outOfRange);
    // Base and prefix codes outside the accepted set make normalize refuse.
    const F badBase[] = {{0, 15, 1}};
    EXPECT_TRUE(Unit::normalize(badBase, 1, 0).outOfRange);
    const F badPrefix[] = {{9, Unit::BaseM, 1}};
    EXPECT_TRUE(Unit::normalize(badPrefix, 1, 0).outOfRange);
}

TEST(UnitAlgebra, Compatibility)
{
    struct Case {
        const char* a;
        const char* b;
        bool compatible;
    };
    // Prefixes are ignored (km ~ m, kg ~ g), and named units match their factors (V ~ A^-1*W).
    // Some physically equal pairs are reported incompatible, such as J with W*s and Hz with s^-1,
    // and the test pins that result.
    const Case cases[] = {
        {"[V]", "[A^-1*W]", true},
        {"[J]", "[N*m]", true},
        {"[W]", "[A*V]", false},
        {"[J]", "[W*s]", false}, // no decomposition in this test
        {"[Hz]", "[s^-1]", false},
        {"[km]", "[m]", true},
        {"[kg]", "[g]", true},
        {"[s]", "[Hz^-1]", true},
        {"[J/s]", "[W]", true},
        {"[O]", "[V/A]", true},
        {"[mV]", "[A^-1*kW]", true},
        {"[F]", "[C/V]", true},
        // The farad is A^2 s^4 kg^-1 m^-2.
        {"[A^2*kg^-1*m^-2*s^4]", "[F]", true},
        {"[A*kg^-1*m^-2*s^4]", "[F]", false},
        {"[]", "[]", true},
        {"[m]", "[]", false},
        {"[m]", "[m^2]", false},
        {"[m*s]", "[m*s^-1]", false},
    };
    // Each pair is checked in both orders, so isCompatible must be symmetric.
    for (const Case& c : cases) {
        const Unit a = unitOf(c.a);
        const Unit b = unitOf(c.b);
        EXPECT_EQ(Unit::isCompatible(a, b), c.compatible) << c.a << " ~ " << c.b;
        EXPECT_EQ(Unit::isCompatible(b, a), c.compatible) << c.b << " ~ " << c.a;
    }
}

TEST(UnitAlgebra, Reconcile)
{
    struct Case {
        const char* a;
        int powerA;
        const char* b;
        int powerB;
        bool ok;
        const char* unitA; // after (the input again when refused)
        int afterA;
        const char* unitB;
        int afterB;
    };
    // reconcile brings compatible units onto one shared unit and moves prefix differences into the
    // powers. kHz and MHz both become Hz, with powers 3 and 6. km with 2 beside m with 5 becomes m
    // with 5, which is 2 plus the kilo's 3. Refused pairs keep their units and powers.
    const Case cases[] = {
        {"[ms]", 0, "[s]", 0, true, "[s]", -3, "[s]", 0},
        {"[kg]", 0, "[g]", 0, true, "[g]", 3, "[g]", 0},
        {"[kW]", 0, "[J/s]", 0, true, "[W]", 3, "[W]", 0},
        {"[mV]", 0, "[A^-1*W]", 0, true, "[V]", -3, "[V]", 0},
        {"[kHz]", 0, "[MHz]", 0, true, "[Hz]", 3, "[Hz]", 6},
        {"[F]", 0, "[C/V]", 0, true, "[F]", 0, "[F]", 0},
        {"[m]", 0, "[m]", 0, true, "[m]", 0, "[m]", 0},
        {"[km]", 0, "[km]", 0, true, "[km]", 0, "[km]", 0}, // prefixes agree: untouched
        {"[m]", 7, "[m]", -1, true, "[m]", 7, "[m]", -1},
        {"[km]", 2, "[m]", 5, true, "[m]", 5, "[m]", 5},
        {"[V]", 0, "[A]", 0, false, "[V]", 0, "[A]", 0},
        {"[Hz]", 1, "[s^-1]", 2, false, "[Hz]", 1, "[s^-1]", 2},
        {"[J]", 0, "[W*s]", 0, false, "[J]", 0, "[s*W]", 0},
    };
    for (const Case& c : cases) {
        Unit a = unitOf(c.a);
        Unit b = unitOf(c.b);
        int32_t pa = c.powerA;
        int32_t pb = c.powerB;
        EXPECT_EQ(Unit::reconcile(a, pa, b, pb), c.ok) << c.a << " ~ " << c.b;
        EXPECT_EQ(textOf(a), c.unitA) << c.a << " ~ " << c.b;
        EXPECT_EQ(pa, c.afterA) << c.a << " ~ " << c.b;
        EXPECT_EQ(textOf(b), c.unitB) << c.a << " ~ " << c.b;
        EXPECT_EQ(pb, c.afterB) << c.a << " ~ " << c.b;

        // The same on scaled units, which carry their own powers.
        ScaledUnit sa{unitOf(c.a), c.powerA, false};
        ScaledUnit sb{unitOf(c.b), c.powerB, false};
        // The ScaledUnit overload must give the same units and powers as the overload taking
        // separate powers.
        EXPECT_EQ(Unit::reconcile(sa, sb), c.ok) << c.a << " ~ " << c.b;
        EXPECT_EQ(textOf(sa.unit), c.unitA) << c.a << " ~ " << c.b;
        EXPECT_EQ(sa.power, c.afterA) << c.a << " ~ " << c.b;
        EXPECT_EQ(textOf(sb.unit), c.unitB) << c.a << " ~ " << c.b;
        EXPECT_EQ(sb.power, c.afterB) << c.a << " ~ " << c.b;
    }
}

} // namespace
