// The value word: kinds, representations, lifetime, comparison, conversions.
#include "tests/core/support/ValueFixtures.h"

#include "core/value/Status.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>

using namespace fixtures;
using kest::Value;

namespace {

// Doubles, 64-bit integers and pointers never convert silently.
static_assert(!std::is_constructible_v<Value, double>);
static_assert(!std::is_constructible_v<Value, int64_t>);
static_assert(!std::is_constructible_v<Value, const char*>);
// uint32_t is refused as well, while int32_t and bool are the two sources here from which a Value
// can be built directly.
static_assert(!std::is_constructible_v<Value, uint32_t>);
static_assert(std::is_constructible_v<Value, int32_t>);
static_assert(std::is_constructible_v<Value, bool>);

struct WordCase {
    uint64_t word;
    Value::Type type;
};

// fromWord accepts any 64-bit word. Several different words decode as Null or Boolean, not just
// the ones the constructors produce.
TEST(ValueKind, ImmediateWordsDecodeToTheirKind)
{
    const WordCase cases[] = {
        {0x7ff8000000000000ull, Value::TypeNull},
        {0x7ff8000100000000ull, Value::TypeBoolean}, // false
        {0x7ff8000200000001ull, Value::TypeBoolean}, // true
        {0x7ff8000500000000ull, Value::TypeBoolean}, // any other 0x7ff8 word with non-zero low hi
        {0x7ff9000000000000ull, Value::TypeNumber},
        {0x7ff90000ffffffffull, Value::TypeNumber},
        {0x7ffa000000001234ull, Value::TypeReference},
        {0x7ffb00000000003full, Value::TypeError},
        {0x7ffc800000000000ull, Value::TypeNumber},
        {0x7ffd000000000001ull, Value::TypeNull},
        {0x7ffe000000000000ull, Value::TypeNull},
        {0x7fff123456789abcull, Value::TypeNull},
        {std::bit_cast<uint64_t>(1.5), Value::TypeNumber},
        {std::bit_cast<uint64_t>(-2.0), Value::TypeNumber},
        {std::bit_cast<uint64_t>(-0.0), Value::TypeNumber},
        {std::bit_cast<uint64_t>(std::numeric_limits<double>::infinity()), Value::TypeNumber},
        {std::bit_cast<uint64_t>(-std::numeric_limits<double>::infinity()), Value::TypeNumber},
        {0x7ff4000000000000ull, Value::TypeNumber}, // a NaN below the boxed range is a plain double
    };
    for (const auto& c : cases) {
        const Value v = Value::fromWord(c.word);
        EXPECT_EQ(v.type(), c.type) << std::hex << c.word;
        // Decoding never rewrites the word; it comes back bit for bit.
        EXPECT_EQ(v.word(), c.word);
        EXPECT_FALSE(v.isHeap());
    }
}

TEST(ValueKind, HeapWordsDecodeToTheirKind)
{
    auto* defaults = new Value[1];
    // Starts at 1 so this static object is never freed, and fetch_add supplies the reference that
    // the fromObject value takes over.
    static std::atomic<int32_t> noneObject{1}; // kept alive by its own count
    noneObject.fetch_add(1);
    const struct {
        Value v;
        uint16_t tag;
        Value::Type type;
    } cases[] = {
        {vec(1.0, 3), Value::TagVector, Value::TypeVector},
        {date(5), Value::TagDate, Value::TypeDate},
        {str("x"), Value::TagString, Value::TypeString},
        {Value::makeList(1), Value::TagList, Value::TypeList},
        {Value::makeMap(), Value::TagMap, Value::TypeMap},
        {Value::makeFunction(0, 1, defaults, nullptr, 0, nullptr, 0), Value::TagFunction, Value::TypeFunction},
        {Value::makeError(5, "m"), Value::TagError, Value::TypeError},
        {Value::fromObject(Value::TagNone, &noneObject), Value::TagNone, Value::TypeNull},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.tag(), c.tag);
        EXPECT_EQ(c.v.type(), c.type) << std::hex << c.tag;
        EXPECT_TRUE(c.v.isHeap());
        EXPECT_TRUE(c.v.isBoxed());
        EXPECT_FALSE(c.v.isNumber());
    }
    // Still 2 while cases holds the value: fromObject adopted the added reference instead of
    // adding its own.
    EXPECT_EQ(noneObject.load(), 2);
}

