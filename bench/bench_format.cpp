// kest::format of a device parameter's format string: "%f.3[mV]" on a
// vector in [V], 10^6 calls per iteration, against snprintf "%.3f" of the
// converted magnitude with "[mV]" appended to a std::string. The formatter
// may allocate nothing but its result string; every operator new during the
// calls is counted and reported per call.
#include "BenchRatio.h"
#include "core/text/Format.h"
#include "core/units/Unit.h"
#include "core/value/Value.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<long> gAllocations{0};
} // namespace

// Counting replacements of the global allocation functions (the array forms
// forward to these). They pair malloc with free, which the compiler cannot
// see through the replacement.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n != 0 ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using kest::Value;

constexpr int kCalls = 1000000;

void reportAllocations(benchmark::State& state, long allocations, long allowedPerCall)
{
    const double perCall = double(allocations) / (double(state.iterations()) * kCalls);
    state.counters["allocs/call"] = perCall;
    if (perCall > double(allowedPerCall))
        state.SkipWithError("allocates beyond the result string");
}

void BM_FormatVectorInMillivolts(benchmark::State& state)
{
    kest::Unit volt;
    kest::Unit::parse("[V]", 3, volt);
    const Value args[] = {Value::makeString("%f.3[mV]"), Value::makeVector(0.0125, volt)};
    const long before = gAllocations.load();
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            Value text = kest::format(2, args);
            benchmark::DoNotOptimize(text);
        }
    }
    reportAllocations(state, gAllocations.load() - before, 1); // the result string only
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_FormatVectorInMillivolts)->Unit(benchmark::kMillisecond);

void BM_SnprintfBaseline(benchmark::State& state)
{
    volatile double volts = 0.0125; // read anew on every call
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            char number[32];
            std::snprintf(number, sizeof number, "%.3f", volts * 1000.0);
            std::string text(number);
            text += "[mV]";
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_SnprintfBaseline)->Unit(benchmark::kMillisecond);

OSC_BENCH_RATIO("BM_FormatVectorInMillivolts", "BM_SnprintfBaseline", 3.0);

} // namespace
