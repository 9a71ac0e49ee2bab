// kest::Value: copy/release, list append and indexed read, map insert and
// lookup, each against a standard-library baseline in the same run.
#include "BenchRatio.h"
#include "core/value/Value.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using kest::Value;

namespace {

// ---- copy and release: one atomic increment and one decrement each ----

void BM_ValueCopyRelease(benchmark::State& state)
{
    static const Value shared = Value::makeString("one string shared by every thread");
    for (auto _ : state) {
        Value copy = shared;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_ValueCopyRelease);
BENCHMARK(BM_ValueCopyRelease)->Threads(8)->UseRealTime();

void BM_SharedPtrCopyReleaseBaseline(benchmark::State& state)
{
    static const auto shared = std::make_shared<std::string>("one string shared by every thread");
    for (auto _ : state) {
        std::shared_ptr<std::string> copy = shared;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SharedPtrCopyReleaseBaseline);
BENCHMARK(BM_SharedPtrCopyReleaseBaseline)->Threads(8)->UseRealTime();

OSC_BENCH_RATIO("BM_ValueCopyRelease", "BM_SharedPtrCopyReleaseBaseline", 1.5);
OSC_BENCH_RATIO("BM_ValueCopyRelease/real_time/threads:8", "BM_SharedPtrCopyReleaseBaseline/real_time/threads:8", 1.5);

// ---- list: append n items, then read each by position ----
// Every iteration handles 10^6 items, as 10^6/n lists of n, so the time per
// iteration is the time per item times 10^6 for every n: equal times mean
// linear growth.

constexpr int kItemsPerIteration = 1000000;

void BM_ListAppendRead(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        for (int round = 0; round < kItemsPerIteration / n; ++round) {
            Value list = Value::makeList(16);
            for (int i = 0; i < n; ++i)
                list.append(Value(int32_t(i)), true);
            int64_t sum = 0;
            for (int p = 1; p <= n; ++p)
                sum += list.at(p).toInt64(0);
            benchmark::DoNotOptimize(sum);
        }
    }
    state.SetItemsProcessed(state.iterations() * kItemsPerIteration);
}
BENCHMARK(BM_ListAppendRead)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_VectorAppendReadBaseline(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        for (int round = 0; round < kItemsPerIteration / n; ++round) {
            std::vector<Value> list;
            for (int i = 0; i < n; ++i)
                list.push_back(Value(int32_t(i)));
            int64_t sum = 0;
            for (int p = 0; p < n; ++p)
                sum += list[size_t(p)].toInt64(0);
            benchmark::DoNotOptimize(sum);
        }
    }
    state.SetItemsProcessed(state.iterations() * kItemsPerIteration);
}
BENCHMARK(BM_VectorAppendReadBaseline)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Per-item time at 10^6 against 10^5: 1.0 is exactly linear.
OSC_BENCH_RATIO("BM_ListAppendRead/1000000", "BM_ListAppendRead/100000", 1.5);
OSC_BENCH_RATIO("BM_ListAppendRead/1000000", "BM_VectorAppendReadBaseline/1000000", 3.0);

// ---- map: 10^5 string keys ----

struct Keys {
    std::vector<std::string> texts; // ascending
    std::vector<Value> values;      // the same keys as string values
    std::vector<int> shuffled;      // a fixed random order of indexes
};

const Keys& keys(int n)
{
    static std::map<int, Keys> made;
    Keys& k = made[n];
    if (k.texts.empty()) {
        char buf[32];
        for (int i = 0; i < n; ++i) {
            std::snprintf(buf, sizeof buf, "device.param%07d", i);
            k.texts.push_back(buf);
            k.values.push_back(Value::makeString(buf));
            k.shuffled.push_back(i);
        }
        std::shuffle(k.shuffled.begin(), k.shuffled.end(), std::mt19937(12345));
    }
    return k;
}

// Keys arriving in order, as a file, a clone or the binary reader delivers them.
void BM_MapInsertInOrder(benchmark::State& state)
{
    const Keys& k = keys(int(state.range(0)));
    for (auto _ : state) {
        Value map = Value::makeMap();
        for (size_t i = 0; i < k.values.size(); ++i)
            map.set(k.values[i], Value(int32_t(i)), true);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapInsertInOrder)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StdMapInsertInOrderBaseline(benchmark::State& state)
{
    const Keys& k = keys(int(state.range(0)));
    for (auto _ : state) {
        std::map<std::string, Value> map;
        for (size_t i = 0; i < k.texts.size(); ++i)
            map[k.texts[i]] = Value(int32_t(i));
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdMapInsertInOrderBaseline)->Arg(100000)->Unit(benchmark::kMillisecond);

// Keys in random order: every insertion shifts the pairs above it, so this
// grows with the square of the count (the sorted array's price for compact,
// ordered storage and bisection lookups).
void BM_MapInsertShuffled(benchmark::State& state)
{
    const Keys& k = keys(int(state.range(0)));
    for (auto _ : state) {
        Value map = Value::makeMap();
        for (int i : k.shuffled)
            map.set(k.values[size_t(i)], Value(int32_t(i)), true);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapInsertShuffled)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StdMapInsertShuffledBaseline(benchmark::State& state)
{
    const Keys& k = keys(int(state.range(0)));
    for (auto _ : state) {
        std::map<std::string, Value> map;
        for (int i : k.shuffled)
            map[k.texts[size_t(i)]] = Value(int32_t(i));
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdMapInsertShuffledBaseline)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MapLookup(benchmark::State& state)
{
    const Keys& k = keys(int(state.range(0)));
    Value map = Value::makeMap();
    for (size_t i = 0; i < k.values.size(); ++i)
        map.set(k.values[i], Value(int32_t(i)), true);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i : k.shuffled)
            sum += map.get(k.values[size_t(i)]).toInt64(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapLookup)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StdMapLookupBaseline(benchmark::State& state)
{
    const Keys& k = keys(int(state.range(0)));
    std::map<std::string, Value> map;
    for (size_t i = 0; i < k.texts.size(); ++i)
        map[k.texts[i]] = Value(int32_t(i));
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i : k.shuffled)
            sum += map.find(k.texts[size_t(i)])->second.toInt64(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdMapLookupBaseline)->Arg(100000)->Unit(benchmark::kMillisecond);

OSC_BENCH_RATIO("BM_MapInsertInOrder/100000", "BM_StdMapInsertInOrderBaseline/100000", 1.5);
OSC_BENCH_RATIO("BM_MapLookup/100000", "BM_StdMapLookupBaseline/100000", 1.5);
OSC_BENCH_RATIO("BM_MapInsertShuffled/10000", "BM_StdMapInsertShuffledBaseline/10000", 0);
OSC_BENCH_RATIO("BM_MapInsertShuffled/100000", "BM_StdMapInsertShuffledBaseline/100000", 0);

} // namespace
