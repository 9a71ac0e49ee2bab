// Lua values to kest::Value and back.
#include "scripting/lua/LuaValue.h"

#include "core/io/String_Stream.h"
#include "core/time/Calendar.h"
#include "core/value/ValueObjects.h"
#include "scripting/lua/LuaValueTables.h"
#include "scripting/lua/LuaVector.h"

#include <algorithm>
#include <climits>
#include <cstdio>

using kest::Value;

namespace luavalue {

std::string pointerText(const char* kind, const void* pointer)
{
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%s: %p", kind, pointer);
    return std::string(text, std::clamp(n, 0, int(sizeof text) - 1));
}

lua_Integer tableLength(lua_State* L, int table)
{
    luabind::needStack(L, 3);
    if (luaL_getmetafield(L, table, "__len") == LUA_TNIL)
        return lua_Integer(lua_rawlen(L, table));
    lua_pushvalue(L, table); // the length operator hands the table twice
    lua_pushvalue(L, table);
    if (luabind::callProtected(L, 2, 1, luabind::Handler::None) != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        throw luabind::LayerError(message ? message : "error in a __len metamethod");
    }
    if (!lua_isinteger(L, -1))
        throw luabind::LayerError(std::string("bad table length (") + luabind::kNotInteger + ")");
    const lua_Integer length = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return length;
}

bool metaToString(lua_State* L, int index, std::string& out)
{
    luabind::needStack(L, 2);
    if (luaL_getmetafield(L, index, "__tostring") == LUA_TNIL)
        return false;
    lua_pushvalue(L, index);
    const int status = luabind::callProtected(L, 1, 1, luabind::Handler::None);
    const bool ok = status == LUA_OK && lua_type(L, -1) == LUA_TSTRING;
    if (ok) {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        out.append(text, length);
    }
    lua_pop(L, 1);
    return ok;
}

std::string userdataText(lua_State* L, int index)
{
    std::string text;
    if (metaToString(L, index, text))
        return text;
    luabind::needStack(L, 1);
    const int type = luaL_getmetafield(L, index, "__name");
    if (type == LUA_TSTRING) {
        std::size_t length = 0;
        const char* name = lua_tolstring(L, -1, &length);
        text = "userdata: " + std::string(name, length);
        lua_pop(L, 1);
        return text;
    }
    if (type != LUA_TNIL)
        lua_pop(L, 1);
    return pointerText("userdata", lua_touserdata(L, index));
}

namespace {

bool mayRunCode(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    return type == LUA_TTABLE || type == LUA_TUSERDATA;
}

} // namespace

TableShape tableShape(lua_State* L, int table)
{
    TableShape shape;
    shape.length = tableLength(L, table);
    shape.list = shape.length != 0;
    luabind::needStack(L, 2);
    lua_pushnil(L);
    while (lua_next(L, table)) {
        ++shape.pairs;
        if (shape.list && (!lua_isinteger(L, -2) || lua_tointeger(L, -2) < 1 || lua_tointeger(L, -2) > shape.length))
            shape.list = false;
        if (mayRunCode(L, -2) || mayRunCode(L, -1))
            shape.active = true;
        lua_pop(L, 1);
    }
    return shape;
}

} // namespace luavalue

// ---- luaToValue ------------------------------------------------------------

namespace {

using luavalue::pointerText;

Value textValue(const std::string& text) { return Value::makeString(text.data(), int(text.size())); }

Value toValueAt(lua_State* L, int index, LuaVisitedSet& visited, int depth);

Value tableToValue(lua_State* L, int table, LuaVisitedSet& visited, int depth)
{
    const void* address = lua_topointer(L, table);
    if (depth >= kLuaConversionDepth || !visited.insert(address).second)
        return textValue(pointerText("table", address));
    const luavalue::TableShape shape = luavalue::tableShape(L, table);
    if (shape.list) {
        Value list = Value::makeList(16);
        luavalue::forEachPair(L, table, shape, [&](int key, int value) {
            // Positions past the list bound cannot be stored (setAt refuses them).
            const lua_Integer position = lua_tointeger(L, key);
            if (position <= Value::kMaxListItems)
                list.setAt(int(position), toValueAt(L, value, visited, depth + 1), true);
        });
        return list;
    }
    Value map = Value::makeMap();
    luavalue::forEachPair(L, table, shape, [&](int keyIndex, int valueIndex) {
        Value key = toValueAt(L, keyIndex, visited, depth + 1);
        if (!key.isString()) {
            kest::String_Stream text(32);
            key.print(text);
            key = Value::makeString(text.text(), text.length());
        }
        map.set(key, toValueAt(L, valueIndex, visited, depth + 1), false);
    });
    return map;
}

Value userdataToValue(lua_State* L, int index)
{
    if (const OsVector* vector = luabind::toUserdata<OsVector>(L, index))
        return vector->value();
    return textValue(luavalue::userdataText(L, index));
}

Value toValueAt(lua_State* L, int index, LuaVisitedSet& visited, int depth)
{
    switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
        return Value(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER:
        if (lua_isinteger(L, index))
            return Value::fromInteger(lua_tointeger(L, index));
        return Value::fromDouble(lua_tonumber(L, index));
    case LUA_TSTRING: {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return Value::makeString(text, int(std::min<std::size_t>(length, INT_MAX)));
    }
    case LUA_TTABLE:
        return tableToValue(L, index, visited, depth);
    case LUA_TFUNCTION:
        return textValue(pointerText("function", lua_topointer(L, index)));
    case LUA_TUSERDATA:
        return userdataToValue(L, index);
    case LUA_TLIGHTUSERDATA:
        return textValue(pointerText("lightuserdata", lua_touserdata(L, index)));
    case LUA_TTHREAD:
        return textValue(pointerText("thread", lua_topointer(L, index)));
    default: // nil and none
        return Value();
    }
}

} // namespace

