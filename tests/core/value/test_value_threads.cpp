// Reference counts under copies and releases from several threads at once.
#include "tests/core/support/ValueFixtures.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace fixtures;
using kest::Value;

namespace {

TEST(ValueThreads, CopyReleaseHammerEndsWithTheCountBackToOne)
{
    const Value text = str("shared by eight threads");
    const Value items = list({i32(1), text, map({str("k"), i32(2)})});
    ASSERT_EQ(text.refCount(), 2); // the variable and the list's item
    ASSERT_EQ(items.refCount(), 1);

    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<Value> held;
            held.reserve(16);
            Value slot;
            for (int r = 0; r < kRounds; ++r) {
                Value a = text; // copy construction
                slot = items;   // assignment over an older copy
                held.push_back(r % 2 ? a : slot);
                if (held.size() == 16)
                    held.clear();       // releases in bulk
                Value b = std::move(a); // moves leave counts alone
                slot = b;
                if ((r + t) % 7 == 0)
                    slot = Value();
                (void)items.at(2); // a read hands out one more copy
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(text.refCount(), 2);
    EXPECT_EQ(items.refCount(), 1);
    EXPECT_EQ(bytes(text), "shared by eight threads");
}

} // namespace
