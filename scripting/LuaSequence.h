#pragma once

// Reading the sequences scripts hand over (point lists, x and y arrays) from
// inside a bound function's body. A plain table is read raw; anything else,
// which may run __len or __index (or fail as Lua does for the length of a
// number), is read in a protected call, its error thrown as the binding's
// LayerError with Lua's text.

#include <lua.hpp>

namespace luasequence {

// A table without metatable: nothing can run while it is read.
bool isPlainTable(lua_State* L, int index);

// The length operator applied to the value at index.
lua_Integer lengthOf(lua_State* L, int sequence);

// Pushes sequence[i].
void pushElement(lua_State* L, int sequence, lua_Integer i);

// sequence[i] as a double; any element that is not a Lua number is the
// binding's argument error of argument arg with the reason "not a numeric
// type".
double numberAt(lua_State* L, int sequence, lua_Integer i, int arg);

} // namespace luasequence
