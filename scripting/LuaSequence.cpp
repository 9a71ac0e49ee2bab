#include "scripting/LuaSequence.h"

#include "scripting/lua/LuaBind.h"

#include <string>

namespace luasequence {

namespace {

int lengthOperator(lua_State* L)
{
    lua_pushinteger(L, luaL_len(L, 1));
    return 1;
}

int indexOperator(lua_State* L)
{
    lua_gettable(L, 1);
    return 1;
}

// Calls operation with the value at index (and the key i for an index) in
// protected mode and leaves its result on top; its error is thrown as is.
void protectedRead(lua_State* L, lua_CFunction operation, int index, const lua_Integer* key)
{
    luabind::needStack(L, 3);
    index = lua_absindex(L, index);
    lua_pushcfunction(L, operation);
    lua_pushvalue(L, index);
    if (key)
        lua_pushinteger(L, *key);
    if (luabind::callProtected(L, key ? 2 : 1, 1, luabind::Handler::None) != LUA_OK) {
        const std::string message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : std::string();
        throw luabind::LayerError(message);
    }
}

} // namespace

bool isPlainTable(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TTABLE)
        return false;
    if (!lua_getmetatable(L, index))
        return true;
    lua_pop(L, 1);
    return false;
}

lua_Integer lengthOf(lua_State* L, int sequence)
{
    if (isPlainTable(L, sequence))
        return lua_Integer(lua_rawlen(L, sequence));
    protectedRead(L, lengthOperator, sequence, nullptr);
    const lua_Integer length = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return length;
}

void pushElement(lua_State* L, int sequence, lua_Integer i)
{
    if (isPlainTable(L, sequence)) {
        luabind::needStack(L, 1);
        lua_rawgeti(L, sequence, i);
    } else {
        protectedRead(L, indexOperator, sequence, &i);
    }
}

double numberAt(lua_State* L, int sequence, lua_Integer i, int arg)
{
    pushElement(L, sequence, i);
    if (lua_type(L, -1) != LUA_TNUMBER)
        luabind::argumentError(L, arg, luabind::kNotNumeric);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

} // namespace luasequence
