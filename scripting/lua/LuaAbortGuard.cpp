// The abort hook and the functions the guard wraps. The wrappers raise Lua
// errors themselves, so they are plain C in spirit: no C++ object is alive
// in any of them when lua_error or a luaL_ check may jump.
#include "scripting/lua/LuaAbortGuard.h"

#include "scripting/lua/LuaBind.h"

#include <cstring>

namespace luabind {

static_assert(LUA_EXTRASPACE >= sizeof(AbortSource*), "the abort source lives in the extra space");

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

namespace {

void abortHook(lua_State* L, lua_Debug*)
{
    if (abortRequested(L)) {
        // From now on every instruction asks: a bound function that reports
        // a failed callback as a value instead of raising it would otherwise
        // let a loop around it run on, the count always running out inside
        // the callback.
        lua_sethook(L, abortHook, LUA_MASKCOUNT, 1);
        lua_pushstring(L, kAborted);
        lua_error(L);
    }
}

// ---- calls that catch errors -----------------------------------------------
// Each wrapper checks its arguments as the original does (so that the
// messages name the wrapper's call site, as they named the original's),
// calls the original (upvalue 1) with a continuation, so that yields across
// it keep working, and then raises a failure again while an abort is
// requested. Every original returns false and the error value on failure.

int finishCatching(lua_State* L, int, lua_KContext)
{
    if (lua_type(L, 1) == LUA_TBOOLEAN && !lua_toboolean(L, 1) && abortRequested(L)) {
        lua_settop(L, 2);
        return lua_error(L);
    }
    return lua_gettop(L);
}

int callOriginal(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_callk(L, lua_gettop(L) - 1, LUA_MULTRET, 0, finishCatching);
    return finishCatching(L, LUA_OK, 0);
}

int guardedPcall(lua_State* L)
{
    luaL_checkany(L, 1);
    return callOriginal(L);
}

int guardedXpcall(lua_State* L)
{
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    shieldMessageHandler(L);
    lua_replace(L, 2);
    return callOriginal(L);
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

int guardedCoroutineCall(lua_State* L) // resume and close
{
    luaL_checktype(L, 1, LUA_TTHREAD);
    return callOriginal(L);
}

} // namespace

void shieldMessageHandler(lua_State* L)
{
    if (lua_type(L, -1) != LUA_TFUNCTION || lua_iscfunction(L, -1))
        return;
    lua_pushcclosure(L, shieldedHandler, 1);
}

namespace {

// ---- finalisers ------------------------------------------------------------
// A sentinel is the table {object, armed}: its private metatable (upvalue 3
// of the setters) has __gc = runFinalizer, so Lua finalises the sentinel
// exactly when it would have finalised the object, which the sentinel
// resurrects for the call. The table of sentinels (upvalue 2) has weak keys:
// an object's sentinel lives as long as the object. (Upvalue 1, the
// original setter, is not needed: the setters do its work themselves.)

int runFinalizer(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TTABLE || lua_rawgeti(L, 1, 2) != LUA_TBOOLEAN)
        return 0; // never armed: its setter failed half way
    lua_rawgeti(L, 1, 1);
    if (!lua_getmetatable(L, 3))
        return 0;
    lua_pushstring(L, "__gc"); // as Lua does, the finaliser is looked up now
    if (lua_rawget(L, 4) == LUA_TNIL)
        return 0;
    // A new coroutine runs with hooks; it inherits the hook and the source.
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 5);
    lua_pushvalue(L, 3);
    lua_xmove(L, co, 2);
    int results = 0;
    (void)lua_resume(co, L, 1, &results); // errors in finalisers are dropped, as Lua drops them
    return 0;
}

// Sets the metatable at 2 (a table or nil) on the value at 1. When the value
// is finalisable and the metatable has a __gc field, Lua is kept from
// marking the value (the field is hidden while the metatable is set) and a
// sentinel takes the finaliser over.
void setGuardedMetatable(lua_State* L)
{
    luaL_checkstack(L, 6, nullptr);
    const int type = lua_type(L, 1);
    bool finalisable = false;
    if ((type == LUA_TTABLE || type == LUA_TUSERDATA) && lua_type(L, 2) == LUA_TTABLE) {
        lua_pushstring(L, "__gc");
        finalisable = lua_rawget(L, 2) != LUA_TNIL;
        lua_pop(L, 1);
    }
    if (!finalisable) {
        lua_pushvalue(L, 2);
        lua_setmetatable(L, 1);
        return;
    }
    // Everything that allocates comes first: the sentinel, unarmed.
    lua_pushvalue(L, 1);
    const bool hasSentinel = lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL;
    lua_pop(L, 1);
    if (!hasSentinel) {
        lua_createtable(L, 2, 0);
        lua_pushvalue(L, 1);
        lua_rawseti(L, -2, 1);
        lua_pushvalue(L, lua_upvalueindex(3));
        lua_setmetatable(L, -2);
        lua_pushvalue(L, 1);
        lua_pushvalue(L, -2);
        lua_rawset(L, lua_upvalueindex(2));
    } else {
        lua_pushnil(L); // keeps the slots below in place
    }
    lua_pushstring(L, "__gc");
    lua_pushvalue(L, -1);
    lua_rawget(L, 2);
    // 3 sentinel or nil, 4 "__gc", 5 the finaliser. Nothing below allocates:
    // the key exists, so clearing and restoring it only writes its slot.
    lua_pushvalue(L, 4);
    lua_pushnil(L);
    lua_rawset(L, 2);
    lua_pushvalue(L, 2);
    lua_setmetatable(L, 1);
    lua_pushvalue(L, 4);
    lua_pushvalue(L, 5);
    lua_rawset(L, 2);
    if (!hasSentinel) {
        lua_pushboolean(L, 1);
        lua_rawseti(L, 3, 2); // within the array part made above
    }
    lua_settop(L, 2);
}

int guardedSetmetatable(lua_State* L)
{
    const int t = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argexpected(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table");
    if (luaL_getmetafield(L, 1, "__metatable") != LUA_TNIL)
        return luaL_error(L, "cannot change a protected metatable");
    lua_settop(L, 2);
    setGuardedMetatable(L);
    lua_settop(L, 1);
    return 1;
}

int guardedDebugSetmetatable(lua_State* L)
{
    const int t = lua_type(L, 2);
    luaL_argexpected(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table");
    lua_settop(L, 2);
    setGuardedMetatable(L);
    lua_settop(L, 1);
    return 1;
}

// ---- installation (a body: raw access only) --------------------------------

// Replaces table[name], when it is a function, by function with the
// original as upvalue 1 and the extraUpvalues values on top of the stack
// (popped either way) after it.
void wrapField(lua_State* L, int table, const char* name, lua_CFunction function, int extraUpvalues)
{
    lua_pushstring(L, name);
    if (lua_rawget(L, table) != LUA_TFUNCTION) {
        lua_pop(L, 1 + extraUpvalues);
        return;
    }
    lua_insert(L, -1 - extraUpvalues);
    lua_pushcclosure(L, function, 1 + extraUpvalues);
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_rawset(L, table);
}

// Pushes upvalue copies for the setters: the sentinels and their metatable.
void pushSentinelUpvalues(lua_State* L, int sentinels, int sentinelMeta)
{
    lua_pushvalue(L, sentinels);
    lua_pushvalue(L, sentinelMeta);
}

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

void installAbortGuard(lua_State* L, AbortSource* source)
{
    needStack(L, 12);
    std::memcpy(lua_getextraspace(L), &source, sizeof source);
    lua_sethook(L, abortHook, LUA_MASKCOUNT, kAbortCheckInstructions);

    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    const int globals = lua_gettop(L);

    lua_createtable(L, 0, 0); // the sentinels, by object
    lua_createtable(L, 0, 1);
    lua_pushstring(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    const int sentinels = lua_gettop(L);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, runFinalizer);
    lua_setfield(L, -2, "__gc");
    const int sentinelMeta = lua_gettop(L);

    wrapField(L, globals, "pcall", guardedPcall, 0);
    wrapField(L, globals, "xpcall", guardedXpcall, 0);
    pushSentinelUpvalues(L, sentinels, sentinelMeta);
    wrapField(L, globals, "setmetatable", guardedSetmetatable, 2);
    if (pushLibrary(L, globals, "coroutine")) {
        const int coroutine = lua_gettop(L);
        wrapField(L, coroutine, "resume", guardedCoroutineCall, 0);
        wrapField(L, coroutine, "close", guardedCoroutineCall, 0);
    }
    if (pushLibrary(L, globals, "debug")) {
        const int debug = lua_gettop(L);
        pushSentinelUpvalues(L, sentinels, sentinelMeta);
        wrapField(L, debug, "setmetatable", guardedDebugSetmetatable, 2);
    }
    lua_settop(L, top);
}

} // namespace luabind
