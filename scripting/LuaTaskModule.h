#pragma once

// The Lua module task: the running task's id, name and session (id, name,
// sid) and the functions that list and stop tasks (list, kill, killAll).

#include <lua.hpp>

// Pushes the function module for the state's session (the registry field
// _sid). The task manager fills in id and name when the task starts. A
// setup step.
void pushTaskModule(lua_State* L);
