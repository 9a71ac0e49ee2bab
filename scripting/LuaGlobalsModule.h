#pragma once

// The program's global functions: isVector, type (which names the
// program's value types), launch, log, print (in place of Lua's own) and
// sleep.

#include <lua.hpp>

// Sets the global functions and pushes nil: the module yields no table. A
// setup step.
void pushGlobalsModule(lua_State* L);
