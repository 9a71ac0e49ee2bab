// The abort source, the interruption that installs the hook on request, the
// calls that catch errors, the coroutine functions and the installation.
#include "scripting/lua/LuaAbortGuard.h"

#include "scripting/lua/LuaAbortGuardParts.h"
#include "scripting/lua/LuaBind.h"
#include "scripting/lua/LuaValue.h"

#include <cerrno>
#include <csignal>
#include <cstring>

namespace luabind {

static_assert(LUA_EXTRASPACE >= sizeof(AbortSource*), "the abort source lives in the extra space");
static_assert(std::atomic<lua_State*>::is_always_lock_free, "read in a signal handler");

namespace {

// Go's runtime preempts its threads with this signal for the same reasons:
// ignored by default, left alone by debuggers, used by nothing else here.
constexpr int kInterruptSignal = SIGURG;

// The Lua thread that runs on this OS thread while a guarded state is
// attached here (null otherwise): the signal handler installs the hook in
// it. Written on this thread only, so the handler always sees where the
// script is.
thread_local std::atomic<lua_State*> tl_running{nullptr};

void onInterrupt(int)
{
    const int savedErrno = errno;
    if (lua_State* L = tl_running.load())
        guard::watch(L, 1);
    errno = savedErrno;
}

// Once per process; false when the handler could not be installed.
bool installInterruptHandler()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART; // a blocking read of the script goes on
        return sigaction(kInterruptSignal, &action, nullptr) == 0;
    }();
    return installed;
}

} // namespace

struct AbortSourceAccess {
    static void attach(AbortSource& source)
    {
        source.thread_.store(pthread_self());
        source.attached_.store(true);
    }
    static void detach(AbortSource& source) { source.attached_.store(false); }
};

void AbortSource::interruptScript() noexcept
{
    if (attached_.load())
        pthread_kill(thread_.load(), kInterruptSignal);
}

AbortSource* abortSource(lua_State* L) noexcept
{
    AbortSource* source = nullptr;
    std::memcpy(&source, lua_getextraspace(L), sizeof source);
    return source;
}

bool abortRequested(lua_State* L) noexcept
{
    const AbortSource* source = abortSource(L);
    return source && source->abortRequested();
}

void checkAborted(lua_State* L)
{
    if (abortRequested(L))
        throw LayerError(kAborted);
}

// ---- the hook and the runs of coroutines -------------------------------------

namespace guard {

void abortHook(lua_State* L, lua_Debug*)
{
    // Never unhooked here: an interruption may arm the thread between the
    // question and any change made after it.
    if (!abortRequested(L))
        return;
    // From now on every instruction asks: a bound function that reports a
    // failed callback as a value instead of raising it would otherwise let a
    // loop around it run on, the count always running out inside the
    // callback.
    watch(L, 1);
    lua_pushstring(L, kAborted);
    lua_error(L);
}

void watch(lua_State* L, int count) noexcept { lua_sethook(L, abortHook, LUA_MASKCOUNT, count); }

namespace {

// co runs on this OS thread from here; the thread that ran before.
lua_State* enter(lua_State* L, lua_State* co, bool askAtOnce)
{
    if (lua_gethook(L) == abortHook)
        watch(co, kAbortCheckInstructions);
    lua_State* previous = tl_running.exchange(co);
    // A request that came before the exchange reached the thread before.
    if (askAtOnce && abortRequested(L))
        watch(co, 1);
    return previous;
}

void leave(lua_State* L, lua_State* previous)
{
    tl_running.store(previous);
    if (abortRequested(L))
        watch(L, 1);
}

int closeThread(lua_State* co, lua_State* from)
{
#if LUA_VERSION_RELEASE_NUM >= 50406
    return lua_closethread(co, from);
#else
    (void)from;
    return lua_resetthread(co);
#endif
}

} // namespace

int resumeWatched(lua_State* L, lua_State* co, int nargs, int* results, bool askAtOnce)
{
    lua_State* previous = enter(L, co, askAtOnce);
    const int status = lua_resume(co, L, nargs, results);
    leave(L, previous);
    return status;
}

int closeWatched(lua_State* L, lua_State* co)
{
    lua_State* previous = enter(L, co, true);
    const int status = closeThread(co, L);
    leave(L, previous);
    return status;
}

} // namespace guard

