// The value operators: one table of operand kinds x operator -> result,
// then the rules that a table row cannot show (passthrough of the very error
// object, untouched operands, the walk's bounds, repetition by doubling).
#include "ValueDescribe.h"
#include "tests/core/support/ValueFixtures.h"

#include "core/value/Status.h"
#include "core/io/String_Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace fixtures;
using kest::Value;

namespace {

using Binary = Value (*)(const Value&, const Value&);

// negate2 and not2 drop the second operand so that the unary operators fit the Binary signature of
// the table.
Value negate2(const Value& a, const Value&) { return Value::negate(a); }
Value not2(const Value& a, const Value&) { return Value::logicalNot(a); }

// The builtin names and the operations they stand for.
const std::map<std::string, Binary>& operators()
{
    // Built once on the first call; runTable finds each operator here by its builtin name.
    static const std::map<std::string, Binary> ops = {
        {"$add", Value::add},        {"$sub", Value::subtract},
        {"$mul", Value::multiply},   {"$div", Value::divide},
        {"$mod", Value::modulo},     {"$pow", Value::power},
        {"$neg", negate2},           {"$not", not2},
        {"$and", Value::logicalAnd}, {"$or", Value::logicalOr},
        {"$xor", Value::logicalXor}, {"$concat", Value::concat},
        {"$in", Value::isIn},        {"$nth", Value::nth},
        {"$eq", Value::equal},       {"$neq", Value::notEqual},
        {"$lt", Value::less},        {"$lte", Value::lessOrEqual},
        {"$gt", Value::greater},     {"$gte", Value::greaterOrEqual},
    };
    return ops;
}

// One table row: an operator name, its operands, and the expected result as describe writes it.
struct OpCase {
    const char* op;
    Value a;
    Value b; // ignored by the unary operators
    const char* expect;
};

const double kInf = std::numeric_limits<double>::infinity();
// The range of a 48-bit signed integer: kInt48Max is 140737488355327 and kInt48Min is
// -140737488355328.
const int64_t kInt48Max = (int64_t(1) << 47) - 1;
const int64_t kInt48Min = -(int64_t(1) << 47);

// Division always gives a double, even for 6 / 3. Any zero divisor, including -0.0, gives error
// 61. Modulo keeps the sign of the dividend: 7 mod -2 = 1, -7 mod 2 = -1, and INT32_MIN mod -1 =
// 0. 2^47 leaves 2 when divided by 3, so kInt48Min mod 3 = -2. Power always gives a double. Zero
// to a power of 0 or below, or a negative base with a fractional exponent, gives 62, while 10^400
// overflows to inf.
std::vector<OpCase> numberCases()
{
    // Integer results take the smallest kind that holds them. INT32_MAX + 1 = 2147483648 needs 48
    // bits ("L:"), kInt48Max + 1 needs a double ("d:"), and i48(5) + 2 drops back to 32 bits.
    // 3000000 * 3000000 = 9e12 fits in 48 bits, but 1e8 * 1e8 = 1e16 does not. A result that is no
    // number, such as inf - inf, gives 63, whose text is "NaN". Negating INT32_MIN needs 48 bits.
    // Null, booleans and strings give 65, "Type mismatch".
    return {
        // widening: int32 -> int48 -> double, and back down when it fits
        {"$add", i32(INT32_MAX), i32(1), "L:2147483648"},
        {"$add", i32(INT32_MIN), i32(-1), "L:-2147483649"},
        {"$add", i32(INT32_MAX), i32(0), "i:2147483647"},
        {"$add", i48(kInt48Max), i32(1), "d:140737488355328"},
        {"$add", i48(kInt48Min), i32(-1), "d:-140737488355329"},
        {"$add", i48(kInt48Max), i32(0), "L:140737488355327"},
        {"$add", i48(5), i32(2), "i:7"},
        {"$add", i32(3), num(0.5), "d:3.5"},
        {"$add", num(1.5), num(1.5), "d:3"},
        {"$add", num(kInf), num(-kInf), "E63"},
        {"$add", num(kInf), i32(1), "d:inf"},
        {"$sub", i32(INT32_MIN), i32(1), "L:-2147483649"},
        {"$sub", i48(kInt48Min), i32(1), "d:-140737488355329"},
        {"$sub", i48(2147483648), i32(1), "i:2147483647"},
        {"$sub", i32(1), num(0.25), "d:0.75"},
        {"$sub", num(kInf), num(kInf), "E63"},
        {"$mul", i32(3000000), i32(3000000), "L:9000000000000"},
        {"$mul", i32(100000000), i32(100000000), "d:10000000000000000"},
        {"$mul", i32(-1), i48(kInt48Min), "d:140737488355328"},
        {"$mul", i48(kInt48Max), i48(kInt48Max), "d:1.9807040628565803e+28"}, // past 64 bits
        {"$mul", i32(-46341), i32(46341), "L:-2147488281"},
        {"$mul", i32(6), num(0.5), "d:3"},
        {"$mul", num(0.0), num(kInf), "E63"},
        {"$div", i32(7), i32(2), "d:3.5"},
        {"$div", i32(6), i32(3), "d:2"},
        {"$div", i32(1), i32(0), "E61"},
        {"$div", i32(1), num(0.0), "E61"},
        {"$div", i32(1), num(-0.0), "E61"},
        {"$div", num(0.0), i32(0), "E61"},
        {"$div", num(kInf), num(kInf), "E63"},
        {"$div", i32(1), num(kInf), "d:0"},
        {"$mod", i32(7), i32(-2), "i:1"},
        {"$mod", i32(-7), i32(2), "i:-1"},
        {"$mod", i32(INT32_MIN), i32(-1), "i:0"},
        {"$mod", i48(kInt48Min), i32(3), "i:-2"},
        {"$mod", i48(kInt48Min), i48(kInt48Max), "i:-1"},
        {"$mod", i48(-(int64_t(1) << 40) - 5), i48(int64_t(1) << 41), "L:-1099511627781"},
        {"$mod", i32(1), i32(0), "E61"},
        {"$mod", i32(5), num(0.0), "E61"},
        {"$mod", num(7.5), i32(2), "d:1.5"},
        {"$mod", i32(7), num(2.0), "d:1"},
        {"$mod", num(kInf), i32(1), "E63"},
        {"$mod", i32(5), num(kInf), "d:5"},
        {"$pow", i32(2), i32(3), "d:8"},
        {"$pow", i32(4), i32(-1), "d:0.25"},
        {"$pow", i32(-8), i32(3), "d:-512"},
        {"$pow", i32(-8), num(3.0), "d:-512"},
        {"$pow", i32(2), num(0.5), "d:1.4142135623730951"},
        {"$pow", i32(0), i32(0), "E62"},
        {"$pow", i32(0), i32(-1), "E62"},
        {"$pow", num(-0.0), num(-0.5), "E62"},
        {"$pow", i32(0), num(0.5), "d:0"},
        {"$pow", i32(-8), num(0.5), "E62"},
        {"$pow", num(-kInf), num(0.5), "E62"},
        {"$pow", i32(10), i32(400), "d:inf"},
        {"$pow", i32(2), str("a"), "E65"},
        {"$pow", str("a"), i32(2), "E65"},
        {"$neg", i32(INT32_MIN), {}, "L:2147483648"},
        {"$neg", i48(kInt48Min), {}, "d:140737488355328"},
        {"$neg", i48(2147483648), {}, "i:-2147483648"},
        {"$neg", i32(3), {}, "i:-3"},
        {"$neg", num(0.0), {}, "d:-0"},
        {"$neg", num(-2.5), {}, "d:2.5"},
        {"$neg", str("a"), {}, "E65"},
        {"$neg", Value(true), {}, "E65"},
        {"$neg", Value(), {}, "E65"},
    };
}

// A list applies the operator to each item and keeps per-item errors inside the result, as in
// [i:2,'aa',E65]. An operand that the list form does not take, such as a string exponent, fails
// the whole operation. A list of exactly two lists is a series pair: its first list is kept and
// only the second changes. So [[0,1],[10,20]] * 2 gives [[0,1],[20,40]], and [[1],[[2],[3]]] gives
// [[1],[[2],[6]]] because its second item is a pair too. Three lists, or a list beside a number,
// change throughout.
std::vector<OpCase> kindCases()
{
    // A string times a number repeats it. The count is rounded, so 2.5 gives three copies and -0.4
    // none. A 48-bit count is taken from its low 32 bits. The logical operators accept null,
    // booleans and numbers, evaluate both operands, and fail on anything else. Concatenation joins
    // two strings or two lists, and a number or boolean beside a string becomes its text. Any
    // other pair gives 65.
    return {
        // kinds an arithmetic operator does not define
        {"$add", i32(5), list({i32(1), i32(2)}), "E65"},
        {"$add", str("a"), str("b"), "E65"},
        {"$add", Value(), i32(1), "E65"},
        {"$add", Value(true), i32(1), "E65"},
        {"$add", date(5), i32(2), "E65"},
        {"$sub", i32(1), list({i32(1)}), "E65"},
        {"$mul", i32(3), str("ab"), "E65"},
        {"$mul", list({i32(1)}), str("ab"), "E65"},
        {"$div", i32(1), str("a"), "E65"},
        {"$mod", map({str("a"), i32(1)}), i32(2), "E65"},
        // element-wise lists and series pairs
        {"$add", list({i32(1), i32(2)}), i32(5), "[i:6,i:7]"},
        {"$add", list({}), i32(5), "[]"},
        {"$sub", list({num(1.5), i32(INT32_MIN)}), i32(1), "[d:0.5,L:-2147483649]"},
        {"$mul", list({list({i32(0), i32(1)}), list({i32(10), i32(20)})}), i32(2), "[[i:0,i:1],[i:20,i:40]]"},
        {"$mul", list({list({i32(0), i32(1)}), list({i32(10), i32(20)}), list({i32(3)})}), i32(2),
         "[[i:0,i:2],[i:20,i:40],[i:6]]"},
        {"$mul", list({list({i32(0), i32(1)}), i32(5)}), i32(2), "[[i:0,i:2],i:10]"},
        {"$mul", list({list({i32(1)}), list({list({i32(2)}), list({i32(3)})})}), i32(2), "[[i:1],[[i:2],[i:6]]]"},
        {"$mul", list({i32(1), str("a"), Value()}), i32(2), "[i:2,'aa',E65]"},
        {"$div", list({i32(3), i32(6), i32(0)}), i32(3), "[d:1,d:2,d:0]"},
        {"$div", list({i32(3)}), i32(0), "[E61]"},
        {"$mod", list({i32(7), num(7.5)}), i32(2), "[i:1,d:1.5]"},
        {"$pow", list({i32(2), i32(3)}), i32(2), "[d:4,d:9]"},
        {"$pow", list({i32(2)}), str("a"), "E65"},
        {"$pow", i32(2), list({i32(1)}), "E65"},
        {"$neg", list({i32(1), list({num(2.5)}), str("x")}), {}, "[i:-1,[d:-2.5],E65]"},
        {"$neg", list({list({i32(0), i32(1)}), list({i32(10)})}), {}, "[[i:0,i:1],[i:-10]]"},
        // string repetition
        {"$mul", str("ab"), i32(3), "'ababab'"},
        {"$mul", str("ab"), i32(0), "''"},
        {"$mul", str("ab"), i32(-2), "''"},
        {"$mul", str("ab"), num(2.5), "'ababab'"},
        {"$mul", str("ab"), num(-0.4), "''"},
        {"$mul", str("ab"), i48(4294967298), "'abab'"}, // the low 32 bits
        {"$mul", str(""), i32(1000), "''"},
        // truth values and the logical operators
        {"$not", str("a"), {}, "E65"},
        {"$not", i32(0), {}, "true"},
        {"$not", num(-0.0), {}, "true"},
        {"$not", num(1.5), {}, "false"},
        {"$not", i48(0), {}, "true"},
        {"$not", Value(), {}, "true"},
        {"$not", Value(false), {}, "true"},
        {"$not", date(1), {}, "E65"},
        {"$not", map({}), {}, "E65"},
        {"$not", list({i32(0), i32(1), str("x")}), {}, "[true,false,E65]"},
        {"$and", Value(true), i32(1), "true"},
        {"$and", Value(true), i32(0), "false"},
        {"$and", Value(), Value(true), "false"},
        {"$and", str("a"), Value(true), "E65"},
        {"$and", Value(false), str("a"), "E65"}, // no short-circuit
        {"$and", list({i32(1)}), Value(true), "E65"},
        {"$or", i32(0), Value(), "false"},
        {"$or", i32(0), num(2.5), "true"},
        {"$or", Value(true), str("a"), "E65"}, // no short-circuit
        {"$xor", Value(true), i32(1), "false"},
        {"$xor", Value(true), i32(0), "true"},
        {"$xor", Value(), Value(false), "false"},
        {"$xor", function(1), Value(true), "E65"},
        // concatenation
        {"$concat", str("a"), str("bc"), "'abc'"},
        {"$concat", str("a"), str(""), "'a'"},
        {"$concat", str(""), str(""), "''"},
        {"$concat", str("a"), Value(), "E65"},
        {"$concat", Value(), str("a"), "E65"},
        {"$concat", str("a"), list({i32(1)}), "E65"},
        {"$concat", str("a"), map({}), "E65"},
        {"$concat", str("a"), date(1), "E65"},
        {"$concat", str("a"), function(1), "E65"},
        {"$concat", str("a"), num(1.5), "'a1.5'"},
        {"$concat", num(1.5), str("a"), "'1.5a'"},
        {"$concat", str("a"), i32(-3), "'a-3'"},
        {"$concat", str("n="), i48(2147483648), "'n=2147483648'"},
        {"$concat", str(""), i32(7), "'7'"},
        {"$concat", str("x"), Value(true), "'xtrue'"},
        {"$concat", Value(false), str("!"), "'false!'"},
        {"$concat", i32(1), Value(true), "E65"},
        {"$concat", list({i32(1)}), list({i32(2), i32(3)}), "[i:1,i:2,i:3]"},
        {"$concat", list({}), list({}), "[]"},
        {"$concat", list({i32(1)}), i32(2), "E65"},
        {"$concat", map({str("a"), i32(1)}), map({str("b"), i32(2)}), "E65"},
        {"$concat", i32(1), i32(2), "E65"},
        // membership
        {"$in", str("b"), map({str("b"), i32(1)}), "true"},
        {"$in", str("c"), map({str("b"), i32(1)}), "false"},
        {"$in", i32(1), map({str("b"), i32(1)}), "false"},
        {"$in", i32(2), list({i32(1), i32(2)}), "true"},
        {"$in", num(2.0), list({i32(1), i32(2)}), "true"},
        {"$in", i32(3), list({i32(1), i32(2)}), "false"},
        {"$in", Value(), list({Value()}), "true"},
        {"$in", list({i32(1)}), list({list({i32(1)})}), "true"},
        {"$in", str("b"), str("abc"), "false"},
        {"$in", i32(3), i32(3), "false"},
        // selection
        {"$nth", map({str("b"), i32(1)}), str("b"), "i:1"},
        {"$nth", map({str("b"), i32(1)}), str("c"), "null"},
        {"$nth", map({str("b"), i32(1)}), i32(1), "E65"},
        {"$nth", list({i32(10), i32(20)}), i32(2), "i:20"},
        {"$nth", list({i32(10), i32(20)}), num(1.5), "i:20"},
        {"$nth", list({i32(10), i32(20)}), num(2.5), "null"},
        {"$nth", list({i32(10), i32(20)}), i48(2), "i:20"},
        {"$nth", list({i32(10), i32(20)}), i48(4294967297), "null"},
        {"$nth", list({i32(10), i32(20)}), i32(0), "null"},
        {"$nth", list({i32(10), i32(20)}), i32(-1), "null"},
        {"$nth", list({i32(10), i32(20)}), i32(3), "null"},
        {"$nth", list({i32(10), i32(20)}), num(1e300), "null"},
        {"$nth", list({i32(10), i32(20)}), str("a"), "E65"},
        {"$nth", str("abc"), i32(2), "'b'"},
        {"$nth", str("abc"), num(2.6), "'c'"},
        {"$nth", str("abc"), i32(0), "null"},
        {"$nth", str("abc"), i32(4), "null"},
        {"$nth", str("abc"), i32(-1), "null"},
        {"$nth", str("abc"), i48(4294967297), "null"},
        {"$nth", str(""), i32(1), "null"},
        {"$nth", str("abc"), str("a"), "E65"},
        {"$nth", i32(5), i32(1), "E65"},
        {"$nth", Value(), i32(1), "E65"},
        // comparisons on compare: numbers numerically, other kinds by kind
        {"$eq", i32(2), num(2.0), "true"},
        {"$eq", i48(7), i32(7), "true"},
        {"$eq", str("a"), str("a"), "true"},
        {"$eq", num(0.0), num(-0.0), "false"},
        {"$neq", i32(1), num(1.0), "false"},
        {"$neq", str("a"), str("b"), "true"},
        {"$lt", str("a"), str("b"), "true"},
        {"$lt", i32(2), i32(2), "false"},
        {"$lte", i32(2), i32(2), "true"},
        {"$lte", i32(3), num(2.5), "false"},
        {"$gt", Value(), i32(5), "false"},
        {"$gt", Value(), num(5.5), "true"},
        {"$gte", list({i32(1), i32(2)}), list({i32(1), i32(2), i32(0)}), "false"},
        {"$gte", i32(3), i32(3), "true"},
        // errors are values to compare, not results to pass on
        {"$eq", Value::makeError(65), Value::makeError(65), "true"},
        {"$eq", Value::makeError(65), Value::makeError(64), "false"},
        {"$eq", Value::makeError(65, "m"), Value::makeError(65, "m"), "false"},
        {"$neq", Value::makeError(65), i32(1), "true"},
    };
}

// A number or vector as the number reader makes it, e.g. q("2[V]").
Value q(const char* text) { return Value::parseNumber(text, -1); }

const uint64_t kT = 1577836837000000000ull; // 2020-01-01 00:00:00 UTC

// A plain number next to a vector takes the vector's unit. Modulo takes the divisor's unit, so 7
// mod 4[s] = 3[s], and 10 divided by 2[s] gives 5[Hz]. Two vectors must have compatible units for
// add, subtract and modulo, otherwise the result is 64. Dividing like units leaves a plain double.
// A power of a vector needs an integral exponent: 0.5 gives 62, while 9 and 1e10 give 60. A vector
// with no unit is raised as a plain number, so (-1)^1e10 = 1.
std::vector<OpCase> vectorAndDateCases()
{
    // A date moves by a time vector, with the shift cut toward zero to whole nanoseconds: 1.9 ns
    // adds 1 and -1.9 ns subtracts 1. A vector with no unit counts as nanoseconds, a non-time unit
    // gives 64, and a plain number gives 65. date(1000000000) is one second, so subtracting 2 s
    // goes below 0 and gives 60, as do shifts of 1e300 s or inf s. Subtracting two dates gives
    // their signed difference in nanoseconds.
    return {
        // a plain number next to a vector takes the vector's unit
        {"$add", q("1[V]"), i32(2), "v:3[V]"},
        {"$add", num(0.5), q("1[V]"), "v:1.5[V]"},
        {"$sub", i32(3), q("1[V]"), "v:2[V]"},
        {"$sub", q("1[V]"), i32(3), "v:-2[V]"},
        {"$mul", q("2[V]"), i32(3), "v:6[V]"},
        {"$mul", i32(3), q("2[V]"), "v:6[V]"},
        {"$mul", i32(0), q("inf[V]"), "E63"},
        {"$sub", q("inf[V]"), num(kInf), "E63"},
        {"$div", i32(10), q("2[s]"), "v:5[Hz]"},
        {"$div", q("6[V]"), i32(4), "v:1.5[V]"},
        {"$div", q("6[V]"), i32(0), "E61"},
        {"$div", i32(1), q("0[V]"), "E61"},
        {"$div", i32(1), q("-0[V]"), "E61"},
        {"$mod", i32(7), q("4[s]"), "v:3[s]"}, // the divisor's unit
        {"$mod", q("7.5[s]"), i32(2), "v:1.5[s]"},
        {"$mod", q("7[s]"), num(0.0), "E61"},
        {"$mod", i32(7), q("0[s]"), "E61"},
        {"$neg", q("2[V]"), {}, "v:-2[V]"},
        // vector with vector: the vector primitives
        {"$add", q("1[V]"), q("2[V]"), "v:3[V]"},
        {"$add", q("1[V]"), q("1[A]"), "E64"},
        {"$sub", q("5[s]"), q("2[s]"), "v:3[s]"},
        {"$mul", q("2[m]"), q("3[m]"), "v:6[m^2]"},
        {"$div", q("6[V]"), q("2[V]"), "d:3"},
        {"$div", q("6[V]"), q("0[V]"), "E61"},
        {"$mod", q("7[m]"), q("2[m]"), "v:1[m]"},
        {"$mod", q("7[m]"), q("2[s]"), "E64"},
        // powers of vectors: integral exponents only
        {"$pow", q("2[m]"), i32(2), "v:4[m^2]"},
        {"$pow", q("2[m]"), num(2.0), "v:4[m^2]"},
        {"$pow", q("2[m]"), i48(4294967298), "v:4[m^2]"}, // the low 32 bits
        {"$pow", q("2[m]"), num(0.5), "E62"},
        {"$pow", q("2[m]"), i32(9), "E60"},
        {"$pow", q("2[m]"), num(1e10), "E60"},
        {"$pow", q("0[m]"), i32(-1), "E62"},
        {"$pow", Value::makeVector(-1.0, kest::Unit()), num(1e10), "d:1"}, // no unit: a plain power
        {"$pow", Value::makeVector(2.0, kest::Unit()), i32(3), "d:8"},
        {"$pow", i32(2), q("2[V]"), "E65"},
        {"$pow", q("2[V]"), q("2[V]"), "E65"},
        {"$pow", list({i32(2)}), q("2[V]"), "E65"},
        // element-wise with a vector
        {"$add", list({i32(1), q("2[V]")}), q("1[V]"), "[v:2[V],v:3[V]]"},
        {"$mul", list({list({i32(0), i32(1)}), list({i32(10)})}), q("2[V]"), "[[i:0,i:1],[v:20[V]]]"},
        {"$div", list({i32(3)}), q("0[V]"), "[E61]"},
        // kinds vectors do not combine with
        {"$add", q("1[V]"), str("a"), "E65"},
        {"$mul", str("ab"), q("2[V]"), "E65"},
        {"$add", q("2[s]"), date(kT), "E65"},
        // dates move by time vectors, truncated to whole nanoseconds
        {"$add", date(kT), q("2[s]"), "date:1577836839000000000"},
        {"$add", date(kT), q("1[ms]"), "date:1577836837001000000"},
        {"$add", date(kT), q("1.9[ns]"), "date:1577836837000000001"},
        {"$add", date(kT), q("-1.9[ns]"), "date:1577836836999999999"},
        {"$add", date(kT), q("2[m]"), "E64"},
        {"$add", date(kT), Value::makeVector(5.0, kest::Unit()), "date:1577836837000000005"}, // no unit: ns
        {"$add", date(kT), i32(2), "E65"},
        {"$add", date(kT), q("1e300[s]"), "E60"},
        {"$add", date(kT), q("inf[s]"), "E60"},
        {"$sub", date(kT), q("2[s]"), "date:1577836835000000000"},
        {"$sub", date(kT), q("1.9[ns]"), "date:1577836836999999999"},
        {"$sub", date(1000000000), q("2[s]"), "E60"},
        {"$sub", date(kT), q("2[V]"), "E64"},
        {"$sub", date(kT), i32(2), "E65"},
        {"$sub", date(kT), date(kT - 1500000000), "v:1500000000[ns]"},
        {"$sub", date(kT - 1500000000), date(kT), "v:-1500000000[ns]"},
        {"$mul", date(kT), i32(2), "E65"},
        // truth values and comparisons of vectors
        {"$not", q("0[V]"), {}, "true"},
        {"$not", q("2[V]"), {}, "false"},
        {"$and", q("2[V]"), Value(true), "true"},
        {"$eq", i32(5), q("5[V]"), "false"},
        {"$lt", i32(5), q("5[V]"), "true"},
        {"$eq", q("1[km]"), q("1000[m]"), "true"},
        {"$gt", q("1[km]"), q("999[m]"), "true"},
        {"$in", q("1[V]"), list({q("1000[mV]")}), "true"},
        {"$nth", list({i32(10), i32(20)}), q("1[V]"), "E65"},
        {"$concat", str("a"), date(kT), "E65"},
        {"$concat", q("1[V]"), q("1[V]"), "E65"},
    };
}

// Each row looks up its operator, stops the test at once on an unknown name, and compares describe
// of the result. Both operands are described in the failure text.
void runTable(const std::vector<OpCase>& cases)
{
    for (const OpCase& c : cases) {
        const auto it = operators().find(c.op);
        ASSERT_NE(it, operators().end()) << c.op;
        const Value r = it->second(c.a, c.b);
        EXPECT_EQ(describe(r), c.expect) << c.op << " of " << describe(c.a) << " and " << describe(c.b);
    }
}

TEST(ValueOps, NumbersWidenDivideAndRefuseNaN) { runTable(numberCases()); }

// "$in" looks up map keys only as strings and list items by value, so 2.0 is found among integers.
// It never searches inside a string. "$nth" rounds a fractional position, so 1.5 selects item 2,
// but a 48-bit position beyond 32 bits, such as 4294967297, gives null. Comparisons use compare,
// under which 0.0 and -0.0 differ, and two separately made errors with the same code and message
// are unequal, while code-only errors with one code are equal.
TEST(ValueOps, KindsListsStringsTruthMembershipSelectionComparison) { runTable(kindCases()); }

TEST(ValueOps, VectorsAndDates) { runTable(vectorAndDateCases()); }

// A vector joins a string as its display text, on either side.
TEST(ValueOps, ConcatJoinsTheDisplayTextOfAVector)
{
    // Takes the vector's display text from print rather than spelling it out, so the test only
    // requires that text to contain 1.5.
    const Value v = q("1.5[mV]");
    kest::String_Stream shown(64);
    v.print(shown);
    const std::string text(shown.text(), size_t(shown.length()));
    ASSERT_NE(text.find("1.5"), std::string::npos);
    EXPECT_EQ(describe(Value::concat(str("u="), v)), "'u=" + text + "'");
    EXPECT_EQ(describe(Value::concat(v, str(" now"))), "'" + text + " now'");
}

// Every operator but the comparisons hands on its first error operand, even
// when the second is an error too, and the very object, message and all.
TEST(ValueOps, FirstErrorOperandIsTheResult)
{
    const Value withMessage = Value::makeError(64, "bad unit");
    const Value codeOnly = Value::makeError(62);
    const Value others[] = {i32(1), str("x"), list({i32(1)}), Value(), date(3)};
    // Comparisons are skipped because they treat errors as values to compare.
    for (const auto& [name, op] : operators()) {
        if (name == "$eq" || name == "$neq" || name == "$lt" || name == "$lte" || name == "$gt" || name == "$gte")
            continue;
        // Unary operators ignore their second operand, so the case with the error second is
        // skipped for them.
        const bool unary = name == "$neg" || name == "$not";
        // Equal words mean the very same error object comes back, message included, not a new
        // error with the same code. When both operands are errors, the first one wins.
        EXPECT_EQ(op(withMessage, codeOnly).word(), withMessage.word()) << name;
        EXPECT_EQ(op(codeOnly, withMessage).word(), codeOnly.word()) << name;
        for (const Value& other : others) {
            EXPECT_EQ(op(withMessage, other).word(), withMessage.word()) << name << " " << describe(other);
            if (!unary) {
                EXPECT_EQ(op(other, codeOnly).word(), codeOnly.word()) << name << " " << describe(other);
            }
        }
    }
}

TEST(ValueOps, OperandsAreNeverChanged)
{
    const Value pair = list({list({i32(0), i32(1)}), list({i32(10), i32(20)})});
    const Value flat = list({i32(1), list({i32(2)})});
    const Value text = str("ab");
    const std::string pairBefore = describe(pair);
    const std::string flatBefore = describe(flat);

    Value r = Value::multiply(pair, i32(2));
    // The x list of the result is a copy: changing it leaves the source alone.
    ASSERT_TRUE(r.at(1).isList());
    // Multiplying a series pair keeps the contents of its first list but not the object itself.
    EXPECT_NE(r.at(1).object(), pair.at(1).object());
    // Writing into the result's first list must leave pair unchanged.
    r.at(1).setAt(1, i32(99), true);
    EXPECT_EQ(describe(pair), pairBefore);

    const Value n = Value::negate(flat);
    // Negation builds new lists down to the inner ones instead of changing flat in place.
    EXPECT_NE(n.object(), flat.object());
    EXPECT_NE(n.at(2).object(), flat.at(2).object());
    EXPECT_EQ(describe(flat), flatBefore);

    Value joined = Value::concat(flat, pair);
    // Concatenation copies nested lists deeply, so writing into joined's inner list leaves flat's
    // inner list as it was.
    joined.at(2).setAt(1, i32(99), true); // a deep copy of flat's inner list
    EXPECT_EQ(describe(flat), flatBefore);
    // A list concatenated with itself gives two full copies.
    EXPECT_EQ(describe(Value::concat(flat, flat)), "[i:1,[i:2],i:1,[i:2]]");

    EXPECT_EQ(describe(Value::multiply(text, i32(2))), "'abab'");
    EXPECT_EQ(describe(text), "'ab'");
}

// Doubling must give exactly n copies for every n, the bytes as they are
// (NUL bytes inside included).
TEST(ValueOps, RepeatBuildsExactlyNCopies)
{
    const std::string unit("x\0z", 3);
    const Value s = Value::makeString(unit.data(), 3);
    // Counts at and beside powers of two cover both exact doublings and the leftover copies that a
    // doubling build must add.
    for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 100, 1023}) {
        std::string expected;
        for (int i = 0; i < n; ++i)
            expected += unit;
        const Value r = s.repeat(n);
        ASSERT_TRUE(r.isString()) << n;
        EXPECT_EQ(bytes(r), expected) << n;
    }
    // repeat on a non-string gives 65.
    EXPECT_EQ(describe(i32(3).repeat(2)), "E65");
}

