// Finalisers under the abort guard: the sentinels that run a script's
// finalisers watched, the sealed metatables, and the guard's setmetatable,
// debug.setmetatable and debug.getmetatable.
#include "scripting/lua/LuaAbortGuard.h"
#include "scripting/lua/LuaAbortGuardParts.h"
#include "scripting/lua/LuaBind.h"

namespace luabind {
namespace {

// The registry key of the guard's private table: an address no script can
// make, in a registry no script can reach.
const char kGuardTableKey = 0;

// Pushes a new table with weak keys.
void pushWeakKeyTable(lua_State* L)
{
    lua_createtable(L, 0, 0);
    lua_createtable(L, 0, 1);
    lua_pushstring(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
}

// ---- sentinels -------------------------------------------------------------
// A sentinel is the table {object, armed}: its private metatable has __gc =
// runFinalizer, so Lua finalises the sentinel exactly when it would have
// finalised the object, which the sentinel resurrects for the call. The
// table of sentinels has weak keys: an object's sentinel lives as long as
// the object.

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
    // A coroutine of its own, watched from its first instruction: Lua runs
    // this function with hooks off, the coroutine runs with them. After an
    // abort a finaliser still has its few instructions, as any code has
    // before the next check: a short clean-up ends.
    lua_State* co = lua_newthread(L);
    guard::watch(co, kAbortCheckInstructions);
    lua_pushvalue(L, 5);
    lua_pushvalue(L, 3);
    lua_xmove(L, co, 2);
    int results = 0;
    (void)guard::resumeWatched(L, co, 1, &results, false); // errors in finalisers are dropped, as Lua drops them
    return 0;
}

// Sets the table (or nil) at mt as the metatable of the value at object.
// When the value is finalisable and the metatable has a __gc field, Lua is
// kept from marking the value (the field is hidden while the metatable is
// set) and a sentinel takes the finaliser over. Needs 8 free stack slots;
// raises only memory errors.
void setGuardedMetatable(lua_State* L, int object, int mt)
{
    object = lua_absindex(L, object);
    mt = lua_absindex(L, mt);
    const int top = lua_gettop(L);
    const int type = lua_type(L, object);
    bool finalisable = false;
    if ((type == LUA_TTABLE || type == LUA_TUSERDATA) && lua_type(L, mt) == LUA_TTABLE) {
        lua_pushstring(L, "__gc");
        finalisable = lua_rawget(L, mt) != LUA_TNIL;
        lua_pop(L, 1);
    }
    if (finalisable)
        finalisable = guard::pushPrivate(L, guard::Sentinels) && guard::pushPrivate(L, guard::SentinelMeta);
    if (!finalisable) {
        lua_settop(L, top);
        lua_pushvalue(L, mt);
        lua_setmetatable(L, object);
        return;
    }
    const int sentinels = top + 1;
    const int sentinelMeta = top + 2;
    // Everything that allocates comes first: the sentinel, unarmed.
    lua_pushvalue(L, object);
    const bool hasSentinel = lua_rawget(L, sentinels) != LUA_TNIL;
    lua_pop(L, 1);
    if (!hasSentinel) {
        lua_createtable(L, 2, 0);
        lua_pushvalue(L, object);
        lua_rawseti(L, -2, 1);
        lua_pushvalue(L, sentinelMeta);
        lua_setmetatable(L, -2);
        lua_pushvalue(L, object);
        lua_pushvalue(L, -2);
        lua_rawset(L, sentinels);
    } else {
        lua_pushnil(L); // keeps the slots below in place
    }
    const int sentinel = top + 3;
    lua_pushstring(L, "__gc");
    const int key = top + 4;
    lua_pushvalue(L, key);
    lua_rawget(L, mt);
    const int finaliser = top + 5;
    // Nothing below allocates: the key exists, so clearing and restoring it
    // only writes its slot.
    lua_pushvalue(L, key);
    lua_pushnil(L);
    lua_rawset(L, mt);
    lua_pushvalue(L, mt);
    lua_setmetatable(L, object);
    lua_pushvalue(L, key);
    lua_pushvalue(L, finaliser);
    lua_rawset(L, mt);
    if (!hasSentinel) {
        lua_pushboolean(L, 1);
        lua_rawseti(L, sentinel, 2); // within the array part made above
    }
    lua_settop(L, top);
}

// Whether the value at index has a sealed metatable.
bool hasSealedMetatable(lua_State* L, int index)
{
    if (!lua_getmetatable(L, index))
        return false;
    const bool sealed = guard::isSealed(L, -1);
    lua_pop(L, 1);
    return sealed;
}

int guardedSetmetatable(lua_State* L)
{
    const int t = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argexpected(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table");
    if (luaL_getmetafield(L, 1, "__metatable") != LUA_TNIL)
        return luaL_error(L, "cannot change a protected metatable");
    lua_settop(L, 2);
    luaL_checkstack(L, 8, nullptr);
    setGuardedMetatable(L, 1, 2);
    lua_settop(L, 1);
    return 1;
}

int guardedDebugSetmetatable(lua_State* L)
{
    const int t = lua_type(L, 2);
    luaL_argexpected(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table");
    lua_settop(L, 2);
    luaL_checkstack(L, 8, nullptr);
    // Lua has marked such an object for its own finaliser already.
    if (hasSealedMetatable(L, 1))
        return luaL_error(L, "cannot change a protected metatable");
    setGuardedMetatable(L, 1, 2);
    lua_settop(L, 1);
    return 1;
}

int guardedDebugGetmetatable(lua_State* L)
{
    luaL_checkany(L, 1);
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    if (guard::isSealed(L, -1)) {
        lua_pushstring(L, "__metatable");
        lua_rawget(L, -2);
    }
    return 1;
}

} // namespace

namespace guard {

void createPrivateTable(lua_State* L)
{
    needStack(L, 4);
    lua_createtable(L, FieldCount, 0);
    pushWeakKeyTable(L);
    lua_rawseti(L, -2, Sentinels);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, runFinalizer);
    lua_setfield(L, -2, "__gc");
    lua_rawseti(L, -2, SentinelMeta);
    pushWeakKeyTable(L);
    lua_rawseti(L, -2, Sealed);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kGuardTableKey);
}

bool pushPrivate(lua_State* L, Field field)
{
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kGuardTableKey) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return false;
    }
    lua_rawgeti(L, -1, field);
    lua_remove(L, -2);
    return true;
}

