// Vector values: arithmetic with units, conversion, reduction and their
// order among values.
#include "tests/core/support/UnitTestHelpers.h"

#include "core/value/Status.h"
#include "core/value/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using kest::Unit;
using kest::Value;
using unit_test::textOf;
using unit_test::unitOf;

namespace {

// Builds a vector from a magnitude and a unit parsed from bracketed unit text.
Value V(double m, const char* unit) { return Value::makeVector(m, unitOf(unit)); }

// What a result should be: a vector (magnitude and unit text), a plain
// number, or a code-only error.
struct Expect {
    // The kind decides which of the remaining fields check compares; the others stay zero or null.
    enum Kind { Vector, Number, Error, Null } kind;
    double number;    // magnitude or number
    const char* unit; // vectors
    int code;         // errors

    static Expect vec(double m, const char* u) { return {Vector, m, u, 0}; }
    static Expect num(double d) { return {Number, d, nullptr, 0}; }
    static Expect err(int code) { return {Error, 0, nullptr, code}; }
    static Expect null() { return {Null, 0, nullptr, 0}; }
};

// The ASSERTs here return only from check, so the table loops go on to their next case. Doubles
// are compared exactly, so each expected value in the tables is written as the exact result.
void check(const Value& r, const Expect& e, const std::string& label)
{
    switch (e.kind) {
    case Expect::Vector:
        ASSERT_TRUE(r.isVector()) << label << " gave type " << r.type() << " code " << r.errorCode();
        EXPECT_EQ(r.vectorMagnitude(), e.number) << label;
        EXPECT_EQ(textOf(r.vectorUnit()), e.unit) << label;
        break;
    case Expect::Number:
        ASSERT_TRUE(r.isNumber()) << label << " gave type " << r.type() << " code " << r.errorCode();
        EXPECT_EQ(r.number(), e.number) << label;
        break;
    case Expect::Error:
        EXPECT_TRUE(r.isError()) << label << " gave type " << r.type();
        // A heap error would carry a message; the vector operations are expected to return only a
        // code.
        EXPECT_FALSE(r.isHeap()) << label << ": a code-only error";
        EXPECT_EQ(r.errorCode(), e.code) << label;
        break;
    case Expect::Null:
        EXPECT_TRUE(r.isNull()) << label << " gave type " << r.type();
        break;
    }
}

constexpr double kInf = INFINITY;

TEST(Vectors, MakeVector)
{
    const Value v = V(1.5, "[mV]");
    EXPECT_EQ(v.type(), Value::TypeVector);
    EXPECT_EQ(v.vectorMagnitude(), 1.5);
    EXPECT_TRUE(v.vectorUnit() == unitOf("[mV]"));
    EXPECT_EQ(v.toDouble(0), 1.5);
    // Not normalised: the unit stays as given.
    EXPECT_EQ(textOf(V(1500, "[m]").vectorUnit()), "[m]");
    const Value bare = Value::makeVector(2, Unit());
    ASSERT_TRUE(bare.isVector());
    EXPECT_TRUE(bare.vectorUnit().isEmpty());
    // A NaN magnitude is refused at construction with a StatusNaN error instead of a vector.
    check(Value::makeVector(NAN, unitOf("[m]")), Expect::err(kest::StatusNaN), "NaN magnitude");
    // A non-vector reads as magnitude 0 with an empty unit.
    EXPECT_EQ(Value(int32_t(4)).vectorMagnitude(), 0.0);
    EXPECT_TRUE(Value(int32_t(4)).vectorUnit().isEmpty());
}

enum Op { Add, Sub, Mul, Div, Mod };

TEST(Vectors, Arithmetic)
{
    // A bare vector of magnitude 2 with no unit: sums with a unit reject it, but it is accepted as
    // the divisor of mod.
    const Value none3 = Value::makeVector(2, Unit());
    // Sums and differences convert to the smaller prefix, so 1 km + 500 m is 1000 + 500 = 1500 m
    // in either order, while equal units keep their prefix. Products whose units cancel fold the
    // prefix into a plain number, so 2 km * 3 m^-1 = 2 * 1000 * 3 = 6000. A product with five
    // factors is out of range. Division by 0 or -0 fails, and mod keeps the dividend's sign, so -7
    // mod 2 is -1. In the last case, 1e-300 scaled by 10^-336 underflows to 0, which gives NaN
    // rather than a divide-by-zero error.
    const struct {
        Op op;
        Value a;
        Value b;
        Expect expected;
        const char* label;
    } cases[] = {
        {Add, V(1, "[km]"), V(500, "[m]"), Expect::vec(1500, "[m]"), "1 km + 500 m"},
        {Add, V(500, "[m]"), V(1, "[km]"), Expect::vec(1500, "[m]"), "500 m + 1 km"},
        {Add, V(1, "[m]"), V(2, "[m]"), Expect::vec(3, "[m]"), "1 m + 2 m"},
        {Add, V(1, "[km]"), V(2, "[km]"), Expect::vec(3, "[km]"), "equal units keep their prefix"},
        {Add, V(1, "[V]"), V(1, "[A]"), Expect::err(kest::StatusUnitsMismatch), "1 V + 1 A"},
        {Add, V(1, "[m]"), none3, Expect::err(kest::StatusUnitsMismatch), "1 m + bare 2"},
        {Add, V(kInf, "[m]"), V(1, "[km]"), Expect::vec(kInf, "[m]"), "inf m + 1 km"},
        {Add, V(kInf, "[m]"), V(-kInf, "[m]"), Expect::err(kest::StatusNaN), "inf m + -inf m"},
        {Sub, V(1, "[km]"), V(500, "[m]"), Expect::vec(500, "[m]"), "1 km - 500 m"},
        {Sub, V(1, "[s]"), V(1, "[m]"), Expect::err(kest::StatusUnitsMismatch), "1 s - 1 m"},
        {Sub, V(kInf, "[m]"), V(kInf, "[m]"), Expect::err(kest::StatusNaN), "inf m - inf m"},
        {Mul, V(2, "[m]"), V(3, "[s]"), Expect::vec(6, "[m*s]"), "2 m * 3 s"},
        {Mul, V(2, "[m]"), V(0.5, "[m^-1]"), Expect::num(1), "units cancel: a plain number"},
        {Mul, V(2, "[km]"), V(3, "[m^-1]"), Expect::num(6000), "km / m folds into the number"},
        {Mul, V(2, "[A*dC*g*m]"), V(3, "[%]"), Expect::err(kest::StatusOutOfRange), "five factors"},
        {Mul, V(0, "[m]"), V(kInf, "[s]"), Expect::err(kest::StatusNaN), "0 m * inf s"},
        {Mul, V(0, "[m]"), V(kInf, "[m^-1]"), Expect::err(kest::StatusNaN), "0 m * inf m^-1 (a plain NaN)"},
        {Div, V(6, "[V]"), V(2, "[V]"), Expect::num(3), "6 V / 2 V"},
        {Div, V(6, "[V]"), V(0, "[V]"), Expect::err(kest::StatusDivideByZero), "6 V / 0 V"},
        {Div, V(6, "[V]"), V(-0.0, "[A]"), Expect::err(kest::StatusDivideByZero), "6 V / -0 A"},
        {Div, V(6, "[m]"), V(2, "[s]"), Expect::vec(3, "[m*s^-1]"), "6 m / 2 s"},
        {Div, V(3, "[km]"), V(2, "[m]"), Expect::num(1500), "3 km / 2 m"},
        {Div, V(2, "[A*dC*g*m]"), V(3, "[%^-1]"), Expect::err(kest::StatusOutOfRange), "five factors"},
        {Div, V(kInf, "[m]"), V(kInf, "[m]"), Expect::err(kest::StatusNaN), "inf m / inf m"},
        {Div, V(kInf, "[m]"), V(-kInf, "[s]"), Expect::err(kest::StatusNaN), "inf m / -inf s"},
        {Mod, V(7, "[m]"), none3, Expect::vec(1, "[m]"), "7 m mod bare 2"},
        {Mod, V(7, "[m]"), Value::makeVector(0, Unit()), Expect::err(kest::StatusDivideByZero), "7 m mod 0"},
        {Mod, V(7, "[m]"), V(0, "[m]"), Expect::err(kest::StatusDivideByZero), "7 m mod 0 m"},
        {Mod, V(1700, "[m]"), V(1, "[km]"), Expect::vec(700, "[m]"), "1700 m mod 1 km"},
        {Mod, V(7, "[m]"), V(2, "[s]"), Expect::err(kest::StatusUnitsMismatch), "7 m mod 2 s"},
        {Mod, V(kInf, "[m]"), V(2, "[m]"), Expect::err(kest::StatusNaN), "inf m mod 2 m"},
        {Mod, V(kInf, "[m]"), none3, Expect::err(kest::StatusNaN), "inf m mod bare 2"},
        {Mod, V(-7, "[m]"), V(2, "[m]"), Expect::vec(-1, "[m]"), "-7 m mod 2 m"},
        // Prefixes worth 10^336 between the operands: the scaled zero is a NaN.
        {Add, V(0, "[Ym^7*Ys^7]"), V(1, "[m^7*s^7]"), Expect::err(kest::StatusNaN), "overflowing scale on 0"},
        {Mod, V(1, "[m^7*s^7]"), V(1e-300, "[ym^7*ys^7]"), Expect::err(kest::StatusNaN), "divisor scaled to 0"},
    };
    for (const auto& c : cases) {
        Value r;
        // Dispatches each case to the vector method its op names.
        switch (c.op) {
        case Add:
            r = c.a.vectorAdd(c.b);
            break;
        case Sub:
            r = c.a.vectorSub(c.b);
            break;
        case Mul:
            r = c.a.vectorMul(c.b);
            break;
        case Div:
            r = c.a.vectorDiv(c.b);
            break;
        case Mod:
            r = c.a.vectorMod(c.b);
            break;
        }
        check(r, c.expected, c.label);
    }
}

// A sum in units that agree only after recomposition ([A^-1*W] is [V]).
TEST(Vectors, AddRecomposedUnits)
{
    // Only the value in volts is checked: 1 + 2 = 3. EXPECT_DOUBLE_EQ allows for rounding in the
    // recomposition.
    const Value r = V(1, "[V]").vectorAdd(V(2, "[A^-1*W]"));
    ASSERT_TRUE(r.isVector()) << r.errorCode();
    double inVolts = 0;
    ASSERT_TRUE(r.magnitudeIn(unitOf("[V]"), &inVolts));
    EXPECT_DOUBLE_EQ(inVolts, 3);
}

TEST(Vectors, OperandsMustBeVectors)
{
    const Value v = V(1, "[m]");
    const Value n(int32_t(1));
    // With a non-vector operand on either side, each operation, and vectorPow on a plain number,
    // returns StatusTypeMismatch.
    for (const Value& r : {v.vectorAdd(n), n.vectorAdd(v), v.vectorSub(n), v.vectorMul(n), v.vectorDiv(n),
                           v.vectorMod(n), n.vectorPow(2)})
        EXPECT_EQ(r.errorCode(), kest::StatusTypeMismatch);
}

TEST(Vectors, Power)
{
    // Zero raised to -1 and to 0 both give StatusExponentError, but a bare 0 ^ -1 gives infinity.
    // Powers that reach m^8 (m^2 ^ 4) or m^9 are out of range. Bare vectors give plain numbers,
    // and prefixes stay in the unit, so 3 km ^ 2 is 9 km^2 rather than 9e6 m^2. The unit s^-1 is
    // written as Hz.
    const struct {
        Value a;
        int n;
        Expect expected;
        const char* label;
    } cases[] = {
        {V(0, "[m]"), -1, Expect::err(kest::StatusExponentError), "0 m ^ -1"},
        {V(-0.0, "[m]"), 0, Expect::err(kest::StatusExponentError), "-0 m ^ 0"},
        {V(2, "[m]"), 9, Expect::err(kest::StatusOutOfRange), "2 m ^ 9"},
        {V(2, "[m^2]"), 4, Expect::err(kest::StatusOutOfRange), "2 m^2 ^ 4"},
        {Value::makeVector(2, Unit()), 3, Expect::num(8), "bare 2 ^ 3"},
        {Value::makeVector(0, Unit()), -1, Expect::num(kInf), "bare 0 ^ -1"},
        {V(2, "[m]"), 3, Expect::vec(8, "[m^3]"), "2 m ^ 3"},
        {V(3, "[km]"), 2, Expect::vec(9, "[km^2]"), "3 km ^ 2"},
        {V(-2, "[s]"), -1, Expect::vec(-0.5, "[Hz]"), "-2 s ^ -1"},
        {V(0, "[m]"), 2, Expect::vec(0, "[m^2]"), "0 m ^ 2"},
        {V(kInf, "[m]"), 2, Expect::vec(kInf, "[m^2]"), "inf m ^ 2"},
    };
    for (const auto& c : cases)
        check(c.a.vectorPow(c.n), c.expected, c.label);
}

TEST(Vectors, Conversion)
{
    const struct {
        Value v;
        const char* target;
        Expect converted;
    } cases[] = {
        {V(1500, "[mV]"), "[V]", Expect::vec(1.5, "[V]")},
        {V(1500, "[mV]"), "[A]", Expect::null()},
        {V(1500, "[mV]"), "[]", Expect::num(1500)},
        {V(1.5, "[V]"), "[mV]", Expect::vec(1500, "[mV]")},
        {V(2, "[km*s^-1]"), "[m*s^-1]", Expect::vec(2000, "[m*s^-1]")},
        {V(3, "[ms]"), "[ns]", Expect::vec(3000000, "[ns]")},
        {V(1, "[A^-1*W]"), "[mV]", Expect::vec(1000, "[mV]")},
        {Value::makeVector(7, Unit()), "[kHz]", Expect::vec(7, "[kHz]")},
        {V(kInf, "[V]"), "[mV]", Expect::vec(kInf, "[mV]")},
        {V(0, "[Ym^7*Ys^7]"), "[m^7*s^7]", Expect::err(kest::StatusNaN)},
    };
    for (const auto& c : cases) {
        const Unit target = unitOf(c.target);
        const std::string label = std::to_string(c.v.vectorMagnitude()) + textOf(c.v.vectorUnit()) + " to " + c.target;
        const Value r = c.v.convertUnits(target);
        check(r, c.converted, label);

        double m = -42;
        const bool ok = c.v.magnitudeIn(target, &m);
        const double fallback = -7;
        const double d = c.v.toDoubleIn(target, fallback);
        if (c.converted.kind == Expect::Vector) {
            EXPECT_TRUE(ok) << label;
            EXPECT_EQ(m, c.converted.number) << label;
            EXPECT_EQ(d, c.converted.number) << label;
        } else if (c.converted.kind == Expect::Number) {
            EXPECT_EQ(d, c.converted.number) << label;
        } else {
            EXPECT_FALSE(ok) << label;
            EXPECT_EQ(m, -42) << label << ": left untouched";
            EXPECT_EQ(d, fallback) << label;
        }
    }
    // A null output pointer is allowed; the return value still reports whether the conversion
    // exists.
    EXPECT_FALSE(Value(int32_t(3)).magnitudeIn(unitOf("[V]"), nullptr));
    EXPECT_TRUE(V(1, "[V]").magnitudeIn(unitOf("[mV]"), nullptr));
    EXPECT_TRUE(Value(int32_t(3)).convertUnits(unitOf("[V]")).isNull());
    EXPECT_EQ(Value(int32_t(3)).toDoubleIn(unitOf("[V]"), -1), -1);
}

TEST(Vectors, Reduce)
{
    // In every case here the prefix is changed so that the magnitude lands between 1 and 1000:
    // 1500 m becomes 1.5 km, 0.002 V becomes 2 mV, 0.5 km becomes 500 m, and 999 m stays as it is.
    const struct {
        Value v;
        Expect expected;
    } cases[] = {
        {V(1500, "[m]"), Expect::vec(1.5, "[km]")},      {V(0.002, "[V]"), Expect::vec(2, "[mV]")},
        {V(2500000, "[Hz]"), Expect::vec(2.5, "[MHz]")}, {V(-15000, "[m]"), Expect::vec(-15, "[km]")},
        {V(999, "[m]"), Expect::vec(999, "[m]")},        {V(1, "[m]"), Expect::vec(1, "[m]")},
        {V(0.5, "[km]"), Expect::vec(500, "[m]")},       {V(1500, "[mV]"), Expect::vec(1.5, "[V]")},
    };
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.v.vectorMagnitude()) + textOf(c.v.vectorUnit());
        check(c.v.reduce(), c.expected, label);
    }

    // Zero, the infinities and bare magnitudes have no better prefix: the
    // very same value comes back.
    for (const Value& same : {V(0, "[V]"), V(-0.0, "[kV]"), V(kInf, "[m]"), V(-kInf, "[mHz]"),
                              Value::makeVector(1500, Unit()), Value(int32_t(1500))}) {
        const Value r = same.reduce();
        // Equal words mean the identical value came back, not merely one that compares equal.
        EXPECT_EQ(r.word(), same.word()) << same.vectorMagnitude();
    }
}

