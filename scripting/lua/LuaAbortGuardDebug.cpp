// The debug library under the abort guard: getinfo, getlocal, setlocal,
// getupvalue and setupvalue written again so that they see Lua functions
// and their frames only; getregistry and sethook are gone. The inner values
// of C functions (their upvalues, the slots of their frames, the functions
// running at C levels) are the program's: originals the guard replaced,
// metatables on their way to an object, bodies that take raw pointers.
#include "scripting/lua/LuaAbortGuardParts.h"

#include <cstring>
#include <initializer_list>

namespace luabind {
namespace {

// The thread a debug function looks at: an optional first argument, this
// thread otherwise. arg is the index before the function's own arguments.
lua_State* threadArgument(lua_State* L, int& arg)
{
    if (lua_isthread(L, 1)) {
        arg = 1;
        return lua_tothread(L, 1);
    }
    arg = 0;
    return L;
}

void needThreadStack(lua_State* L, lua_State* L1, int n)
{
    if (L != L1 && !lua_checkstack(L1, n))
        luaL_error(L, "stack overflow");
}

// Whether the level that ar describes (from lua_getstack) runs a C function.
bool isCLevel(lua_State* L1, lua_Debug& ar)
{
    lua_getinfo(L1, "S", &ar);
    return std::strcmp(ar.what, "C") == 0;
}

// Moves the value that lua_getinfo left on L1's stack into field name of
// the table on top of L's stack.
void moveInfoValue(lua_State* L, lua_State* L1, const char* name)
{
    if (L == L1)
        lua_rotate(L, -2, 1); // the value is below the table
    else
        lua_xmove(L1, L, 1);
    lua_setfield(L, -2, name);
}

void dropInfoValue(lua_State* L, lua_State* L1)
{
    if (L == L1)
        lua_remove(L, -2);
    else
        lua_pop(L1, 1);
}

void setString(lua_State* L, const char* name, const char* value)
{
    lua_pushstring(L, value);
    lua_setfield(L, -2, name);
}

void setInteger(lua_State* L, const char* name, lua_Integer value)
{
    lua_pushinteger(L, value);
    lua_setfield(L, -2, name);
}

void setBoolean(lua_State* L, const char* name, bool value)
{
    lua_pushboolean(L, value);
    lua_setfield(L, -2, name);
}

bool has(const char* options, char option) { return std::strchr(options, option) != nullptr; }

int guardedGetinfo(lua_State* L)
{
    lua_Debug ar;
    int arg = 0;
    lua_State* L1 = threadArgument(L, arg);
    const char* options = luaL_optstring(L, arg + 2, "flnSrtu");
    needThreadStack(L, L1, 3);
    luaL_argcheck(L, options[0] != '>', arg + 2, "invalid option '>'");
    bool hideFunction = false;
    if (lua_isfunction(L, arg + 1)) {
        options = lua_pushfstring(L, ">%s", options);
        lua_pushvalue(L, arg + 1);
        lua_xmove(L, L1, 1);
    } else {
        if (!lua_getstack(L1, int(luaL_checkinteger(L, arg + 1)), &ar)) {
            luaL_pushfail(L);
            return 1;
        }
        hideFunction = isCLevel(L1, ar);
    }
    if (!lua_getinfo(L1, options, &ar))
        return luaL_argerror(L, arg + 2, "invalid option");
    lua_newtable(L);
    if (has(options, 'S')) {
        lua_pushlstring(L, ar.source, ar.srclen);
        lua_setfield(L, -2, "source");
        setString(L, "short_src", ar.short_src);
        setInteger(L, "linedefined", ar.linedefined);
        setInteger(L, "lastlinedefined", ar.lastlinedefined);
        setString(L, "what", ar.what);
    }
    if (has(options, 'l'))
        setInteger(L, "currentline", ar.currentline);
    if (has(options, 'u')) {
        setInteger(L, "nups", ar.nups);
        setInteger(L, "nparams", ar.nparams);
        setBoolean(L, "isvararg", ar.isvararg);
    }
    if (has(options, 'n')) {
        setString(L, "name", ar.name);
        setString(L, "namewhat", ar.namewhat);
    }
    if (has(options, 'r')) {
        setInteger(L, "ftransfer", ar.ftransfer);
        setInteger(L, "ntransfer", ar.ntransfer);
    }
    if (has(options, 't'))
        setBoolean(L, "istailcall", ar.istailcall);
    // lua_getinfo pushed the function first, then the lines.
    if (has(options, 'L'))
        moveInfoValue(L, L1, "activelines");
    if (has(options, 'f')) {
        if (hideFunction)
            dropInfoValue(L, L1);
        else
            moveInfoValue(L, L1, "func");
    }
    return 1;
}

int guardedGetlocal(lua_State* L)
{
    int arg = 0;
    lua_State* L1 = threadArgument(L, arg);
    const int n = int(luaL_checkinteger(L, arg + 2));
    if (lua_isfunction(L, arg + 1)) { // the parameter names of a function
        lua_pushvalue(L, arg + 1);
        lua_pushstring(L, lua_getlocal(L, nullptr, n));
        return 1;
    }
    lua_Debug ar;
    const int level = int(luaL_checkinteger(L, arg + 1));
    if (!lua_getstack(L1, level, &ar))
        return luaL_argerror(L, arg + 1, "level out of range");
    needThreadStack(L, L1, 1);
    const char* name = isCLevel(L1, ar) ? nullptr : lua_getlocal(L1, &ar, n);
    if (!name) {
        luaL_pushfail(L);
        return 1;
    }
    lua_xmove(L1, L, 1);
    lua_pushstring(L, name);
    lua_rotate(L, -2, 1);
    return 2;
}

int guardedSetlocal(lua_State* L)
{
    int arg = 0;
    lua_State* L1 = threadArgument(L, arg);
    lua_Debug ar;
    const int level = int(luaL_checkinteger(L, arg + 1));
    const int n = int(luaL_checkinteger(L, arg + 2));
    if (!lua_getstack(L1, level, &ar))
        return luaL_argerror(L, arg + 1, "level out of range");
    luaL_checkany(L, arg + 3);
    lua_settop(L, arg + 3);
    needThreadStack(L, L1, 1);
    if (isCLevel(L1, ar)) {
        luaL_pushfail(L);
        return 1;
    }
    lua_xmove(L, L1, 1);
    const char* name = lua_setlocal(L1, &ar, n);
    if (!name)
        lua_pop(L1, 1); // lua_setlocal leaves the value when there is no such local
    lua_pushstring(L, name);
    return 1;
}

// A C function shows no upvalues.
int accessUpvalue(lua_State* L, bool get)
{
    const int n = int(luaL_checkinteger(L, 2));
    luaL_checktype(L, 1, LUA_TFUNCTION);
    if (lua_iscfunction(L, 1))
        return 0;
    const char* name = get ? lua_getupvalue(L, 1, n) : lua_setupvalue(L, 1, n);
    if (!name)
        return 0;
    lua_pushstring(L, name);
    if (get) {
        lua_insert(L, -2);
        return 2;
    }
    return 1;
}

int guardedGetupvalue(lua_State* L) { return accessUpvalue(L, true); }

int guardedSetupvalue(lua_State* L)
{
    luaL_checkany(L, 3);
    return accessUpvalue(L, false);
}

} // namespace

namespace guard {

void replaceDebugFunctions(lua_State* L, int debug)
{
    // The registry holds the program's metatables and the guard's own
    // table; a hook of the script's would replace the abort hook.
    for (const char* name : {"getregistry", "sethook"}) {
        lua_pushstring(L, name);
        lua_pushnil(L);
        lua_rawset(L, debug);
    }
    replaceField(L, debug, "getinfo", guardedGetinfo);
    replaceField(L, debug, "getlocal", guardedGetlocal);
    replaceField(L, debug, "setlocal", guardedSetlocal);
    replaceField(L, debug, "getupvalue", guardedGetupvalue);
    replaceField(L, debug, "setupvalue", guardedSetupvalue);
}

} // namespace guard
} // namespace luabind