// A list that holds itself, and lists that share one inner list many times
// over, would make an element-wise operation or a list concatenation recurse
// without end or build far more than its operands hold: the whole operation
// gives 60 instead.
TEST(ValueOps, ElementWiseWalkIsBounded)
{
    Value self = list({i32(1)});
    self.append(self, true);
    // Each of these operations on a list that holds itself gives 60 instead of recursing forever.
    EXPECT_EQ(describe(Value::add(self, i32(1))), "E60");
    EXPECT_EQ(describe(Value::negate(self)), "E60");
    EXPECT_EQ(describe(Value::logicalNot(self)), "E60");
    EXPECT_EQ(describe(Value::concat(self, list({i32(2)}))), "E60");
    EXPECT_EQ(describe(Value::concat(list({i32(2)}), self)), "E60");
    self.setAt(2, Value(), true); // breaks the cycle, so that the list is freed

    // inner holds 1000 numbers, middle holds inner 1000 times, and outer holds middle 100 times.
    // These are only three list objects, yet a walk reaches 100 * 1000 * 1000 = 10^8 numbers,
    // which is past the bound.
    Value inner = Value::makeList(1000);
    for (int i = 0; i < 1000; ++i)
        inner.append(i32(i), true);
    Value middle = Value::makeList(1000);
    for (int i = 0; i < 1000; ++i)
        middle.append(inner, true);
    Value outer = Value::makeList(100);
    for (int i = 0; i < 100; ++i)
        outer.append(middle, true); // 10^8 numbers through shared lists
    EXPECT_EQ(describe(Value::multiply(outer, i32(2))), "E60");
    // The x list of a series pair is copied deeply, so it counts as well.
    EXPECT_EQ(describe(Value::multiply(list({outer, list({i32(1)})}), i32(2))), "E60");
    // A pair whose first list is inner stays within the bound, so its second list [1] becomes [2].
    EXPECT_EQ(describe(Value::multiply(list({inner, list({i32(1)})}), i32(2)).at(2)), "[i:2]");

    // Deep but finite nesting within the bound works as any other list.
    Value deep = list({i32(1)});
    // 200 levels of nesting stay under the bound, so negate and concat must both succeed.
    for (int i = 0; i < 200; ++i)
        deep = list({deep});
    Value r = Value::negate(deep);
    Value joined = Value::concat(deep, list({i32(2)}));
    EXPECT_EQ(describe(joined.at(2)), "i:2");
    // Steps down the 200 levels to the innermost list of each result.
    for (int i = 0; i < 200; ++i) {
        r = r.at(1);
        joined = joined.at(1);
    }
    EXPECT_EQ(describe(r), "[i:-1]");
    EXPECT_EQ(describe(joined), "[i:1]");
}

