// A console Lua line against a bare Lua state: the GUI thread's share of
// runLua("1") (a state set up with the program's modules, the line loaded,
// the task handed to a worker) and the whole round trip to the task's end,
// each against luaL_newstate + luaL_openlibs + load + lua_close.

#include "BenchRatio.h"
#include "BenchScriptHost.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace {

using oscbench::BenchScriptHost;
using oscbench::scriptHost;

void BM_BareLuaState(benchmark::State& state)
{
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        luaL_loadstring(L, "return 1");
        lua_close(L);
    }
}
BENCHMARK(BM_BareLuaState);

void BM_RunLuaGuiThread(benchmark::State& state)
{
    BenchScriptHost& h = scriptHost();
    for (auto _ : state) {
        const int id = h.api->runLua(QStringLiteral("1"));
        state.PauseTiming();
        h.waitFor(id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RunLuaGuiThread);

void BM_RunLuaRoundTrip(benchmark::State& state)
{
    BenchScriptHost& h = scriptHost();
    for (auto _ : state)
        h.waitFor(h.api->runLua(QStringLiteral("1")));
}
BENCHMARK(BM_RunLuaRoundTrip);

OSC_BENCH_RATIO("BM_RunLuaGuiThread", "BM_BareLuaState", 5.0);
OSC_BENCH_RATIO("BM_RunLuaRoundTrip", "BM_BareLuaState", 20.0);

} // namespace
