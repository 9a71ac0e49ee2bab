// The abort guard: an abort ends every loop, whatever the script does to
// catch it, finalisers included; and with no abort requested the wrapped
// functions behave as Lua's own (checked against the reference interpreter).

#include "scripting/lua/LuaAbortGuard.h"

#include "LuaTestState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace luabind;

namespace {

struct FlagSource : AbortSource {
    std::atomic<bool> flag{false};
    mutable std::atomic<int> asked{0};
    bool abortRequested() const noexcept override
    {
        ++asked;
        return flag.load();
    }
};

FlagSource& sourceOf(lua_State* L) { return *static_cast<FlagSource*>(abortSource(L)); }

int requestAbortBody(lua_State* L)
{
    sourceOf(L).flag = true;
    return 0;
}

int checkBody(lua_State* L)
{
    checkAborted(L);
    lua_pushboolean(L, 1);
    return 1;
}

// protectedCall(f): calls f through callProtected with the handler global,
// as bound functions do; true when it returned.
int protectedCallBody(lua_State* L)
{
    lua_settop(L, 1);
    lua_pushboolean(L, callProtected(L, 0, 0) == LUA_OK);
    return 1;
}

int finalisedCount = 0;
int finalisedBody(lua_State*)
{
    ++finalisedCount;
    return 0;
}

int installBody(lua_State* L)
{
    installAbortGuard(L, static_cast<AbortSource*>(lua_touserdata(L, 1)));
    return 0;
}

// A test state with the guard and the functions requestAbort(), check()
// (the abort check of bound functions) and finalised() (counts calls).
struct GuardedState {
    FlagSource source;
    LuaTestState lua;

    GuardedState()
    {
        lua_pushcfunction(lua.L, wrap<installBody>);
        lua_pushlightuserdata(lua.L, &source);
        EXPECT_EQ(callProtected(lua.L, 1, 0), LUA_OK);
        lua.define("requestAbort", wrap<requestAbortBody>);
        lua.define("check", wrap<checkBody>);
        lua.define("finalised", wrap<finalisedBody>);
        lua.define("protectedCall", wrap<protectedCallBody>);
    }
};

// The first line of an error value (the message handler adds a traceback).
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(LuaAbortGuard, AStateWithoutGuardHasNoSource)
{
    LuaTestState lua;
    EXPECT_EQ(abortSource(lua.L), nullptr);
    EXPECT_FALSE(abortRequested(lua.L));
    EXPECT_EQ(lua.results("return 1"), "1");
}

TEST(LuaAbortGuard, NoWayOfCatchingOutlivesTheRequest)
{
    // The error that ends the script: the abort's own, or whatever a catching
    // call failed with while the abort was requested (null: any).
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"while true do end", kAborted},
        {"while true do pcall(function() while true do end end) end", kAborted},
        {"while true do xpcall(function() while true do end end, function(m) return m end) end", kAborted},
        {"while true do local ok = pcall(error, 'caught') end", "caught"},
        // in a coroutine, resumed, wrapped, or closed while its __close loops
        {"local co = coroutine.create(function() while true do end end)\n"
         "while true do coroutine.resume(co) end",
         kAborted},
        {"while true do pcall(coroutine.wrap(function() while true do end end)) end", nullptr},
        {"local co = coroutine.create(function()\n"
         "  local x <close> = setmetatable({}, {__close = function() while true do end end})\n"
         "  coroutine.yield()\n"
         "end)\n"
         "coroutine.resume(co)\n"
         "while true do coroutine.close(co) end",
         kAborted},
        // message handlers that loop: xpcall's, and a script's own global
        {"while true do xpcall(error, function() while true do end end) end", nullptr},
        {"while true do xpcall(function() while true do end end, function() while true do end end) end", nullptr},
        {"_G['lua.errHandler'] = function() while true do end end\n"
         "while true do protectedCall(function() while true do end end) end",
         kAborted},
        // finalisers, which Lua runs without hooks
        {"setmetatable({}, {__gc = function() while true do end end})\n"
         "while true do collectgarbage() end",
         kAborted},
        {"debug.setmetatable({}, {__gc = function() while true do end end})\n"
         "while true do collectgarbage() end",
         kAborted},
        {"local mt = {__gc = true}\n"
         "setmetatable({}, mt)\n"
         "mt.__gc = function() while true do end end\n"
         "while true do collectgarbage() end",
         kAborted},
    };
    for (const auto& c : cases) {
        GuardedState state;
        const int status = state.lua.run(std::string("requestAbort()\n") + c.script);
        EXPECT_EQ(status, LUA_ERRRUN) << c.script;
        if (c.error) {
            EXPECT_EQ(firstLine(lua_tostring(state.lua.L, -1)), c.error) << c.script;
        }
    }
}

TEST(LuaAbortGuard, ARequestFromAnotherThreadEndsALoopThatIsRunning)
{
    GuardedState state;
    std::thread requester([&] {
        while (state.source.asked.load() < 10)
            std::this_thread::yield();
        state.source.flag = true;
    });
    const int status = state.lua.run("local n = 0 while true do n = n + 1 end");
    requester.join();
    EXPECT_EQ(status, LUA_ERRRUN);
    EXPECT_EQ(firstLine(lua_tostring(state.lua.L, -1)), kAborted);
}

