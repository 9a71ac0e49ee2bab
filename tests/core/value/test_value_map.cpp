// Map values: sorted string keys, growth by a third, removal by null.
#include "tests/core/support/ValueFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace fixtures;
using kest::Value;

namespace {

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
    EXPECT_EQ(kest::listObject(keys)->head->capacity, 3); // capacity = the map's count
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
    const kest::MapObject* mo = kest::mapObject(m);
    EXPECT_EQ(mo->pairs[2].key.word(), Value::kNullWord); // the freed slot is null/null
    EXPECT_EQ(mo->pairs[2].value.word(), Value::kNullWord);

    const Value ignored[][2] = {
        {str("zz"), Value()}, // absent key with null
        {i32(7), i32(1)},     // not a string key
        {num(1.5), i32(1)},   {Value(), i32(1)}, {list({str("a")}), i32(1)},
    };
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
    EXPECT_EQ(kest::mapObject(c)->pairs[1].key.object(), kest::mapObject(m)->pairs[1].key.object());
    c.get(str("x")).append(i32(3), true);
    EXPECT_EQ(m.get(str("x")).size(), 1);
}

TEST(ValueMap, WrongKindReceivers)
{
    Value notMaps[] = {Value(), i32(1), str("abc"), list({str("a")}), Value::makeError(2, "e")};
    for (Value& v : notMaps) {
        const int size = v.size();
        v.set(str("a"), i32(1), true);
        EXPECT_TRUE(v.get(str("a")).isNull());
        EXPECT_FALSE(v.contains(str("a")));
        EXPECT_TRUE(v.keys().isNull());
        EXPECT_EQ(v.size(), size);
    }
}

} // namespace
