#pragma once

// Process-unique serials for Telemetry objects, for the Lua snapshots that
// refer to a session's telemetry. A snapshot keeps the serial, never the
// address: a new Telemetry allocated where a freed one was gets another
// serial, so an old snapshot cannot mistake it for its own.

#include <QtGlobal>

class Telemetry;

namespace telemetryserials {

// The telemetry's serial, assigned on first use; 0 for null. The entry goes
// when the telemetry is destroyed. Call on the telemetry's thread.
quint64 serialOf(Telemetry* telemetry);

// The live telemetry with this serial, or null when it is gone or the serial
// was never assigned. Call on the telemetry's thread.
Telemetry* telemetryOf(quint64 serial);

} // namespace telemetryserials