TEST(ValueKind, ConstructedWords)
{
    EXPECT_EQ(Value().word(), 0x7ff8000000000000ull);
    EXPECT_EQ(Value(false).word(), 0x7ff8000100000000ull);
    EXPECT_EQ(Value(true).word(), 0x7ff8000200000001ull);
    EXPECT_EQ(Value(int32_t(-1)).word(), 0x7ff90000ffffffffull);
    EXPECT_EQ(Value::makeError(63).word(), 0x7ffb00000000003full);
    // Only the low 16 bits of the code are kept, so -1 is stored as 0xffff.
    EXPECT_EQ(Value::makeError(-1).word(), 0x7ffb00000000ffffull);
}

// int32 range gives TagInt32, signed 48-bit range gives TagInt48, and anything beyond ±2^47 is a
// plain double. INT64_MIN is exactly -2^63 as a double, so toInt64 still returns it.
TEST(ValueNumber, FromIntegerPicksTheNarrowestForm)
{
    const struct {
        int64_t i;
        uint16_t tag; // 0: a plain double
    } cases[] = {
        {0, Value::TagInt32},
        {-7, Value::TagInt32},
        {INT32_MAX, Value::TagInt32},
        {INT32_MIN, Value::TagInt32},
        {int64_t(INT32_MAX) + 1, Value::TagInt48},
        {int64_t(INT32_MIN) - 1, Value::TagInt48},
        {(int64_t(1) << 47) - 1, Value::TagInt48},
        {-(int64_t(1) << 47), Value::TagInt48},
        {int64_t(1) << 47, 0},
        {-(int64_t(1) << 47) - 1, 0},
        {INT64_MIN, 0},
    };
    for (const auto& c : cases) {
        const Value v = Value::fromInteger(c.i);
        EXPECT_TRUE(v.isNumber()) << c.i;
        if (c.tag)
            EXPECT_EQ(v.tag(), c.tag) << c.i;
        else
            EXPECT_FALSE(v.isBoxed()) << c.i;
        EXPECT_EQ(v.number(), double(c.i)) << c.i;
        EXPECT_EQ(v.toInt64(0), c.i) << c.i;
    }
}

TEST(ValueNumber, NaNNeverEntersAWord)
{
    const double nans[] = {
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        std::bit_cast<double>(0xfff8000000000000ull), // the processor's default NaN
        std::bit_cast<double>(0x7ff4000000000000ull), // signalling
        std::sqrt(-1.0),
    };
    // Every NaN, whatever its sign or payload, becomes the immediate StatusNaN code error, so it
    // can never be read back as a number.
    for (double d : nans) {
        const Value v = Value::fromDouble(d);
        EXPECT_EQ(v.type(), Value::TypeError);
        EXPECT_FALSE(v.isHeap());
        EXPECT_EQ(v.errorCode(), kest::StatusNaN);
    }
    const double plain[] = {1.5, -0.0, 0.0, std::numeric_limits<double>::infinity(), -1e308, 5e-324};
    for (double d : plain) {
        const Value v = Value::fromDouble(d);
        EXPECT_TRUE(v.isNumber());
        EXPECT_EQ(v.word(), std::bit_cast<uint64_t>(d)); // bits kept, the sign of -0.0 included
    }
}

// refCount counts holders of one heap object; copies and assignments add one each, and overwrites
// and scope exits release one.
TEST(ValueLifetime, CopyAssignMoveAndRelease)
{
    Value s = str("shared text");
    EXPECT_EQ(s.refCount(), 1);
    {
        Value c = s;
        EXPECT_EQ(c.word(), s.word());
        EXPECT_EQ(s.refCount(), 2);
        Value d;
        d = c;
        EXPECT_EQ(s.refCount(), 3);
        d = Value(int32_t(4)); // releasing the old content
        EXPECT_EQ(s.refCount(), 2);
        // A move hands over the reference: the count stays at 2 and the source becomes null.
        Value m = std::move(c);
        EXPECT_TRUE(c.isNull());
        EXPECT_EQ(s.refCount(), 2);
    }
    EXPECT_EQ(s.refCount(), 1);

    Value& alias = s;
    s = alias; // self-assignment: count unchanged, object alive
    EXPECT_EQ(s.refCount(), 1);
    EXPECT_EQ(bytes(s), "shared text");
    s = std::move(alias);
    EXPECT_EQ(s.refCount(), 1);
    EXPECT_EQ(bytes(s), "shared text");

    // Assigning over the last reference to a list whose item is the source.
    Value outer = list({str("inner")});
    Value item = outer.at(1);
    // The old list holds the only other reference to item's string, so the new reference must be
    // taken before the list is released; otherwise the string would be freed mid-assignment.
    outer = item;
    EXPECT_EQ(bytes(outer), "inner");
    EXPECT_EQ(item.refCount(), 2);
}

