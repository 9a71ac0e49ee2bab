// The Kcl evaluator on loops, against the same loops in Lua 5.4 run by the
// lua5.4 interpreter in the same run and timed inside Lua (best of several
// runs of each loop):
//   numeric:     s := s + i * i, 10^5 passes
//   string:      s := s & "x", 10^4 passes
//   list build:  l[i] := i, 10^4 and 10^5 passes (Lua: l[i] = i)
//   list append: l := l & [i], 10^4 and 10^5 passes (Lua: l[#l + 1] = i)
//   map build:   m["k" & i] := i, 10^4 and 10^5 passes (Lua: m["k" .. i] = i)
//   map lookup:  s := s + m[ks[i]] over a map of 10^4 string keys, 10^5
//                passes. Lua times the lookup loop alone; Kcl the function
//                that builds the map and looks up, less the one that only
//                builds it.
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
#include <cstdlib>
#include <map>
#include <string>

#include <unistd.h>

namespace {

constexpr int kNumericPasses = 100000;
constexpr int kStringPasses = 10000;
constexpr int kLookupPasses = 100000;

const char* const kNumericLoop =
    "function () var s := 0; for i is 1 to 100000 loop s := s + i * i; end loop; return s; end function";
const char* const kStringLoop =
    "function () var s := \"\"; for i is 1 to 10000 loop s := s & \"x\"; end loop; return s; end function";

std::string listBuild(int n)
{
    return "function () var l := []; for i is 1 to " + std::to_string(n) +
           " loop l[i] := i; end loop; return l; end function";
}

std::string listAppend(int n)
{
    return "function () var l := []; for i is 1 to " + std::to_string(n) +
           " loop l := l & [i]; end loop; return l; end function";
}

std::string mapBuild(int n)
{
    return "function () var m := {}; for i is 1 to " + std::to_string(n) +
           " loop m[\"k\" & i] := i; end loop; return m; end function";
}

// The map of the lookups and its keys; with the lookups or without.
std::string mapLookup(bool lookups)
{
    return std::string("function () var m := {}; var ks := []; var s := 0; "
                       "for i is 1 to 10000 loop ks[i] := \"k\" & i; m[ks[i]] := i; end loop; ") +
           (lookups ? "for r is 1 to 10 loop for i is 1 to 10000 loop s := s + m[ks[i]]; end loop; end loop; " : "") +
           "return s; end function";
}

// The same loops in Lua; prints one line per loop: its name and the best
// seconds of the loop.
const char* const kLuaScript = R"(
local function best(f, runs)
  local b = math.huge
  for r = 1, runs do local t = os.clock() f() local d = os.clock() - t if d < b then b = d end end
  return b
end
local function numeric() local s = 0 for i = 1, 100000 do s = s + i * i end return s end
local function text() local s = "" for i = 1, 10000 do s = s .. "x" end return s end
local function listBuild(n) return function() local l = {} for i = 1, n do l[i] = i end return l end end
local function listAppend(n) return function() local l = {} for i = 1, n do l[#l + 1] = i end return l end end
local function mapBuild(n) return function() local m = {} for i = 1, n do m["k" .. i] = i end return m end end
local m, ks = {}, {}
for i = 1, 10000 do ks[i] = "k" .. i m[ks[i]] = i end
local function lookup()
  local s = 0
  for r = 1, 10 do for i = 1, 10000 do s = s + m[ks[i]] end end
  return s
end
local function put(name, seconds) io.write(string.format("%s %.9f\n", name, seconds)) end
put("numeric", best(numeric, 30))
put("string", best(text, 30))
for _, n in ipairs({10000, 100000}) do
  put("listBuild" .. n, best(listBuild(n), 10))
  put("listAppend" .. n, best(listAppend(n), 10))
  put("mapBuild" .. n, best(mapBuild(n), 10))
end
put("mapLookup", best(lookup, 30))
)";

kest::Value compiled(const std::string& text)
{
    kest::Kcl_Compiler compiler;
    return compiler.compileFunction(text.data(), int(text.size()));
}

// Seconds of each Lua loop by name; empty when lua5.4 did not run.
const std::map<std::string, double>& luaTimes()
{
    static const std::map<std::string, double> times = [] {
        std::map<std::string, double> t;
        char path[] = "/tmp/bench_kcl_eval_XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd < 0)
            return t;
        const size_t length = std::char_traits<char>::length(kLuaScript);
        const bool written = ::write(fd, kLuaScript, length) == ssize_t(length);
        ::close(fd);
        std::FILE* pipe = written ? ::popen((std::string("lua5.4 ") + path).c_str(), "r") : nullptr;
        if (pipe != nullptr) {
            char name[64];
            double seconds = 0;
            while (std::fscanf(pipe, "%63s %lf", name, &seconds) == 2)
                if (seconds > 0)
                    t[name] = seconds;
            if (::pclose(pipe) != 0)
                t.clear();
        }
        ::unlink(path);
        return t;
    }();
    return times;
}

void perPass(benchmark::State& state, int passes)
{
    state.counters["ns_per_pass"] =
        benchmark::Counter(double(passes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The best of several calls of the function; a negative time when it failed.
double bestCall(const kest::Value& f, int runs)
{
    kest::Evaluator evaluator(nullptr, 64);
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        kest::Value result = evaluator.call(f, 0, nullptr);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (result.isError())
            return -1;
        benchmark::DoNotOptimize(result);
        best = std::min(best, took.count());
    }
    return best;
}

// Each iteration reports the best of several calls, as the Lua side does.
constexpr int kRunsPerIteration = 30;
constexpr int kRunsOfLongLoops = 10;

void runKcl(benchmark::State& state, const std::string& text, int passes, int runs = kRunsPerIteration)
{
    const kest::Value f = compiled(text);
    for (auto _ : state) {
        const double best = bestCall(f, runs);
        if (best < 0) {
            state.SkipWithError("the loop failed");
            return;
        }
        state.SetIterationTime(best);
    }
    perPass(state, passes);
}

void runLua(benchmark::State& state, const std::string& loop, int passes)
{
    const auto& times = luaTimes();
    const auto t = times.find(loop);
    for (auto _ : state) {
        if (t == times.end()) {
            state.SkipWithError("lua5.4 did not run (scripts/install-deps.sh installs it)");
            break;
        }
        state.SetIterationTime(t->second);
    }
    perPass(state, passes);
}

void BM_KclNumericLoop(benchmark::State& state) { runKcl(state, kNumericLoop, kNumericPasses); }
BENCHMARK(BM_KclNumericLoop)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(3);

void BM_Lua54NumericLoop(benchmark::State& state) { runLua(state, "numeric", kNumericPasses); }
BENCHMARK(BM_Lua54NumericLoop)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);

void BM_KclStringLoop(benchmark::State& state) { runKcl(state, kStringLoop, kStringPasses); }
BENCHMARK(BM_KclStringLoop)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(3);

void BM_Lua54StringLoop(benchmark::State& state) { runLua(state, "string", kStringPasses); }
BENCHMARK(BM_Lua54StringLoop)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);

void BM_KclListBuild(benchmark::State& state)
{
    const int n = int(state.range(0));
    runKcl(state, listBuild(n), n, kRunsOfLongLoops);
}
BENCHMARK(BM_KclListBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(3);

void BM_Lua54ListBuild(benchmark::State& state)
{
    runLua(state, "listBuild" + std::to_string(state.range(0)), int(state.range(0)));
}
BENCHMARK(BM_Lua54ListBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);

void BM_KclListAppend(benchmark::State& state)
{
    const int n = int(state.range(0));
    runKcl(state, listAppend(n), n, kRunsOfLongLoops);
}
BENCHMARK(BM_KclListAppend)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(3);

void BM_Lua54ListAppend(benchmark::State& state)
{
    runLua(state, "listAppend" + std::to_string(state.range(0)), int(state.range(0)));
}
BENCHMARK(BM_Lua54ListAppend)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);

void BM_KclMapBuild(benchmark::State& state)
{
    const int n = int(state.range(0));
    runKcl(state, mapBuild(n), n, kRunsOfLongLoops);
}
BENCHMARK(BM_KclMapBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(3);

void BM_Lua54MapBuild(benchmark::State& state)
{
    runLua(state, "mapBuild" + std::to_string(state.range(0)), int(state.range(0)));
}
BENCHMARK(BM_Lua54MapBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);

// The lookups alone: the build and lookups, less the build.
void BM_KclMapLookup(benchmark::State& state)
{
    const kest::Value both = compiled(mapLookup(true));
    const kest::Value build = compiled(mapLookup(false));
    for (auto _ : state) {
        const double withLookups = bestCall(both, kRunsPerIteration);
        const double buildOnly = bestCall(build, kRunsPerIteration);
        if (withLookups < 0 || buildOnly < 0) {
            state.SkipWithError("the loop failed");
            return;
        }
        state.SetIterationTime(std::max(withLookups - buildOnly, 1e-9));
    }
    perPass(state, kLookupPasses);
}
BENCHMARK(BM_KclMapLookup)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(3);

void BM_Lua54MapLookup(benchmark::State& state) { runLua(state, "mapLookup", kLookupPasses); }
BENCHMARK(BM_Lua54MapLookup)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);

} // namespace

