#pragma once

// The program's `package` module and its global `require`, which take the
// place of Lua's package library in a task's state. Modules are found, in
// this order, in the scripts folder of a device-support pack, in the
// program's own "scripts" folder beside it and along `package.path` (the
// user's scripts folder unless the script changes it).
//
// The pack of a `require` call is the one named in "pack/module", else the
// pack the calling module came from (the fields "_REQUIRE.PACK" and
// "_REQUIRE.PACKPATH" of its environment), else the pack registered for
// the type of the session's device. Modules are cached in `package.loaded`
// (the registry's _LOADED) under "pack/module", or the module name alone
// without a pack, so one file may be cached once per pack.
//
// Module files load as text only: precompiled chunks are refused.

#include <lua.hpp>

// Registers `package` ({loaded = _LOADED, path = the user scripts folder's
// templates}, new keys ignored) and sets the global `require`. A setup step:
// call it inside a bound function's body or in protected mode.
void installPackSearcher(lua_State* L);
