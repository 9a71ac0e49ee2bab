#pragma once

// The Lua module Console: objects that write to a session's console log
// (log, print) and empty or restore it (clear, restore).

#include <lua.hpp>

#include <QtGlobal>

// Pushes the object module table. A setup step.
void pushConsoleModule(lua_State* L);

// What Console:log and Console:print, and the global log and print, do with
// their arguments from firstArg on: each becomes text (a string as it is,
// anything else through the global tostring; one that fails or gives no
// string is left out), the texts are joined by line feeds and appended to
// the session's log with these attributes and verbosity 2. Without any text
// nothing is written, and only a session id of 0 or less fails. A body.
void appendConsoleText(lua_State* L, qint64 sessionId, int firstArg, quint32 attributes);
