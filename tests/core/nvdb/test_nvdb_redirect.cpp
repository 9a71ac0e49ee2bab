// Redirection ("Indirect", "IndirectValue") and nested keys ("<key>"), and
// the bound that ends chains and cycles.
#include "NvdbFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fixtures;
using kest::NVDB;
using kest::Value;
using nvdbtest::key;
using nvdbtest::show;

namespace {

std::string read(NVDB& db, const std::string& k) { return show(db.get(key(k.c_str()))); }
std::string write(NVDB& db, const std::string& k, const Value& v) { return show(db.set(key(k.c_str()), v)); }

TEST(NvdbRedirect, IndirectMovesValueAndAttributes)
{
    NVDB db;
    db.set(key("x'Default"), i32(-1)); // before the redirection, which attributes follow too
    db.set(key("x'Indirect"), str("t.y"));
    db.set(key("t.y"), i32(5));
    db.set(key("t.y'Default"), i32(50));

    const struct {
        const char* key;
        const char* value;
    } reads[] = {
        {"x", "5"},
        {"x'Default", "50"},       // with an attribute too
        {"x'Indirect", "\"t.y\""}, // but not of "Indirect" itself
        {"x'Missing", "null"},
    };
    for (const auto& c : reads)
        EXPECT_EQ(read(db, c.key), c.value) << c.key;

    EXPECT_EQ(write(db, "x", i32(6)), "6");
    EXPECT_EQ(read(db, "t.y"), "6");
    EXPECT_EQ(write(db, "x'Note", str("n")), "\"n\"");
    EXPECT_EQ(read(db, "t.y'Note"), "\"n\"");
    // The redirect itself can be changed through the key.
    EXPECT_EQ(write(db, "x'Indirect", str("z")), "\"z\"");
    EXPECT_EQ(read(db, "x"), "-1"); // z has nothing: x's own default
}

TEST(NvdbRedirect, IndirectValueMovesOnlyTheValue)
{
    NVDB db;
    db.set(key("x'IndirectValue"), str("y"));
    db.set(key("x'Default"), i32(1));
    db.set(key("y'Default"), i32(2));
    EXPECT_EQ(read(db, "x"), "2");         // y's default, read through y
    EXPECT_EQ(read(db, "x'Default"), "1"); // attributes stay on x
    EXPECT_EQ(write(db, "x", i32(7)), "7");
    EXPECT_EQ(read(db, "y"), "7");
    EXPECT_EQ(write(db, "x'Min", i32(0)), "0");
    EXPECT_EQ(read(db, "x'Min"), "0");
    EXPECT_EQ(read(db, "y'Min"), "null");

    // "Indirect" wins when it is a string; a non-string one lets
    // "IndirectValue" act.
    db.set(key("x'Indirect"), str("z"));
    db.set(key("z"), i32(9));
    EXPECT_EQ(read(db, "x"), "9");
    db.set(key("x'Indirect"), i32(0));
    EXPECT_EQ(read(db, "x"), "7");
}

TEST(NvdbRedirect, DefaultOfTheNodeReadAppliesAfterARedirection)
{
    NVDB db;
    db.set(key("x'Indirect"), str("y"));
    db.set(key("x'Default"), i32(3));
    db.set(key("y'Note"), i32(0)); // y exists, without value or default
    EXPECT_EQ(read(db, "x"), "3");
}

TEST(NvdbRedirect, SetCreatesTheTargetAndOnlyTheKeysOwnNodeRedirects)
{
    NVDB db;
    db.set(key("x'Indirect"), str("far.away"));
    EXPECT_EQ(write(db, "x", i32(1)), "1");
    EXPECT_EQ(read(db, "far.away"), "1");
    // A redirection on a node along the way does not move its children.
    EXPECT_EQ(write(db, "x.y", i32(2)), "2");
    EXPECT_EQ(read(db, "x.y"), "2");
    EXPECT_EQ(read(db, "far.away.y"), "null");
}

TEST(NvdbRedirect, TargetThatIsNoKey)
{
    // Ignored by set (the node itself is written); get reads it as null, so
    // the node's default applies.
    for (const char* target : {"1x", "", "a<num>", "a.b.c.d.e.f.g"}) {
        NVDB db;
        db.set(key("num"), i32(1));
        db.set(key("bad'Indirect"), str(target));
        EXPECT_EQ(write(db, "bad", i32(4)), "4") << target;
        EXPECT_EQ(write(db, "bad'Note", i32(5)), "5") << target;
        EXPECT_EQ(read(db, "bad"), "null") << target;
        EXPECT_EQ(read(db, "bad'Note"), "null") << target;
        db.set(key("bad'Default"), i32(-4));
        EXPECT_EQ(read(db, "bad"), "-4") << target;
        EXPECT_EQ(read(db, "bad'Indirect"), "\"" + std::string(target) + "\"") << target;
        db.set(key("bad'Indirect"), Value()); // without the redirection: the node's own
        EXPECT_EQ(read(db, "bad"), "4") << target;
        EXPECT_EQ(read(db, "bad'Note"), "5") << target;
    }
}

// k0 -> k1 -> ... -> k<links>, the value on the last one. k0 has a default
// of its own (stored before its redirection, which attributes follow too).
void chain(NVDB& db, int links)
{
    db.set(key("k0'Default"), i32(-1));
    for (int i = 0; i < links; ++i)
        db.set(key(("k" + std::to_string(i) + "'Indirect").c_str()), str(("k" + std::to_string(i + 1)).c_str()));
    db.set(key(("k" + std::to_string(links)).c_str()), i32(42));
}

TEST(NvdbRedirect, ChainsResolveUpToSixteenLinks)
{
    const struct {
        int links;
        bool resolves;
    } cases[] = {{1, true}, {15, true}, {16, true}, {17, false}, {40, false}};
    for (const auto& c : cases) {
        NVDB db;
        chain(db, c.links);
        const std::string last = "k" + std::to_string(c.links);
        // Past the bound the key is not valid: null, not k0's default.
        EXPECT_EQ(read(db, "k0"), c.resolves ? "42" : "null") << c.links;
        EXPECT_EQ(read(db, "k0'Note"), "null") << c.links;
        EXPECT_EQ(write(db, "k0", i32(7)), c.resolves ? "7" : "null") << c.links;
        EXPECT_EQ(read(db, last), c.resolves ? "7" : "42") << c.links;
        EXPECT_EQ(write(db, "k0'Note", i32(1)), c.resolves ? "1" : "null") << c.links;
        EXPECT_EQ(read(db, last + "'Note"), c.resolves ? "1" : "null") << c.links;
        // One link less from k1 on.
        EXPECT_EQ(read(db, "k1"), c.links <= 17 ? (c.resolves ? "7" : "42") : "null") << c.links;
    }
}

TEST(NvdbRedirect, CyclesGiveNull)
{
    NVDB db;
    db.set(key("a'Indirect"), str("b"));
    db.set(key("b'Indirect"), str("a"));
    db.set(key("self'IndirectValue"), str("self"));
    for (const char* k : {"a", "b", "a'Default", "a'*", "self"}) {
        EXPECT_TRUE(db.get(key(k)).isNull()) << k;
        EXPECT_TRUE(db.set(key(k), i32(1)).isNull()) << k;
    }
    // The attributes that make the cycle can still be read and changed.
    EXPECT_EQ(read(db, "a'Indirect"), "\"b\"");
    db.set(key("b'Indirect"), str("c"));
    EXPECT_EQ(write(db, "a", i32(8)), "8");
    EXPECT_EQ(read(db, "c"), "8");
}

TEST(NvdbRedirect, NestedKeys)
{
    NVDB db;
    db.set(key("sel"), str("alpha"));
    db.set(key("which"), str("sel"));
    db.set(key("dev.alpha.name"), str("A"));
    db.set(key("dev.alpha.name'Unit"), str("Hz"));
    db.set(key("attr"), str("Unit"));
    db.set(key("num"), i32(1));
    db.set(key("sel2'Default"), str("alpha")); // read with its default
    db.set(key("two"), str("dev.<sel>"));      // a value that holds a nested key
    db.set(key("fwd'Indirect"), str("sel"));   // read with its redirection

    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"dev.<sel>.name", "\"A\""},
        {"dev.<<which>>.name", "\"A\""}, // nested twice
        {"dev.<sel2>.name", "\"A\""},
        {"dev.<fwd>.name", "\"A\""},
        {"<two>.name", "\"A\""}, // expanded again
        {"dev.<sel>.name'<attr>", "\"Hz\""},
        {"dev.<num>.name", "null"}, // not a string
        {"dev.<missing>.name", "null"},
        {"dev.<sel>>.name", "null"},      // ">" outside brackets
        {"dev.<sel.name", "null"},        // never closed
        {"dev.<<<which>>>.name", "null"}, // reads <alpha>, which has no value
        {"dev.<>.name", "null"},
        {"dev.<s el>.name", "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(db, c.key), c.value) << c.key;

    EXPECT_EQ(write(db, "dev.<sel>.name", str("B")), "\"B\"");
    EXPECT_EQ(read(db, "dev.alpha.name"), "\"B\"");
    EXPECT_EQ(write(db, "dev.<num>.name", str("C")), "null");
}

// Brackets inside brackets: three nested levels are read, a fourth makes the
// key invalid. (checkPath is stricter: settings files hold at most two.)
TEST(NvdbRedirect, NestedKeysNestThreeLevels)
{
    NVDB db;
    db.set(key("k1"), str("k2"));
    db.set(key("k2"), str("k3"));
    db.set(key("k3"), str("k4"));
    db.set(key("k4"), str("sel"));
    db.set(key("sel"), str("alpha"));
    db.set(key("dev.alpha.name"), str("A"));
    db.set(key("dev.k4.name"), str("K4"));
    db.set(key("dev.sel.name"), str("S"));

    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"dev.<sel>.name", "\"A\""},          {"dev.<<k4>>.name", "\"A\""},
        {"dev.<<<k3>>>.name", "\"A\""},  // three nested levels
        {"dev.<<<<k2>>>>.name", "null"}, // four
        {"dev.<<<<k2>>>>.name'Note", "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(db, c.key), c.value) << c.key;
    EXPECT_TRUE(NVDB::checkPath(key("dev.<<k4>>.name")));
    EXPECT_FALSE(NVDB::checkPath(key("dev.<<<k3>>>.name")));
    EXPECT_EQ(write(db, "dev.<<<k3>>>.name", str("B")), "\"B\"");
    EXPECT_EQ(read(db, "dev.alpha.name"), "\"B\"");
    EXPECT_EQ(write(db, "dev.<<<<k2>>>>.name", str("C")), "null");
    EXPECT_EQ(read(db, "dev.alpha.name"), "\"B\"");
}

TEST(NvdbRedirect, ExpandedKeysStayWithin255Bytes)
{
    NVDB db;
    const std::string longName(200, 'n');
    db.set(key("long"), str(longName.c_str()));
    db.set(key((longName + ".x").c_str()), i32(1));
    EXPECT_EQ(read(db, "<long>.x"), "1");
    EXPECT_EQ(read(db, "<long>.<long>"), "null"); // 401 bytes
}

TEST(NvdbRedirect, NestedKeyNamingItselfGivesNull)
{
    NVDB db;
    db.set(key("loop"), str("<loop>"));
    db.set(key("ping"), str("<pong>"));
    db.set(key("pong"), str("<ping>"));
    db.set(key("fan'Indirect"), str("<fan><fan><fan><fan><fan><fan><fan><fan><fan><fan>"));
    db.set(key("x.y"), i32(1));
    for (const char* k : {"<loop>", "x.<loop>", "<ping>", "<loop>'Default", "fan"}) {
        EXPECT_TRUE(db.get(key(k)).isNull()) << k;
        EXPECT_TRUE(db.set(key(k), i32(1)).isNull()) << k;
    }
    EXPECT_EQ(read(db, "loop"), "\"<loop>\"");
    EXPECT_EQ(read(db, "x.y"), "1");
}

} // namespace
