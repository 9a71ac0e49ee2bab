#include "scripting/LuaModule.h"

#include "scripting/lua/LuaAbortGuard.h"

#include <optional>

namespace luamodule {

namespace {

// Pushes a new table holding the members as functions (raw sets).
void pushFunctions(lua_State* L, std::span<const luabind::Member> members)
{
    luabind::needStack(L, 3);
    lua_createtable(L, 0, int(members.size()));
    for (const luabind::Member& m : members) {
        lua_pushstring(L, m.name);
        lua_pushcfunction(L, m.function);
        lua_rawset(L, -3);
    }
}

void rawSetField(lua_State* L, int table, const char* key)
{
    table = lua_absindex(L, table);
    lua_pushstring(L, key);
    lua_insert(L, -2);
    lua_rawset(L, table);
}

// Pushes {__index = api, __newindex = ignoreWrites} for the api at index.
void pushObjectMetatable(lua_State* L, int api)
{
    api = lua_absindex(L, api);
    luabind::needStack(L, 3);
    lua_createtable(L, 0, 2);
    lua_pushvalue(L, api);
    rawSetField(L, -2, "__index");
    lua_pushcfunction(L, ignoreWrites);
    rawSetField(L, -2, "__newindex");
}

// Pushes the table field key of the table at index (raw), or throws the
// not-loaded message of name when it holds no table.
void pushModuleTable(lua_State* L, int table, const char* key, const std::string& name)
{
    luabind::needStack(L, 2);
    lua_pushstring(L, key);
    if (lua_rawget(L, table) != LUA_TTABLE)
        throw luabind::Error(notLoadedText(name));
}

// The integer field sid of the table or userdata at index; nothing when it
// is missing, no integer, or cannot be read (a userdata without __index).
std::optional<lua_Integer> sidField(lua_State* L, int index)
{
    const int top = lua_gettop(L);
    try {
        const bool integer = luabind::getField(L, index, "sid") == LUA_TNUMBER && lua_isinteger(L, -1);
        const lua_Integer id = integer ? lua_tointeger(L, -1) : 0;
        lua_pop(L, 1);
        if (integer)
            return id;
    } catch (const luabind::LayerError&) {
        lua_settop(L, top);
    }
    return std::nullopt;
}

// The session id an argument names, or "Expected Session".
lua_Integer sessionIdOf(lua_State* L, int arg)
{
    const int type = lua_type(L, arg);
    if (type == LUA_TNUMBER && lua_isinteger(L, arg))
        return lua_tointeger(L, arg);
    if (type == LUA_TTABLE || type == LUA_TUSERDATA) {
        if (const auto id = sidField(L, arg))
            return *id;
    }
    throw luabind::Error(kExpectedSession);
}

} // namespace

std::string notLoadedText(const std::string& moduleName) { return moduleName + " library not loaded"; }

int ignoreWrites(lua_State*) { return 0; }

void registerModule(lua_State* L, const char* name)
{
    luabind::needStack(L, 4);
    lua_pushstring(L, LUA_LOADED_TABLE);
    if (lua_rawget(L, LUA_REGISTRYINDEX) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 16);
        lua_pushstring(L, LUA_LOADED_TABLE);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    const int loaded = lua_gettop(L);
    const int module = loaded - 1;
    const bool none = lua_isnil(L, module);
    lua_pushstring(L, name);
    if (none)
        lua_pushboolean(L, 1);
    else
        lua_pushvalue(L, module);
    lua_rawset(L, loaded);
    if (!none) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lua_pushstring(L, name);
        lua_pushvalue(L, module);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
}

void pushObjectModule(lua_State* L, lua_CFunction constructor, std::span<const luabind::Member> methods)
{
    luabind::needStack(L, 4);
    lua_createtable(L, 0, 3);
    const int module = lua_gettop(L);
    pushFunctions(L, methods);
    pushObjectMetatable(L, -1);
    rawSetField(L, module, "mt");
    rawSetField(L, module, "api");
    lua_pushcfunction(L, constructor);
    rawSetField(L, module, "new");
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, constructor);
    rawSetField(L, -2, "__call");
    lua_pushcfunction(L, ignoreWrites);
    rawSetField(L, -2, "__newindex");
    luabind::setMetatable(L, module);
}

void pushSubModule(lua_State* L, lua_CFunction constructor, std::span<const luabind::Member> methods)
{
    luabind::needStack(L, 4);
    lua_createtable(L, 0, 2);
    const int module = lua_gettop(L);
    lua_pushcfunction(L, constructor);
    rawSetField(L, module, "new");
    pushFunctions(L, methods);
    pushObjectMetatable(L, -1);
    rawSetField(L, module, "mt");
    lua_pop(L, 1); // the methods live on as the metatable's __index
}

void pushFunctionModule(lua_State* L, std::span<const luabind::Member> functions)
{
    pushFunctions(L, functions);
    luabind::needStack(L, 3);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, ignoreWrites);
    rawSetField(L, -2, "__newindex");
    luabind::setMetatable(L, -2);
}

void pushExtendedStandardTable(lua_State* L, const char* name, std::span<const luabind::Member> functions)
{
    luabind::needStack(L, 4);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, name);
    if (lua_rawget(L, -2) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
    }
    lua_remove(L, -2);
    for (const luabind::Member& m : functions) {
        lua_pushstring(L, m.name);
        lua_pushcfunction(L, m.function);
        lua_rawset(L, -3);
    }
}

lua_Integer beginConstruction(lua_State* L, const char* module, const char* subModule, int& nextArg)
{
    const int top = lua_gettop(L);
    const std::string moduleName = module;
    const std::string fullName = subModule ? moduleName + "." + subModule : moduleName;
    luabind::needStack(L, 4);
    lua_pushstring(L, LUA_LOADED_TABLE);
    if (lua_rawget(L, LUA_REGISTRYINDEX) != LUA_TTABLE)
        throw luabind::Error(notLoadedText(moduleName));
    pushModuleTable(L, top + 1, module, moduleName);
    int table = top + 2;
    if (subModule) {
        pushModuleTable(L, table, subModule, fullName);
        table = top + 3;
    }
    pushModuleTable(L, table, "mt", fullName);

    int arg = 1;
    if (arg <= top && lua_rawequal(L, arg, table))
        ++arg;
    const lua_Integer sessionId = arg <= top ? sessionIdOf(L, arg++) : ownSessionId(L);
    nextArg = arg;
    lua_replace(L, top + 1); // the mt goes where _LOADED was
    lua_settop(L, top + 1);
    return sessionId;
}

void pushObject(lua_State* L, lua_Integer sessionId)
{
    luabind::needStack(L, 3);
    lua_createtable(L, 0, 4);
    lua_pushinteger(L, sessionId);
    rawSetField(L, -2, "sid");
    lua_insert(L, -2);
    luabind::setMetatable(L, -2);
}

lua_Integer methodSessionId(lua_State* L)
{
    const int type = lua_type(L, 1);
    if (type != LUA_TTABLE && type != LUA_TUSERDATA)
        throw luabind::Error(kColonRequired);
    return sidField(L, 1).value_or(0);
}

lua_Integer ownSessionId(lua_State* L)
{
    luabind::needStack(L, 2);
    lua_pushstring(L, "_sid");
    const bool integer = lua_rawget(L, LUA_REGISTRYINDEX) == LUA_TNUMBER && lua_isinteger(L, -1);
    const lua_Integer id = integer ? lua_tointeger(L, -1) : 0;
    lua_pop(L, 1);
    return id;
}

} // namespace luamodule