// Vectors order by quantity when their units agree, whatever the prefixes,
// and by their units otherwise.
TEST(Vectors, Compare)
{
    // Within one dimension, the quantities are compared after scaling, so 999 m < 1 km. Across
    // dimensions, the units alone decide, even when the magnitudes point the other way: 1 V comes
    // after 1000 A.
    const struct {
        Value a;
        Value b;
        int expected; // a against b; b against a is the opposite (or 0)
        const char* label;
    } cases[] = {
        {V(1000, "[m]"), V(1, "[km]"), 0, "1000 m = 1 km"},
        {V(1, "[mm]"), V(0.001, "[m]"), 0, "1 mm = 0.001 m"},
        {V(1500, "[mV]"), V(1.5, "[V]"), 0, "1500 mV = 1.5 V"},
        {V(1, "[V]"), V(1, "[A^-1*W]"), 0, "V and A^-1*W"},
        {V(999, "[m]"), V(1, "[km]"), -1, "999 m < 1 km"},
        {V(2, "[m]"), V(1, "[m]"), 1, "2 m > 1 m"},
        {V(1, "[km]"), V(1, "[m]"), 1, "1 km > 1 m"},
        {V(-kInf, "[m]"), V(-1e300, "[km]"), -1, "-inf m < -1e300 km"},
        // Different dimensions: by unit, whatever the magnitudes.
        {V(1, "[V]"), V(1000, "[A]"), 1, "V after A"},
        {V(1000, "[A]"), V(1, "[V]"), -1, "A before V"},
        {V(1, "[m^2]"), V(5, "[m]"), 1, "m^2 after m"},
        {V(5, "[m]"), Value::makeVector(9, Unit()), 1, "a unit after none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Value::compare(c.a, c.b), c.expected) << c.label;
        EXPECT_EQ(Value::compare(c.b, c.a), -c.expected) << c.label << " (reversed)";
    }
    // An overflowing scale gives no order: -1 both ways, never "equal".
    const Value z = V(0, "[Ym^7*Ys^7]");
    const Value one = V(1, "[m^7*s^7]");
    EXPECT_EQ(Value::compare(z, one), -1);
    EXPECT_EQ(Value::compare(one, z), -1);
}

} // namespace
