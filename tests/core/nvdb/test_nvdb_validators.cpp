// Validators of the settings store: what each accepts, adjusts or refuses,
// the mask bit each attribute owns, and a validator that throws.
#include "NvdbFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace fixtures;
using kest::NVDB;
using kest::Value;
using nvdbtest::key;
using nvdbtest::quantity;
using nvdbtest::show;

namespace {

struct Row {
    const char* attribute;
    Value limit;
    Value written;
    const char* stored; // what the node holds afterwards; the node starts at "init"
};

// Each row on a fresh store: the node holds "init", gets the attribute, then
// the value is written. set returns what is in force, which must be what a
// read gives.
void runRows(const std::vector<Row>& rows)
{
    for (const Row& r : rows) {
        NVDB db;
        db.set(key("n"), str("init"));
        db.set(key((std::string("n'") + r.attribute).c_str()), r.limit);
        const Value returned = db.set(key("n"), r.written);
        const std::string what = std::string(r.attribute) + "=" + show(r.limit) + " <- " + show(r.written);
        EXPECT_EQ(show(db.get(key("n"))), r.stored) << what;
        EXPECT_EQ(show(returned), r.stored) << what;
    }
}

const double inf = std::numeric_limits<double>::infinity();

TEST(NvdbValidators, RangeAndStep)
{
    runRows({
        {"Max", i32(10), i32(12), "10"},
        {"Max", i32(10), num(9.5), "9.5"},
        {"Max", i32(10), i32(10), "10"},
        {"Max", num(2.5), i48(1000000), "2.5"},
        {"Max", i32(10), str("s"), "\"s\""}, // not a number: unchanged
        {"Max", str("10"), i32(12), "12"},   // no number limit: unchanged
        {"Min", num(1.5), i32(1), "1.5"},
        {"Min", num(1.5), i32(2), "2"},
        {"Min", i32(0), num(-inf), "0"},
        {"Step", num(0.5), num(1.26), "1.5"},
        {"Step", num(0.5), num(-1.25), "-1.5"}, // halves away from zero
        {"Step", num(0.5), num(1.24), "1"},
        {"Step", i32(3), i32(7), "6"},
        {"Step", i32(0), num(1.26), "1.26"}, // only a step above 0 rounds
        {"Step", i32(-1), num(1.26), "1.26"},
        {"Step", num(inf), num(1.26), "1.26"}, // an infinite step leaves the value
        {"Step", num(0.5), num(inf), "inf"},
        {"Step", num(0.5), str("x"), "\"x\""},
        {"Step", num(5e-324), num(1.0), "1"}, // c / a overflows: left as it is
    });
}

TEST(NvdbValidators, Units)
{
    const Value bare = Value::makeVector(1, kest::Unit());
    runRows({
        {"Units", quantity("1[Hz]"), i32(5), "5[Hz]"}, // a plain number gets the unit
        {"Units", quantity("1[Hz]"), num(2.5), "2.5[Hz]"},
        {"Units", quantity("1[Hz]"), quantity("5[kHz]"), "5[kHz]"}, // compatible: kept as written
        {"Units", quantity("1[V]"), quantity("2[A^-1*W]"), "2[A^-1*W]"},
        {"Units", quantity("1[Hz]"), quantity("5[s]"), "\"init\""},
        {"Units", quantity("1[Hz]"), quantity("5[s^-1]"), "\"init\""},
        {"Units", quantity("1[Hz]"), bare, "\"init\""},  // no unit is not compatible
        {"Units", quantity("1[Hz]"), str("x"), "\"x\""}, // only numbers and vectors
        {"Units", quantity("1[Hz]"), Value(), "null"},
        {"Units", list({quantity("1[s]"), quantity("1[Hz]")}), quantity("5[kHz]"), "5[kHz]"},
        {"Units", list({quantity("1[s]"), quantity("1[Hz]")}), quantity("5[m]"), "\"init\""},
        {"Units", list({quantity("1[s]"), quantity("1[Hz]")}), i32(5), "5[s]"}, // the first usable item
        {"Units", list({str("Hz"), bare, quantity("1[Hz]")}), i32(5), "5[Hz]"}, // unusable items skipped
        {"Units", list({str("Hz"), bare}), i32(5), "\"init\""},                 // nothing usable: refused
        {"Units", list({}), quantity("5[s]"), "5[s]"},                          // an empty list checks nothing
        {"Units", bare, quantity("5[s]"), "5[s]"},                              // nor does a vector without unit
        {"Units", str("[Hz]"), i32(5), "5"},
    });
}

TEST(NvdbValidators, VectorRangeAndStep)
{
    const double infinity = std::numeric_limits<double>::infinity();
    runRows({
        {"Max", quantity("10[Hz]"), quantity("12[Hz]"), "10[Hz]"},
        {"Max", quantity("10[Hz]"), quantity("0.012[kHz]"), "10[Hz]"}, // compared across prefixes
        {"Max", quantity("10[Hz]"), quantity("0.009[kHz]"), "0.009[kHz]"},
        {"Max", quantity("10[Hz]"), i32(12), "12"}, // a number and a vector: no pair
        {"Min", quantity("1[Hz]"), quantity("0.5[Hz]"), "1[Hz]"},
        {"Min", quantity("1[Hz]"), quantity("2[Hz]"), "2[Hz]"},
        {"Step", quantity("0.5[Hz]"), quantity("1.3[Hz]"), "1.5[Hz]"},
        {"Step", quantity("0.5[Hz]"), quantity("-1.25[Hz]"), "-1.5[Hz]"},
        {"Step", quantity("0.5[Hz]"), quantity("1.3[kHz]"), "1300[Hz]"}, // in the step's unit
        {"Step", quantity("0.5[Hz]"), quantity("1.3[s]"), "\"init\""},   // a unit remains: refused
        {"Step", quantity("inf[Hz]"), quantity("1.3[Hz]"), "1.3[Hz]"},   // 0 x inf would be NaN
        {"Step", Value::makeVector(infinity, kest::Unit()), quantity("1.3[Hz]"), "1.3[Hz]"},
        {"Step", quantity("0.5[Hz]"), quantity("inf[Hz]"), "inf[Hz]"},
        {"Step", quantity("0[Hz]"), quantity("1.3[Hz]"), "1.3[Hz]"},
        {"Step", quantity("-1[Hz]"), quantity("1.3[Hz]"), "1.3[Hz]"},
        {"Step", quantity("0.5[Hz]"), num(1.3), "1.3"},
        {"Step", num(0.5), quantity("1.3[Hz]"), "1.3[Hz]"},
    });
}

TEST(NvdbValidators, Kinds)
{
    const Value fn = nvdbtest::handler(1, 0);
    runRows({
        {"Type", str("number"), str("s"), "\"init\""},
        {"Type", str("number"), i32(4), "4"},
        {"Type", str("number"), Value(), "null"},                 // null passes
        {"Type", str("number"), Value::makeError(61), "error61"}, // errors pass
        {"Type", str("Number"), i32(4), "\"init\""},              // case matters
        {"Type", i32(1), i32(4), "4"},                            // not a name: accepts
        {"Type_Include", list({str("string"), str("number")}), Value(true), "\"init\""},
        {"Type_Include", list({str("string"), str("number")}), num(2.5), "2.5"},
        {"Type_Include", list({i32(1)}), i32(2), "\"init\""}, // no string items: refuses
        {"Type_Include", list({str("number")}), Value(), "null"},
        {"Type_Include", str("number"), str("s"), "\"s\""}, // not a list: accepts
        {"Type_Exclude", list({str("list")}), list({i32(1)}), "\"init\""},
        {"Type_Exclude", list({str("list")}), i32(1), "1"},
        {"Type_Exclude", list({str("string")}), Value::makeError(20), "error20"},
        {"Container_Type_Include", list({str("number")}), list({i32(1), str("a")}), "\"init\""},
        {"Container_Type_Include", list({str("number")}), list({i32(1), i32(2)}), "[1,2]"},
        {"Container_Type_Include", list({str("number")}), list({i32(1), Value()}), "\"init\""},
        {"Container_Type_Include", list({str("number")}), list({}), "[]"},
        {"Container_Type_Include", list({str("number")}), str("a"), "\"a\""},
        {"Container_Type_Exclude", list({str("string")}), list({i32(1), str("a")}), "\"init\""},
        {"Container_Type_Exclude", list({str("string")}), list({i32(1), i32(2)}), "[1,2]"},
        {"Container_Type_Exclude", str("string"), list({str("a")}), "[\"a\"]"},
        {"Type", str("function"), fn, "function"},
        {"Type", str("vector"), quantity("2[V]"), "2[V]"},
        {"Type", str("number"), quantity("2[V]"), "\"init\""},
    });
}

TEST(NvdbValidators, TypeNamesMatchTheirKindsOnly)
{
    const char* names[] = {"boolean", "number", "vector", "date", "string", "list", "map", "function"};
    const struct {
        Value value;
        const char* kind;
    } samples[] = {
        {Value(false), "boolean"},
        {i32(1), "number"},
        {i48(1), "number"},
        {num(0.5), "number"},
        {quantity("1[Hz]"), "vector"},
        {date(1000), "date"},
        {str("s"), "string"},
        {list({}), "list"},
        {map({}), "map"},
        {nvdbtest::handler(1, 0), "function"},
    };
    for (const char* name : names) {
        for (const auto& s : samples) {
            NVDB db;
            db.set(key("n"), str("init"));
            db.set(key("n'Type"), str(name));
            const Value stored = db.set(key("n"), s.value);
            const bool accepted = Value::compare(stored, s.value) == 0;
            EXPECT_EQ(accepted, std::string(name) == s.kind) << name << " / " << s.kind;
        }
    }
}

TEST(NvdbValidators, IncludeAndExclude)
{
    runRows({
        {"Include", list({i32(1), i32(2), i32(3)}), num(2.0), "2"}, // numbers compare by value
        {"Include", list({i32(1), i32(2), i32(3)}), i32(4), "\"init\""},
        {"Include", list({i32(1)}), Value(), "null"},
        {"Include", list({str("a"), list({i32(1)})}), list({i32(1)}), "[1]"},
        {"Include", i32(1), i32(4), "4"},
        {"Exclude", list({i32(0)}), i32(0), "\"init\""},
        {"Exclude", list({i32(0)}), i32(1), "1"},
        {"Exclude", list({Value()}), Value(), "null"},
    });
}

TEST(NvdbValidators, NullAttributeClearsOnlyItsOwnBit)
{
    NVDB db;
    db.set(key("n'Max"), i32(10));
    db.set(key("n'Min"), i32(1));
    db.set(key("n'Step"), i32(2));
    EXPECT_EQ(show(db.set(key("n"), i32(13))), "10");
    db.set(key("n'Max"), Value());
    EXPECT_EQ(show(db.set(key("n"), i32(13))), "14"); // no clamp; Step still rounds
    EXPECT_EQ(show(db.set(key("n"), i32(-5))), "2");  // Min, then Step, still on
    db.set(key("n'Max"), i32(4));                     // back on
    EXPECT_EQ(show(db.set(key("n"), i32(13))), "4");
}

TEST(NvdbValidators, RunInTableOrderOnEachOthersResult)
{
    NVDB db;
    // Max clamps 12 to 10, then Include (later in the table) sees 10.
    db.set(key("n'Include"), list({i32(10)}));
    db.set(key("n'Max"), i32(10));
    EXPECT_EQ(show(db.set(key("n"), i32(12))), "10");
    // A refusal passes the current value on: Type refuses, Include then
    // checks the current value, which it accepts.
    db.set(key("n'Type"), str("number"));
    EXPECT_EQ(show(db.set(key("n"), str("x"))), "10");
}

TEST(NvdbValidators, NotRunWhileLoadingOrOnAttributes)
{
    NVDB db;
    db.set(key("n'Max"), i32(10));
    db.setLoadingSettings(true);
    EXPECT_EQ(show(db.set(key("n"), i32(50))), "50");
    db.setLoadingSettings(false);
    db.setLoadingDefaults(true);
    EXPECT_EQ(show(db.set(key("n"), i32(60))), "60");
    db.setLoadingDefaults(false);
    EXPECT_EQ(show(db.set(key("n'Default"), i32(99))), "99"); // attributes are not validated
    EXPECT_EQ(show(db.set(key("n"), i32(70))), "10");
}

Value throwing(const Value&, const Value&, const Value&) { throw std::runtime_error("bad value"); }

std::vector<std::string>* afterSeen = nullptr;

Value recordAfter(const Value&, const Value& candidate, const Value&)
{
    afterSeen->push_back(show(candidate));
    return candidate;
}

TEST(NvdbValidators, ThrowingValidatorMakesError21AndLaterOnesRun)
{
    std::vector<std::string> seen;
    afterSeen = &seen;
    NVDB db;
    ASSERT_TRUE(db.addValidatorForTesting("Boom", throwing));
    ASSERT_TRUE(db.addValidatorForTesting("After", recordAfter));
    db.set(key("n'Max"), i32(10)); // runs before the test validators
    db.set(key("n'Boom"), Value(true));
    db.set(key("n'After"), Value(true));
    const Value stored = db.set(key("n"), i32(12));
    EXPECT_EQ(show(stored), "error21:bad value");
    EXPECT_EQ(seen, (std::vector<std::string>{"error21:bad value"}));
    EXPECT_EQ(show(db.get(key("n"))), "error21:bad value");

    // Switched off by a null attribute, it no longer runs.
    db.set(key("n'Boom"), Value());
    EXPECT_EQ(show(db.set(key("n"), i32(3))), "3");
    EXPECT_EQ(seen.back(), "3");
    afterSeen = nullptr;
}

TEST(NvdbValidators, TableHoldsThirtyTwo)
{
    NVDB db;
    int added = 0;
    while (db.addValidatorForTesting(("Extra" + std::to_string(added)).c_str(), recordAfter))
        ++added;
    EXPECT_EQ(added, NVDB::kMaxValidators - 11);
    NVDB fresh;
    EXPECT_FALSE(fresh.addValidatorForTesting("1bad", recordAfter));
    EXPECT_FALSE(fresh.addValidatorForTesting("*", recordAfter));
    EXPECT_FALSE(fresh.addValidatorForTesting("Ok", nullptr));
}

} // namespace
