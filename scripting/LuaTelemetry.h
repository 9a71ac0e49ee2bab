#pragma once

// The Lua module `Telemetry`: read access to the telemetry a session holds
// (length, start, path, notes, series names), the writing of its notes, and
// its sub-modules `Telemetry.Params` (current parameter values by name) and
// `Telemetry.Series` (the metatables of series snapshots, which getSeries
// fills with a copy of one series and refresh brings up to date).
//
// A snapshot names its telemetry by a process-unique serial
// (TelemetrySerials.h) carried as a light userdata, never by an address: a
// new telemetry allocated where a freed one was must not pass for the old
// one. The helpers below let other modules (Session:plot) recognise a
// snapshot and find the live series it was taken from.

#include <QtGlobal>

#include <lua.hpp>

#include <optional>

class Telemetry;
class TelemetrySeries;

// Pushes the `Telemetry` object module table with its sub-modules.
void pushTelemetryModule(lua_State* L);

namespace luatelemetry {

// What a snapshot table names: its session, its series and the serial of
// the telemetry that held the series.
struct SnapshotRef {
    lua_Integer sessionId = 0;
    lua_Integer seriesId = 0;
    quint64 telemetrySerial = 0;
};

// The reference of the table at index when it has a snapshot's shape: `sid`
// and `id` Lua integers other than 0 and `telemetry` a light or full
// userdata. Raw reads only: safe inside a bound function's body.
std::optional<SnapshotRef> snapshotAt(lua_State* L, int index);

// The serial a snapshot's `telemetry` field holds (the value at index); 0
// for anything but a userdata.
quint64 identitySerial(lua_State* L, int index);
// Pushes the serial as the light userdata of a snapshot's `telemetry`.
void pushIdentity(lua_State* L, quint64 serial);

// GUI thread. The live series seriesId of current when current is the very
// telemetry with that serial; null otherwise (no telemetry, a replaced one,
// a series that is gone).
TelemetrySeries* liveSeries(Telemetry* current, quint64 serial, lua_Integer seriesId);

} // namespace luatelemetry
