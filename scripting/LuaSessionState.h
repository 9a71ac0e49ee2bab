#pragma once

// The Lua state of one task of a session: made with a memory limit, filled
// with the trimmed standard libraries and the program's modules, then given
// the task's main chunk, arguments and preamble. Everything here runs on the
// GUI thread, before the state is handed to a worker.
//
// Scripts are trusted code; what is taken away keeps a script from ending
// the program, reading its standard streams, changing the number format of
// every thread or dropping the abort hook, and nothing more.

#include "core/value/Value.h"

#include <QByteArray>
#include <QList>

#include <lua.hpp>

#include <cstddef>

// What a task's state may hold at most: 1 GiB. Beyond it the script meets
// Lua's memory error (code 32) and the program goes on.
inline constexpr std::size_t kDefaultLuaMemoryLimit = std::size_t(1) << 30;
std::size_t luaMemoryLimit();
// For the whole process (tests lower it).
void setLuaMemoryLimit(std::size_t bytes);

// A new state held to the memory limit; null when memory is short.
lua_State* newTaskState();

// Fills a new state for the session with that id: the standard libraries
// and their removals, the program's modules, the registry field _sid and the
// globals device, console, session and telemetry. False when it failed
// (memory), the state then only fit to be closed.
bool setupSessionState(lua_State* L, int sessionId);

// Takes the loaded main chunk from the top of the stack into the registry
// field _f, the arguments into the array _args (one that converts to nil
// leaves no entry) and a non-empty preamble into _preamble. False when it
// failed (memory).
bool fillTaskState(lua_State* L, const QList<kest::Value>& args, const QByteArray& preamble);
