// The store's lock: listeners that call the store again on the same thread,
// and several threads reading and writing at once.
#include "NvdbFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace fixtures;
using kest::NVDB;
using kest::Value;
using nvdbtest::key;
using nvdbtest::RecordingListener;
using nvdbtest::show;

namespace {

TEST(NvdbThreads, ListenerMayGetAndSetOnTheSameThread)
{
    NVDB db;
    RecordingListener l;
    // Every change of "src" is copied, doubled, into "dst"; the listener
    // hears that write too, inside its own call.
    l.onUpdate = [&](const Value& k, const Value&) {
        if (bytes(k) == "src") {
            const Value now = db.get(key("src"));
            db.set(key("dst"), i32(now.toInt(0) * 2));
        }
    };
    db.addListener(&l);
    EXPECT_EQ(show(db.set(key("src"), i32(21))), "21");
    EXPECT_EQ(show(db.get(key("dst"))), "42");
    EXPECT_EQ(l.updates, (std::vector<std::string>{"src=21", "dst=42"}));
    db.removeListener(&l);
}

class CountingListener final : public kest::NVDB_Listener
{
public:
    explicit CountingListener(NVDB& db) : db_(db) {}
    void nvdbUpdated(const Value& k, const Value& v) override
    {
        // The listener runs inside the lock: the value it is told of is the
        // one in force, and no other thread can have changed it yet.
        if (Value::compare(db_.get(k), v) != 0)
            mismatches.fetch_add(1);
        calls.fetch_add(1);
    }
    std::atomic<int> calls{0};
    std::atomic<int> mismatches{0};

private:
    NVDB& db_;
};

TEST(NvdbThreads, FourThreadsSetAndGetWithAListener)
{
    NVDB db;
    CountingListener listener(db);
    db.set(key("shared.counter'Max"), i32(1000000));
    db.addListener(&listener);

    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::atomic<int> changes{0};
    std::atomic<int> badReads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string own = "t" + std::to_string(t) + ".value";
            const std::string listKey = "t" + std::to_string(t) + ".items";
            for (int r = 1; r <= kRounds; ++r) {
                // Own keys: every write is a change.
                if (db.set(key(own.c_str()), i32(r)).toInt(-1) == r)
                    changes.fetch_add(1);
                if (db.get(key(own.c_str())).toInt(-1) != r)
                    badReads.fetch_add(1);
                // A shared key: written by all, read as some thread's value.
                const Value was = db.set(key("shared.counter"), i32(t * kRounds + r));
                if (!was.isNumber())
                    badReads.fetch_add(1);
                // Lists are stored and handed out as deep copies.
                Value items = list({i32(t), i32(r)});
                db.set(key(listKey.c_str()), items);
                items.append(i32(-1), true);
                if (db.get(key(listKey.c_str())).size() != 2)
                    badReads.fetch_add(1);
                // Keys created while others read the tree.
                if (r % 100 == 0)
                    db.set(key(("t" + std::to_string(t) + ".n" + std::to_string(r)).c_str()), i32(r));
            }
        });
    }
    for (auto& th : threads)
        th.join();
    db.removeListener(&listener);

    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(listener.mismatches.load(), 0);
    EXPECT_EQ(changes.load(), kThreads * kRounds);
    // Own values, lists and new keys were all changes; the shared key changed
    // on every write as no two writes carry the same number.
    const int newKeys = kThreads * (kRounds / 100);
    EXPECT_EQ(listener.calls.load(), kThreads * kRounds * 3 + newKeys);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(db.get(key(("t" + std::to_string(t) + ".value").c_str())).toInt(-1), kRounds);
}

} // namespace
