// Result bounds of the value operators: string repetition and concatenation
// stop at 64 MiB and list concatenation at 10,000,000 items, and they refuse
// before allocating. This executable replaces the global allocation
// functions to see the largest block asked for while an operation runs.
#include "ValueDescribe.h"
#include "tests/core/support/ValueFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> gLargestRequest{0};
std::atomic<size_t> gTotalRequested{0};

void noteRequest(size_t size)
{
    gTotalRequested.fetch_add(size, std::memory_order_relaxed);
    size_t seen = gLargestRequest.load(std::memory_order_relaxed);
    while (size > seen && !gLargestRequest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

} // namespace

// These are the replacements themselves: what they take from malloc they give
// back to free, which the compiler cannot tell from a mismatched pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size)
{
    noteRequest(size);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }

void operator delete(void* p, size_t) noexcept { std::free(p); }

#pragma GCC diagnostic pop

using namespace fixtures;
using kest::Value;

namespace {

// The largest single allocation made while f runs.
template <class F>
size_t largestAllocation(F f)
{
    gLargestRequest = 0;
    f();
    return gLargestRequest.load();
}

// All bytes allocated while f runs.
template <class F>
size_t totalAllocation(F f)
{
    gTotalRequested = 0;
    f();
    return gTotalRequested.load();
}

constexpr int64_t k64MiB = int64_t(64) << 20;

TEST(ValueOpsBounds, RepeatPastTheBoundFailsWithoutAllocating)
{
    const Value ab = str("ab");
    Value r;
    const size_t largest = largestAllocation([&] { r = Value::multiply(ab, i32(40000000)); });
    EXPECT_EQ(describe(r), "E32");
    EXPECT_LT(largest, size_t(4096));

    EXPECT_EQ(describe(Value::multiply(ab, i32(INT32_MAX))), "E32");
    EXPECT_EQ(describe(Value::multiply(str("a"), Value::fromInteger(k64MiB + 1))), "E32");
}

TEST(ValueOpsBounds, RepeatUpToTheBoundWorks)
{
    const Value r = Value::multiply(str("a"), Value::fromInteger(k64MiB));
    ASSERT_TRUE(r.isString());
    EXPECT_EQ(r.size(), k64MiB);
    EXPECT_EQ(r.chars()[0], 'a');
    EXPECT_EQ(r.chars()[k64MiB - 1], 'a');
    EXPECT_EQ(r.chars()[k64MiB], '\0');
}

TEST(ValueOpsBounds, ConcatPastTheBoundFailsWithoutAllocating)
{
    const Value half = str("a").repeat(int(k64MiB / 2));
    const Value halfAndOne = str("b").repeat(int(k64MiB / 2 + 1));
    ASSERT_TRUE(half.isString() && halfAndOne.isString());

    Value r;
    const size_t largest = largestAllocation([&] { r = Value::concat(half, halfAndOne); });
    EXPECT_EQ(describe(r), "E32");
    EXPECT_LT(largest, size_t(4096));

    r = Value::concat(half, half);
    ASSERT_TRUE(r.isString());
    EXPECT_EQ(r.size(), k64MiB);
    EXPECT_EQ(r.chars()[k64MiB - 1], 'a');

    // A display text joined to a full string passes the bound as well.
    const size_t largestJoined = largestAllocation([&] {
        EXPECT_EQ(describe(Value::concat(r, i32(7))), "E32");
        EXPECT_EQ(describe(Value::concat(i32(7), r)), "E32");
    });
    EXPECT_LT(largestJoined, size_t(4096));
}

TEST(ValueOpsBounds, ListConcatPastTenMillionItemsFails)
{
    Value items = Value::makeList(1);
    ASSERT_TRUE(items.setAt(5000001, i32(7), true).isNull()); // 5,000,001 items, the last 7
    Value r;
    const size_t largest = largestAllocation([&] { r = Value::concat(items, items); });
    EXPECT_EQ(describe(r), "E60");
    EXPECT_LT(largest, size_t(4096));

    Value fewer = Value::makeList(1);
    fewer.setAt(5000000, i32(7), true);
    r = Value::concat(fewer, fewer); // exactly 10,000,000
    ASSERT_TRUE(r.isList());
    EXPECT_EQ(r.size(), 10000000);
    EXPECT_EQ(describe(r.at(5000000)), "i:7");
    EXPECT_EQ(describe(r.at(10000000)), "i:7");
    EXPECT_TRUE(r.at(1).isNull());
}

// An element-wise operation or a list concatenation whose result would pass
// 10,000,000 items (here through one inner list shared many times over) is
// refused before it builds anything.
TEST(ValueOpsBounds, ElementWiseWalkPastTheBoundFailsWithoutBuilding)
{
    Value inner = Value::makeList(1000);
    for (int i = 0; i < 1000; ++i)
        inner.append(i32(i), true);
    Value outer = Value::makeList(20000);
    for (int i = 0; i < 20000; ++i)
        outer.append(inner, true); // 2 x 10^7 numbers
    Value r;
    const size_t total = totalAllocation([&] { r = Value::add(outer, i32(1)); });
    EXPECT_EQ(describe(r), "E60");
    EXPECT_LT(total, size_t(4096));

    // Concatenation copies the inner lists too, each time they occur.
    const size_t totalJoined = totalAllocation([&] { r = Value::concat(list({i32(1)}), outer); });
    EXPECT_EQ(describe(r), "E60");
    EXPECT_LT(totalJoined, size_t(4096));
}

} // namespace
