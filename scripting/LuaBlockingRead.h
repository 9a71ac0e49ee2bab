#pragma once

// Device:metaCmd("terminal:blockingRead", count, timeout): waits on the
// script's worker thread until the session's terminal has received bytes or
// the time-out has passed, noticing an abort within a second.

#include "core/value/Value.h"

#include <QList>
#include <QVariant>

#include <lua.hpp>

// The meta command's name.
inline constexpr const char* kBlockingReadName = "terminal:blockingRead";

// The bytes read (as the terminal's "read" returns them), null when nothing
// came in time, or the port's error value; 81 "No port available" for a
// session without a port. Throws the argument error when the first two
// arguments are not integers, the "Invalid session id" error for an unknown
// session and the abort error. The session stays read-locked for the whole
// wait. A body.
kest::Value blockingRead(lua_State* L, qint64 sessionId, const QList<QVariant>& arguments);
