// C function bodies, argument errors and the typed readers.
#include "scripting/lua/LuaBind.h"

#include "scripting/lua/LuaBindState.h"

#include <cstring>
#include <exception>

namespace luabind {
namespace detail {
namespace {

// The message of a program failure: the prefix, then the text, which may
// hold any bytes.
void pushProgramError(lua_State* L, const char* text, std::size_t length)
{
    lua_pushstring(L, kErrorPrefix);
    lua_pushlstring(L, text, length);
    lua_concat(L, 2);
}

} // namespace

int runBody(lua_State* L, lua_CFunction body) noexcept
{
    const BodyScope scope;
    try {
        return body(L);
    } catch (const LayerError& e) {
        lua_settop(L, 0); // arguments and partial results are of no use now
        lua_pushstring(L, e.what());
    } catch (const std::exception& e) {
        lua_settop(L, 0);
        pushProgramError(L, e.what(), std::strlen(e.what()));
    } catch (const std::string& text) {
        lua_settop(L, 0);
        pushProgramError(L, text.data(), text.size());
    } catch (const char* text) {
        lua_settop(L, 0);
        pushProgramError(L, text ? text : "", text ? std::strlen(text) : 0);
    } catch (...) {
        lua_settop(L, 0);
        lua_pushstring(L, kUnknownException);
    }
    return kRaise;
}

} // namespace detail

namespace {

// Where package.loaded holds the running function: "module.field", or a
// global's own name; "?" when it is nowhere. Raw reads only.
std::string loadedName(lua_State* L, lua_Debug& ar)
{
    if (!lua_checkstack(L, 6))
        return "?";
    const int top = lua_gettop(L);
    lua_getinfo(L, "f", &ar);
    const int function = top + 1;
    lua_pushstring(L, LUA_LOADED_TABLE);
    const bool haveLoaded = lua_rawget(L, LUA_REGISTRYINDEX) == LUA_TTABLE;
    std::string name;
    lua_pushnil(L);
    while (haveLoaded && name.empty() && lua_next(L, top + 2)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE) {
            lua_pushnil(L);
            while (lua_next(L, -2)) {
                if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, function)) {
                    name = std::string(lua_tostring(L, -4)) + "." + lua_tostring(L, -2);
                    lua_pop(L, 2);
                    break;
                }
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    if (name.rfind(LUA_GNAME ".", 0) == 0)
        name.erase(0, 3);
    return name.empty() ? "?" : name;
}

} // namespace

void argumentError(lua_State* L, int arg, std::string_view reason)
{
    // As luaL_argerror words it, without raising: a method counts its
    // arguments after self, a function called without a name (through
    // pcall, say) is named by where the loaded modules hold it.
    lua_Debug ar;
    std::string text;
    if (!lua_getstack(L, 0, &ar)) {
        text = "bad argument #" + std::to_string(arg);
    } else {
        lua_getinfo(L, "n", &ar);
        const std::string name = ar.name ? ar.name : loadedName(L, ar);
        if (ar.namewhat && std::strcmp(ar.namewhat, "method") == 0) {
            --arg;
            if (arg == 0)
                throw LayerError("calling '" + name + "' on bad self (" + std::string(reason) + ")");
        }
        text = "bad argument #" + std::to_string(arg) + " to '" + name + "'";
    }
    throw LayerError(text + " (" + std::string(reason) + ")");
}

void needStack(lua_State* L, int n)
{
    if (!lua_checkstack(L, n))
        throw LayerError(kStackFull);
}

namespace {

bool isNumber(lua_State* L, int arg) { return lua_type(L, arg) == LUA_TNUMBER; }

lua_Integer integerOf(lua_State* L, int arg)
{
    if (!isNumber(L, arg))
        argumentError(L, arg, kNotNumeric);
    if (!lua_isinteger(L, arg))
        argumentError(L, arg, kNotInteger);
    return lua_tointeger(L, arg);
}

std::string stringOf(lua_State* L, int index)
{
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length); // a string: no conversion
    return std::string(text, length);
}

} // namespace

double checkNumber(lua_State* L, int arg)
{
    if (!isNumber(L, arg))
        argumentError(L, arg, kNotNumeric);
    return lua_tonumber(L, arg);
}

lua_Integer checkInteger(lua_State* L, int arg) { return integerOf(L, arg); }

