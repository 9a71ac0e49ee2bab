#include "scripting/LuaTdbModule.h"

#include "scripting/LuaModule.h"
#include "scripting/ScriptHost.h"
#include "scripting/lua/LuaBind.h"
#include "scripting/lua/LuaValue.h"
#include "tagdb/TagDB.h"

#include <set>
#include <string>

namespace {

const TagDB* database()
{
    const ScriptHost* host = ScriptHost::current();
    return host ? host->tagDatabase() : nullptr;
}

bool isString(lua_State* L, int arg) { return lua_type(L, arg) == LUA_TSTRING; }

bool isTableLike(lua_State* L, int arg)
{
    const int type = lua_type(L, arg);
    return type == LUA_TTABLE || type == LUA_TUSERDATA;
}

std::string stringAt(lua_State* L, int index)
{
    size_t length = 0;
    const char* data = lua_tolstring(L, index, &length);
    return std::string(data, length);
}

// The segment and the second text of the forms (a) and (segment, b).
void segmentForm(lua_State* L, std::string& segment, std::string& text)
{
    const std::string first = luabind::checkString(L, 1);
    if (isString(L, 2)) {
        segment = first;
        text = stringAt(L, 2);
    } else {
        text = first;
    }
}

void pushNames(lua_State* L, const std::set<std::string>& names)
{
    luabind::needStack(L, 2);
    lua_createtable(L, int(names.size()), 0);
    lua_Integer i = 0;
    for (const std::string& name : names) {
        lua_pushlstring(L, name.data(), name.size());
        lua_rawseti(L, -2, ++i);
    }
}

// The pairs of the tag table whose key and value are both strings; a number
// is not taken for its text. A userdata cannot be walked and gives none.
TagDB::Tags tagsOf(lua_State* L, int table)
{
    TagDB::Tags tags;
    if (lua_type(L, table) != LUA_TTABLE)
        return tags;
    luabind::needStack(L, 3);
    lua_pushnil(L);
    while (lua_next(L, table)) {
        if (isString(L, -2) && isString(L, -1))
            tags[stringAt(L, -2)] = stringAt(L, -1);
        lua_pop(L, 1);
    }
    return tags;
}

int keys(lua_State* L)
{
    std::string segment, pattern;
    segmentForm(L, segment, pattern);
    std::set<std::string> names;
    if (const TagDB* db = database())
        db->keys(segment, pattern, names);
    pushNames(L, names);
    return 1;
}

int tags(lua_State* L)
{
    std::string segment, name;
    segmentForm(L, segment, name);
    std::set<std::string> names;
    const TagDB* db = database();
    if (!db || !db->tags(segment, name, names)) {
        lua_pushnil(L);
        return 1;
    }
    pushNames(L, names);
    return 1;
}

int query(lua_State* L)
{
    const std::string first = luabind::checkString(L, 1);
    std::string segment, name;
    int tagTable = 2;
    if (isTableLike(L, 3)) {
        if (!isString(L, 2)) {
            lua_pushnil(L);
            return 1;
        }
        segment = first;
        name = stringAt(L, 2);
        tagTable = 3;
    } else if (isTableLike(L, 2)) {
        name = first;
    } else {
        lua_pushnil(L);
        return 1;
    }
    kest::Value out;
    const TagDB* db = database();
    if (!db || !db->lookup(segment, name, tagsOf(L, tagTable), out)) {
        lua_pushnil(L);
        return 1;
    }
    return pushValue(L, out);
}

constexpr luabind::Member kFunctions[] = {
    {"keys", luabind::wrap<keys>},
    {"query", luabind::wrap<query>},
    {"tags", luabind::wrap<tags>},
};

} // namespace

void pushTdbModule(lua_State* L) { luamodule::pushFunctionModule(L, kFunctions); }
