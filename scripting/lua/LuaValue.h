#pragma once
// The bridge between Lua values and kest::Value that every Lua module uses,
// the text form of Lua values (task results, error messages), and the
// message handler of protected calls.

#include "core/value/Value.h"

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <unordered_set>

// The tables one conversion has expanded (lua_topointer addresses): a table
// met again, through a cycle or shared, is not expanded twice.
using LuaVisitedSet = std::unordered_set<const void*>;

// Tables nested deeper than this are treated like visited ones, the bound of
// the core's text and binary readers: a script can nest a million deep.
inline constexpr int kLuaConversionDepth = kest::Value::kBinaryMaxDepth;

// Any Lua value as a kest::Value (the index may be relative). Never fails,
// but for a table whose __len gives no Lua integer, or fails: then it throws
// the luabind::LayerError that a bound function raises. Call it inside a
// bound function's body, or catch and reset the stack.
kest::Value luaToValue(lua_State* L, int index);

// Pushes the Lua form of value and returns the count: 1, 3 for an error
// (nil, message, code), 0 for a kind without Lua form. An error inside a list
// or map fills its slot with its message, or its code when it has none.
int pushValue(lua_State* L, const kest::Value& value);

// Appends the text form of the Lua value at index; quote 0 writes strings
// bare, any other quote as Lua literals in that quote. Throws as luaToValue.
void luaValueToText(std::string& out, lua_State* L, int index, LuaVisitedSet& visited, char quote);

// The text forms of count values from index first on, joined by ",".
std::string luaResultsToText(lua_State* L, int first, int count, char quote);

// s as the inside of a Lua string literal in quote (s itself for quote 0).
std::string quoteLuaString(const std::string& s, char quote);

// The message handler of protected calls: the error's text and a traceback.
int luaErrorHandler(lua_State* L);
// Sets the global luabind::kErrorHandlerGlobal to luaErrorHandler.
void installErrorHandler(lua_State* L);

// The program's status code of a Lua call status.
int luaStatusToStatusCode(int status);
