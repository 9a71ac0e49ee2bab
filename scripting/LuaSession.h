#pragma once

// The Lua module Session: objects that reach one session by its id (title,
// visibility, bringing its tab forward, closing it, whether it still
// exists), its variables through the sub-module Session.Vars, and plots:
// a DataSeries, a plain table of points or a telemetry series snapshot
// posted to the chart receivers of the session under a tag.
//
// An object holds nothing but the id: every method finds the session again
// on the GUI thread, so an object may outlive its session.

#include <lua.hpp>

// Pushes the object module table, with Session.Vars as its field Vars. A
// setup step.
void pushSessionModule(lua_State* L);
