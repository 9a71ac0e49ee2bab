#pragma once

// Two small modules built with the module frame, for the frame's tests:
// - Probe, an object module shaped like Console: Probe(session) makes an
//   object; its methods log(text) (appends to the session's log) and
//   title() (the session's title) cross to the GUI thread blocking;
// - probe, a function module: post(sid, text) appends fire-and-forget;
//   gui() makes one blocking step on the GUI thread (counted); fail() makes
//   one that throws there; port(sid) crosses into the session's port and
//   gives its address (what runs there first is the test's portStep).
// A third, "nothing", yields no table.

#include <lua.hpp>

#include <atomic>
#include <functional>

class DevicePort;

// Registers the three (a setup step, in protected mode).
void registerProbeModules(lua_State* L);

// Blocking GUI steps made by probe.gui().
extern std::atomic<int> probeGuiSteps;
// Run by probe.port() in the port's thread before it reads the address.
extern std::function<void(DevicePort& port)> probePortStep;