TEST(ValueLifetime, CopySharesCloneCopiesContainersDeeply)
{
    Value inner = map({str("k"), i32(1)});
    Value source = list({inner, str("s")});

    // Copying shares the object, so appending through shared changes source as well.
    Value shared = source;
    shared.append(i32(9), true);
    EXPECT_EQ(source.size(), 3); // every holder sees the change

    // clone copies containers recursively: new list and map objects that compare equal to the
    // source. Later edits to the copy leave the original and its nested map unchanged.
    Value deep = source.clone();
    EXPECT_NE(deep.object(), source.object());
    EXPECT_EQ(Value::compare(deep, source), 0);
    EXPECT_NE(deep.at(1).object(), inner.object());
    deep.at(1).set(str("k"), i32(2), true);
    deep.at(1).set(str("new"), i32(3), true);
    deep.append(i32(10), true);
    EXPECT_EQ(inner.get(str("k")).toInt(0), 1);
    EXPECT_FALSE(inner.contains(str("new")));
    EXPECT_EQ(source.size(), 3);

    // Immutable kinds are shared: the same object, one more reference.
    const Value immutables[] = {str("text"), date(7), vec(2.0), function(1), Value::makeError(4, "e")};
    for (const Value& v : immutables) {
        const int before = v.refCount();
        Value c = v.clone();
        EXPECT_EQ(c.word(), v.word());
        EXPECT_EQ(v.refCount(), before + 1);
    }
    // Immediate values have no object, so a clone is the same word.
    EXPECT_EQ(Value(int32_t(5)).clone().word(), Value(int32_t(5)).word());
}

TEST(ValueLifetime, CloneOfAListHasOneBlockOfTheTotalCapacity)
{
    Value l = Value::makeList(1); // blocks of 1, 2, 2
    for (int i = 1; i <= 5; ++i)
        l.append(i32(i), true);
    // The clone holds the five items in one block: head equals tail, and the capacity is the item
    // count.
    Value c = l.clone();
    const kest::ListObject* lo = kest::listObject(c);
    EXPECT_EQ(lo->head, lo->tail);
    EXPECT_EQ(lo->head->capacity, 5);
    EXPECT_EQ(lo->growth, 10);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(c.at(i).toInt(0), i);
}

TEST(ValueLifetime, ContainerHoldingItselfClonesAndComparesWithinBounds)
{
    Value l = Value::makeList(2);
    l.append(i32(1), true);
    l.append(l, true); // a cycle: l holds itself
    // Cloning a list that contains itself must terminate.
    Value c = l.clone();
    EXPECT_EQ(c.at(1).toInt(0), 1);
    EXPECT_TRUE(c.at(2).isList());
    // Comparing across the cycle must also terminate, and give opposite signs in the two
    // directions.
    const int c1 = Value::compare(l, c);
    EXPECT_EQ(c1, -Value::compare(c, l));
    EXPECT_EQ(l.refCount(), 3); // the variable, itself, the innermost clone
    c = Value();
    l.setAt(2, Value(), true); // break the cycle so everything is freed
    EXPECT_EQ(l.refCount(), 1);
}

struct CompareCase {
    const char* what;
    Value a;
    Value b;
    // Both directions are listed because some pairs are not antisymmetric: 0.0 against -0.0, and
    // two distinct error objects with the same content, give -1 both ways.
    int ab; // sign of compare(a, b)
    int ba; // sign of compare(b, a)
};