Value luaToValue(lua_State* L, int index)
{
    LuaVisitedSet visited;
    return toValueAt(L, lua_absindex(L, index), visited, 0);
}

// ---- pushValue -------------------------------------------------------------

namespace {

// Seconds since 1970 of a date's UTC calendar time; a leap second reads as
// second 59.
lua_Integer dateSeconds(const Value& date)
{
    unsigned year, month, day, hour, minute, second, nanoseconds;
    date.dateParts(year, month, day, hour, minute, second, nanoseconds);
    const uint64_t days = kest::calendar::daysBefore(year, month) + (day - 1);
    return lua_Integer(days * kest::calendar::kSecondsPerDay + hour * 3600u + minute * 60u + std::min(second, 59u));
}

void pushNumber(lua_State* L, const Value& number)
{
    if (number.tag() == Value::TagInt32 || number.tag() == Value::TagInt48)
        lua_pushinteger(L, number.toInt64(0));
    else
        lua_pushnumber(L, number.number());
}

void pushText(lua_State* L, const Value& string) { lua_pushlstring(L, string.chars(), std::size_t(string.size())); }

void pushItem(lua_State* L, const Value& value, int depth);

void pushList(lua_State* L, const Value& list, int depth)
{
    const kest::ListObject* l = kest::listObject(list);
    const int32_t n = kest::listLength(l);
    lua_createtable(L, n, 0);
    for (int32_t i = 0; i < n; ++i) {
        const Value& item = kest::listItem(l, i);
        if (item.isNull())
            continue;
        pushItem(L, item, depth + 1);
        lua_rawseti(L, -2, lua_Integer(i) + 1);
    }
}

// A map key as a Lua key; never nil, which a table cannot hold.
void pushKey(lua_State* L, const Value& key)
{
    if (key.isString()) {
        pushText(L, key);
    } else if (key.isNumber()) {
        pushNumber(L, key);
    } else { // only the binary reader makes such keys
        kest::String_Stream text(32);
        key.print(text);
        lua_pushlstring(L, text.text(), std::size_t(text.length()));
    }
}

void pushMap(lua_State* L, const Value& map, int depth)
{
    const kest::MapObject* m = kest::mapObject(map);
    lua_createtable(L, 0, int(std::min<int64_t>(m->count, INT_MAX)));
    for (int64_t i = 0; i < m->count; ++i) {
        const Value::Pair& pair = m->pairs[i];
        if (pair.value.isNull())
            continue;
        pushKey(L, pair.key);
        pushItem(L, pair.value, depth + 1);
        lua_rawset(L, -3);
    }
}

// One Lua value for a list or map slot (and for everything at the top but
// errors): containers past the conversion depth, which only a container
// holding itself reaches, and kinds without Lua form become nil.
void pushItem(lua_State* L, const Value& value, int depth)
{
    luabind::needStack(L, 3);
    switch (value.type()) {
    case Value::TypeBoolean:
        lua_pushboolean(L, value.toBool(false));
        break;
    case Value::TypeNumber:
        pushNumber(L, value);
        break;
    case Value::TypeVector:
        pushVector(L, value);
        break;
    case Value::TypeDate:
        lua_pushinteger(L, dateSeconds(value));
        break;
    case Value::TypeString:
        pushText(L, value);
        break;
    case Value::TypeList:
        if (depth >= kLuaConversionDepth)
            lua_pushnil(L);
        else
            pushList(L, value, depth);
        break;
    case Value::TypeMap:
        if (depth >= kLuaConversionDepth)
            lua_pushnil(L);
        else
            pushMap(L, value, depth);
        break;
    case Value::TypeError:
        if (value.errorMessageLength() > 0)
            lua_pushlstring(L, value.errorMessage(), std::size_t(value.errorMessageLength()));
        else
            lua_pushinteger(L, value.errorCode());
        break;
    default: // null, references, functions
        lua_pushnil(L);
        break;
    }
}

} // namespace

int pushValue(lua_State* L, const Value& value)
{
    switch (value.type()) {
    case Value::TypeError:
        luabind::needStack(L, 3);
        lua_pushnil(L);
        lua_pushlstring(L, value.errorMessage(), std::size_t(value.errorMessageLength()));
        lua_pushinteger(L, value.errorCode());
        return 3;
    case Value::TypeNull:
    case Value::TypeBoolean:
    case Value::TypeReference:
    case Value::TypeNumber:
    case Value::TypeVector:
    case Value::TypeDate:
    case Value::TypeString:
    case Value::TypeList:
    case Value::TypeMap:
    case Value::TypeFunction:
        pushItem(L, value, 0);
        return 1;
    default:
        return 0;
    }
}
