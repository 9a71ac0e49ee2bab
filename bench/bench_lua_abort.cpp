#include "BenchRatio.h"
#include "scripting/lua/LuaAbortGuard.h"
#include "scripting/lua/LuaBind.h"

#include <QMutex>
#include <QMutexLocker>

#include <benchmark/benchmark.h>

// A Lua loop of 10^8 iterations with the abort guard installed against the
// same loop without it. The source answers as a worker does: one lock of a
// mutex around its flag, every 100 instructions.

namespace {

struct MutexSource : luabind::AbortSource {
    mutable QMutex mutex;
    bool flag = false;
    bool abortRequested() const noexcept override
    {
        QMutexLocker lock(&mutex);
        return flag;
    }
};

constexpr char kLoop[] = "local n = 0 for i = 1, 100000000 do n = n + i end return n";

int setUp(lua_State* L)
{
    auto* source = static_cast<luabind::AbortSource*>(lua_touserdata(L, 1));
    luaL_openlibs(L);
    if (source)
        luabind::installAbortGuard(L, source);
    return 0;
}

void runLoop(benchmark::State& state, luabind::AbortSource* source)
{
    for (auto _ : state) {
        state.PauseTiming();
        lua_State* L = luabind::newState();
        lua_pushcfunction(L, luabind::wrap<setUp>);
        lua_pushlightuserdata(L, source);
        lua_pcall(L, 1, 0, 0);
        luaL_loadstring(L, kLoop);
        state.ResumeTiming();
        if (lua_pcall(L, 0, 1, 0) != LUA_OK)
            state.SkipWithError(lua_tostring(L, -1));
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        state.PauseTiming();
        lua_close(L);
        state.ResumeTiming();
    }
}

void BM_LuaLoopGuarded(benchmark::State& state)
{
    MutexSource source;
    runLoop(state, &source);
}
BENCHMARK(BM_LuaLoopGuarded)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LuaLoopPlain(benchmark::State& state) { runLoop(state, nullptr); }
BENCHMARK(BM_LuaLoopPlain)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

OSC_BENCH_RATIO("BM_LuaLoopGuarded/iterations:3", "BM_LuaLoopPlain/iterations:3", 2.5);
