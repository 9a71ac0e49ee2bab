// The device database on a synthetic database of 10^4 entries with five
// variants each (untagged, wildcard, exact plus version, alternatives, two
// exact tags).
//
// Lookup: 10^5 lookups per iteration, the baseline being std::map find plus
// clone of the same values under one std::mutex. On one thread TagDB may take
// at most 3x the baseline; the same 10^5 lookups spread over 8 threads may
// take at most 2x its own single-thread time (at least half the throughput).
//
// Load: a generated device database file of about 5 MB against parseLiteral
// of the same value texts from memory: at most 1.5x. Both keep the values
// they read until the iteration ends.
#include "BenchRatio.h"
#include "tagdb/TagDB.h"
#include "core/kcl/Kcl_Compiler.h"
#include "core/value/Value.h"

#include <benchmark/benchmark.h>

#include <barrier>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

using kest::Value;

namespace {

constexpr int kEntries = 10000;
constexpr int kLookups = 100000;
constexpr int kThreads = 8;

Value str(const std::string& s) { return Value::makeString(s.data(), int(s.size())); }

// head followed by the number in decimal.
std::string numbered(const char* head, long n)
{
    std::string s(head);
    s += std::to_string(n);
    return s;
}

// A parameter descriptor as device database files hold them.
Value descriptor(int entry, int variant)
{
    Value m = Value::makeMap();
    m.set(str("name"), str(numbered("parameter ", entry)), true);
    m.set(str("variant"), Value(int32_t(variant)), true);
    m.set(str("format"), str("%f.3[mV]"), true);
    Value range = Value::makeList(2);
    range.append(Value(int32_t(-entry)), true);
    range.append(Value(int32_t(entry)), true);
    m.set(str("range"), range, true);
    return m;
}

std::string entryName(int i) { return numbered("group", i % 97) + numbered(".parameter", i); }

struct Query {
    std::string name;
    const TagDB::Tags* tags;
};

struct Fixture {
    TagDB db;
    std::map<std::string, Value, std::less<>> baseline;
    std::mutex baselineLock;
    std::vector<TagDB::Tags> tagSets;
    std::vector<Query> queries;

    Fixture()
    {
        for (int i = 0; i < kEntries; ++i) {
            const std::string name = entryName(i);
            const std::string dev = numbered("x", i % 10);
            db.add("", name, {}, descriptor(i, 0));
            db.add("", name, {{"dev", dev + "*"}}, descriptor(i, 1));
            db.add("", name, {{"dev", dev + "a"}, {"ver", numbered(">V1.", i % 5)}}, descriptor(i, 2));
            db.add("", name, {{"dev", dev + "b|" + dev + "c"}}, descriptor(i, 3));
            db.add("", name, {{"dev", dev + "a"}, {"app", numbered("app", i % 3)}}, descriptor(i, 4));
            baseline.emplace(name, descriptor(i, 0));
        }
        // Device records as a device port would pass them.
        for (int d = 0; d < 10; ++d) {
            const std::string dev = numbered("x", d);
            tagSets.push_back({{"dev", dev + "a"}, {"app", "app1"}, {"ver", "1.3"}, {"factory", "false"}});
            tagSets.push_back({{"dev", dev + "b"}, {"app", "app2"}, {"ver", "2.0"}, {"factory", "false"}});
            tagSets.push_back({{"dev", dev + "z"}, {"app", "app0"}, {"ver", "0.9"}, {"factory", "true"}});
            tagSets.push_back({{"dev", numbered("y", d)}, {"factory", "false"}});
        }
        std::mt19937 random(12345);
        queries.reserve(kLookups);
        for (int q = 0; q < kLookups; ++q)
            queries.push_back({entryName(int(random() % kEntries)), &tagSets[random() % tagSets.size()]});
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void lookups(const Fixture& f, size_t from, size_t to, int64_t& found)
{
    for (size_t q = from; q < to; ++q) {
        Value out;
        found += f.db.lookup("", f.queries[q].name, *f.queries[q].tags, out);
        benchmark::DoNotOptimize(out);
    }
}

void BM_TagDbLookup(benchmark::State& state)
{
    const Fixture& f = fixture();
    int64_t found = 0;
    for (auto _ : state)
        lookups(f, 0, f.queries.size(), found);
    if (found != int64_t(state.iterations()) * kLookups)
        state.SkipWithError("a lookup found nothing");
}

void BM_MapFindCloneBaseline(benchmark::State& state)
{
    Fixture& f = fixture();
    int64_t found = 0;
    for (auto _ : state) {
        for (const Query& q : f.queries) {
            Value out;
            {
                std::lock_guard guard(f.baselineLock);
                const auto it = f.baseline.find(q.name);
                if (it != f.baseline.end()) {
                    out = it->second.clone();
                    ++found;
                }
            }
            benchmark::DoNotOptimize(out);
        }
    }
    if (found != int64_t(state.iterations()) * kLookups)
        state.SkipWithError("a lookup found nothing");
}

// The same 10^5 lookups per iteration, an eighth on each of 8 threads that
// wait at a barrier between iterations.
void BM_TagDbLookup8Threads(benchmark::State& state)
{
    const Fixture& f = fixture();
    std::barrier sync(kThreads + 1);
    bool stop = false;
    std::vector<int64_t> found(kThreads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            const size_t share = f.queries.size() / kThreads;
            int64_t mine = 0;
            for (;;) {
                sync.arrive_and_wait();
                if (stop)
                    break;
                lookups(f, share * size_t(t), t + 1 == kThreads ? f.queries.size() : share * size_t(t + 1), mine);
                sync.arrive_and_wait();
            }
            found[size_t(t)] = mine;
        });
    }
    for (auto _ : state) {
        sync.arrive_and_wait();
        sync.arrive_and_wait();
    }
    stop = true;
    sync.arrive_and_wait();
    int64_t total = 0;
    for (std::thread& w : workers)
        w.join();
    for (int64_t n : found)
        total += n;
    if (total != int64_t(state.iterations()) * kLookups)
        state.SkipWithError("a lookup found nothing");
}

// ---- load ----

struct LoadFixture {
    std::filesystem::path path;
    std::vector<std::string> values;

