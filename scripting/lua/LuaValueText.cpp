// The text form of Lua values, string literals, the message handler and the
// status codes of Lua calls.
#include "scripting/lua/LuaValue.h"

#include "core/value/Status.h"
#include "scripting/lua/LuaBind.h"
#include "scripting/lua/LuaValueTables.h"

#include <algorithm>
#include <charconv>

using luavalue::pointerText;

namespace {

void appendInteger(std::string& out, lua_Integer value)
{
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

// printf "%f" in the C locale whatever the process locale: to_chars with a
// precision is defined as printf's conversion. 1e308 needs 316 characters.
void appendFloat(std::string& out, lua_Number value)
{
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    out.append(text, result.ptr);
}

void appendString(std::string& out, lua_State* L, int index, char quote)
{
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    if (quote == 0) {
        out.append(text, length);
        return;
    }
    out += quote;
    out += quoteLuaString(std::string(text, length), quote);
    out += quote;
}

void appendText(std::string& out, lua_State* L, int index, LuaVisitedSet& visited, char quote, int depth);

void appendTable(std::string& out, lua_State* L, int table, LuaVisitedSet& visited, char quote, int depth)
{
    const void* address = lua_topointer(L, table);
    if (depth >= kLuaConversionDepth || !visited.insert(address).second) {
        out += pointerText("table", address);
        return;
    }
    if (luavalue::metaToString(L, table, out))
        return;
    const luavalue::TableShape shape = luavalue::tableShape(L, table);
    out += '{';
    if (shape.list) {
        // Raw reads by position: nothing the items run can upset them. A
        // __len may claim any length: the text stops at the list bound.
        const lua_Integer n = std::min<lua_Integer>(shape.length, kest::Value::kMaxListItems);
        luabind::needStack(L, 1);
        for (lua_Integer i = 1; i <= n; ++i) {
            if (i > 1)
                out += ',';
            lua_rawgeti(L, table, i);
            appendText(out, L, lua_gettop(L), visited, quote, depth + 1);
            lua_pop(L, 1);
        }
    } else {
        bool first = true;
        luavalue::forEachPair(L, table, shape, [&](int key, int value) {
            if (!first)
                out += ',';
            first = false;
            out += '[';
            appendText(out, L, key, visited, quote, depth + 1);
            out += "]=";
            appendText(out, L, value, visited, quote, depth + 1);
        });
    }
    out += '}';
}

void appendText(std::string& out, lua_State* L, int index, LuaVisitedSet& visited, char quote, int depth)
{
    switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
        out += lua_toboolean(L, index) ? "true" : "false";
        break;
    case LUA_TNUMBER:
        if (lua_isinteger(L, index))
            appendInteger(out, lua_tointeger(L, index));
        else
            appendFloat(out, lua_tonumber(L, index));
        break;
    case LUA_TSTRING:
        appendString(out, L, index, quote);
        break;
    case LUA_TTABLE:
        appendTable(out, L, index, visited, quote, depth);
        break;
    case LUA_TFUNCTION:
        out += pointerText("function", lua_topointer(L, index));
        break;
    case LUA_TUSERDATA:
        out += luavalue::userdataText(L, index);
        break;
    case LUA_TLIGHTUSERDATA:
        out += pointerText("lightuserdata", lua_touserdata(L, index));
        break;
    case LUA_TTHREAD:
        out += pointerText("thread", lua_topointer(L, index));
        break;
    default: // nil and none
        out += "nil";
        break;
    }
}

} // namespace

void luaValueToText(std::string& out, lua_State* L, int index, LuaVisitedSet& visited, char quote)
{
    appendText(out, L, lua_absindex(L, index), visited, quote, 0);
}

std::string luaResultsToText(lua_State* L, int first, int count, char quote)
{
    first = lua_absindex(L, first);
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        LuaVisitedSet visited;
        appendText(out, L, first + i, visited, quote, 0);
    }
    return out;
}

std::string quoteLuaString(const std::string& s, char quote)
{
    if (quote == 0)
        return s;
    static constexpr char kControlEscapes[] = "abtnvfr"; // bytes 7 to 13
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (const char c : s) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b <= 0x7e) {
            if (c == '\\' || c == quote)
                out += '\\';
            out += c;
        } else if (b >= 7 && b <= 13) {
            out += '\\';
            out += kControlEscapes[b - 7];
        } else {
            const char digits[4] = {'\\', char('0' + b / 100), char('0' + b / 10 % 10), char('0' + b % 10)};
            out.append(digits, 4);
        }
    }
    return out;
}

// ---- the message handler ---------------------------------------------------

namespace {

int handleError(lua_State* L)
{
    std::string message = "An unknown error has triggered the lua error handler";
    if (lua_type(L, 1) == LUA_TSTRING) {
        message.clear();
        appendString(message, L, 1, 0);
    } else if (!lua_isnoneornil(L, 1)) {
        message = "Error: ";
        LuaVisitedSet visited;
        luaValueToText(message, L, 1, visited, '\'');
    }
    luabind::needStack(L, 2);
    lua_pushlstring(L, message.data(), message.size());
    // luaL_traceback takes the message as a C string: pass it through the
    // buffer the traceback is built in, so that any bytes survive.
    luaL_traceback(L, L, nullptr, 1);
    if (lua_type(L, -1) == LUA_TSTRING) {
        lua_pushstring(L, "\n");
        lua_insert(L, -2);
        lua_concat(L, 3);
    } else {
        lua_pop(L, 1);
    }
    return 1;
}

} // namespace

int luaErrorHandler(lua_State* L) { return luabind::wrap<handleError>(L); }

void installErrorHandler(lua_State* L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, luabind::kErrorHandlerGlobal);
    lua_pushcfunction(L, luaErrorHandler);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

int luaStatusToStatusCode(int status)
{
    switch (status) {
    case LUA_OK:
    case LUA_YIELD:
        return kest::StatusOk;
    case LUA_ERRRUN:
        return kest::StatusRuntimeError;
    case LUA_ERRSYNTAX:
        return kest::StatusCompileError;
    case LUA_ERRMEM:
    case LUA_ERRFILE + 1: // the binding's status for errors of the garbage collector
        return kest::StatusOutOfMemory;
    case LUA_ERRERR:
        return kest::StatusAborted;
    case LUA_ERRFILE:
        return kest::StatusFileNotFound;
    default:
        return kest::StatusUnknownError;
    }
}
