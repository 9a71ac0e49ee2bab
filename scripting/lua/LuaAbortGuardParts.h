#pragma once
// What the files of the abort guard share: the hook, the run of a
// coroutine, the guard's private table and the replaced functions of each
// library. The functions that a script calls raise Lua errors themselves,
// so they are plain C in spirit: no C++ object is alive in any of them when
// lua_error or a luaL_ check may jump.

#include <lua.hpp>

namespace luabind::guard {

// The count hook of a watched Lua thread: raises kAborted while an abort is
// requested.
void abortHook(lua_State* L, lua_Debug* ar);
// Installs the hook in L, asking every count instructions.
void watch(lua_State* L, int count) noexcept;

// Resumes co from L (lua_resume) as the Lua thread that runs on this OS
// thread for that time. co is watched first when L is (a watched thread
// passes the watch on) and, with askAtOnce, asked at its first instruction
// when an abort is requested.
int resumeWatched(lua_State* L, lua_State* co, int nargs, int* results, bool askAtOnce = true);
// Closes co (its pending to-be-closed variables run there) from L in the
// same way; the status, with the error value on co's stack when not LUA_OK.
int closeWatched(lua_State* L, lua_State* co);

// Fields of the guard's private table, which lives in the registry under a
// key no script can name.
enum Field { Sentinels = 1, SentinelMeta, Sealed, FieldCount = Sealed };
// Creates the table (a setup step).
void createPrivateTable(lua_State* L);
// Pushes a field of the table; false (nil pushed) when the state has none.
bool pushPrivate(lua_State* L, Field field);

// Whether the metatable at index is sealed.
bool isSealed(lua_State* L, int index);
// Seals every metatable of the registry's named types that finalises its
// objects (the binding's types, the io library's files).
void sealRegisteredMetatables(lua_State* L);

// Replaces table[name], when it is a function, by function (no upvalues):
// the original is dropped.
void replaceField(lua_State* L, int table, const char* name, lua_CFunction function);

// The replaced functions of the base library (setmetatable) and of the
// debug library (the table at index debug, when it is open).
void replaceMetatableFunctions(lua_State* L, int globals, int debug);
void replaceDebugFunctions(lua_State* L, int debug);

} // namespace luabind::guard