namespace {

// ---- calls that catch errors -----------------------------------------------
// The base library's pcall and xpcall, written again: a failure is raised
// again while the abort is requested.

int finishCatching(lua_State* L, int status, lua_KContext extra)
{
    if (status != LUA_OK && status != LUA_YIELD) {
        if (abortRequested(L))
            return lua_error(L); // the error value is on top
        lua_pushboolean(L, 0);
        lua_pushvalue(L, -2);
        return 2;
    }
    return lua_gettop(L) - int(extra);
}

int guardedPcall(lua_State* L)
{
    luaL_checkany(L, 1);
    lua_pushboolean(L, 1); // the first result of a success
    lua_insert(L, 1);
    const int status = lua_pcallk(L, lua_gettop(L) - 2, LUA_MULTRET, 0, 0, finishCatching);
    return finishCatching(L, status, 0);
}

int guardedXpcall(lua_State* L)
{
    const int n = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    shieldMessageHandler(L);
    lua_replace(L, 2);
    lua_pushboolean(L, 1);
    lua_pushvalue(L, 1);
    lua_rotate(L, 3, 2); // handler, true, function, arguments
    const int status = lua_pcallk(L, n - 2, LUA_MULTRET, 2, 2, finishCatching);
    return finishCatching(L, status, 2);
}

int shieldedHandler(lua_State* L)
{
    if (abortRequested(L)) {
        lua_settop(L, 1);
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// ---- coroutines ------------------------------------------------------------
// The coroutine library's resume, wrap and close, written again: each runs
// the coroutine through resumeWatched or closeWatched, and resume and close
// raise a failure again while the abort is requested.

lua_State* checkCoroutine(lua_State* L, int arg)
{
    lua_State* co = lua_tothread(L, arg);
    luaL_argexpected(L, co, arg, lua_typename(L, LUA_TTHREAD));
    return co;
}

// Moves narg values to co and resumes it: the number of results moved back,
// or -1 with the error value on top.
int resumeMoving(lua_State* L, lua_State* co, int narg)
{
    if (!lua_checkstack(co, narg)) {
        lua_pushliteral(L, "too many arguments to resume");
        return -1;
    }
    lua_xmove(L, co, narg);
    int results = 0;
    const int status = guard::resumeWatched(L, co, narg, &results);
    if (status == LUA_OK || status == LUA_YIELD) {
        if (!lua_checkstack(L, results + 1)) {
            lua_pop(co, results);
            lua_pushliteral(L, "too many results to resume");
            return -1;
        }
        lua_xmove(co, L, results);
        return results;
    }
    lua_xmove(co, L, 1);
    return -1;
}

int guardedResume(lua_State* L)
{
    lua_State* co = checkCoroutine(L, 1);
    const int results = resumeMoving(L, co, lua_gettop(L) - 1);
    if (results < 0) {
        if (abortRequested(L))
            return lua_error(L);
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 1);
    lua_insert(L, -(results + 1));
    return results + 1;
}

// The function coroutine.wrap makes; upvalue 1 is its coroutine.
int resumeWrapped(lua_State* L)
{
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    const int results = resumeMoving(L, co, lua_gettop(L));
    if (results >= 0)
        return results;
    int status = lua_status(co);
    if (status != LUA_OK && status != LUA_YIELD) { // the coroutine failed: close it
        status = guard::closeWatched(L, co);
        lua_xmove(co, L, 1);
    }
    if (status != LUA_ERRMEM && lua_type(L, -1) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

int guardedWrap(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushcclosure(L, resumeWrapped, 1);
    return 1;
}

enum CoroutineState { Running, Dead, Suspended, Normal };
constexpr const char* kStateNames[] = {"running", "dead", "suspended", "normal"};

CoroutineState stateOf(lua_State* L, lua_State* co)
{
    if (L == co)
        return Running;
    switch (lua_status(co)) {
    case LUA_YIELD:
        return Suspended;
    case LUA_OK: {
        lua_Debug ar;
        if (lua_getstack(co, 0, &ar))
            return Normal;
        return lua_gettop(co) == 0 ? Dead : Suspended; // a function not started yet
    }
    default:
        return Dead; // ended with an error
    }
}

int guardedClose(lua_State* L)
{
    lua_State* co = checkCoroutine(L, 1);
    const CoroutineState state = stateOf(L, co);
    if (state != Dead && state != Suspended)
        return luaL_error(L, "cannot close a %s coroutine", kStateNames[state]);
    if (guard::closeWatched(L, co) == LUA_OK) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_xmove(co, L, 1);
    if (abortRequested(L))
        return lua_error(L);
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
}

// ---- installation (a body: raw access only) --------------------------------

// The table global name, pushed, or false (nothing pushed).
bool pushLibrary(lua_State* L, int globals, const char* name)
{
    lua_pushstring(L, name);
    if (lua_rawget(L, globals) == LUA_TTABLE)
        return true;
    lua_pop(L, 1);
    return false;
}

} // namespace

namespace guard {

void replaceField(lua_State* L, int table, const char* name, lua_CFunction function)
{
    lua_pushstring(L, name);
    const bool present = lua_rawget(L, table) == LUA_TFUNCTION;
    lua_pop(L, 1);
    if (!present)
        return;
    lua_pushstring(L, name);
    lua_pushcfunction(L, function);
    lua_rawset(L, table);
}

} // namespace guard

void shieldMessageHandler(lua_State* L)
{
    // The program's own handler reads the error value and the stack only:
    // it may run (and it writes its traceback from the right level).
    if (lua_type(L, -1) != LUA_TFUNCTION || lua_tocfunction(L, -1) == luaErrorHandler)
        return;
    lua_pushcclosure(L, shieldedHandler, 1);
}

void installAbortGuard(lua_State* L, AbortSource* source)
{
    needStack(L, 12);
    std::memcpy(lua_getextraspace(L), &source, sizeof source);
    const int top = lua_gettop(L);
    guard::createPrivateTable(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    const int globals = lua_gettop(L);
    guard::replaceField(L, globals, "pcall", guardedPcall);
    guard::replaceField(L, globals, "xpcall", guardedXpcall);
    if (pushLibrary(L, globals, "coroutine")) {
        const int coroutine = lua_gettop(L);
        guard::replaceField(L, coroutine, "resume", guardedResume);
        guard::replaceField(L, coroutine, "wrap", guardedWrap);
        guard::replaceField(L, coroutine, "close", guardedClose);
    }
    const int debug = pushLibrary(L, globals, "debug") ? lua_gettop(L) : 0;
    guard::replaceMetatableFunctions(L, globals, debug);
    if (debug)
        guard::replaceDebugFunctions(L, debug);
    guard::sealRegisteredMetatables(L);
    lua_settop(L, top);

    // Without the signal the state is watched all the time.
    if (!installInterruptHandler())
        guard::watch(L, kAbortCheckInstructions);
    tl_running.store(L);
    if (source) {
        AbortSourceAccess::attach(*source);
        if (source->abortRequested())
            guard::watch(L, 1);
    }
}

void detachAbortGuard(lua_State* L) noexcept
{
    if (AbortSource* source = abortSource(L))
        AbortSourceAccess::detach(*source);
    tl_running.store(nullptr);
}

} // namespace luabind
