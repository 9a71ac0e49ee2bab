#pragma once
// Stopping a running script from outside. A state gets an abort source (the
// worker that runs it, say); from then on every 100 virtual machine
// instructions, in the main chunk and in every coroutine, the source is
// asked whether to stop, and when it says so the script is raised the plain
// Lua error "Aborted".
//
// A script must not be able to outlive the request, so the guard also closes
// the ways around it that Lua offers:
// - pcall, xpcall, coroutine.resume and coroutine.close raise a failure
//   again while the abort is requested: nothing catches the abort error;
// - the abort error leaves the hook by a jump, so a message handler that
//   is a Lua function (of xpcall, or the handler global) would run with
//   hooks still off: while an abort is requested such a handler is skipped
//   and the error passes unchanged;
// - Lua runs __gc metamethods with hooks switched off, so a looping
//   finaliser could never be stopped. setmetatable and debug.setmetatable
//   therefore leave the finaliser to a sentinel of their own, which calls it
//   at the same moment but in a coroutine of its own, where the hook
//   reaches it; this holds through lua_close as well.
//
// The source lives in the state's extra space, which Lua copies into every
// coroutine and which no script can reach or replace. What is left outside
// the guard: work inside a single C function (a long pattern match, a huge
// string.rep) ends only when that function returns.

#include <lua.hpp>

namespace luabind {

// The error text of an abort.
inline constexpr const char* kAborted = "Aborted";
// How many instructions run between two questions to the source.
inline constexpr int kAbortCheckInstructions = 100;

class AbortSource
{
public:
    // Whether the script must stop. Asked on the script's thread; must
    // neither raise a Lua error nor throw.
    virtual bool abortRequested() const noexcept = 0;

protected:
    ~AbortSource() = default;
};

// Installs the guard with source (kept, not owned: it must outlive the
// state) before any script code runs: the extra space, the count hook and
// the wrapped functions of whichever of the base, coroutine and debug
// libraries are open. A setup step: call it in protected mode (inside a
// body or a protected call). The hook stays until the state is closed.
void installAbortGuard(lua_State* L, AbortSource* source);

// Replaces the function on top of the stack, when it is a Lua function, by
// a C function that calls it as the message handler it is, but returns the
// error unchanged while an abort is requested (see above). callProtected
// applies it to the handler global, the guard's xpcall to its handler.
void shieldMessageHandler(lua_State* L);

// The state's source; null without a guard (states made by newState start
// without one).
AbortSource* abortSource(lua_State* L) noexcept;
// Whether the state's source asks to stop; false without a guard.
bool abortRequested(lua_State* L) noexcept;
// The abort check of bound functions (a sleep between its slices, a device
// call before it talks): throws the LayerError kAborted, which the script
// reads as the plain "Aborted".
void checkAborted(lua_State* L);

} // namespace luabind
