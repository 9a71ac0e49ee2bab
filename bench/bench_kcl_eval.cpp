// The Kcl evaluator on two loops, against the same loops in Lua 5.4 run by
// the lua5.4 interpreter in the same run and timed inside Lua (best of
// several runs of each loop):
//   numeric: s := s + i * i, 10^5 passes
//   string:  s := s & "x", 10^4 passes
// Each Kcl loop is a compiled function called through Evaluator::call, each
// iteration the best of several calls. Both sides report the time of one
// pass (ns_per_pass).
#include "BenchRatio.h"
#include "core/kcl/Evaluator.h"
#include "core/kcl/Kcl_Compiler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int kNumericPasses = 100000;
constexpr int kStringPasses = 10000;

const char* const kNumericLoop =
    "function () var s := 0; for i is 1 to 100000 loop s := s + i * i; end loop; return s; end function";
const char* const kStringLoop =
    "function () var s := \"\"; for i is 1 to 10000 loop s := s & \"x\"; end loop; return s; end function";

// The same loops in Lua; prints the best seconds of each, numeric first.
const char* const kLuaScript =
    "local function numeric() local s = 0 for i = 1, 100000 do s = s + i * i end return s end "
    "local function text() local s = \"\" for i = 1, 10000 do s = s .. \"x\" end return s end "
    "local function best(f, runs) local b = math.huge "
    "  for r = 1, runs do local t = os.clock() f() local d = os.clock() - t if d < b then b = d end end "
    "  return b end "
    "io.write(string.format(\"%.9f %.9f\\n\", best(numeric, 30), best(text, 30)))";

kest::Value compiled(const char* text)
{
    kest::Kcl_Compiler compiler;
    return compiler.compileFunction(text, int(std::char_traits<char>::length(text)));
}

struct Lua_Times {
    bool measured = false;
    double numeric = 0; // seconds for the whole loop
    double string = 0;
};

const Lua_Times& luaTimes()
{
    static const Lua_Times times = [] {
        Lua_Times t;
        const std::string command = std::string("lua5.4 -e '") + kLuaScript + "'";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr)
            return t;
        const bool read = std::fscanf(pipe, "%lf %lf", &t.numeric, &t.string) == 2;
        t.measured = ::pclose(pipe) == 0 && read && t.numeric > 0 && t.string > 0;
        return t;
    }();
    return times;
}

void perPass(benchmark::State& state, int passes)
{
    state.counters["ns_per_pass"] =
        benchmark::Counter(double(passes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Each iteration reports the best of several calls, as the Lua side does.
constexpr int kRunsPerIteration = 30;

void runKcl(benchmark::State& state, const char* text, int passes)
{
    const kest::Value f = compiled(text);
    kest::Evaluator evaluator(nullptr, 64);
    for (auto _ : state) {
        double best = 1e300;
        for (int run = 0; run < kRunsPerIteration; ++run) {
            const auto start = std::chrono::steady_clock::now();
            kest::Value result = evaluator.call(f, 0, nullptr);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (result.isError()) {
                state.SkipWithError("the loop failed");
                return;
            }
            benchmark::DoNotOptimize(result);
            best = std::min(best, took.count());
        }
        state.SetIterationTime(best);
    }
    perPass(state, passes);
}

void runLua(benchmark::State& state, double Lua_Times::*loop, int passes)
{
    const Lua_Times& t = luaTimes();
    for (auto _ : state) {
        if (!t.measured) {
            state.SkipWithError("lua5.4 did not run (scripts/install-deps.sh installs it)");
            break;
        }
        state.SetIterationTime(t.*loop);
    }
    perPass(state, passes);
}

void BM_KclNumericLoop(benchmark::State& state) { runKcl(state, kNumericLoop, kNumericPasses); }
BENCHMARK(BM_KclNumericLoop)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(3);

void BM_Lua54NumericLoop(benchmark::State& state) { runLua(state, &Lua_Times::numeric, kNumericPasses); }
BENCHMARK(BM_Lua54NumericLoop)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);

void BM_KclStringLoop(benchmark::State& state) { runKcl(state, kStringLoop, kStringPasses); }
BENCHMARK(BM_KclStringLoop)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(3);

void BM_Lua54StringLoop(benchmark::State& state) { runLua(state, &Lua_Times::string, kStringPasses); }
BENCHMARK(BM_Lua54StringLoop)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);

} // namespace

// Targets: the numeric loop within 4x of Lua 5.4, the string loop within 2x.
OSC_BENCH_RATIO("BM_KclNumericLoop/iterations:3/manual_time", "BM_Lua54NumericLoop/iterations:1/manual_time", 4.0);
OSC_BENCH_RATIO("BM_KclStringLoop/iterations:3/manual_time", "BM_Lua54StringLoop/iterations:1/manual_time", 2.0);