    LoadFixture()
    {
        path = std::filesystem::temp_directory_path() / (numbered("bench_tagdb_", long(::getpid())) + ".tdb");
        std::ofstream out(path, std::ios::binary);
        size_t bytes = 0;
        for (int i = 0; bytes < 5u << 20; ++i) {
            // Tag maps as device families use them: 100 families, five kinds.
            const std::string dev = numbered("\"x", i % 100);
            std::string tags;
            switch (i % 5) {
            case 1:
                tags = " {\"dev\": " + dev + "*\"}";
                break;
            case 2:
                tags = " {\"dev\": " + dev + "a\", \"ver\": \">V1." + numbered("", i % 7) + "\"}";
                break;
            case 3:
                tags = " {\"dev\": " + dev + "b|" + dev.substr(1) + "c\"}";
                break;
            case 4:
                tags = " {\"app\": \"app1\", \"dev\": " + dev + "a\"}";
                break;
            }
            std::string value = numbered("{\"name\": \"parameter ", i);
            value += "\", \"format\": \"%f.3[mV]\", \"unit\": 1.5[mV],\n    \"range\": [";
            value += numbered("", -i) + numbered(", ", i);
            value += ", 0.25, 1e-3],\n    \"choices\": [\"off\", \"on\", \"auto\", \"hold\"], \"default\": true,\n"
                     "    \"help\": \"A generated parameter descriptor of the benchmark\"}";
            const std::string line = entryName(i / 5) + tags + " :=\n    " + value + "\n";
            out << line;
            bytes += line.size();
            values.push_back("\n    " + value + "\n");
        }
    }
    ~LoadFixture() { std::filesystem::remove(path); }
};

LoadFixture& loadFixture()
{
    static LoadFixture f;
    return f;
}

// Both sides keep what they read, as a database does, and give it back with
// the timer stopped: measured is the reading, not the teardown, nor the
// heap's deferred merging of the freed chunks (glibc would do that on the
// next iteration's first larger allocation).
template <class Release>
void releaseUntimed(benchmark::State& state, Release release)
{
    state.PauseTiming();
    release();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    state.ResumeTiming();
}

void BM_TdbLoad(benchmark::State& state)
{
    const LoadFixture& f = loadFixture();
    for (auto _ : state) {
        auto db = std::make_unique<TagDB>();
        const Value errors = db->loadFile("", f.path.string());
        if (errors.size() != 0)
            state.SkipWithError("the generated file has errors");
        releaseUntimed(state, [&] { db.reset(); });
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(f.path)));
}

void BM_ParseLiteralBaseline(benchmark::State& state)
{
    const LoadFixture& f = loadFixture();
    std::vector<Value> kept;
    kept.reserve(f.values.size());
    for (auto _ : state) {
        kest::Kcl_Compiler compiler;
        for (const std::string& text : f.values)
            kept.push_back(compiler.parseLiteral(text.data(), int(text.size())));
        releaseUntimed(state, [&] { kept.clear(); });
    }
}

} // namespace

BENCHMARK(BM_MapFindCloneBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagDbLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagDbLookup8Threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseLiteralBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TdbLoad)->Unit(benchmark::kMillisecond);

OSC_BENCH_RATIO("BM_TagDbLookup", "BM_MapFindCloneBaseline", 3.0);
OSC_BENCH_RATIO("BM_TagDbLookup8Threads/real_time", "BM_TagDbLookup", 2.0);
OSC_BENCH_RATIO("BM_TdbLoad", "BM_ParseLiteralBaseline", 1.5);
