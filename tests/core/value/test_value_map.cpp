// Map values: sorted string keys, growth by a third, removal by null.
#include "tests/core/support/ValueFixtures.h"

#include "core/io/Memory_Stream.h"
#include "core/io/String_Stream.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace fixtures;
using kest::Value;

namespace {

// Reads the keys() list from position 1 to its size and turns each key into its bytes.
std::vector<std::string> keyTexts(const Value& m)
{
    std::vector<std::string> out;
    const Value keys = m.keys();
    for (int p = 1; p <= keys.size(); ++p)
        out.push_back(bytes(keys.at(p)));
    return out;
}

TEST(ValueMap, KeysComeBackInAscendingOrder)
{
    Value m = Value::makeMap();
    for (const char* k : {"b", "a", "c"})
        m.set(str(k), str(k), true);
    EXPECT_EQ(keyTexts(m), (std::vector<std::string>{"a", "b", "c"}));

    const Value keys = m.keys();
    // keys() builds a list whose first block has the map's count as its capacity, here 3.
    EXPECT_EQ(kest::listObject(keys)->head->capacity, 3); // capacity = the map's count
    // An empty map still gives an empty list, not null.
    EXPECT_TRUE(Value::makeMap().keys().isList());
    EXPECT_EQ(Value::makeMap().keys().size(), 0);
}

TEST(ValueMap, CapacityGrowsByAThird)
{
    Value m = Value::makeMap();
    const struct {
        int pairs;
        int64_t capacity;
    } steps[] = {{8, 8}, {9, 10}, {10, 10}, {11, 13}, {14, 17}, {18, 22}};
    int inserted = 0;
    // Keys compare as text, "9000" > "8999" > …, so each new key sorts before all the earlier ones
    // and every earlier pair must shift.
    for (const auto& s : steps) {
        for (; inserted < s.pairs; ++inserted)
            m.set(str(std::to_string(9000 - inserted).c_str()), i32(inserted), true); // descending: each at the front
        EXPECT_EQ(kest::mapObject(m)->capacity, s.capacity) << s.pairs;
        EXPECT_EQ(m.size(), s.pairs);
    }
    for (int i = 0; i < inserted; ++i)
        EXPECT_EQ(m.get(str(std::to_string(9000 - i).c_str())).toInt(-1), i);
}

TEST(ValueMap, ReplaceRemoveAndIgnoredSets)
{
    Value m = map({str("a"), i32(1), str("b"), i32(2), str("c"), i32(3)});

    m.set(str("b"), i32(20), true); // replacement keeps the count
    EXPECT_EQ(m.size(), 3);
    EXPECT_EQ(m.get(str("b")).toInt(0), 20);

    m.set(str("b"), Value(), true); // null removes
    EXPECT_EQ(m.size(), 2);
    EXPECT_FALSE(m.contains(str("b")));
    EXPECT_EQ(keyTexts(m), (std::vector<std::string>{"a", "c"}));
    // Removal shifts the later pairs down: "c" moves from index 2 to 1, which frees slot 2.
    const kest::MapObject* mo = kest::mapObject(m);
    EXPECT_EQ(mo->pairs[2].key.word(), Value::kNullWord); // the freed slot is null/null
    EXPECT_EQ(mo->pairs[2].value.word(), Value::kNullWord);

    // Each row is a set that must change nothing: a null value for an absent key, or a key that is
    // not a string.
    const Value ignored[][2] = {
        {str("zz"), Value()}, // absent key with null
        {i32(7), i32(1)},     // not a string key
        {num(1.5), i32(1)},   {Value(), i32(1)}, {list({str("a")}), i32(1)},
    };
    // After each ignored set, the keys stay "a" and "c" and "a" keeps its value.
    for (const auto& kv : ignored) {
        m.set(kv[0], kv[1], true);
        EXPECT_EQ(keyTexts(m), (std::vector<std::string>{"a", "c"}));
        EXPECT_EQ(m.get(str("a")).toInt(0), 1);
    }
    EXPECT_TRUE(m.get(i32(7)).isNull());
    EXPECT_FALSE(m.contains(i32(7)));
    EXPECT_TRUE(m.get(str("b")).isNull());
}

TEST(ValueMap, SharedStoresAReferenceOtherwiseAClone)
{
    Value inner = list({i32(1)});
    Value m = Value::makeMap();
    // shared true keeps the list itself and false keeps a clone, so only the shared entry sees the
    // later append.
    m.set(str("shared"), inner, true);
    m.set(str("copied"), inner, false);
    inner.append(i32(2), true);
    EXPECT_EQ(m.get(str("shared")).size(), 2);
    EXPECT_EQ(m.get(str("copied")).size(), 1);
}

// Inserts and removals in a scattered order against std::map.
TEST(ValueMap, MatchesAnOrderedModel)
{
    Value m = Value::makeMap();
    std::map<std::string, int> model;
    for (int i = 0; i < 300; ++i) {
        // 37 and 101 share no factor, so the first 101 steps visit each of k0 to k100 once and
        // later steps revisit them in a scattered order. Every fifth step removes a key instead of
        // setting it.
        const std::string key = std::to_string((i * 37) % 101).insert(0, 1, 'k');
        if (i % 5 == 4) {
            m.set(str(key.c_str()), Value(), true);
            model.erase(key);
        } else {
            m.set(str(key.c_str()), i32(i), true);
            model[key] = i;
        }
    }
    ASSERT_EQ(m.size(), int(model.size()));
    std::vector<std::string> expected;
    // std::map orders by text, so "k10" comes before "k2", just as the map's keys must.
    for (const auto& [k, v] : model) {
        expected.push_back(k);
        EXPECT_EQ(m.get(str(k.c_str())).toInt(-1), v) << k;
    }
    EXPECT_EQ(keyTexts(m), expected);
}

TEST(ValueMap, InternalInsertKeepsAnyKeyAndNullValues)
{
    // The binary reader takes keys and values as they come.
    Value m = Value::makeMap();
    // mapInsert accepts a non-string key and a null value, both of which set would ignore.
    kest::mapInsert(kest::mapObject(m), i32(7), Value(), true);
    kest::mapInsert(kest::mapObject(m), str("a"), i32(1), true);
    EXPECT_EQ(m.size(), 2);
    EXPECT_TRUE(m.contains(i32(7)));
    EXPECT_TRUE(m.get(i32(7)).isNull());
    const Value c = m.clone(); // clone keeps them too
    EXPECT_EQ(c.size(), 2);
    EXPECT_TRUE(c.contains(i32(7)));
}

TEST(ValueMap, CloneKeepsOrderAndSharesKeys)
{
    Value m = map({str("x"), list({i32(1)}), str("a"), i32(2)});
    Value c = m.clone();
    EXPECT_EQ(keyTexts(c), (std::vector<std::string>{"a", "x"}));
    // The clone holds the same key string objects, but its list value is a copy: appending to the
    // clone's list leaves m's list at size 1.
    EXPECT_EQ(kest::mapObject(c)->pairs[1].key.object(), kest::mapObject(m)->pairs[1].key.object());
    c.get(str("x")).append(i32(3), true);
    EXPECT_EQ(m.get(str("x")).size(), 1);
}

std::string typedText(const Value& v)
{
    // Serializes v into a text stream and returns the text up to the stream's length.
    kest::String_Stream out(256);
    v.serialize(out);
    return std::string(out.text(), size_t(out.length()));
}

// The same pairs inserted in key order with Value::set.
Value mapOf(const std::map<std::string, int>& model)
{
    Value m = Value::makeMap();
    for (const auto& [k, v] : model)
        m.set(str(k.c_str()), i32(v), true);
    return m;
}

// Everything that reads a map sees its pairs in key order, whatever
// appended pairs it holds (mapStore, as the evaluator's m[k] := v).
void expectLikeModel(const Value& m, const std::map<std::string, int>& model)
{
    // Checks lookups, key order, compare in both directions and against a clone, the serialized
    // text, and a binary write followed by a read back.
    ASSERT_EQ(m.size(), int(model.size()));
    std::vector<std::string> expected;
    for (const auto& [k, v] : model) {
        expected.push_back(k);
        ASSERT_EQ(m.get(str(k.c_str())).toInt(-1), v) << k;
        ASSERT_TRUE(m.contains(str(k.c_str()))) << k;
    }
    EXPECT_EQ(keyTexts(m), expected);
    const Value sorted = mapOf(model);
    EXPECT_EQ(Value::compare(m, sorted), 0);
    EXPECT_EQ(Value::compare(sorted, m), 0);
    EXPECT_EQ(Value::compare(m.clone(), m), 0);
    EXPECT_EQ(typedText(m), typedText(sorted));
    // isGood() below confirms that the write fit into these 1 << 20 bytes.
    std::vector<char> bytes(1 << 20);
    kest::Memory_Stream out(bytes.data(), int(bytes.size()), 0, false);
    m.write(out);
    ASSERT_TRUE(out.isGood());
    // The reading stream covers only the written bytes: the buffer size minus what the writer left
    // unused.
    kest::Memory_Stream in(bytes.data(), int(bytes.size()), int(bytes.size()) - out.remaining(), true);
    EXPECT_EQ(Value::compare(Value::read(in), sorted), 0);
}

TEST(ValueMap, StoredKeysMatchAnOrderedModel)
{
    // A fixed seed repeats the same 6000 steps on every run.
    std::mt19937 random(7);
    Value m = Value::makeMap();
    std::map<std::string, int> model;
    for (int step = 1; step <= 6000; ++step) {
        const std::string key = "k" + std::to_string(random() % 2500);
        // Values of op below 16 store (80%), 16 and 17 remove (10%), and 18 and 19 use set (10%).
        const unsigned op = random() % 20;
        if (op < 16) {
            kest::mapStore(kest::mapObject(m), str(key.c_str()), i32(step));
            model[key] = step;
        } else if (op < 18) {
            kest::mapRemove(kest::mapObject(m), str(key.c_str()));
            model.erase(key);
        } else {
            m.set(str(key.c_str()), i32(step), true); // in key order, on a map with appended pairs
            model[key] = step;
        }
        // The full comparison runs every 1000 steps. The lookup below runs after every step, with
        // -1 standing for an absent key.
        if (step % 1000 == 0)
            expectLikeModel(m, model);
        ASSERT_EQ(m.get(str(key.c_str())).toInt(-1), model.count(key) ? model[key] : -1) << step;
    }
    // Keys that are no strings stay among the sorted pairs and are found.
    kest::mapInsert(kest::mapObject(m), i32(7), i32(70), true);
    // A store made after the non-string key must still leave both keys findable.
    kest::mapStore(kest::mapObject(m), str("late"), i32(1));
    EXPECT_EQ(m.get(i32(7)).toInt(0), 70);
    EXPECT_EQ(m.get(str("late")).toInt(0), 1);
    // Keys compare as texts that end at a NUL: "a" and "a\0b" are one key.
    kest::mapStore(kest::mapObject(m), Value::makeString("a\0b", 3), i32(2));
    kest::mapStore(kest::mapObject(m), str("a"), i32(3));
    // "a\0c" also reads as "a", so it finds 3, the value stored last under "a".
    EXPECT_EQ(m.get(Value::makeString("a\0c", 3)).toInt(0), 3);
}

// Reading a map never changes it, also when it holds appended pairs: threads
// may read one map at once.
TEST(ValueMap, ThreadsReadAMapWithAppendedPairs)
{
    Value m = Value::makeMap();
    std::map<std::string, int> model;
    for (int i = 0; i < 300; ++i) {
        // 7919 and 1000 share no factor, so the 300 keys are distinct and all of their numbers are
        // below 1000.
        const std::string key = "k" + std::to_string((i * 7919) % 1000);
        kest::mapStore(kest::mapObject(m), str(key.c_str()), i32(i));
        model[key] = i;
    }
    // A sorted count below the size means that the stores left some pairs outside the sorted part,
    // which is the case the threads must read.
    ASSERT_LT(kest::mapObject(m)->sorted, m.size()); // some pairs are appended
    // The expected text is computed once, before the threads start, from a map built in key order.
    const std::string expected = typedText(mapOf(model));
    // Each thread counts failures in its own slot, so no two threads write the same counter.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 50; ++n) {
                // "k7919" is never stored, because every stored number is below 1000, so the
                // lookup must give null in every thread.
                if (typedText(m) != expected || m.keys().size() != int(model.size()) ||
                    m.get(str("k7919")).isNull() != (model.count("k7919") == 0))
                    ++wrong[size_t(t)];
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    // Runs after every join, so all counts are final.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << t;
}

TEST(ValueMap, WrongKindReceivers)
{
    Value notMaps[] = {Value(), i32(1), str("abc"), list({str("a")}), Value::makeError(2, "e")};
    for (Value& v : notMaps) {
        const int size = v.size();
        v.set(str("a"), i32(1), true);
        // Non-maps ignore set, give null for get and keys, and false for contains.
        EXPECT_TRUE(v.get(str("a")).isNull());
        EXPECT_FALSE(v.contains(str("a")));
        EXPECT_TRUE(v.keys().isNull());
        EXPECT_EQ(v.size(), size);
    }
}

} // namespace
