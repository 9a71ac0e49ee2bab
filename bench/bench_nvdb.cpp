// Settings store: get and set of three-segment keys on a store of 10^3 keys
// without handlers, against a std::map of the same key texts, looked up and
// cloned under a std::recursive_mutex, in the same run.
#include "BenchRatio.h"
#include "core/nvdb/NVDB.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

using kest::NVDB;
using kest::Value;

namespace {

constexpr int kKeys = 1000; // 10 x 10 x 10

struct Keys {
    std::vector<std::string> texts;
    std::vector<Value> values; // the same keys as string values
    std::vector<int> shuffled; // a fixed random order of indexes
};

const Keys& keys()
{
    static Keys k = [] {
        Keys made;
        char buf[64];
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b)
                for (int c = 0; c < 10; ++c) {
                    std::snprintf(buf, sizeof buf, "device%d.channel%d.param%d", a, b, c);
                    made.texts.push_back(buf);
                    made.values.push_back(Value::makeString(buf));
                }
        for (int i = 0; i < kKeys; ++i)
            made.shuffled.push_back(i);
        std::shuffle(made.shuffled.begin(), made.shuffled.end(), std::mt19937(42));
        return made;
    }();
    return k;
}

void fill(NVDB& db)
{
    const Keys& k = keys();
    for (int i = 0; i < kKeys; ++i)
        db.set(k.values[size_t(i)], Value::fromDouble(i + 0.5));
}

struct LockedMap {
    std::recursive_mutex mutex;
    std::map<std::string, Value> map;

    LockedMap()
    {
        const Keys& k = keys();
        for (int i = 0; i < kKeys; ++i)
            map[k.texts[size_t(i)]] = Value::fromDouble(i + 0.5);
    }
    Value get(const std::string& key)
    {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        const auto it = map.find(key);
        return it != map.end() ? it->second.clone() : Value();
    }
    Value set(const std::string& key, const Value& value)
    {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        Value& slot = map[key];
        if (Value::compare(slot, value) != 0)
            slot = value.clone();
        return slot.clone();
    }
};

void BM_NvdbGet(benchmark::State& state)
{
    const Keys& k = keys();
    NVDB db;
    fill(db);
    for (auto _ : state) {
        double sum = 0;
        for (int i : k.shuffled)
            sum += db.get(k.values[size_t(i)]).toDouble(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_NvdbGet);

void BM_MapGetBaseline(benchmark::State& state)
{
    const Keys& k = keys();
    LockedMap m;
    for (auto _ : state) {
        double sum = 0;
        for (int i : k.shuffled)
            sum += m.get(k.texts[size_t(i)]).toDouble(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_MapGetBaseline);

// Every set changes the value (odd and even rounds write different numbers).
void BM_NvdbSet(benchmark::State& state)
{
    const Keys& k = keys();
    NVDB db;
    fill(db);
    int round = 0;
    for (auto _ : state) {
        ++round;
        double sum = 0;
        for (int i : k.shuffled)
            sum += db.set(k.values[size_t(i)], Value::fromDouble(i + (round & 1))).toDouble(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_NvdbSet);

void BM_MapSetBaseline(benchmark::State& state)
{
    const Keys& k = keys();
    LockedMap m;
    int round = 0;
    for (auto _ : state) {
        ++round;
        double sum = 0;
        for (int i : k.shuffled)
            sum += m.set(k.texts[size_t(i)], Value::fromDouble(i + (round & 1))).toDouble(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_MapSetBaseline);

OSC_BENCH_RATIO("BM_NvdbGet", "BM_MapGetBaseline", 3.0);
OSC_BENCH_RATIO("BM_NvdbSet", "BM_MapSetBaseline", 3.0);

} // namespace
