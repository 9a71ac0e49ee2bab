#pragma once

// The Lua module app: finding sessions (find, findAll), opening telemetry
// files and device addresses as sessions (openFile, openPort) and the
// user's folders (dataPath, scriptsPath, read when the state is set up).
// Sessions come back as objects of the global Session module.

#include <lua.hpp>

#include <QString>

// Pushes the function module. A setup step.
void pushAppModule(lua_State* L);

// The address openPort opens: trimmed; a serial "COMn" address upper-cased
// and, when acceptsBaud is false, cut at its first ":".
QString normalizePortAddress(const QString& address, bool acceptsBaud);