int checkInt(lua_State* L, int arg)
{
    const lua_Integer value = integerOf(L, arg);
    if (value < INT32_MIN || value > INT32_MAX)
        argumentError(L, arg, kNotInteger);
    return int(value);
}

bool checkBoolean(lua_State* L, int arg)
{
    if (lua_type(L, arg) != LUA_TBOOLEAN)
        argumentError(L, arg, kNotBoolean);
    return lua_toboolean(L, arg) != 0;
}

std::string checkString(lua_State* L, int arg)
{
    if (lua_type(L, arg) != LUA_TSTRING)
        argumentError(L, arg, kNotString);
    return stringOf(L, arg);
}

void checkTableLike(lua_State* L, int arg)
{
    const int type = lua_type(L, arg);
    if (type == LUA_TTABLE)
        return;
    if (type == LUA_TUSERDATA && lua_getmetatable(L, arg)) {
        lua_pop(L, 1);
        return;
    }
    argumentError(L, arg, kNotTableLike);
}

std::optional<double> optNumber(lua_State* L, int arg)
{
    if (lua_isnoneornil(L, arg))
        return std::nullopt;
    return checkNumber(L, arg);
}

std::optional<lua_Integer> optInteger(lua_State* L, int arg)
{
    if (lua_isnoneornil(L, arg))
        return std::nullopt;
    return checkInteger(L, arg);
}

std::optional<bool> optBoolean(lua_State* L, int arg)
{
    if (lua_isnoneornil(L, arg))
        return std::nullopt;
    return checkBoolean(L, arg);
}

std::optional<std::string> optString(lua_State* L, int arg)
{
    if (lua_isnoneornil(L, arg))
        return std::nullopt;
    return checkString(L, arg);
}

// ---- fields ----------------------------------------------------------------

namespace {

// Runs lua_getfield on (object, key) inside a protected call.
int getFieldProtected(lua_State* L)
{
    lua_getfield(L, 1, lua_tostring(L, 2));
    return 1;
}

[[noreturn]] void fieldError(const char* key, const char* reason)
{
    throw LayerError(std::string("bad field '") + key + "' (" + reason + ")");
}

// Pushes the field and tells whether it holds a value (nil is popped).
bool pushedField(lua_State* L, int index, const char* key)
{
    if (getField(L, index, key) != LUA_TNIL)
        return true;
    lua_pop(L, 1);
    return false;
}

} // namespace

int getField(lua_State* L, int index, const char* key)
{
    index = lua_absindex(L, index);
    needStack(L, 3);
    if (lua_type(L, index) == LUA_TTABLE && !lua_getmetatable(L, index)) {
        lua_pushstring(L, key);
        return lua_rawget(L, index); // no metatable: nothing can run
    }
    if (lua_type(L, index) == LUA_TTABLE)
        lua_pop(L, 1); // the metatable
    lua_pushcfunction(L, getFieldProtected);
    lua_pushvalue(L, index);
    lua_pushstring(L, key);
    if (callProtected(L, 2, 1, Handler::None) != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        throw LayerError(message ? message : "error in an __index metamethod");
    }
    return lua_type(L, -1);
}

std::optional<double> fieldNumber(lua_State* L, int index, const char* key)
{
    if (!pushedField(L, index, key))
        return std::nullopt;
    if (!isNumber(L, -1))
        fieldError(key, kNotNumeric);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

std::optional<lua_Integer> fieldInteger(lua_State* L, int index, const char* key)
{
    if (!pushedField(L, index, key))
        return std::nullopt;
    if (!isNumber(L, -1))
        fieldError(key, kNotNumeric);
    if (!lua_isinteger(L, -1))
        fieldError(key, kNotInteger);
    const lua_Integer value = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return value;
}

std::optional<bool> fieldBoolean(lua_State* L, int index, const char* key)
{
    if (!pushedField(L, index, key))
        return std::nullopt;
    if (lua_type(L, -1) != LUA_TBOOLEAN)
        fieldError(key, kNotBoolean);
    const bool value = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return value;
}

std::optional<std::string> fieldString(lua_State* L, int index, const char* key)
{
    if (!pushedField(L, index, key))
        return std::nullopt;
    if (lua_type(L, -1) != LUA_TSTRING)
        fieldError(key, kNotString);
    std::string value = stringOf(L, -1);
    lua_pop(L, 1);
    return value;
}

} // namespace luabind