TEST(ValueOps, TruthValueTellsWhetherThereIsOne)
{
    // has tells whether the value has a truth value at all. Dates, strings, lists, maps,
    // functions, errors and references do not. A NaN vector counts as true.
    const struct {
        Value v;
        bool has;
        bool truth;
    } cases[] = {
        {Value(), true, false},
        {Value(false), true, false},
        {Value(true), true, true},
        {i32(0), true, false},
        {i32(-3), true, true},
        {i48(0), true, false},
        {i48(1), true, true},
        {num(0.0), true, false},
        {num(-0.0), true, false},
        {num(1e-300), true, true},
        {vec(0.0, 1), true, false},
        {vec(-0.0, 1), true, false},
        {vec(2.0, 1), true, true},
        {vec(std::nan(""), 1), true, true},
        {date(0), false, false},
        {str(""), false, false},
        {list({}), false, false},
        {map({}), false, false},
        {function(1), false, false},
        {Value::makeError(65), false, false},
        {Value::fromWord(0x7ffa000000000001ull), false, false}, // reference
    };
    for (const auto& c : cases) {
        // Starting from the opposite of the expected truth proves that truthValue wrote it. When
        // has is false, the variable is not checked.
        bool truth = !c.truth;
        EXPECT_EQ(c.v.truthValue(truth), c.has) << describe(c.v);
        if (c.has) {
            EXPECT_EQ(truth, c.truth) << describe(c.v);
        }
    }
}

} // namespace
