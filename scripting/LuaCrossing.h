#pragma once

// How module functions, which run on a task's worker thread, reach what lives
// elsewhere. The application, the sessions, their logs, variables and
// telemetry and the task manager live on the GUI thread; a device lives on
// its port's thread. Work is handed over as a functor; only plain data
// (numbers, texts, kest::Value) comes back. The GUI thread never waits for
// a worker, so a worker may wait for it.
//
// Called on the GUI thread itself (a setup step, a test), the blocking
// crossings run their work directly.

#include "core/value/Value.h"

#include <QtGlobal>

#include <functional>
#include <string>

class DevicePort;
class ScriptHost;
class Session;

namespace luamodule {

// "Invalid session id: " and the id in decimal.
std::string invalidSessionText(qint64 sessionId);
// Throws the luabind::Error with that text.
[[noreturn]] void throwInvalidSession(qint64 sessionId);

// Runs work on the GUI thread and returns once it has run (blocking queued
// invocation on the host's GUI object). False when no host is installed or
// the work was dropped (the GUI object went away first). An exception
// thrown by work is thrown again here, on the caller's thread.
bool runOnGui(const std::function<void(ScriptHost& host)>& work);

// Queues work to the GUI thread and returns at once (fire and forget);
// nothing without a host. An exception thrown by work is logged there and
// dropped.
void postToGui(std::function<void(ScriptHost& host)> work);

// The blocking crossing with a session: on the GUI thread the session is
// looked up by id (a "found" flag comes back) and work runs with it only
// when it exists. Throws the "Invalid session id" error when it does not,
// before anything was changed.
void withSession(qint64 sessionId, const std::function<void(Session& session)>& work);

// The fire-and-forget crossing with a session: work runs on the GUI thread
// when the session still exists then, else nothing happens.
void postToSession(qint64 sessionId, std::function<void(Session& session)> work);

// The port crossing: acquires the session (its lifetime lock held for
// reading) and runs call with its device port in the port's thread, then
// lets the session go, also when call throws. The error value 81 "No port
// available" when the session has no port; the "Invalid session id" error
// for an unknown session. Never passes through the GUI thread.
kest::Value callPort(qint64 sessionId, const std::function<kest::Value(DevicePort& port)>& call);

// The lifetime part of the port crossing alone, on the caller's thread:
// acquires the session (its lifetime lock held for reading), runs work with
// it and lets it go, also when work throws. False, without running work,
// for an unknown session.
bool withAcquiredSession(qint64 sessionId, const std::function<void(Session& session)>& work);

} // namespace luamodule