TEST(LuaAbortGuard, ClosingAnAbortedStateEndsItsLoopingFinalisers)
{
    finalisedCount = 0;
    {
        GuardedState state;
        ASSERT_EQ(state.lua.run("setmetatable({}, {__gc = function() finalised() while true do end end})\n"
                                "setmetatable({}, {__gc = function() finalised() end})\n"
                                "requestAbort()"),
                  LUA_OK);
    } // lua_close runs both finalisers: the looping one is stopped
    EXPECT_EQ(finalisedCount, 2);
}

TEST(LuaAbortGuard, TheCheckOfBoundFunctionsRaisesThePlainText)
{
    GuardedState state;
    EXPECT_EQ(state.lua.results("return check()"), "true");
    // pcall hands the abort on; the first line is the plain text.
    EXPECT_EQ(firstLine(state.lua.results("requestAbort() return pcall(check)")), "error: Aborted");
    EXPECT_TRUE(abortRequested(state.lua.L));
}

// Runs each snippet (a function body) in the reference interpreter and
// returns what each returned, through tostring, one line each.
std::string referenceResults(const std::vector<std::string>& snippets)
{
    std::ostringstream script;
    for (const std::string& s : snippets)
        script << "print(tostring((function()\n" << s << "\nend)()))\n";
    const std::string path = testing::TempDir() + "abort_guard_reference.lua";
    std::ofstream(path, std::ios::binary) << script.str();
    FILE* pipe = popen((std::string(OSC_LUA_INTERPRETER) + " " + path).c_str(), "r");
    std::string output;
    if (!pipe)
        return output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    pclose(pipe);
    std::remove(path.c_str());
    return output;
}

TEST(LuaAbortGuard, WithoutARequestTheWrappedFunctionsBehaveAsLuasOwn)
{
    const std::vector<std::string> snippets = {
        // setmetatable: result, checks and messages
        "local t = {} return setmetatable(t, {}) == t",
        "return select(2, pcall(setmetatable, 1, {}))",
        "return select(2, pcall(setmetatable, {}, 1))",
        "local t = setmetatable({}, {__metatable = 1}) return select(2, pcall(setmetatable, t, {}))",
        "return debug.setmetatable(5, nil)",
        "return select(2, pcall(debug.setmetatable, {}, 1))",
        // finalisers: once, with the object, newest first, the field read late
        "local log = {}\n"
        "for i = 1, 3 do setmetatable({}, {__gc = function(o) log[#log + 1] = i end}) end\n"
        "collectgarbage() collectgarbage() return table.concat(log, ',')",
        "local log = {}\n"
        "do local t = setmetatable({name = 'a'}, {__gc = function(o) log[#log + 1] = o.name end}) end\n"
        "collectgarbage() collectgarbage() collectgarbage() return table.concat(log, ',')",
        "local done = false local mt = {__gc = true} setmetatable({}, mt)\n"
        "mt.__gc = function() done = true end collectgarbage() return done",
        "local done = false local mt = {} setmetatable({}, mt)\n"
        "mt.__gc = function() done = true end collectgarbage() return done",
        "local n = 0 local mt = {__gc = function() n = n + 1 end}\n"
        "do local t = setmetatable({}, mt) setmetatable(t, mt) end collectgarbage() collectgarbage() return n",
        "local done = false local t = setmetatable({}, {__gc = function() done = true end})\n"
        "setmetatable(t, nil) t = nil collectgarbage() return done",
        "local f = function() end return getmetatable(setmetatable({}, {__gc = f})).__gc == f",
        "local saved setmetatable({}, {__gc = function(o) saved = o end}) collectgarbage()\n"
        "return type(saved)",
        // calls that catch
        "return select(2, pcall(error, 'x'))",
        "return select(2, xpcall(error, function(m) return 'h:' .. m end, 'x'))",
        "return select(2, xpcall(error, function() error('in handler', 0) end, 'x'))",
        "return select('#', xpcall(function() return 1, 2 end, print))",
        "return select(2, pcall(pcall))",
        "return select(2, pcall(xpcall, print))",
        "return select(2, pcall(coroutine.resume, 1))",
        "local co = coroutine.create(function() end) coroutine.resume(co) return select(2, coroutine.resume(co))",
        "local co = coroutine.create(function() error('e', 0) end) coroutine.resume(co)\n"
        "return select(2, coroutine.close(co))",
        "return select('#', pcall(function() return 1, 2, 3 end))",
        // yields across the wrappers
        "local co = coroutine.wrap(function()\n"
        "  local ok, v = pcall(function() return coroutine.yield(1) + 1 end)\n"
        "  return tostring(ok) .. v end)\n"
        "co() return co(41)",
        "local co = coroutine.wrap(function()\n"
        "  local inner = coroutine.create(function() coroutine.yield(5) end)\n"
        "  local _, v = coroutine.resume(inner) coroutine.yield(v) return 'end' end)\n"
        "return co() .. co()",
    };
    std::string ours;
    for (const std::string& s : snippets) {
        GuardedState state;
        const int status = state.lua.run("return tostring((function()\n" + s + "\nend)())");
        ours += (status == LUA_OK ? std::string(lua_tostring(state.lua.L, 1))
                                  : "error " + firstLine(lua_tostring(state.lua.L, -1))) +
                "\n";
    }
    EXPECT_EQ(ours, referenceResults(snippets));
}

} // namespace
