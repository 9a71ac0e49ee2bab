#include "core/io/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using kest::Mutex;

// Whether another thread can take the mutex right now (it lets go again).
bool otherThreadGets(Mutex& m)
{
    bool got = false;
    std::thread t([&] {
        got = m.tryLock();
        if (got)
            m.unlock();
    });
    t.join();
    return got;
}

TEST(Mutex, KeepsAtMostFifteenCharactersOfItsLabel)
{
    struct Case {
        const char* label;
        const char* kept;
    };
    const Case cases[] = {
        {"NVDB", "NVDB"},
        {"", ""},
        {nullptr, ""},
        {"123456789012345", "123456789012345"},
        {"1234567890123456789", "123456789012345"},
    };
    for (const Case& c : cases) {
        Mutex m(c.label);
        EXPECT_STREQ(m.label(), c.kept);
    }
}

TEST(Mutex, OwnerLocksAgainAndOthersWaitForEveryUnlock)
{
    Mutex m("NVDB");
    EXPECT_TRUE(otherThreadGets(m)); // free at first

    m.lock();
    // A second lock by the owner must not block: tryLock proves it without
    // risking a hang, and lock() then takes a third level.
    EXPECT_TRUE(m.tryLock());
    m.lock();
    EXPECT_FALSE(otherThreadGets(m));
    m.unlock();
    EXPECT_FALSE(otherThreadGets(m));
    m.unlock();
    EXPECT_FALSE(otherThreadGets(m));
    m.unlock();
    EXPECT_TRUE(otherThreadGets(m));
}

TEST(Mutex, WaitingThreadGetsItOnlyAfterTheLastUnlock)
{
    Mutex m("NVDB");
    std::atomic<bool> released{false};
    std::atomic<bool> sawRelease{false};
    m.lock();
    ASSERT_TRUE(m.tryLock()); // the second level, without risking a hang
    std::thread waiter([&] {
        m.lock(); // blocks until both levels are released
        sawRelease = released.load();
        m.unlock();
    });
    m.unlock();
    released = true; // the flag is set before the last unlock
    m.unlock();
    waiter.join();
    EXPECT_TRUE(sawRelease);
    EXPECT_TRUE(otherThreadGets(m));
}

} // namespace