bool isSealed(lua_State* L, int index)
{
    index = lua_absindex(L, index);
    if (!pushPrivate(L, Sealed)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushvalue(L, index);
    const bool sealed = lua_rawget(L, -2) != LUA_TNIL;
    lua_pop(L, 2);
    return sealed;
}

void sealRegisteredMetatables(lua_State* L)
{
    needStack(L, 4);
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE) {
            lua_pushstring(L, "__gc");
            const bool finalises = lua_rawget(L, -2) != LUA_TNIL;
            lua_pop(L, 1);
            if (finalises)
                sealMetatable(L, -1); // writes into that table, not the registry
        }
        lua_pop(L, 1);
    }
}

void replaceMetatableFunctions(lua_State* L, int globals, int debug)
{
    replaceField(L, globals, "setmetatable", guardedSetmetatable);
    if (debug) {
        replaceField(L, debug, "setmetatable", guardedDebugSetmetatable);
        replaceField(L, debug, "getmetatable", guardedDebugGetmetatable);
    }
}

} // namespace guard

void setMetatable(lua_State* L, int index)
{
    index = lua_absindex(L, index);
    if (!abortSource(L)) {
        lua_setmetatable(L, index);
        return;
    }
    needStack(L, 8);
    setGuardedMetatable(L, index, lua_gettop(L));
    lua_pop(L, 1);
}

void sealMetatable(lua_State* L, int index)
{
    index = lua_absindex(L, index);
    needStack(L, 5);
    if (!guard::pushPrivate(L, guard::Sealed)) { // no guard
        lua_pop(L, 1);
        return;
    }
    const int sealed = lua_gettop(L);
    lua_pushvalue(L, index);
    if (lua_rawget(L, sealed) != LUA_TNIL) {
        lua_pop(L, 2);
        return;
    }
    lua_pop(L, 1);
    // What getmetatable gives: a copy to read, whose changes reach nothing.
    lua_createtable(L, 0, 8);
    const int copy = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, index)) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, copy);
    }
    lua_pushstring(L, "__metatable");
    lua_pushvalue(L, copy);
    lua_rawset(L, index);
    lua_pushvalue(L, index);
    lua_pushboolean(L, 1);
    lua_rawset(L, sealed);
    lua_pop(L, 2);
}

} // namespace luabind
