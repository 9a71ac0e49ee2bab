#pragma once

// The Lua module `tdb`: read access to the program's device database for
// scripts and packs, by wildcard pattern (keys), by entry (tags) and by
// entry and tags (query). Its argument forms are told apart by type alone:
// a string second argument of keys and tags, a table third argument of
// query name a segment; anything else reads as the short form.
//
// It holds no state and needs no session: every call runs on the caller's
// thread under the database's own lock.

#include <lua.hpp>

// Pushes the `tdb` function module table.
void pushTdbModule(lua_State* L);
