// The device database: rank order of variants, lookups over segments, name
// and tag listings, deep copies, and lookups while another thread adds.
#include "tagdb/TagDB.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

using kest::Value;

namespace {

// Builds a string Value from the bytes of s, passing the size as an int.
Value str(const std::string& s) { return Value::makeString(s.data(), int(s.size())); }

// Turns a string Value back into its text by chars and size. Any other kind gives "<not a
// string>", so a wrong kind shows up as a mismatch in the expectation that uses it.
std::string text(const Value& v) { return v.isString() ? std::string(v.chars(), size_t(v.size())) : "<not a string>"; }

// The text the default segment's lookup gives, or "-" when none matches.
std::string found(const TagDB& db, std::string_view segment, const char* name, const TagDB::Tags& tags)
{
    // The output starts as "-" and the result of lookup is ignored. This relies on lookup leaving
    // its output alone when nothing matches, which LookupLeavesTheOutputAloneWhenNothingMatches
    // checks. So "-" means no variant matched.
    Value out = str("-");
    db.lookup(segment, name, tags, out);
    return text(out);
}

// One variant to add: the tag filters it carries and the string it stores.
struct Def {
    TagDB::Tags filters;
    const char* value;
};

struct RankCase {
    const char* what;
    std::vector<Def> defs; // added in this order, then in reverse
    TagDB::Tags query;
    const char* expected;
    // When false, the reversed run expects the value of the last def instead of expected, since
    // reversing makes that one the first added.
    bool sameInReverse; // false when the order of addition decides
};

TEST(TagDB, RankOrderDecidesWhichVariantALookupReturns)
{
    const RankCase cases[] = {
        {"a tagged variant beats an untagged one",
         {{{{"dev", "x"}}, "tagged"}, {{}, "plain"}},
         {{"dev", "x"}},
         "tagged",
         true},
        {"the untagged one serves other devices",
         {{{{"dev", "x"}}, "tagged"}, {{}, "plain"}},
         {{"dev", "y"}},
         "plain",
         true},
        {"a query without the tag gets the untagged one",
         {{{{"dev", "x"}}, "tagged"}, {{}, "plain"}},
         {},
         "plain",
         true},
        {"identical filters: the first added wins",
         {{{{"dev", "x*"}}, "first"}, {{{"dev", "x*"}}, "second"}, {{{"dev", "x*"}}, "third"}},
         {{"dev", "x1"}},
         "first",
         false},
        {"no filters on either: the first added wins", {{{}, "first"}, {{}, "second"}}, {}, "first", false},
        {"equally specific filters on other values tie",
         {{{{"dev", "x*"}}, "x"}, {{{"dev", "*1"}}, "1"}},
         {{"dev", "x1"}},
         "x",
         false},
        {"more filters beat more specific ones",
         {{{{"dev", "x1"}}, "one exact"}, {{{"dev", "*"}, {"app", "*"}}, "two stars"}},
         {{"dev", "x1"}, {"app", "a"}},
         "two stars",
         true},
        {"exact beats alternatives beats version beats wildcard",
         {{{{"dev", "x*"}}, "wildcard"},
          {{{"dev", ">V1"}}, "version"},
          {{{"dev", "1|2"}}, "alternatives"},
          {{{"dev", "2"}}, "exact"}},
         {{"dev", "2"}},
         "exact",
         true},
        {"alternatives beat a version",
         {{{{"dev", ">V1"}}, "version"}, {{{"dev", "1|2"}}, "alternatives"}},
         {{"dev", "2"}},
         "alternatives",
         true},
        {"a longer version beats a shorter one",
         {{{{"ver", ">V1"}}, "short"}, {{{"ver", ">V1.5"}}, "long"}},
         {{"ver", "2"}},
         "long",
         true},
        {"fewer alternatives beat more",
         {{{{"dev", "a|b|c"}}, "three"}, {{{"dev", "a|b"}}, "two"}},
         {{"dev", "a"}},
         "two",
         true},
        {"among wildcards more stars rank higher",
         {{{{"dev", "x*"}}, "one"}, {{{"dev", "x**"}}, "two"}},
         {{"dev", "x1"}},
         "two",
         true},
        {"among wildcards fewer question marks rank higher",
         {{{{"dev", "x??"}}, "two"}, {{{"dev", "x?1"}}, "one"}},
         {{"dev", "x11"}},
         "one",
         true},
        // Unpaired names: the new variant's first (c) meets the existing one's
        // greatest (b), d meets a. Exact over alternatives, and version equal
        // to version: the c/d variant outranks in either order. Pairing the
        // names in plain ascending order instead (c-a, d-b) would tie.
        {"unequal tag names pair first with last",
         {{{{"a", ">V1"}, {"b", "p|q"}}, "a-b"}, {{{"c", "z"}, {"d", ">V2"}}, "c-d"}},
         {{"a", "5"}, {"b", "p"}, {"c", "z"}, {"d", "5"}},
         "c-d",
         true},
    };
    // Each case runs twice on a fresh database, once in the listed order and once reversed. A
    // result decided by rank alone must therefore come out the same both ways.
    for (const RankCase& c : cases) {
        for (bool reverse : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (reverse ? " (added in reverse)" : ""));
            TagDB db;
            for (size_t i = 0; i < c.defs.size(); ++i) {
                // In the reversed run the index counts down: with three defs, i = 0, 1, 2 picks
                // defs 2, 1, 0.
                const Def& d = c.defs[reverse ? c.defs.size() - 1 - i : i];
                db.add("", "entry", d.filters, str(d.value));
            }
            const char* expected = c.expected;
            // For example, in "identical filters" the reversed run adds "third" first, so "third"
            // is expected.
            if (reverse && !c.sameInReverse)
                expected = c.defs.back().value;
            EXPECT_EQ(found(db, "", "entry", c.query), expected);
        }
    }
}

