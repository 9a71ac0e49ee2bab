// The abort guard: an abort from another thread ends every loop, whatever
// the script does to catch it or to run code with hooks off (finalisers,
// message handlers, the functions and metatables the guard keeps from it);
// no hook runs before the request; and with no abort requested the
// functions the guard replaces behave as Lua's own (checked against the
// reference interpreter).

#include "scripting/lua/LuaAbortGuard.h"

#include "LuaTestState.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace luabind;

namespace {

// The source of a test state. A script asks for the abort with ready(): a
// thread of the source's own then requests it, as a worker's abort comes
// from the GUI thread.
class ThreadedSource : public AbortSource
{
public:
    ThreadedSource()
        : requester_([this] {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return ready_ || quit_; });
            if (ready_)
                request();
        })
    {}
    ~ThreadedSource()
    {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        requester_.join();
    }
    ThreadedSource(const ThreadedSource&) = delete;
    ThreadedSource& operator=(const ThreadedSource&) = delete;

    bool abortRequested() const noexcept override { return flag_.load(); }
    // The request as a worker makes it: the flag, then the interruption.
    void request()
    {
        flag_ = true;
        interruptScript();
    }
    // The flag alone, without interruption.
    void raiseFlag() { flag_ = true; }
    void ready()
    {
        {
            const std::lock_guard lock(mutex_);
            ready_ = true;
        }
        wake_.notify_all();
    }

private:
    std::atomic<bool> flag_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ready_ = false;
    bool quit_ = false;
    std::thread requester_;
};

ThreadedSource& threadedSourceOf(lua_State* L) { return *static_cast<ThreadedSource*>(abortSource(L)); }

int readyBody(lua_State* L)
{
    threadedSourceOf(L).ready();
    return 0;
}

int requestNowBody(lua_State* L)
{
    threadedSourceOf(L).request();
    return 0;
}

int raiseFlagBody(lua_State* L)
{
    threadedSourceOf(L).raiseFlag();
    return 0;
}

int abortCheckBody(lua_State* L)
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

int guardInstallBody(lua_State* L)
{
    installAbortGuard(L, static_cast<AbortSource*>(lua_touserdata(L, 1)));
    return 0;
}

// A test state with the guard and the functions ready(), requestNow(),
// raiseFlag(), check() (the abort check of bound functions), finalised()
// (counts calls) and protectedCall().
struct GuardedState {
    ThreadedSource source;
    LuaTestState lua;

    GuardedState()
    {
        lua.define("ready", wrap<readyBody>);
        lua.define("requestNow", wrap<requestNowBody>);
        lua.define("raiseFlag", wrap<raiseFlagBody>);
        lua.define("check", wrap<abortCheckBody>);
        lua.define("finalised", wrap<finalisedBody>);
        lua.define("protectedCall", wrap<protectedCallBody>);
        lua_pushcfunction(lua.L, wrap<guardInstallBody>);
        lua_pushlightuserdata(lua.L, &source);
        EXPECT_EQ(callProtected(lua.L, 1, 0), LUA_OK);
    }
    ~GuardedState() { detachAbortGuard(lua.L); }
};

// The first line of an error value (the message handler adds a traceback).
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

constexpr char kLoop[] = "function() while true do end end";

TEST(LuaAbortGuard, AStateWithoutGuardHasNoSource)
{
    LuaTestState lua;
    EXPECT_EQ(abortSource(lua.L), nullptr);
    EXPECT_FALSE(abortRequested(lua.L));
    EXPECT_EQ(lua.results("return 1"), "1");
}