#define OSC_KCL_BENCH(name) "BM_Kcl" name "/iterations:3/manual_time"
#define OSC_LUA_BENCH(name) "BM_Lua54" name "/iterations:1/manual_time"

// Targets: the numeric loop within 4x of Lua 5.4, the string loop within 2x,
// building lists and maps within 10x and in linear time (ten times the items
// in at most twelve times the time), map lookups within 3x.
OSC_BENCH_RATIO(OSC_KCL_BENCH("NumericLoop"), OSC_LUA_BENCH("NumericLoop"), 4.0);
OSC_BENCH_RATIO(OSC_KCL_BENCH("StringLoop"), OSC_LUA_BENCH("StringLoop"), 2.0);
OSC_BENCH_RATIO(OSC_KCL_BENCH("ListBuild/100000"), OSC_LUA_BENCH("ListBuild/100000"), 10.0);
OSC_BENCH_RATIO(OSC_KCL_BENCH("ListBuild/100000"), OSC_KCL_BENCH("ListBuild/10000"), 12.0);
OSC_BENCH_RATIO(OSC_KCL_BENCH("ListAppend/100000"), OSC_LUA_BENCH("ListAppend/100000"), 10.0);
OSC_BENCH_RATIO(OSC_KCL_BENCH("ListAppend/100000"), OSC_KCL_BENCH("ListAppend/10000"), 12.0);
OSC_BENCH_RATIO(OSC_KCL_BENCH("MapBuild/100000"), OSC_LUA_BENCH("MapBuild/100000"), 10.0);
OSC_BENCH_RATIO(OSC_KCL_BENCH("MapBuild/100000"), OSC_KCL_BENCH("MapBuild/10000"), 12.0);
OSC_BENCH_RATIO(OSC_KCL_BENCH("MapLookup"), OSC_LUA_BENCH("MapLookup"), 3.0);