// The cases show that a query's extra tags such as "ver" are ignored. A tag present with an empty
// value still counts, as "*" accepts "". The two-filter variant wins once both tags are present.
TEST(TagDB, AVariantNeverMatchesAQueryThatLacksOneOfItsTags)
{
    TagDB db;
    // The one-tag variant matches any query that has "dev", whatever else it holds.
    db.add("", "e", {{"dev", "*"}}, str("any dev"));
    db.add("", "e", {{"dev", "*"}, {"app", "*"}}, str("any dev and app"));
    const struct {
        TagDB::Tags query;
        const char* expected;
    } cases[] = {
        {{}, "-"},
        {{{"app", "a"}}, "-"},
        {{{"dev", ""}}, "any dev"},
        {{{"dev", "x"}, {"ver", "1"}}, "any dev"},
        {{{"dev", "x"}, {"app", ""}}, "any dev and app"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(found(db, "", "e", c.query), c.expected);
}

// The named segment is searched as a whole first, and the default segment is searched only when
// none of its variants match. Specificity is never compared across segments.
TEST(TagDB, LookupDecidesTheNamedSegmentBeforeTheDefaultOne)
{
    TagDB db;
    db.add("", "e", {{"dev", "x"}, {"app", "a"}}, str("default, specific"));
    db.add("", "e", {}, str("default, plain"));
    // The pattern "x*" matches both "x" and "x1", so the pack answers for either device below.
    db.add("pack", "e", {{"dev", "x*"}}, str("pack"));
    db.add("", "only.default", {}, str("default only"));
    db.add("pack", "only.pack", {}, str("pack only"));

    const struct {
        const char* segment;
        const char* name;
        TagDB::Tags query;
        const char* expected;
    } cases[] = {
        // The pack's variant wins although the default one is more specific.
        {"pack", "e", {{"dev", "x1"}, {"app", "a"}}, "pack"},
        {"pack", "e", {{"dev", "x"}, {"app", "a"}}, "pack"},
        // Nothing in the pack's entry matches: the default segment answers.
        {"pack", "e", {{"dev", "y"}}, "default, plain"},
        {"pack", "only.default", {}, "default only"},
        {"pack", "only.pack", {}, "pack only"},
        {"", "only.pack", {}, "-"},
        {"", "e", {{"dev", "x1"}}, "default, plain"},
        // A segment that does not exist acts as the default one.
        {"nopack", "e", {{"dev", "x"}, {"app", "a"}}, "default, specific"},
        {"nopack", "only.pack", {}, "-"},
        {"pack", "missing", {}, "-"},
    };
    // The trace names segment and entry, so a failing case can be told apart among the ten.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.segment) + "/" + c.name);
        EXPECT_EQ(found(db, c.segment, c.name, c.query), c.expected);
    }
}

// There are two overloads. Without a segment, get searches the default segment alone. With one, it
// searches the named segment and then the default.
TEST(TagDB, GetFallsBackToACopyOfTheDefault)
{
    TagDB db;
    db.add("", "e", {{"dev", "x"}}, str("x"));
    db.add("pack", "p", {}, str("p"));
    // A list, so the test can tell whether the returned fallback is a separate object by appending
    // to it.
    Value fallback = Value::makeList(2);
    fallback.append(str("fallback"), true);

    EXPECT_EQ(text(db.get("e", {{"dev", "x"}}, fallback)), "x");
    EXPECT_EQ(text(db.get("pack", "e", {{"dev", "x"}}, fallback)), "x");
    EXPECT_EQ(text(db.get("pack", "p", {}, fallback)), "p");
    // "p" exists only in "pack", and this overload searches only the default segment, so the
    // fallback list comes back.
    EXPECT_TRUE(db.get("p", {}, fallback).isList()); // the default segment has no "p"

    Value got = db.get("e", {{"dev", "y"}}, fallback);
    ASSERT_TRUE(got.isList());
    // The fallback is returned as a different object, and appending to it leaves the caller's list
    // at size 1.
    EXPECT_NE(got.object(), fallback.object());
    got.append(str("changed"), true);
    EXPECT_EQ(fallback.size(), 1);
}

TEST(TagDB, LookupLeavesTheOutputAloneWhenNothingMatches)
{
    TagDB db;
    db.add("", "e", {{"dev", "x"}}, str("x"));
    // The output holds the int 7, so any write by a failed lookup would show up in toInt.
    Value out(int32_t(7));
    EXPECT_FALSE(db.lookup("", "e", {{"dev", "y"}}, out));
    // "pack" does not exist and acts as the default segment, which has no "none".
    EXPECT_FALSE(db.lookup("pack", "none", {}, out));
    EXPECT_EQ(out.toInt(0), 7);
    // With "pack" absent, the default segment's variant for dev "x" answers and replaces the 7.
    EXPECT_TRUE(db.lookup("pack", "e", {{"dev", "x"}}, out));
    EXPECT_EQ(text(out), "x");
}

TEST(TagDB, ValuesGoInAndComeOutAsDeepCopies)
{
    TagDB db;
    Value inner = Value::makeList(2);
    inner.append(str("a"), true);
    Value stored = Value::makeMap();
    stored.set(str("items"), inner, true);
    // The database takes its own copy here, so the changes below to inner and stored must not show
    // in lookups.
    db.add("", "e", {}, stored);

    // Changing what was added does not reach the database.
    inner.append(str("added later"), true);
    stored.set(str("other"), str("x"), true);

    Value first;
    ASSERT_TRUE(db.lookup("", "e", {}, first));
    ASSERT_TRUE(first.isMap());
    // Only "items" is present, because "other" was set after add. The inner list still has one
    // item.
    EXPECT_EQ(first.size(), 1);
    EXPECT_EQ(first.get(str("items")).size(), 1);
    EXPECT_NE(first.object(), stored.object());

    // Nor does changing what came out.
    first.get(str("items")).append(str("changed"), true);
    const Value second = db.get("e", {}, Value());
    EXPECT_EQ(second.get(str("items")).size(), 1);
    EXPECT_NE(second.object(), first.object());
    EXPECT_NE(second.get(str("items")).object(), first.get(str("items")).object());
}

// keys adds names to the caller's set without clearing it. With a segment it covers that segment
// and the default, and each name appears once because the result is a set.
TEST(TagDB, KeysListsMatchingNamesOfBothSegmentsOnce)
{
    TagDB db;
    for (const char* name : {"connectMode.serial", "connectMode.usb", "connectModes", "other.connectMode.x", "a"})
        db.add("", name, {}, str(name));
    // "connectMode.usb" is also in the default segment. The set shows it once.
    for (const char* name : {"connectMode.usb", "connectMode.lan", "connectMode."})
        db.add("pack", name, {{"dev", "x"}}, str(name));
    // A third segment that is never asked for, so "connectMode.fiber" must not appear.
    db.add("elsewhere", "connectMode.fiber", {}, str("not listed"));

    std::set<std::string> names{"kept"};
    // "*" matches the empty rest, so "connectMode." is listed. "connectModes" lacks the dot and
    // "other.connectMode.x" does not start with the pattern, so both stay out.
    db.keys("pack", "connectMode.*", names);
    EXPECT_EQ(names, (std::set<std::string>{"connectMode.", "connectMode.lan", "connectMode.serial", "connectMode.usb",
                                            "kept"}));

    std::set<std::string> fromDefault;
    db.keys("", "connectMode.*", fromDefault);
    EXPECT_EQ(fromDefault, (std::set<std::string>{"connectMode.serial", "connectMode.usb"}));

    // Patterns that begin with a wildcard, and "?".
    std::set<std::string> anyHead;
    // "nopack" does not exist, so only the default names are listed. The leading "*" takes
    // "other." and "?" takes the single "." before "x".
    db.keys("nopack", "*connectMode?x", anyHead);
    EXPECT_EQ(anyHead, (std::set<std::string>{"other.connectMode.x"}));
    std::set<std::string> exact;
    // A pattern without wildcards lists only the equal name, here from the default segment.
    db.keys("pack", "a", exact);
    EXPECT_EQ(exact, (std::set<std::string>{"a"}));
}

// On success, tags replaces the set's contents with the union of tag names over all variants of
// the entry. On failure it leaves the set alone.
TEST(TagDB, TagsListsTheNamesOfOneSegmentsEntryWithoutFallback)
{
    TagDB db;
    db.add("", "e", {{"dev", "x"}, {"ver", ">V1"}}, str("1"));
    db.add("", "e", {{"app", "a"}}, str("2"));
    db.add("", "e", {}, str("3"));
    db.add("pack", "p", {{"factory", "true"}}, str("4"));

    // "stale" must vanish, which shows the set is replaced and not added to.
    std::set<std::string> names{"stale"};
    EXPECT_TRUE(db.tags("", "e", names));
    EXPECT_EQ(names, (std::set<std::string>{"app", "dev", "ver"}));

    // The same set is reused, and only "factory" remains from the pack's one variant.
    EXPECT_TRUE(db.tags("pack", "p", names));
    EXPECT_EQ(names, (std::set<std::string>{"factory"}));

    names = {"untouched"};
    // The default segment has "e", but tags looks only in the segment named.
    EXPECT_FALSE(db.tags("pack", "e", names)); // the default segment's entry does not count
    EXPECT_FALSE(db.tags("nopack", "e", names));
    EXPECT_FALSE(db.tags("", "missing", names));
    EXPECT_EQ(names, (std::set<std::string>{"untouched"}));
}

// Eight threads look up, list names and change their copies while one thread
// adds entries and variants. Every answer must be one the database could
// have given at some moment, and what a reader has once seen stays.
TEST(TagDB, LookupsWhileAnotherThreadAdds)
{
    // The database starts with a "plain" variant of "shared", so every lookup of "shared" has to
    // succeed from the first round on.
    constexpr int kAdds = 2000;
    constexpr int kReaders = 8;
    TagDB db;
    db.add("", "shared", {}, str("plain"));

    std::atomic<bool> done{false};
    std::atomic<int> started{0};
    std::atomic<int> faults{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            // Counted so the writer can wait until every reader is running before its first add.
            ++started;
            int seenEntries = 0; // entries n.0 .. n.(seenEntries-1) were found
            size_t seenKeys = 0;
            // A reader stops once the writer is done and it has run at least 200 rounds. The 200
            // rounds ensure the last state is read even if the writer finishes first.
            for (int round = 0; !done.load() || round < 200; ++round) {
                // The variant for this device, once added, wins over "plain".
                const int dev = (round * 7 + r) % kAdds;
                const std::string want = "dev " + std::to_string(dev);
                Value v;
                if (!db.lookup("", "shared", {{"dev", std::to_string(dev)}}, v) ||
                    (text(v) != want && text(v) != "plain"))
                    ++faults;

                // Entries are added in order: every earlier one must be there.
                for (int probe = 0; probe < 4 && seenEntries < kAdds; ++probe) {
                    Value entry;
                    if (!db.lookup("", "n." + std::to_string(seenEntries), {}, entry))
                        break;
                    // Each entry is a two-item list whose first item is its own number.
                    if (!entry.isList() || entry.size() != 2 || entry.at(1).toInt(-1) != seenEntries)
                        ++faults;
                    // If lookups shared one stored object, this append would make other readers
                    // see three items and count a fault.
                    entry.append(str("mine"), true); // a copy of our own
                    ++seenEntries;
                }
                if (seenEntries > 0) {
                    Value again;
                    // Re-reads an entry already seen, walking back through them. For example,
                    // seenEntries 5 in round 7 gives 5 - 1 - 2 = 2. Through the absent "pack"
                    // segment this also checks fallback to the default segment.
                    const int back = seenEntries - 1 - round % seenEntries;
                    if (!db.lookup("pack", "n." + std::to_string(back), {}, again) || again.size() != 2)
                        ++faults;
                }
                // The listing runs only every 64th round, since it walks all names.
                if (round % 64 == 0) {
                    std::set<std::string> names;
                    db.keys("", "n.*", names);
                    // The count never shrinks between listings, and it covers every entry this
                    // reader has already found.
                    if (names.size() < seenKeys || names.size() < size_t(seenEntries))
                        ++faults;
                    seenKeys = names.size();
                }
            }
        });
    }
    // The writer waits until all readers have started before its first add.
    while (started.load() < kReaders) // all readers at work before the first addition
        std::this_thread::yield();
    for (int i = 0; i < kAdds; ++i) {
        db.add("", "shared", {{"dev", std::to_string(i)}}, str("dev " + std::to_string(i)));
        Value item = Value::makeList(2);
        item.append(Value(int32_t(i)), true);
        item.append(str("item"), true);
        // The list is added after the "shared" variant of the same number, and readers probe the
        // names "n.i" in this order.
        db.add("", "n." + std::to_string(i), {}, item);
    }
    done = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(faults.load(), 0);

    // After the writer: every device gets its own variant.
    for (int i = 0; i < kAdds; i += 97)
        EXPECT_EQ(found(db, "", "shared", {{"dev", std::to_string(i)}}), "dev " + std::to_string(i));
    std::set<std::string> names;
    db.keys("", "n.*", names);
    EXPECT_EQ(names.size(), size_t(kAdds));
}

} // namespace