TEST(LuaAbortGuard, NoScriptOutlivesARequestFromAnotherThread)
{
    // Each script prepares its way out, calls ready() (the request follows
    // from another thread) and loops. The error that ends it: the abort's
    // own, or whatever a catching call failed with while the abort was
    // requested (null: any).
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"ready() local n = 0 while true do n = n + 1 end", kAborted},
        {"ready() while true do pcall(function() while true do end end) end", kAborted},
        {"ready() while true do xpcall(function() while true do end end, function(m) return m end) end", kAborted},
        {"ready() while true do local ok = pcall(error, 'caught') end", "caught"},
        // in a coroutine, resumed, wrapped, or closed while its __close loops
        {"local co = coroutine.create(function() ready() while true do end end)\n"
         "while true do coroutine.resume(co) end",
         kAborted},
        {"local co = coroutine.create(function() while true do coroutine.yield() end end)\n"
         "ready() while true do coroutine.resume(co) end",
         kAborted},
        {"while true do pcall(coroutine.wrap(function() ready() while true do end end)) end", nullptr},
        {"local co = coroutine.create(function()\n"
         "  local x <close> = setmetatable({}, {__close = function() ready() while true do end end})\n"
         "  coroutine.yield()\n"
         "end)\n"
         "coroutine.resume(co)\n"
         "while true do coroutine.close(co) end",
         kAborted},
        // message handlers that loop: xpcall's, and a script's own global;
        // C functions as handlers that call a string's metamethods
        {"ready() while true do xpcall(error, function() while true do end end) end", nullptr},
        {"ready() while true do xpcall(function() while true do end end, function() while true do end end) end",
         nullptr},
        {"_G['lua.errHandler'] = function() while true do end end\n"
         "ready() while true do protectedCall(function() while true do end end) end",
         kAborted},
        {"getmetatable('').__tostring = function() while true do end end\n"
         "ready() while true do xpcall(function() while true do end end, tostring) end",
         kAborted},
        {"getmetatable('').__call = function() while true do end end\n"
         "ready() while true do xpcall(function() while true do end end, pcall) end",
         kAborted},
        {"getmetatable('').__tostring = function() while true do end end\n"
         "_G['lua.errHandler'] = tostring\n"
         "ready() while true do protectedCall(function() while true do end end) end",
         kAborted},
        // finalisers, which Lua runs without hooks: set by the script, put
        // into a metatable it was handed, or a coroutine a finaliser resumes
        {"setmetatable({}, {__gc = function() while true do end end})\n"
         "ready() while true do collectgarbage() end",
         kAborted},
        {"debug.setmetatable({}, {__gc = function() while true do end end})\n"
         "ready() while true do collectgarbage() end",
         kAborted},
        {"local mt = {__gc = true}\n"
         "setmetatable({}, mt)\n"
         "mt.__gc = function() while true do end end\n"
         "ready() while true do collectgarbage() end",
         kAborted},
        {"local co = coroutine.wrap(function() while true do end end)\n"
         "setmetatable({}, {__gc = function() co() end})\n"
         "ready() while true do collectgarbage() end",
         kAborted},
        {"getmetatable(vector(1)).__gc = function() while true do end end\n"
         "ready() while true do local v = vector(2) collectgarbage() end",
         kAborted},
        {"debug.getmetatable(vector(1)).__gc = function() while true do end end\n"
         "ready() while true do local v = vector(2) collectgarbage() end",
         kAborted},
        {"getmetatable(io.stdout).__gc = function() while true do end end\n"
         "ready() while true do local f = io.tmpfile() collectgarbage() end",
         kAborted},
        {"pcall(debug.setmetatable, io.tmpfile(), {__gc = function() while true do end end})\n"
         "ready() while true do collectgarbage() end",
         kAborted},
        // the originals of the functions the guard replaces
        {"local x = debug.getupvalue(xpcall, 1) or xpcall\n"
         "ready() while true do x(function() while true do end end, function() while true do end end) end",
         nullptr},
        {"local set = debug.getupvalue(setmetatable, 1) or setmetatable\n"
         "set({}, {__gc = function() while true do end end})\n"
         "ready() while true do collectgarbage() end",
         kAborted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const HangGuard hang(c.script);
        GuardedState state;
        const int status = state.lua.run(c.script);
        EXPECT_EQ(status, LUA_ERRRUN);
        if (c.error) {
            EXPECT_EQ(firstLine(lua_tostring(state.lua.L, -1)), c.error);
        }
        EXPECT_TRUE(abortRequested(state.lua.L));
    }
}

TEST(LuaAbortGuard, NoHookRunsBeforeTheRequestButInFinalisers)
{
    GuardedState state;
    EXPECT_EQ(state.lua.results("return debug.gethook()"), "nil");
    EXPECT_EQ(state.lua.results("return coroutine.wrap(function() return debug.gethook() end)()"), "nil");
    // A finaliser, and a coroutine it runs, are watched all the time.
    EXPECT_EQ(state.lua.results("local seen\n"
                                "setmetatable({}, {__gc = function()\n"
                                "  seen = {debug.gethook(), coroutine.wrap(function() return debug.gethook() end)()}\n"
                                "end})\n"
                                "collectgarbage() return seen[1], seen[2]"),
              "external hook,external hook");
    EXPECT_EQ(state.lua.results("return debug.gethook()"), "nil");
}

TEST(LuaAbortGuard, ClosingAnAbortedStateEndsItsLoopingFinalisers)
{
    finalisedCount = 0;
    {
        const HangGuard hang("looping finaliser at close");
        GuardedState state;
        ASSERT_EQ(state.lua.run("setmetatable({}, {__gc = function() finalised() while true do end end})\n"
                                "setmetatable({}, {__gc = function() finalised() end})\n"
                                "raiseFlag()"),
                  LUA_OK);
    } // lua_close runs both finalisers: the looping one is stopped
    EXPECT_EQ(finalisedCount, 2);
}

