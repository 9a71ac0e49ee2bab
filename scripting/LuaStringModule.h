#pragma once

// The program's addition to the standard string table: split.

#include <lua.hpp>

// Adds split to the global string table and pushes it. A setup step.
void pushStringModule(lua_State* L);
