// List values: block chain, 1-based positions, growth with nulls, the cap.
#include "tests/core/support/ValueFixtures.h"

#include "core/value/Status.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace fixtures;
using kest::Value;

namespace {

// Follows the chain from head through next and records each block's capacity, so tests can see how
// a list grew.
std::vector<int> blockCapacities(const Value& l)
{
    std::vector<int> caps;
    for (const Value::Block* b = kest::listObject(l)->head; b; b = b->next)
        caps.push_back(b->capacity);
    return caps;
}

TEST(ValueList, CapacityZeroThenThreeAppends)
{
    // A first capacity of 0 gives a block of 1, and the next block doubles that to 2, so three
    // appends fill exactly the two blocks.
    Value l = Value::makeList(0);
    for (int i = 1; i <= 3; ++i)
        l.append(i32(i * 10), true);
    EXPECT_EQ(blockCapacities(l), (std::vector<int>{1, 2}));
    EXPECT_EQ(l.size(), 3);
    const struct {
        int position;
        std::optional<int> item; // nullopt: null
    } cases[] = {{1, 10},
                 {2, 20},
                 {3, 30},
                 {4, std::nullopt},
                 {0, std::nullopt},
                 {-1, std::nullopt},
                 {INT_MAX, std::nullopt},
                 {INT_MIN, std::nullopt}};
    for (const auto& c : cases) {
        // Positions count from 1; 0, negatives and anything past size() give null instead of
        // failing.
        const Value v = l.at(c.position);
        if (c.item)
            EXPECT_EQ(v.toInt(-1), *c.item) << c.position;
        else
            EXPECT_TRUE(v.isNull()) << c.position;
    }
}

TEST(ValueList, FurtherBlocksHaveTwiceTheFirstCapacity)
{
    Value l = Value::makeList(3);
    for (int i = 0; i < 16; ++i)
        l.append(i32(i), true);
    // 16 items fill the first block of 3, then blocks of 6 take 6, 6 and finally 1: 3 + 6 + 6 + 1
    // = 16.
    EXPECT_EQ(blockCapacities(l), (std::vector<int>{3, 6, 6, 6}));
    EXPECT_EQ(kest::listObject(l)->tail->count, 1);
    // A negative first capacity is treated as 1.
    EXPECT_EQ(blockCapacities(Value::makeList(-5)), (std::vector<int>{1}));
}

TEST(ValueList, SetAtGrowsWithNulls)
{
    Value l = Value::makeList(4);
    // setAt past the end returns null on success and fills the gap with nulls, so size() becomes
    // the position that was set.
    EXPECT_TRUE(l.setAt(5, str("five"), true).isNull());
    EXPECT_EQ(l.size(), 5);
    for (int p = 1; p <= 4; ++p)
        EXPECT_TRUE(l.at(p).isNull()) << p;
    EXPECT_EQ(bytes(l.at(5)), "five");
    // Tail filled to its capacity, the excess in one block of the growth capacity.
    EXPECT_EQ(blockCapacities(l), (std::vector<int>{4, 8}));

    l.setAt(2, i32(2), true); // replaces within the length
    EXPECT_EQ(l.at(2).toInt(0), 2);
    EXPECT_EQ(l.size(), 5);

    // Positions below 1 are refused with a null result and leave the list as it was.
    for (int p : {0, -1, INT_MIN}) {
        EXPECT_TRUE(l.setAt(p, i32(7), true).isNull());
        EXPECT_EQ(l.size(), 5);
    }
}

TEST(ValueList, LengtheningPastTheGrowthCapacityAddsOneLargeBlock)
{
    Value l = Value::makeList(2); // growth 4
    l.append(i32(1), true);
    // After one append, the first block of 2 has one free slot. Position 20 needs 19 more slots,
    // so slot 2 is filled and positions 3 to 20 go into one block of 18 rather than several blocks
    // of 4.
    l.setAt(20, i32(20), true);
    EXPECT_EQ(blockCapacities(l), (std::vector<int>{2, 18}));
    l.append(i32(21), true); // the next block is back to the growth capacity
    EXPECT_EQ(blockCapacities(l), (std::vector<int>{2, 18, 4}));
    EXPECT_EQ(l.at(1).toInt(0), 1);
    EXPECT_EQ(l.at(20).toInt(0), 20);
    EXPECT_EQ(l.at(21).toInt(0), 21);
    EXPECT_TRUE(l.at(19).isNull());
}

// Appends and setAt in a mixed order, checked item by item against a plain
// vector: positions must land right through uniform and irregular chains.
TEST(ValueList, PositionsMatchAModelThroughMixedGrowth)
{
    for (int capacity : {0, 1, 3, 16}) {
        Value l = Value::makeList(capacity);
        // Stored values start at 1 through next, so 0 never collides with a real item.
        std::vector<int> model; // 0 stands for null
        int next = 1;
        auto append = [&](int n) {
            for (int i = 0; i < n; ++i, ++next) {
                l.append(i32(next), true);
                model.push_back(next);
            }
        };
        auto setAt = [&](int p) {
            // An ASSERT inside the lambda leaves only the lambda, so later steps still run after a
            // failure.
            ASSERT_TRUE(l.setAt(p, i32(next), true).isNull());
            if (int(model.size()) < p)
                model.resize(size_t(p), 0);
            model[size_t(p - 1)] = next++;
        };
        append(7);
        setAt(40);
        append(5);
        setAt(3);
        setAt(100);
        append(61);
        setAt(170);
        setAt(171);
        append(3);
        ASSERT_EQ(l.size(), int(model.size())) << capacity;
        for (size_t i = 0; i < model.size(); ++i) {
            const Value v = l.at(int(i + 1));
            if (model[i] == 0)
                EXPECT_TRUE(v.isNull()) << capacity << " @" << i + 1;
            else
                EXPECT_EQ(v.toInt(0), model[i]) << capacity << " @" << i + 1;
        }
        // One past the end must still read as null after the irregular chain.
        EXPECT_TRUE(l.at(int(model.size()) + 1).isNull());
    }
}

TEST(ValueList, SetAtStopsAtTenMillionItems)
{
    Value l = Value::makeList(1);
    l.append(i32(1), true);
    // Both one past the cap and INT_MAX give the StatusOutOfRange error and leave the size at 1.
    for (int p : {Value::kMaxListItems + 1, INT_MAX}) {
        const Value r = l.setAt(p, i32(2), true);
        EXPECT_EQ(r.errorCode(), kest::StatusOutOfRange) << p;
        EXPECT_EQ(l.size(), 1) << p;
    }
    // The cap itself is a valid position: the list grows to exactly kMaxListItems items, all null
    // except the last.
    EXPECT_TRUE(l.setAt(Value::kMaxListItems, i32(3), true).isNull());
    EXPECT_EQ(l.size(), Value::kMaxListItems);
    EXPECT_EQ(l.at(Value::kMaxListItems).toInt(0), 3);
    EXPECT_TRUE(l.at(Value::kMaxListItems - 1).isNull());
    // Replacing within a list that long is not growth.
    EXPECT_TRUE(l.setAt(17, i32(4), true).isNull());

    // An absurd first capacity is held to the same bound.
    EXPECT_EQ(blockCapacities(Value::makeList(INT_MAX)), (std::vector<int>{Value::kMaxListItems}));
}

// shared true stores the map itself and false stores a clone, so the later change to m shows at
// positions 1 and 3 only.
TEST(ValueList, SharedStoresAReferenceOtherwiseAClone)
{
    Value m = map({str("k"), i32(1)});
    Value l = Value::makeList(2);
    l.append(m, true);
    l.append(m, false);
    l.setAt(3, m, true);
    l.setAt(4, m, false);
    m.set(str("k"), i32(2), true);
    EXPECT_EQ(l.at(1).get(str("k")).toInt(0), 2);
    EXPECT_EQ(l.at(2).get(str("k")).toInt(0), 1);
    EXPECT_EQ(l.at(3).get(str("k")).toInt(0), 2);
    EXPECT_EQ(l.at(4).get(str("k")).toInt(0), 1);
}

TEST(ValueList, AppendAllTakesTheSourceLengthAtTheStart)
{
    Value inner = list({i32(0)});
    Value l = list({i32(1), inner}, 1);
    // appendAll reads the source length before appending, so a list appended to itself goes from 2
    // to 4 items instead of growing forever.
    l.appendAll(l, true); // appending a list to itself doubles it once
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(l.at(3).toInt(0), 1);
    // With shared true the inner list is stored by reference, so positions 2 and 4 hold the same
    // object.
    EXPECT_EQ(l.at(4).object(), inner.object());

    Value c = Value::makeList(1);
    c.appendAll(l, false);
    ASSERT_EQ(c.size(), 4);
    // With shared false the inner lists are clones: different objects that still compare equal.
    EXPECT_NE(c.at(2).object(), inner.object());
    EXPECT_EQ(Value::compare(c, l), 0);

    c.appendAll(str("not a list"), true);
    EXPECT_EQ(c.size(), 4);
}

TEST(ValueList, IndexOf)
{
    // The positions hold 1, 2.0, 2 and "2". Numbers compare by value across kinds, and the text
    // "2" matches only itself.
    const Value l = list({i32(1), num(2.0), i32(2), str("2")});
    const struct {
        Value item;
        int start;
        int position;
    } cases[] = {
        {i32(2), 1, 2},   {i32(2), 3, 3}, {i32(2), 0, 2}, {i32(2), -5, 2}, {i32(2), 4, 0},
        {str("2"), 1, 4}, {i32(9), 1, 0}, {i32(1), 5, 0}, {i48(1), 1, 1},
    };
    // i32(2) first matches num(2.0) at position 2. Starts of 0 or below search from 1. A start of
    // 4 sees only the text, so the result is 0, meaning not found.
    for (const auto& c : cases)
        EXPECT_EQ(l.indexOf(c.item, c.start), c.position) << c.start;
}

TEST(ValueList, WrongKindReceivers)
{
    Value notLists[] = {Value(), i32(1), str("abc"), Value::makeMap(), Value::makeError(2)};
    for (Value& v : notLists) {
        // The raw word and the size are taken before the calls, so the checks below prove that no
        // call changed the receiver.
        const uint64_t word = v.word();
        const int size = v.size();
        v.append(i32(1), true);
        v.appendAll(list({i32(1)}), true);
        EXPECT_TRUE(v.setAt(1, i32(1), true).isNull());
        EXPECT_TRUE(v.at(1).isNull());
        EXPECT_EQ(v.indexOf(i32(1), 1), 0);
        EXPECT_EQ(v.word(), word);
        EXPECT_EQ(v.size(), size);
    }
}

} // namespace
