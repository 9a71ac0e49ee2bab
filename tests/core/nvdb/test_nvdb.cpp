// The settings store: reading and writing, nearest definitions, defaults,
// the attribute rules, read-only nodes, load modes, listeners and forEach.
#include "NvdbFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fixtures;
using kest::NVDB;
using kest::Value;
using nvdbtest::key;
using nvdbtest::RecordingListener;
using nvdbtest::show;

namespace {

std::string read(NVDB& db, const char* k) { return show(db.get(key(k))); }

std::vector<std::string> persisted(NVDB& db)
{
    std::vector<std::string> out;
    db.forEach([&](const Value& k, const Value& v) { out.push_back(bytes(k) + "=" + show(v)); });
    return out;
}

TEST(Nvdb, SetThenGetAndWhatSetReturns)
{
    NVDB db;
    EXPECT_EQ(show(db.set(key("app.autoSave"), i32(5))), "5"); // changed: the new value
    EXPECT_EQ(read(db, "app.autoSave"), "5");
    EXPECT_EQ(show(db.set(key("app.autoSave"), num(5.0))), "5");   // equal: the value in force
    EXPECT_EQ(show(db.set(key("app.autoSave'Min"), i32(1))), "1"); // attribute: the value given
    EXPECT_EQ(show(db.set(key("app.autoSave'Min"), i32(1))), "1"); // unchanged attribute: the same
    EXPECT_EQ(read(db, "app.autoSave'Min"), "1");
    EXPECT_EQ(read(db, "app.missing"), "null");
    EXPECT_EQ(read(db, "app"), "null"); // a node without a value

    // Keys that no operation accepts.
    for (const char* bad : {"", "1a", "a b", "a'", "a.b.c.d.e.f.g", "a<b"}) {
        EXPECT_TRUE(db.set(key(bad), i32(1)).isNull()) << bad;
        EXPECT_TRUE(db.get(key(bad)).isNull()) << bad;
    }
    EXPECT_TRUE(db.set(key("app'*"), i32(1)).isNull());
    EXPECT_TRUE(db.set(Value(int32_t(3)), i32(1)).isNull());
    EXPECT_TRUE(db.get(Value()).isNull());
}

TEST(Nvdb, SevenSegmentsPassCheckPathButNotTheStore)
{
    NVDB db;
    const Value seven = key("a.b.c.d.e.f.g");
    EXPECT_TRUE(NVDB::checkPath(seven));
    EXPECT_TRUE(db.set(seven, i32(1)).isNull());
    EXPECT_TRUE(db.get(seven).isNull());
    EXPECT_TRUE(persisted(db).empty()); // nothing was created
    EXPECT_EQ(show(db.set(key("a.b.c.d.e.f"), i32(1))), "1");
    EXPECT_EQ(read(db, "a.b.c.d.e.f"), "1");
}

TEST(Nvdb, GetAndSetKeepDeepCopies)
{
    NVDB db;
    Value items = list({i32(1), i32(2)});
    Value returned = db.set(key("l"), items);
    items.append(i32(3), true);
    returned.append(i32(4), true);
    Value got = db.get(key("l"));
    EXPECT_EQ(show(got), "[1,2]");
    got.append(i32(5), true);
    EXPECT_EQ(read(db, "l"), "[1,2]");
    EXPECT_EQ(show(db.getList(key("l"), Value())), "[1,2]");
    EXPECT_EQ(show(db.getList(key("missing"), list({i32(9)}))), "[9]");
    db.set(key("n"), i32(1));
    EXPECT_EQ(show(db.getList(key("n"), str("fallback"))), "\"fallback\"");
}

TEST(Nvdb, NearestDefinitionOfTheLastName)
{
    NVDB db;
    db.set(key("a.c"), i32(1));
    db.set(key("c"), i32(2));
    db.set(key("a.b.d"), i32(3)); // a.b exists, without a c
    db.set(key("q.r.s"), i32(4));
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"a.c", "1"},      {"a.b.c", "1"},  // a.b has no c: its parent's
        {"a.x.c", "1"},                     // a.x does not exist: a's
        {"a.b.e.c", "1"},                   // descends through a.b, then up to a
        {"c", "2"},                         // one segment reads the top level
        {"x.c", "null"},                    // never a top-level node for a longer key
        {"a.b.d", "3"},    {"a.d", "null"}, // nearest definition looks up, not down
        {"q.x.s", "null"}, {"q.r.x.s", "4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(db, c.key), c.value) << c.key;
}

TEST(Nvdb, DefaultsAndTheAttributeMap)
{
    NVDB db;
    db.set(key("k'Default"), i32(3));
    db.set(key("k'Note"), str("n"));
    db.set(key("k'Gone"), i32(1));
    db.set(key("k'Gone"), Value()); // kept, holding null
    const struct {
        const char* key;
        const char* value;
    } before[] = {
        {"k", "3"}, // no value: the default
        {"k'Default", "3"},
        {"k'Gone", "null"},
        {"k'Missing", "null"},
        {"missing'*", "kind8"}, // a missing key's attribute map is empty
        {"missing", "null"},
        {"x.k", "null"}, // nearest definition never reaches the top level
    };
    for (const auto& c : before)
        EXPECT_EQ(read(db, c.key), c.value) << c.key;
    EXPECT_EQ(db.get(key("missing'*")).size(), 0);

    const Value all = db.get(key("k'*"));
    ASSERT_TRUE(all.isMap());
    EXPECT_EQ(show(all.keys()), "[\"Default\",\"Note\"]"); // null attributes are left out
    EXPECT_EQ(show(all.get(str("Note"))), "\"n\"");

    db.set(key("k"), i32(4));
    EXPECT_EQ(read(db, "k"), "4");
    EXPECT_EQ(read(db, "k'Default"), "3");
    // The default shows again when the value is set back to null.
    db.set(key("k"), Value());
    EXPECT_EQ(read(db, "k"), "3");
}

TEST(Nvdb, ReservedAttributesStoreNothing)
{
    NVDB db;
    db.set(key("a.c"), i32(7));
    for (const char* name : {"Publish", "Subscribe", "Subscribers", "PushToPublisher"}) {
        const std::string k = std::string("a.b.c'") + name;
        EXPECT_TRUE(db.set(key(k.c_str()), i32(1)).isNull()) << name;
        EXPECT_TRUE(db.get(key(k.c_str())).isNull()) << name;
    }
    db.setLoadingSettings(true); // refused while loading too
    EXPECT_TRUE(db.set(key("a.b.c'Publish"), i32(1)).isNull());
    db.setLoadingSettings(false);
    EXPECT_TRUE(db.get(key("a.b.c'*")).keys().size() == 0);
    // The node itself was created: a.b.c no longer reads the nearer a.c.
    EXPECT_EQ(read(db, "a.b.c"), "null");
    EXPECT_EQ(read(db, "a.c"), "7");
}

TEST(Nvdb, AttributeSetToNullKeepsItsEntry)
{
    NVDB db;
    db.set(key("a'Foo"), i32(1));
    EXPECT_TRUE(db.set(key("a'Foo"), Value()).isNull());
    EXPECT_TRUE(db.get(key("a'Foo")).isNull());
    EXPECT_FALSE(db.get(key("a'*")).contains(str("Foo")));
    EXPECT_EQ(persisted(db), (std::vector<std::string>{"a'Foo=null"}));
    // An absent attribute set to null is no change and makes no entry.
    db.set(key("b'Foo"), Value());
    EXPECT_EQ(persisted(db), (std::vector<std::string>{"a'Foo=null"}));
}

TEST(Nvdb, ReadonlyOutsideAndInsideTheLoadModes)
{
    enum Mode { Normal, Defaults, Settings };
    const struct {
        Mode mode;
        bool refused;
    } cases[] = {{Normal, true}, {Defaults, false}, {Settings, false}};
    for (const auto& c : cases) {
        NVDB db;
        db.set(key("r"), i32(1));
        db.set(key("r'Note"), str("before"));
        db.set(key("r'Readonly"), Value(true));
        if (c.mode == Defaults)
            db.setLoadingDefaults(true);
        if (c.mode == Settings)
            db.setLoadingSettings(true);
        const Value wrote = db.set(key("r"), i32(2));
        const Value note = db.set(key("r'Note"), str("after"));
        const Value unlocked = db.set(key("r'Readonly"), Value(false));
        if (c.refused) {
            EXPECT_EQ(show(wrote), "1") << c.mode;
            EXPECT_EQ(show(note), "\"before\"") << c.mode;
            EXPECT_EQ(show(unlocked), "true") << c.mode;
            EXPECT_EQ(read(db, "r"), "1") << c.mode;
            EXPECT_EQ(read(db, "r'Note"), "\"before\"") << c.mode;
            EXPECT_EQ(read(db, "r'Readonly"), "true") << c.mode;
        } else {
            EXPECT_EQ(show(wrote), "2") << c.mode;
            EXPECT_EQ(read(db, "r"), "2") << c.mode;
            EXPECT_EQ(read(db, "r'Note"), "\"after\"") << c.mode;
            EXPECT_EQ(read(db, "r'Readonly"), "false") << c.mode;
            db.setLoadingDefaults(false);
            db.setLoadingSettings(false);
            EXPECT_EQ(show(db.set(key("r"), i32(3))), "3") << c.mode; // no longer read-only
        }
    }
}

TEST(Nvdb, OnlyTheValueTrueMakesReadonly)
{
    for (const Value& flag : {i32(1), str("true"), num(1.0), list({Value(true)})}) {
        NVDB db;
        db.set(key("r'Readonly"), flag);
        EXPECT_EQ(show(db.set(key("r"), i32(5))), "5") << show(flag);
    }
}

TEST(Nvdb, ListenersAreToldOfChangesOnly)
{
    NVDB db;
    RecordingListener l;
    db.addListener(&l);
    db.set(key("a.b"), i32(1));
    db.set(key("a.b"), i32(1)); // equal: no one told
    db.set(key("a.b'Min"), i32(0));
    db.set(key("a.b'Min"), i32(0)); // equal attribute: no one told
    db.set(key("a.b'Publish"), i32(1));
    db.set(key("a..b"), num(2.5));   // the node's key text, not the key given
    db.set(key("a.b'Min"), Value()); // a change to null
    EXPECT_EQ(l.updates, (std::vector<std::string>{"a.b=1", "a.b'Min=0", "a.b=2.5", "a.b'Min=null"}));

    db.setLoadingDefaults(true);
    db.set(key("a.b"), i32(3));
    db.set(key("a.b'Max"), i32(9));
    db.setLoadingDefaults(false);
    db.setLoadingSettings(true);
    db.set(key("a.b"), i32(4));
    db.setLoadingSettings(false);
    EXPECT_EQ(l.updates.size(), 4u); // loading tells no one
    EXPECT_EQ(read(db, "a.b"), "4");
    db.removeListener(&l);
}

TEST(Nvdb, ListenerAddedTwiceIsCalledTwice)
{
    NVDB db;
    nvdbtest::Journal journal;
    RecordingListener a(&journal, "a"), b(&journal, "b");
    db.addListener(&a);
    db.addListener(&b);
    db.addListener(&a);
    db.set(key("x"), i32(1));
    EXPECT_EQ(journal, (std::vector<std::string>{"a x=1", "b x=1", "a x=1"}));

    journal.clear();
    db.removeListener(&a); // the first entry only
    db.set(key("x"), i32(2));
    EXPECT_EQ(journal, (std::vector<std::string>{"b x=2", "a x=2"}));

    journal.clear();
    db.removeListener(&a);
    db.removeListener(&a); // absent: nothing
    db.set(key("x"), i32(3));
    EXPECT_EQ(journal, (std::vector<std::string>{"b x=3"}));
    db.removeListener(&b);
}

TEST(Nvdb, ListenerListIsReadAgainBeforeEachCall)
{
    NVDB db;
    nvdbtest::Journal journal;
    RecordingListener first(&journal, "first"), late(&journal, "late");
    first.onUpdate = [&](const Value&, const Value&) {
        if (first.updates.size() == 1)
            db.addListener(&late); // joins the notification under way
    };
    db.addListener(&first);
    db.set(key("x"), i32(1));
    EXPECT_EQ(journal, (std::vector<std::string>{"first x=1", "late x=1"}));
    db.removeListener(&first);
    db.removeListener(&late);
}

TEST(Nvdb, LoadModeSwitching)
{
    // Each step: switch, then write a value; forEach then shows which writes
    // were persisted (everything but loading defaults).
    NVDB db;
    db.setLoadingDefaults(true);
    db.setLoadingSettings(true); // not from mode 1: stays loading defaults
    db.set(key("d1"), i32(1));
    db.setLoadingSettings(false); // not the current mode: no change
    db.set(key("d2"), i32(1));
    db.setLoadingDefaults(false);
    db.set(key("n1"), i32(1));
    db.setLoadingSettings(true);
    db.setLoadingDefaults(true); // not from mode 2
    db.set(key("s1"), i32(1));
    db.setLoadingDefaults(false);
    db.set(key("s2"), i32(1));
    db.setLoadingSettings(false);
    db.set(key("n2"), i32(1));
    EXPECT_EQ(persisted(db), (std::vector<std::string>{"n1=1", "n2=1", "s1=1", "s2=1"}));
}

TEST(Nvdb, ForEachReportsPersistedEntriesInTreeOrder)
{
    NVDB db;
    db.setLoadingDefaults(true);
    db.set(key("x'Default"), i32(1)); // a default: never reported
    db.set(key("app.autoSave'Default"), Value(true));
    db.setLoadingDefaults(false);
    db.setLoadingSettings(true);
    db.set(key("y"), i32(2));
    db.set(key("app.autoSave"), Value(false));
    db.set(key("app.autoSave'Min"), i32(0));
    db.set(key("app.auto.recentPorts"), list({str("COM1")}));
    db.set(key("app.autoSave'Comment"), str("c"));
    db.setLoadingSettings(false);
    db.set(key("app'Note"), str("top"));
    EXPECT_EQ(persisted(db), (std::vector<std::string>{
                                 "app'Note=\"top\"",
                                 "app.auto.recentPorts=[\"COM1\"]", // auto before autoSave
                                 "app.autoSave'Comment=\"c\"",
                                 "app.autoSave'Min=0",
                                 "app.autoSave=false",
                                 "y=2",
                             }));
    EXPECT_EQ(read(db, "x"), "1");
}

TEST(Nvdb, ForEachMayWriteToTheStore)
{
    NVDB db;
    db.set(key("a"), i32(1));
    db.set(key("b"), i32(2));
    std::vector<std::string> seen;
    db.forEach([&](const Value& k, const Value& v) {
        seen.push_back(bytes(k) + "=" + show(v));
        if (bytes(k) == "a") {
            db.set(key("a'Note"), str("added")); // the node's attributes grow
            db.set(key("aa"), i32(3));           // a new sibling after a
        }
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "aa=3", "b=2"}));
}

} // namespace
