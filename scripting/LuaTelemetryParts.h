#pragma once

// What the units of the Telemetry module share: the session lookup of a GUI
// step, the sub-module builders and getSeries, which the module's api holds
// but the snapshot unit implements.

#include <QByteArray>
#include <QString>

#include <lua.hpp>

class ScriptHost;
class Session;
class Telemetry;

namespace luatelemetry {

// GUI thread. The session with that id, or null (also for ids outside an
// int, which no session has).
Session* sessionById(ScriptHost& host, lua_Integer id);

// Pushes the text as a Lua string of its UTF-8 bytes.
void pushUtf8(lua_State* L, const QString& text);
void pushBytes(lua_State* L, const QByteArray& bytes);

// Pushes _LOADED.Telemetry, or throws "Telemetry library not loaded".
void pushTelemetryTable(lua_State* L);

// Push the sub-module tables `Telemetry.Params` and `Telemetry.Series`.
void pushParamsModule(lua_State* L);
void pushSeriesModule(lua_State* L);

// Telemetry:getSeries(key [, copyPoints]): a bound function's body.
int getSeries(lua_State* L);

} // namespace luatelemetry