TEST(ValueCompare, OrderingTable)
{
    const Value err = Value::makeError(41, "same");
    const Value fa = function(1);
    const Value fb = function(2);
    const Value s = str("abc");
    // Numbers compare by value across int32, int48 and double. A heap value equals itself by
    // identity. Strings compare as unsigned bytes, with a prefix sorting first. Across kinds, the
    // rows put vector < date < string < list < map < function < error object, and a code error or
    // a negative double below a string.
    const CompareCase cases[] = {
        {"int32 7 / double 7", i32(7), num(7.0), 0, 0},
        {"int32 7 / int48 7", i32(7), i48(7), 0, 0},
        {"double 7 / int48 7", num(7.0), i48(7), 0, 0},
        {"double 0 / -0", num(0.0), num(-0.0), -1, -1},
        {"doubles", num(1.5), num(-2.5), 1, -1},
        {"int32", i32(5), i32(-3), 1, -1},
        {"int48", i48(-(int64_t(1) << 40)), i48(int64_t(1) << 40), -1, 1},
        {"int32 / int48", i32(100), i48(int64_t(1) << 40), -1, 1},
        {"double / int32", num(2.5), i32(2), 1, -1},
        {"null / int32 5", Value(), i32(5), -1, 1},
        {"null / double 5.5", Value(), num(5.5), 1, -1},
        {"null / negative double", Value(), num(-5.0), -1, 1},
        {"false / true", Value(false), Value(true), -1, 1},
        {"code errors, same code", Value::makeError(20), Value::makeError(20), 0, 0},
        {"code errors", Value::makeError(20), Value::makeError(63), -1, 1},
        {"error objects, same content", Value::makeError(41, "same"), Value::makeError(41, "same"), -1, -1},
        {"the same error object", err, err, 0, 0},
        {"strings", str("abc"), str("abd"), -1, 1},
        {"equal strings", str("abc"), str("abc"), 0, 0},
        {"prefix", str("ab"), str("abc"), -1, 1},
        {"bytes unsigned", str("\xff"), str("a"), 1, -1},
        {"empty string", Value::makeString(""), str("a"), -1, 1},
        {"the same string", s, s, 0, 0},
        {"lists, longer greater", list({i32(1), i32(2)}), list({i32(1), i32(2), i32(0)}), -1, 1},
        {"lists by item", list({i32(1), i32(2)}), list({i32(1), i32(3)}), -1, 1},
        {"lists numerically", list({i32(1), num(2.0)}), list({i32(1), i48(2)}), 0, 0},
        {"maps, more pairs greater", map({str("a"), i32(1)}), map({str("a"), i32(1), str("b"), i32(2)}), -1, 1},
        {"maps by key", map({str("a"), i32(9)}), map({str("b"), i32(0)}), -1, 1},
        {"maps by value", map({str("a"), i32(1)}), map({str("a"), i32(2)}), -1, 1},
        {"equal maps", map({str("a"), i32(1)}), map({str("a"), num(1.0)}), 0, 0},
        {"dates", date(10), date(20), -1, 1},
        {"dates, same time", date(10), date(10), 0, 0},
        {"vectors, same unit", vec(1.0, 5), vec(2.0, 5), -1, 1},
        {"vectors, same quantity", vec(2.0, 5), vec(2.0, 5), 0, 0},
        {"functions by word", fa, fb, fa.word() > fb.word() ? 1 : -1, fa.word() > fb.word() ? -1 : 1},
        {"code error / string", Value::makeError(1), str("a"), -1, 1},
        {"vector / date", vec(9.0), date(1), -1, 1},
        {"date / string", date(1), str(""), -1, 1},
        {"string / list", str("z"), list({}), -1, 1},
        {"list / map", list({}), Value::makeMap(), -1, 1},
        {"map / function", Value::makeMap(), fa, -1, 1},
        {"function / error object", fa, err, -1, 1},
        {"negative double / string", num(-1.0), str("a"), -1, 1},
        {"reference / null", Value::fromWord(0x7ffa000000000001ull), Value(), 1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(Value::compare(c.a, c.b)), c.ab) << c.what;
        EXPECT_EQ(sign(Value::compare(c.b, c.a)), c.ba) << c.what;
    }
}

