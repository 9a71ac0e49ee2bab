#pragma once

// What every module of a task's Lua state shares: how a module is registered,
// the shapes of module tables and script objects, and the calling rules of
// constructors and methods with their messages. The thread crossings that
// module functions use are in LuaCrossing.h.
//
// Shapes:
// - An object module (Console, Device, Session, Telemetry) is a table with
//   `api` (its methods), `new` (the constructor) and `mt` (the metatable of
//   its objects: __index = api, __newindex = ignoreWrites); its own
//   metatable has __call = the constructor and __newindex = ignoreWrites.
// - A sub-module (Session.Vars, ...) is a table with `new` and `mt`, stored
//   as a field of its parent module.
// - A function module (app, task, ...) is a table of functions and fields
//   whose metatable has only __newindex = ignoreWrites.
// - A script object is a plain table with the integer `sid` of its session
//   (and whatever snapshot fields its module adds) and its module's `mt`. No
//   pointer to a program object is ever kept in Lua: every method finds its
//   session again by id.
//
// Writing a key a table or an object does not have yet is dropped; writing
// an existing one (an object's `sid`) replaces it as in any table.
//
// Everything here runs inside a bound function's body or a setup step
// (luabind's rules: it may throw, never raises). Failures throw
// luabind::Error: the script reads "lua: error: " and the message.

#include "scripting/LuaCrossing.h"
#include "scripting/lua/LuaBind.h"

#include <lua.hpp>

#include <span>
#include <string>

namespace luamodule {

// The messages every module shares.
inline constexpr const char* kColonRequired = "Colon operator required";
inline constexpr const char* kExpectedSession = "Expected Session";
// The not-loaded message of a module or sub-module: "Console library not
// loaded", "Session.Vars library not loaded".
std::string notLoadedText(const std::string& moduleName);

// The __newindex of module tables and objects: takes the table, the key and
// the value and does nothing.
int ignoreWrites(lua_State* L);

// Pops the module value on top of the stack and registers it under name:
// nil (a module that yields nothing) sets _LOADED[name] to true and no
// global; anything else becomes _LOADED[name] and the global name.
void registerModule(lua_State* L, const char* name);

// Pushes a new object module table (shape above).
void pushObjectModule(lua_State* L, lua_CFunction constructor, std::span<const luabind::Member> methods);
// Pushes a new sub-module table {new, mt}, mt shaped like an object
// module's; a sub-module whose objects need another metatable replaces mt.
void pushSubModule(lua_State* L, lua_CFunction constructor, std::span<const luabind::Member> methods);
// Pushes a new function module table. Its fields are added with raw sets
// (lua_rawset), since __newindex drops new keys.
void pushFunctionModule(lua_State* L, std::span<const luabind::Member> functions);

// Pushes the standard library table name (a global), with the functions
// added to it: the program's extensions of os and string.
void pushExtendedStandardTable(lua_State* L, const char* name, std::span<const luabind::Member> functions);

// The constructor protocol up to the new object. Reads the module from
// _LOADED (for a sub-module: the parent, then its field subModule) and its
// `mt`, failing with the not-loaded message; skips a first argument that is
// the module table itself (the __call form); takes the session id from the
// next argument: a table or userdata gives its integer `sid`, an integer is
// the id, any other value fails with "Expected Session"; without a further
// argument the id is the registry field _sid (0 when unset). Returns the id
// and pushes the module's mt. nextArg receives the index of the first
// argument after the session.
lua_Integer beginConstruction(lua_State* L, const char* module, const char* subModule, int& nextArg);
// Pops the mt that beginConstruction pushed and pushes the new object with
// it: {sid = sessionId}. Snapshot fields follow with raw sets.
void pushObject(lua_State* L, lua_Integer sessionId);

// The method protocol: argument 1 must be the object (a table or userdata,
// else "Colon operator required"); returns its `sid` when that is an
// integer, else 0.
lua_Integer methodSessionId(lua_State* L);

// The registry field _sid: the state's own session, 0 when unset.
lua_Integer ownSessionId(lua_State* L);

} // namespace luamodule
