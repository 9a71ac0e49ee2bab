// The builtin table and the builtins, called the way the evaluator calls
// them: by index, with the arguments in a row.
#include "tests/core/support/ValueFixtures.h"

#include "core/kcl/Evaluator.h"
#include "core/kcl/Kcl_Builtins.h"
#include "core/kcl/Kcl_Hash.h"
#include "core/nvdb/NVDB.h"
#include "core/value/Status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kest;

namespace {

// In the anonymous namespace, so that in a batched compile they hide the
// syntax-tree builders of the same names that other files bring in.
using fixtures::list;
using fixtures::map;
using fixtures::num;
using fixtures::str;

// Builtin_Call takes a pointer and a count, so the arguments are copied into one contiguous row.
// The row lives until callBuiltin returns. The index is passed without checks so that tests can
// try indexes outside the table.
Value callWith(int index, std::initializer_list<Value> args)
{
    const std::vector<Value> row(args);
    Builtin_Call call;
    call.argc = int32_t(row.size());
    call.args = row.data();
    Evaluator::callBuiltin(index, call);
    return call.result;
}

// An unknown name hashes to no entry and gives BuiltinNone. Calling that index answers "Function
// not found", as the out-of-range test shows.
Value byName(const char* name, std::initializer_list<Value> args)
{
    return callWith(builtinIndex(hashName(name)), args);
}

// An error value with the code and message.
::testing::AssertionResult isError(const Value& v, int code, const char* message)
{
    // Returns an AssertionResult so that a failure prints the code and message actually found. The
    // message must match byte for byte.
    if (!v.isError())
        return ::testing::AssertionFailure() << "no error value";
    if (v.errorCode() != code || std::string(v.errorMessage()) != message)
        return ::testing::AssertionFailure() << "error " << v.errorCode() << " \"" << v.errorMessage() << "\"";
    return ::testing::AssertionSuccess();
}

// Equality under Value::compare's total order. Error values never compare equal, so errors are
// checked with isError or errorCode instead.
bool same(const Value& a, const Value& b) { return Value::compare(a, b) == 0; }

Value date(unsigned y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0, unsigned ns = 0)
{
    return Value::makeDate(y, mo, d, h, mi, s, ns);
}

// The expected table in index order. Entry 0 has the empty name and the widest argument range. The
// rest are sorted by name, with the $ operator names before the four plain ones. Only those four
// are marked as callable by name.
TEST(KclBuiltins, TableOrderRangesAndNames)
{
    const struct {
        const char* name;
        int minArgs, maxArgs;
        bool byName;
    } table[kBuiltinCount] = {
        {"", 0, 255, false},        {"$add", 2, 2, false},  {"$and", 2, 2, false}, {"$concat", 2, 2, false},
        {"$div", 2, 2, false},      {"$eq", 2, 2, false},   {"$gt", 2, 2, false},  {"$gte", 2, 2, false},
        {"$in", 2, 2, false},       {"$lt", 2, 2, false},   {"$lte", 2, 2, false}, {"$mod", 2, 2, false},
        {"$mul", 2, 2, false},      {"$neg", 1, 1, false},  {"$neq", 2, 2, false}, {"$not", 1, 1, false},
        {"$nth", 2, 2, false},      {"$or", 2, 2, false},   {"$pow", 2, 2, false}, {"$set_nth", 4, 255, false},
        {"$set_nvdb", 2, 2, false}, {"$sub", 2, 2, false},  {"$xor", 2, 2, false}, {"date", 3, 6, true},
        {"keys", 1, 1, true},       {"length", 1, 1, true}, {"now", 0, 0, true},
    };
    // Registering twice must not add entries, or the count check below would fail.
    Evaluator::registerBuiltins();
    Evaluator::registerBuiltins(); // a second call changes nothing
    ASSERT_EQ(builtinCount(), kBuiltinCount);
    for (int i = 0; i < kBuiltinCount; ++i) {
        const char* name = table[i].name;
        const Builtin* b = builtinEntry(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->hash, hashName(name)) << name;
        EXPECT_EQ(builtinIndex(hashName(name)), i) << name;
        EXPECT_EQ(b->minArgs, table[i].minArgs) << name;
        EXPECT_EQ(b->maxArgs, table[i].maxArgs) << name;
        EXPECT_EQ(b->byName, table[i].byName) << name;
        EXPECT_STREQ(builtinName(i), name);
        // Checks every pair of hashes, so no two names in the table collide under hashName.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(b->hash, builtinEntry(j)->hash) << name << " and " << table[j].name;
    }
    // Indexes outside 0..kBuiltinCount-1 give nullptr, not an entry.
    EXPECT_EQ(builtinEntry(kBuiltinCount), nullptr);
    EXPECT_EQ(builtinEntry(-1), nullptr);
    // The indexes the code generator and stored code rely on.
    EXPECT_EQ(builtinIndex(hashName("$set_nth")), BuiltinSetNth);
    EXPECT_EQ(builtinIndex(hashName("$set_nvdb")), BuiltinSetNvdb);
    EXPECT_EQ(builtinIndex(hashName("nosuch")), BuiltinNone);
}

// The name must match one of the four exactly: case, prefixes and extensions are refused, and only
// the counted bytes are read.
TEST(KclBuiltins, OnlyFourNamesAreCallableByName)
{
    const struct {
        const char* name;
        bool named;
    } cases[] = {
        {"date", true}, {"keys", true},    {"length", true}, {"now", true},      {"$add", false}, {"$set_nth", false},
        {"", false},    {"Length", false}, {"len", false},   {"lengths", false}, {"nowx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNamedBuiltin(c.name, std::strlen(c.name)), c.named) << c.name;
    // The counted form reads only the given bytes.
    EXPECT_TRUE(isNamedBuiltin("keys(x)", 4));
    EXPECT_FALSE(isNamedBuiltin(nullptr, 0));
}

TEST(KclBuiltins, IndexesOutsideTheTableAreFunctionNotFound)
{
    // Index 0 is inside the table but is still refused like the real out-of-range indexes.
    for (int index : {0, kBuiltinCount, 65535, 100000, -1})
        EXPECT_TRUE(isError(callWith(index, {Value(1), Value(2)}), StatusUndefinedFunction, "Function not found"))
            << index;
}

// Too few arguments gives code 2 and too many code 43, both checked before the builtin runs.
// $set_nth needs at least 4: container, one index, an operator code and the value. The shared row
// of 8 values gives storage for every argc used here.
TEST(KclBuiltins, ArgumentCountsOutsideTheRange)
{
    const struct {
        const char* name;
        int argc;
        int code;
        const char* message;
    } cases[] = {
        {"date", 2, 2, "Too few arguments"},        {"date", 7, 43, "Too many arguments"},
        {"now", 1, 43, "Too many arguments"},       {"keys", 0, 2, "Too few arguments"},
        {"length", 2, 43, "Too many arguments"},    {"$set_nth", 3, 2, "Too few arguments"},
        {"$add", 1, 2, "Too few arguments"},        {"$neg", 2, 43, "Too many arguments"},
        {"$set_nvdb", 3, 43, "Too many arguments"},
    };
    const std::vector<Value> args(8, Value(1));
    for (const auto& c : cases) {
        Builtin_Call call;
        call.argc = c.argc;
        call.args = args.data();
        Evaluator::callBuiltin(builtinIndex(hashName(c.name)), call);
        EXPECT_TRUE(isError(call.result, c.code, c.message)) << c.name << " with " << c.argc;
    }
}

TEST(KclBuiltins, AThrowingBuiltinGivesError21WithTheMessage)
{
    // callBuiltinEntry catches what the function throws. A std::runtime_error gives
    // StatusException with its what() text; a thrown int gives the same code with a fixed message.
    const Builtin throwsRuntime{0, [](Builtin_Call&) { throw std::runtime_error("disk on fire"); }, 0, 2, false};
    const Builtin throwsOther{0, [](Builtin_Call&) { throw 42; }, 0, 2, false};
    Builtin_Call call;
    callBuiltinEntry(throwsRuntime, call);
    EXPECT_TRUE(isError(call.result, StatusException, "disk on fire"));
    Builtin_Call other;
    callBuiltinEntry(throwsOther, other);
    EXPECT_TRUE(isError(other.result, StatusException, "Exception occurred"));
}

// Each row first asserts the sign of compare, then checks the six comparison builtins return
// exactly that sign as a bool. The cases include 1 against 1.0 as equal, a string above a number,
// and null below false.
TEST(KclBuiltins, ComparisonsUseTheTotalOrder)
{
    const struct {
        Value a, b;
        int order; // the sign of compare(a, b)
    } cases[] = {
        {Value(1), num(1.0), 0}, {Value(1), Value(2), -1},    {str("b"), str("a"), 1},
        {str("1"), Value(1), 1}, {Value(), Value(false), -1}, {list({Value(1)}), list({Value(1)}), 0},
    };
    for (const auto& c : cases) {
        const int o = fixtures::sign(Value::compare(c.a, c.b));
        ASSERT_EQ(o, c.order);
        EXPECT_TRUE(same(callWith(BuiltinEq, {c.a, c.b}), Value(o == 0)));
        EXPECT_TRUE(same(callWith(BuiltinNeq, {c.a, c.b}), Value(o != 0)));
        EXPECT_TRUE(same(callWith(BuiltinLt, {c.a, c.b}), Value(o < 0)));
        EXPECT_TRUE(same(callWith(BuiltinLte, {c.a, c.b}), Value(o <= 0)));
        EXPECT_TRUE(same(callWith(BuiltinGt, {c.a, c.b}), Value(o > 0)));
        EXPECT_TRUE(same(callWith(BuiltinGte, {c.a, c.b}), Value(o >= 0)));
    }
}

// Every binary operator builtin must return what the matching Value function returns for the same
// operands. These include mixed kinds and an error operand, so the builtins add no conversions of
// their own.
TEST(KclBuiltins, OperatorBuiltinsAreTheValueOperations)
{
    using Binary = Value (*)(const Value&, const Value&);
    const struct {
        int index;
        Binary op;
    } binaries[] = {
        {BuiltinAdd, Value::add},      {BuiltinAnd, Value::logicalAnd}, {BuiltinConcat, Value::concat},
        {BuiltinDiv, Value::divide},   {BuiltinIn, Value::isIn},        {BuiltinMod, Value::modulo},
        {BuiltinMul, Value::multiply}, {BuiltinNth, Value::nth},        {BuiltinOr, Value::logicalOr},
        {BuiltinPow, Value::power},    {BuiltinSub, Value::subtract},   {BuiltinXor, Value::logicalXor},
    };
    const Value operands[][2] = {
        {Value(7), Value(2)},        {num(2.5), Value(0)},
        {str("ab"), str("c")},       {list({Value(1), Value(2)}), Value(2)},
        {Value(true), Value(false)}, {Value::makeError(61), Value(1)},
    };
    for (const auto& b : binaries) {
        for (const auto& o : operands) {
            const Value expected = b.op(o[0], o[1]);
            const Value got = callWith(b.index, {o[0], o[1]});
            // Error values never compare equal: compare their codes.
            if (expected.isError())
                EXPECT_EQ(got.errorCode(), expected.errorCode()) << builtinName(b.index);
            else
                EXPECT_TRUE(same(got, expected)) << builtinName(b.index);
        }
    }
    EXPECT_TRUE(same(callWith(BuiltinAdd, {Value(2), Value(3)}), Value(5)));
    EXPECT_TRUE(same(callWith(BuiltinNeg, {Value(4)}), Value(-4)));
    EXPECT_TRUE(same(callWith(BuiltinNot, {Value(true)}), Value(false)));
    // 2 - 3 = -1 shows the first argument is the left operand.
    EXPECT_TRUE(same(callWith(BuiltinSub, {Value(2), Value(3)}), Value(-1))); // argument order
    EXPECT_EQ(callWith(BuiltinDiv, {Value(1), Value(0)}).errorCode(), StatusDivideByZero);
}

// ---- "$set_nth" ----

Value setNth(std::initializer_list<Value> args) { return callWith(BuiltinSetNth, args); }

// The arguments are the container, one index per level, an operator code and the value. Index 5 on
// a list of 2 appends nulls at 3 and 4. The return value is the first argument's own object, so
// callers see the change in place.
TEST(KclBuiltins, SetNthStoresInPlaceAndReturnsTheContainer)
{
    // A list of 2 grows with nulls to an index of 5.
    Value l = list({Value(1), Value(2)});
    Value r = setNth({l, Value(5), Value(0), str("x")});
    EXPECT_TRUE(same(r, list({Value(1), Value(2), Value(), Value(), str("x")})));
    EXPECT_EQ(r.object(), l.object()); // the first argument itself, changed in place
    EXPECT_EQ(l.size(), 5);

    // Through nested containers: the inner ones are shared, so the change
    // lands inside the first argument.
    Value inner = map({str("a"), Value(1)});
    Value outer = list({inner});
    // Path 1 then "a": the list's first element is inner, and storing 9 under "a" changes that
    // shared map.
    r = setNth({outer, Value(1), str("a"), Value(0), Value(9)});
    EXPECT_TRUE(same(outer, list({map({str("a"), Value(9)})})));
    EXPECT_TRUE(same(inner.get(str("a")), Value(9)));

    // A double index is rounded; a null value removes a map key.
    Value m = map({str("k"), Value(1), str("z"), Value(2)});
    setNth({m, str("k"), Value(0), Value()});
    EXPECT_TRUE(same(m, map({str("z"), Value(2)})));
    Value l3 = list({Value(1), Value(2), Value(3)});
    // 1.6 rounds to index 2, so the middle element becomes 7.
    setNth({l3, num(1.6), Value(0), Value(7)});
    EXPECT_TRUE(same(l3, list({Value(1), Value(7), Value(3)})));

    // A missing map key reads as null on the way and fails below it.
    EXPECT_TRUE(
        isError(setNth({map({}), str("a"), str("b"), Value(0), Value(1)}), StatusNullReference, "Null container"));
}

// Each case copies the container with clone() first, then requires it unchanged after the error. A
// failure at any level must leave every level as it was. The operator code 0 and the value "new"
// are appended after the keys.
TEST(KclBuiltins, SetNthErrorsStoreNothing)
{
    const struct {
        Value container;
        std::vector<Value> keys;
        int code;
        const char* message;
    } cases[] = {
        {map({str("a"), Value(1)}), {Value(1)}, 65, "Expected string key"},
        {Value(), {Value(1)}, 24, "Null container"},
        {Value(3), {Value(1)}, 65, "Not a container"},
        {str("text"), {Value(1)}, 65, "Not a container"},
        {list({Value(1)}), {str("1")}, 44, "Expected integer index"},
        {list({Value(1)}), {Value()}, 44, "Expected integer index"},
        // An error on a lower level leaves the upper ones untouched.
        {list({map({str("a"), Value(1)})}), {Value(1), Value(2)}, 65, "Expected string key"},
        {list({list({Value(1)})}), {Value(1), str("x")}, 44, "Expected integer index"},
        {list({Value(5)}), {Value(1), Value(1)}, 65, "Not a container"},
        {list({Value(5)}), {Value(3), Value(1)}, 24, "Null container"},
    };
    for (const auto& c : cases) {
        const Value before = c.container.clone();
        std::vector<Value> args{c.container};
        args.insert(args.end(), c.keys.begin(), c.keys.end());
        args.push_back(Value(0));
        args.push_back(str("new"));
        Builtin_Call call;
        call.argc = int32_t(args.size());
        call.args = args.data();
        Evaluator::callBuiltin(BuiltinSetNth, call);
        EXPECT_TRUE(isError(call.result, c.code, c.message)) << c.message;
        EXPECT_TRUE(same(c.container, before)) << c.message;
    }
}

// The code picks how the old element combines with the value: 0 stores, 1 adds, 2 subtracts (2 - 3
// = -1), 3 multiplies, 4 divides (3 / 2 = 1.5) and 5 concatenates. A double code is rounded, a
// non-number counts as 0, and a code with no operation stores plainly. Each row runs on both a
// list and a map.
TEST(KclBuiltins, SetNthOperatorCodes)
{
    const struct {
        Value code;
        Value old, value, expected;
    } cases[] = {
        {Value(1), Value(2), Value(3), Value(5)},
        {Value(2), Value(2), Value(3), Value(-1)},
        {Value(3), Value(2), Value(3), Value(6)},
        {Value(4), Value(3), Value(2), num(1.5)},
        {Value(5), str("a"), str("b"), str("ab")},
        {Value(0), Value(2), Value(3), Value(3)},
        {num(1.4), Value(2), Value(3), Value(5)}, // rounded to 1
        {num(0.6), Value(2), Value(3), Value(5)}, // rounded to 1
        {str("1"), Value(2), Value(3), Value(3)}, // not a number: 0
        {Value(9), Value(2), Value(3), Value(3)}, // no such kind: a plain store
        {fixtures::i48(int64_t(1) << 40), Value(2), Value(3), Value(3)},
        {Value(1), Value(), Value(3), Value::add(Value(), Value(3))}, // an absent element is null
    };
    for (const auto& c : cases) {
        Value l = list({c.old});
        setNth({l, Value(1), c.code, c.value});
        EXPECT_TRUE(same(l.at(1), c.expected)) << c.code.number();
        Value m = map({str("k"), c.old});
        setNth({m, str("k"), c.code, c.value});
        EXPECT_TRUE(same(m.get(str("k")), c.expected)) << c.code.number();
    }
    // An error from the operator is stored like any other value.
    Value l = list({Value(1)});
    // 1 / 0 gives a divide-by-zero error value, which is stored; the call still answers the
    // container.
    EXPECT_TRUE(same(setNth({l, Value(1), Value(4), Value(0)}), l));
    EXPECT_EQ(l.at(1).errorCode(), StatusDivideByZero);
}

TEST(KclBuiltins, SetNthStoresDeepCopiesOfContainers)
{
    // var a := [0]; a[1] := a;  gives [[0]], not a list that holds itself.
    Value a = list({Value(0)});
    // Storing a into itself copies it first, giving [[0]], so no list ends up holding itself.
    const Value r = setNth({a, Value(1), Value(0), a});
    EXPECT_TRUE(same(r, list({list({Value(0)})})));
    EXPECT_NE(a.at(1).object(), a.object());
    // The same for maps, and for a value that is shared elsewhere.
    Value m = map({str("k"), Value(1)});
    setNth({m, str("self"), Value(0), m});
    EXPECT_TRUE(same(m, map({str("k"), Value(1), str("self"), map({str("k"), Value(1)})})));
    Value item = list({Value(1)});
    Value holder = list({});
    setNth({holder, Value(1), Value(0), item});
    // The change to item after storing it does not reach holder, which kept its own copy.
    item.setAt(1, Value(2), true);
    EXPECT_TRUE(same(holder, list({list({Value(1)})})));
    // Other kinds are immutable and stay shared.
    const Value s = str("shared");
    // A string is stored as the same object, not a copy.
    setNth({holder, Value(2), Value(0), s});
    EXPECT_EQ(holder.at(2).object(), s.object());
}

TEST(KclBuiltins, SetNthRefusesToGrowAListPastTheBound)
{
    // An index past kMaxListItems, a huge double, 2^40 or infinity each fail with "Out of range"
    // and leave the list as it was.
    for (const Value& index :
         {Value(Value::kMaxListItems + 1), num(1e12), Value::fromInteger(int64_t(1) << 40), num(1.0 / 0.0)}) {
        Value l = list({Value(1)});
        EXPECT_TRUE(isError(setNth({l, index, Value(0), Value(2)}), StatusOutOfRange, "Out of range"))
            << index.number();
        EXPECT_TRUE(same(l, list({Value(1)})));
    }
    // Positions count from 1: below that nothing is stored.
    for (const Value& index : {Value(0), Value(-3), num(-1e300)}) {
        Value l = list({Value(1)});
        // An index of 0 or below is no error: nothing is stored and the unchanged list is
        // answered.
        EXPECT_TRUE(same(setNth({l, index, Value(0), Value(2)}), list({Value(1)})));
    }
}

// ---- "$set_nvdb" ----

TEST(KclBuiltins, SetNvdbWritesTheStoreAndAnswersTheValueInForce)
{
    // The store is preset so that a value written to app.level comes back as 10. The lambda passes
    // the value first and the path second, and sets the call's store, which callWith never does.
    NVDB store(nullptr);
    store.set(str("app.level'Max"), Value(10));
    auto setNvdb = [&](const Value& value, const Value& path) {
        const Value args[2] = {value, path};
        Builtin_Call call;
        call.store = &store;
        call.argc = 2;
        call.args = args;
        Evaluator::callBuiltin(BuiltinSetNvdb, call);
        return call.result;
    };
    EXPECT_TRUE(same(setNvdb(Value(5), str("app.x")), Value(5)));
    EXPECT_TRUE(same(store.get(str("app.x")), Value(5)));
    // The store adjusts the value: the result is what it keeps.
    EXPECT_TRUE(same(setNvdb(Value(50), str("app.level")), Value(10)));
    EXPECT_TRUE(same(store.get(str("app.level")), Value(10)));
    // A path the store does not accept gives null.
    EXPECT_TRUE(setNvdb(Value(5), str("*")).isNull());

    // A path that is no string stores nothing and gives null.
    EXPECT_TRUE(setNvdb(Value(7), Value(12)).isNull());
    EXPECT_TRUE(setNvdb(Value(7), Value()).isNull());
    EXPECT_TRUE(same(store.get(str("app.x")), Value(5)));
    // No store to write to.
    EXPECT_TRUE(callWith(BuiltinSetNvdb, {Value(5), str("app.x")}).isNull());
}

// ---- date, keys, length, now ----

TEST(KclBuiltins, DateFromItsParts)
{
    // Year, month and day are required; hour, minute and second are optional. Each double is
    // rounded half away from zero (2024.5 to 2025, 58.5 minutes to 59), except the second, whose
    // fraction becomes nanoseconds (60.5 is 60 s plus 500000000 ns). Years outside 1970..2550,
    // out-of-range parts, a minute that rounds to 60, second 61, negatives, infinity and
    // non-numbers give "Invalid date".
    const struct {
        std::vector<Value> args;
        Value expected; // null: "Invalid date"
    } cases[] = {
        {{Value(2024), Value(1), Value(1)}, date(2024, 1, 1)},
        {{Value(2024), Value(2), Value(29), Value(13), Value(14), Value(15)}, date(2024, 2, 29, 13, 14, 15)},
        {{Value(1970), Value(1), Value(1)}, date(1970, 1, 1)},
        {{Value(2550), Value(12), Value(31), Value(23), Value(59), Value(59)}, date(2550, 12, 31, 23, 59, 59)},
        {{Value(2024), Value(1), Value(1), Value(23), Value(59), num(60.5)}, date(2024, 1, 1, 23, 59, 60, 500000000)},
        {{Value(2024), Value(1), Value(1), num(12.4)}, date(2024, 1, 1, 12)},
        {{num(2024.5), num(1.5), num(1.5), num(0.5), num(58.5)}, date(2025, 2, 2, 1, 59)}, // half away from zero
        {{Value(2024), Value(1), Value(1), Value(0), Value(0), num(1.25)}, date(2024, 1, 1, 0, 0, 1, 250000000)},
        {{Value(1969), Value(12), Value(31)}, Value()},
        {{Value(2551), Value(1), Value(1)}, Value()},
        {{str("2024"), Value(1), Value(1)}, Value()},
        {{Value(2024), Value(0), Value(1)}, Value()},
        {{Value(2024), Value(13), Value(1)}, Value()},
        {{Value(2024), Value(1), Value(0)}, Value()},
        {{Value(2024), Value(1), Value(32)}, Value()},
        {{Value(2024), Value(1), Value(1), Value(24)}, Value()},
        {{Value(2024), Value(1), Value(1), Value(0), num(59.5)}, Value()},
        {{Value(2024), Value(1), Value(1), Value(0), Value(0), Value(61)}, Value()},
        {{Value(2024), Value(1), Value(1), Value(0), Value(0), num(-0.5)}, Value()},
        {{Value(2024), Value(1), Value()}, Value()},
        {{Value(2024), Value(1), Value(1), Value(0), Value(0), num(1.0 / 0.0)}, Value()},
        {{fixtures::vec(2024.0), Value(1), Value(1)}, Value()},
    };
    for (const auto& c : cases) {
        Builtin_Call call;
        call.argc = int32_t(c.args.size());
        call.args = c.args.data();
        Evaluator::callBuiltin(BuiltinDate, call);
        // A null expectation marks an invalid case. The error code is streamed to show what came
        // back instead.
        if (c.expected.isNull())
            EXPECT_TRUE(isError(call.result, StatusInvalidArgument, "Invalid date")) << call.result.errorCode();
        else
            EXPECT_TRUE(call.result.isDate() && same(call.result, c.expected)) << call.result.errorCode();
    }
}

TEST(KclBuiltins, KeysAndLength)
{
    const Value error = Value::makeError(61, "boom");
    // keys answers the map's keys sorted, so "b","a" gives ["a","b"], and an empty list for
    // anything that is not a map. An error argument comes back as the same object.
    EXPECT_TRUE(same(byName("keys", {map({str("b"), Value(1), str("a"), Value(2)})}), list({str("a"), str("b")})));
    EXPECT_TRUE(same(byName("keys", {list({Value(1)})}), list({})));
    EXPECT_TRUE(same(byName("keys", {Value(3)}), list({})));
    EXPECT_TRUE(byName("keys", {Value(3)}).isList());
    EXPECT_EQ(byName("keys", {error}).object(), error.object());

    const struct {
        Value v;
        int32_t length;
    } lengths[] = {
        {str("abc"), 3},
        {str("\xC3\xA4"), 2},
        {Value(5), 0},
        {list({}), 0},
        {list({Value(1), Value(2), Value(3)}), 3},
        {map({str("a"), Value(1), str("b"), Value(2)}), 2},
        {Value(), 0},
        {num(2.5), 0},
    };
    // length counts string bytes (the two-byte "\xC3\xA4" is 2), list elements and map pairs, and
    // gives 0 for everything else. The result is always int32.
    for (const auto& c : lengths) {
        const Value r = byName("length", {c.v});
        EXPECT_EQ(r.tag(), Value::TagInt32);
        EXPECT_EQ(r.toInt(-1), c.length);
    }
    EXPECT_EQ(byName("length", {error}).object(), error.object());
    EXPECT_EQ(byName("length", {Value::makeError(60)}).errorCode(), 60);
}

TEST(KclBuiltins, NowIsTheCurrentUtcSecond)
{
    // Both now() results must lie between the times read before and after, with no nanoseconds.
    // Their equality is checked only when no second boundary passed. Up to three attempts are
    // made; if every attempt crosses a second, the equality goes unchecked.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const Value a = byName("now", {});
        const Value b = byName("now", {});
        const std::time_t after = std::time(nullptr);
        ASSERT_TRUE(a.isDate());
        unsigned y, mo, d, h, mi, s, ns;
        ASSERT_TRUE(a.dateParts(y, mo, d, h, mi, s, ns));
        EXPECT_EQ(ns, 0u);
        EXPECT_GE(Value::compare(a, Value::makeDateUtc(uint64_t(before), 0)), 0);
        EXPECT_LE(Value::compare(a, Value::makeDateUtc(uint64_t(after), 0)), 0);
        if (before == after) { // both calls fell into one second
            EXPECT_TRUE(same(a, b));
            return;
        }
    }
}

} // namespace