TEST(ValueConvert, FallbacksAndRounding)
{
    struct Case {
        const char* what;
        Value v;
        std::optional<bool> b; // nullopt: the fallback
        std::optional<double> d;
        std::optional<int64_t> i64;
        std::optional<int> i;
    };
    // Doubles round half away from zero. Out-of-range doubles give INT_MIN or INT64_MIN. An int48
    // gives toInt its low 32 bits (4294967297 → 1). Vectors truncate their magnitude but refuse
    // toBool. Every other non-numeric kind returns the fallback.
    const Case cases[] = {
        {"2.5", num(2.5), true, 2.5, 3, 3},
        {"-2.5", num(-2.5), true, -2.5, -3, -3},
        {"0.49", num(0.49), true, 0.49, 0, 0},
        {"0.0", num(0.0), false, 0.0, 0, 0},
        {"-0.0", num(-0.0), false, -0.0, 0, 0},
        {"3e9", num(3e9), true, 3e9, 3000000000, INT_MIN},
        {"-1e300", num(-1e300), true, -1e300, INT64_MIN, INT_MIN},
        {"plain NaN", Value::fromWord(0x7ff4000000000000ull), true, std::nullopt, INT64_MIN, INT_MIN},
        {"int32", i32(-7), true, -7.0, -7, -7},
        {"int32 0", i32(0), false, 0.0, 0, 0},
        {"int48 0", i48(0), false, 0.0, 0, 0},
        {"int48 4294967297", i48(4294967297), true, 4294967297.0, 4294967297, 1},
        {"false", Value(false), false, 0.0, 0, 0},
        {"true", Value(true), true, 1.0, 1, 1},
        {"vector 2.9", vec(2.9, 1), std::nullopt, 2.9, 2, 2},
        {"vector -2.9", vec(-2.9, 1), std::nullopt, -2.9, -2, -2},
        {"null", Value(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"string true", str("true"), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"string 12", str("12"), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"list", list({i32(1)}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"map", Value::makeMap(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"date", date(3), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"function", function(0), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"code error", Value::makeError(5), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"error object", Value::makeError(5, "x"), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"reference", Value::fromWord(0x7ffa000000000003ull), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Two different fallbacks tell a result from the fallback.
        for (bool fb : {false, true})
            EXPECT_EQ(c.v.toBool(fb), c.b.value_or(fb)) << c.what;
        if (c.d) {
            EXPECT_EQ(c.v.toDouble(-99.0), *c.d) << c.what;
        } else if (c.v.isNumber()) { // the plain NaN converts to itself
            EXPECT_TRUE(std::isnan(c.v.toDouble(-99.0))) << c.what;
        } else {
            EXPECT_EQ(c.v.toDouble(-99.0), -99.0) << c.what;
            EXPECT_EQ(c.v.toDouble(42.0), 42.0) << c.what;
        }
        for (int64_t fb : {int64_t(-99), int64_t(42)})
            EXPECT_EQ(c.v.toInt64(fb), c.i64.value_or(fb)) << c.what;
        for (int fb : {-99, 42})
            EXPECT_EQ(c.v.toInt(fb), c.i.value_or(fb)) << c.what;
    }
}

TEST(ValueConvert, NumberAndRoundToIntReadTheWord)
{
    const struct {
        Value v;
        double number;
        int rounded;
    } cases[] = {
        {num(2.5), 2.5, 3},
        {num(-2.5), -2.5, -3},
        {num(1e20), 1e20, INT_MIN},
        {i32(-7), -7.0, -7},
        {i48(4294967297), 4294967297.0, 1},
        {i48(-(int64_t(1) << 47)), -140737488355328.0, 0},
    };
    // number() decodes int32 and int48 words. roundToInt on an int48 keeps the low 32 bits: 2^32 +
    // 1 gives 1 and -2^47 gives 0. A double too large for int gives INT_MIN.
    for (const auto& c : cases) {
        EXPECT_TRUE(c.v.isNumber());
        EXPECT_EQ(c.v.number(), c.number);
        EXPECT_EQ(c.v.roundToInt(), c.rounded);
    }
    EXPECT_EQ(Value(true).roundToInt(), 1); // boxed words: their low half
    EXPECT_EQ(Value(false).roundToInt(), 0);
    EXPECT_EQ(Value::makeError(63).roundToInt(), 63);
}

} // namespace
