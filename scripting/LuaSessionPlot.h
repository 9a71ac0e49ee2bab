#pragma once

// Session:plot and Session:clearPlot: chart data posted through the target
// session's data post box under a text tag. The first receiver of the tag
// takes the post; a series it takes without parent becomes its own.
//
// Bodies of bound functions (luabind's rules), self as argument 1.

#include <lua.hpp>

// plot(tag, data) -> whether a receiver took the post. data is a DataSeries,
// a telemetry series snapshot (its live series is posted) or a table that
// the DataSeries constructor accepts (fewer than two points: false at once).
int plotBody(lua_State* L);
// clearPlot(tag): posts no object under the tag.
int clearPlotBody(lua_State* L);
