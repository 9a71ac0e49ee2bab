#pragma once

// The Lua side of one task's run on its worker: the preamble, the call of
// the main chunk with its arguments, and what the call came to as one result
// value and one line for the session log. The state is prepared (registry
// fields _f, _args and perhaps _preamble) and runs on the calling thread.

#include "core/value/Value.h"
#include "scripting/lua/LuaAbortGuard.h"

#include <lua.hpp>

#include <string>

struct TaskOutcome {
    kest::Value result; // null: nothing to report
    std::string text;   // the line for the session log (UTF-8)
    bool error = false;
};

// Prepares the state for the run: the message handler global, the registry
// field _script (worker, as an opaque pointer nothing reads back) and the
// abort guard with source, before any script code. False, with the failure
// as outcome, when that fails (memory).
bool prepareTaskState(lua_State* L, luabind::AbortSource* source, void* worker, TaskOutcome& failure);

// Runs the registry field _preamble, when it is a non-empty string, as the
// text chunk "app.preLua" with the message handler, then clears the field.
// Returns the error text when it failed to load or raised an error (for
// example "syntax error: [string "app.preLua"]:1: ..."), else "".
std::string runTaskPreamble(lua_State* L);

// Calls the registry field _f with the elements of the registry table _args
// (converted to values and back) in protected mode with the message
// handler, and turns what it did into the outcome. Strings in the text are
// quoted with ' unless quoteStrings is false. A raised error reads "Task
// [taskId] aborted" when the state's abort is requested; tabs in it become
// four spaces.
TaskOutcome runTaskChunk(lua_State* L, int taskId, bool quoteStrings);
