/*
 * Times kest::errorText over codes 0 to 329 against a std::map filled from it, and requires at
 * most twice the map's time.
 */
#include "BenchRatio.h"
#include "core/value/Status.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

// The status text lookup by bisection against a std::map of the same rows.
static void BM_ErrorText(benchmark::State& state)
{
    int code = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kest::errorText(code));
        // 7 shares no factor with 330, so every code comes once per 330 steps: 0, 7, …, 329, then
        // 336 % 330 = 6.
        code = (code + 7) % 330;
    }
}
BENCHMARK(BM_ErrorText);

static void BM_ErrorTextMapBaseline(benchmark::State& state)
{
    std::map<int, const char*> rows;
    // Codes without text stay out of the map, so both sides answer nullptr for them.
    for (int c = 0; c < 330; ++c)
        if (const char* t = kest::errorText(c))
            rows[c] = t;
    int code = 0;
    for (auto _ : state) {
        auto it = rows.find(code);
        benchmark::DoNotOptimize(it == rows.end() ? nullptr : it->second);
        code = (code + 7) % 330;
    }
}
BENCHMARK(BM_ErrorTextMapBaseline);

OSC_BENCH_RATIO("BM_ErrorText", "BM_ErrorTextMapBaseline", 2.0);