TEST(LuaAbortGuard, ARequestOnTheScriptsOwnThreadStopsTheNextInstruction)
{
    GuardedState state;
    EXPECT_EQ(state.lua.run("requestNow() never = true"), LUA_ERRRUN);
    EXPECT_EQ(firstLine(lua_tostring(state.lua.L, -1)), kAborted);
    lua_getglobal(state.lua.L, "never");
    EXPECT_TRUE(lua_isnil(state.lua.L, -1));
}

TEST(LuaAbortGuard, TheCheckOfBoundFunctionsRaisesThePlainText)
{
    GuardedState state;
    EXPECT_EQ(state.lua.results("return check()"), "true");
    // pcall hands the abort on; the first line is the plain text.
    EXPECT_EQ(firstLine(state.lua.results("raiseFlag() return pcall(check)")), "error: Aborted");
    EXPECT_TRUE(abortRequested(state.lua.L));
}

TEST(LuaAbortGuard, TheProgramsMetatablesAndTheInsidesOfCFunctionsStayOutOfReach)
{
    // Each snippet returns what a script reaches; all in one guarded state.
    const struct {
        const char* script;
        const char* result;
    } cases[] = {
        {"return debug.getregistry, debug.sethook", "nil,nil"},
        // a copy to read, whose changes reach nothing
        {"local mt = getmetatable(vector(1)) return mt.__name, mt == debug.getmetatable(vector(2))", "OsVector,true"},
        {"local called = false\n"
         "getmetatable(vector(1)).__gc = function() called = true end\n"
         "do local v = vector(2) end collectgarbage() collectgarbage() return called",
         "false"},
        {"local called = false\n"
         "debug.getmetatable(io.stdout).__gc = function() called = true end\n"
         "do local f = io.tmpfile() end collectgarbage() collectgarbage() return called",
         "false"},
        {"return pcall(debug.setmetatable, io.stdout, {})", "false,cannot change a protected metatable"},
        {"return pcall(debug.setmetatable, vector(1), nil)", "false,cannot change a protected metatable"},
        {"return tostring(vector(1.5, 'V')), io.type(io.stdout)", "1.5[V],file"},
        // C functions: no upvalues, no stack slots, no function at a C level
        {"return debug.getupvalue(string.gmatch('a', 'a'), 1)", ""},
        {"return debug.setupvalue(coroutine.wrap(print), 1, 5)", ""},
        {"local seen table.sort({3, 1, 2}, function(a, b)\n"
         "  seen = {debug.getlocal(2, 1), debug.getinfo(2, 'f').func, debug.getinfo(2, 'S').what,\n"
         "          debug.setlocal(2, 1, 5)} return a < b end)\n"
         "return seen[1], seen[2], seen[3], seen[4]",
         "nil,nil,C,nil"},
        {"local found = 0\n"
         "load(function() for level = 1, 10 do\n"
         "  local info = debug.getinfo(level, 'f') if info and info.func then found = found + 1 end\n"
         "end end)\n"
         "return found",
         "2"}, // the reader and the chunk: load itself is a C level
        // what the debug library is for still works on Lua functions
        {"local up = 7 local function f() return up end\n"
         "return debug.getupvalue(f, 1), debug.setupvalue(f, 1, 8), f()",
         "up,up,8"}, // a call before the last gives one value
        {"local x = 3 return debug.getlocal(1, 1), debug.setlocal(1, 1, 4), x", "x,x,4"},
    };
    GuardedState state;
    for (const auto& c : cases)
        EXPECT_EQ(state.lua.results(c.script), c.result) << c.script;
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

TEST(LuaAbortGuard, WithoutARequestTheReplacedFunctionsBehaveAsLuasOwn)
{
    const std::vector<std::string> snippets = {
        // setmetatable: result, checks and messages
        "local t = {} return setmetatable(t, {}) == t",
        "return select(2, pcall(setmetatable, 1, {}))",
        "return select(2, pcall(setmetatable, {}, 1))",
        "local t = setmetatable({}, {__metatable = 1}) return select(2, pcall(setmetatable, t, {}))",
        "return debug.setmetatable(5, nil)",
        "return select(2, pcall(debug.setmetatable, {}, 1))",
        "local mt = {} return debug.getmetatable(setmetatable({}, mt)) == mt",
        "return debug.getmetatable({})",
        "return select(2, pcall(debug.getmetatable))",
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
        "return select(2, xpcall(error, type, {}))",
        "return select('#', xpcall(function() return 1, 2 end, print))",
        "return select(2, pcall(pcall))",
        "return select(2, pcall(xpcall, print))",
        "return select('#', pcall(function() return 1, 2, 3 end))",
        // coroutines
        "return select(2, pcall(coroutine.resume, 1))",
        "local co = coroutine.create(function() end) coroutine.resume(co) return select(2, coroutine.resume(co))",
        "local co = coroutine.create(function(a, b) local c = coroutine.yield(a + b) return c * 2 end)\n"
        "local _, s = coroutine.resume(co, 1, 2) local ok, d = coroutine.resume(co, 5)\n"
        "return s .. ',' .. d .. ',' .. tostring(ok) .. ',' .. coroutine.status(co)",
        "return select(2, coroutine.resume(coroutine.running()))",
        "local co = coroutine.create(function() error('e', 0) end) coroutine.resume(co)\n"
        "return select(2, coroutine.close(co))",
        "local co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co)\n"
        "return coroutine.close(co), coroutine.status(co)",
        "return select(2, pcall(coroutine.close, coroutine.running()))",
        "local outer outer = coroutine.create(function()\n"
        "  local inner = coroutine.create(function() return select(2, pcall(coroutine.close, outer)) end)\n"
        "  return select(2, coroutine.resume(inner)) end)\n"
        "return select(2, coroutine.resume(outer))",
        "return select(2, pcall(coroutine.wrap, 1))",
        "local f = coroutine.wrap(function(a) local b = coroutine.yield(a * 2) return b + 1 end)\n"
        "return f(4) .. ',' .. f(9)",
        "local f = coroutine.wrap(function() error('inner', 0) end) return select(2, pcall(f))",
        "local f = coroutine.wrap(function() error({}) end) return type(select(2, pcall(f)))",
        "local f = coroutine.wrap(function() end) f() return select(2, pcall(f))",
        "local log = {} local f = coroutine.wrap(function()\n"
        "  local x <close> = setmetatable({}, {__close = function(_, e) log[#log + 1] = e end})\n"
        "  error('w', 0) end)\n"
        "pcall(f) return log[1]",
        // yields across the replaced functions
        "local co = coroutine.wrap(function()\n"
        "  local ok, v = pcall(function() return coroutine.yield(1) + 1 end)\n"
        "  return tostring(ok) .. v end)\n"
        "co() return co(41)",
        "local co = coroutine.wrap(function()\n"
        "  local ok, v = xpcall(function() return coroutine.yield(1) + 1 end, print)\n"
        "  return tostring(ok) .. v end)\n"
        "co() return co(41)",
        "local co = coroutine.wrap(function()\n"
        "  local inner = coroutine.create(function() coroutine.yield(5) end)\n"
        "  local _, v = coroutine.resume(inner) coroutine.yield(v) return 'end' end)\n"
        "return co() .. co()",
        // the debug library on Lua functions and levels
        "local i = debug.getinfo(1, 'Sl') return i.what .. ',' .. math.type(i.currentline)",
        "local function f(a, b, ...) end local i = debug.getinfo(f, 'u')\n"
        "return i.nups .. ',' .. i.nparams .. ',' .. tostring(i.isvararg)",
        "local function f() return debug.getinfo(1, 'n').name end local n = f() return n",
        "return debug.getinfo(1, 'f').func ~= nil",
        "local i = debug.getinfo(print) return i.what .. ',' .. i.short_src",
        "return debug.getinfo(100)",
        "return select(2, pcall(debug.getinfo, 1, '>S'))",
        "return select(2, pcall(debug.getinfo, 1, 'q'))",
        "return select(2, pcall(debug.getinfo, {}))",
        "local co = coroutine.create(function() local y = 5 coroutine.yield() end) coroutine.resume(co)\n"
        "local i = debug.getinfo(co, 1, 'S') return i.what .. ',' .. debug.getinfo(co, 0, 'S').what",
        "local co = coroutine.create(function() local y = 5 coroutine.yield() end) coroutine.resume(co)\n"
        "return debug.getlocal(co, 1, 1)",
        "local co = coroutine.create(function() local y = 5 coroutine.yield() return y end) coroutine.resume(co)\n"
        "debug.setlocal(co, 1, 1, 9) return select(2, coroutine.resume(co))",
        "local function f(a, b) end return debug.getlocal(f, 2)",
        "return select(2, pcall(debug.getlocal, 100, 1))",
        "return select(2, pcall(debug.setlocal, 100, 1, 1))",
        "return select(2, pcall(debug.setlocal, 1, 1))",
        "local a = 1 return debug.getlocal(1, 5)",
        "local function f(...) return debug.getlocal(1, -2) end return f(7, 8)",
        "return select(2, pcall(debug.getupvalue, 1, 1))",
        "local u = 1 local function f() return u end return (debug.getupvalue(f, 2))",
        "return select(2, pcall(debug.setupvalue, print, 1))",
        "return debug.getinfo(1, 'r').ftransfer",
        "return debug.getinfo(1, 't').istailcall",
        "local function f() return debug.getinfo(1, 'L').activelines ~= nil end return f()",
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
