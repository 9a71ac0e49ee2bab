#pragma once

// The Lua module Device: objects through which a script reaches the device
// of a session. An object is a plain table {sid, logId, isConnectable,
// address} with the module's metatable; calling it is calling its cmd. The
// port methods (cmd, metaCmd, metaCmdAsync, setParam, poll) check for an
// abort first and hold the session's lifetime lock for reading while the
// port thread serves them; the others cross to the GUI thread. Port and
// device failures come back as nil, message, code.

#include <lua.hpp>

// Pushes the object module table. A setup step.
void pushDeviceModule(lua_State* L);
