#pragma once
// What the conversions share: the list-or-map test, a raw traversal that
// stays valid while the values met run Lua code (__len, __tostring) that may
// change the table, and the texts of values without a kest form.

#include "scripting/lua/LuaBind.h"

#include <climits>
#include <string>

namespace luavalue {

// "kind: %p" with the platform's pointer form.
std::string pointerText(const char* kind, const void* pointer);

// Appends what the __tostring metamethod of the value at index gives (a
// protected call); false, with nothing appended, when there is none, it
// fails or it gives no string.
bool metaToString(lua_State* L, int index, std::string& out);

// A userdata as text: its __tostring, else "userdata: " and its metatable's
// __name, else "userdata: %p".
std::string userdataText(lua_State* L, int index);

// #t as the length operator gives it: __len (called in protected mode) must
// give a Lua integer, else the LayerError with the integer reason; an error
// it raises is thrown as a LayerError with its text.
lua_Integer tableLength(lua_State* L, int table);

struct TableShape {
    bool list = false;      // #t is not 0 and every key is an integer in 1..#t
    lua_Integer length = 0; // #t
    int pairs = 0;          // pairs met by the raw traversal
    bool active = false;    // a key or value is a table or full userdata, whose conversion may run Lua code
};

// Runs __len first, then one raw traversal that runs no Lua code.
TableShape tableShape(lua_State* L, int table);

// Calls f(keyIndex, valueIndex) for every pair of the table in raw traversal
// order. When converting a pair may run Lua code, the pairs are copied into a
// snapshot table first, so that nothing the code does to the table can
// break the traversal (lua_next raises on a key that has gone).
template <class F>
void forEachPair(lua_State* L, int table, const TableShape& shape, F&& f)
{
    luabind::needStack(L, 5);
    if (!shape.active) {
        lua_pushnil(L);
        while (lua_next(L, table)) {
            const int top = lua_gettop(L);
            f(top - 1, top);
            lua_settop(L, top - 1);
        }
        return;
    }
    lua_createtable(L, shape.pairs < INT_MAX / 2 ? shape.pairs * 2 : 0, 0); // a size hint only
    const int snapshot = lua_gettop(L);
    int n = 0;
    lua_pushnil(L);
    while (lua_next(L, table)) {
        lua_pushvalue(L, -2);
        lua_rawseti(L, snapshot, ++n); // the key at odd positions
        lua_rawseti(L, snapshot, ++n); // its value after it
    }
    for (int i = 1; i < n; i += 2) {
        lua_rawgeti(L, snapshot, i);
        lua_rawgeti(L, snapshot, i + 1);
        const int top = lua_gettop(L);
        f(top - 1, top);
        lua_settop(L, top - 2);
    }
    lua_settop(L, snapshot - 1);
}

} // namespace luavalue
