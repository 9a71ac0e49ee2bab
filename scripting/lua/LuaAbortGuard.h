#pragma once
// Stopping a running script from outside. A state gets an abort source (the
// worker that runs it, say). While no abort is requested the script runs
// without any hook and pays nothing; a request interrupts the thread that
// runs the state (a signal, as Lua's own interpreter stops a script on
// Ctrl-C) and the signal's handler installs the count hook in the Lua
// thread running there. From then on the source is asked at every
// instruction, and the script is raised the plain Lua error "Aborted".
//
// A script must not be able to outlive the request, so the guard also
// closes the ways around it that Lua offers. The rule behind all of them:
// no code a script writes runs with hooks switched off, and no function the
// guard replaces, no metatable of the program and no C function's inner
// values can be reached from a script.
// - pcall, xpcall, coroutine.resume, coroutine.wrap and coroutine.close are
//   the guard's own (the originals are dropped): a failure is raised again
//   while the abort is requested, so nothing catches the abort error, and
//   every switch of Lua thread is followed, so the signal reaches the
//   coroutine that runs;
// - Lua calls a message handler with hooks still off when the error comes
//   from the hook: while an abort is requested no message handler runs
//   (of xpcall, or the handler global), whatever kind of function it is;
// - Lua runs __gc metamethods with hooks switched off. setmetatable,
//   debug.setmetatable and the program's own code (setMetatable below)
//   therefore leave a finaliser to a sentinel of their own, which calls it
//   at the same moment but in a coroutine that always has the hook (so does
//   every coroutine it resumes); this holds through lua_close as well. The
//   metatables whose objects Lua finalises itself (the binding's types, the
//   io library's files) are sealed: getmetatable and debug.getmetatable
//   give a copy, and no metatable of such an object can be changed;
// - the debug library keeps what it is for (reading and changing a
//   script's own locals, upvalues and metatables, tracebacks) but loses
//   getregistry and sethook, and sees nothing of C functions: no upvalues,
//   no stack slots, no function at a C level of the stack.
//
// The source lives in the state's extra space, which Lua copies into every
// coroutine and which no script can reach or replace. What is left outside
// the guard: work inside a single C function (a long pattern match, a huge
// string.rep, a child process) ends only when that function returns.

#include <lua.hpp>

#include <pthread.h>

#include <atomic>

namespace luabind {

// The error text of an abort.
inline constexpr const char* kAborted = "Aborted";
// How many instructions a watched Lua thread runs between two questions to
// the source.
inline constexpr int kAbortCheckInstructions = 100;

class AbortSource
{
public:
    // Whether the script must stop. Asked on the script's thread; must
    // neither raise a Lua error nor throw. Once true it stays true until the
    // state is closed.
    virtual bool abortRequested() const noexcept = 0;

    // Makes the thread that runs a state of this source (when one does) ask
    // at once. Call it from any thread once abortRequested() answers true,
    // under the lock that guards that answer (or with the answer a
    // sequentially consistent atomic): then either this call sees the state
    // running or the state sees the request when it starts. The thread that
    // installed the guard must be alive.
    void interruptScript() noexcept;

protected:
    AbortSource() = default;
    ~AbortSource() = default;

private:
    friend struct AbortSourceAccess;
    std::atomic<bool> attached_{false};
    std::atomic<pthread_t> thread_{};
};

// Installs the guard with source (kept, not owned: it must outlive the
// state) before any script code runs, on the thread that will run the
// state: the extra space, the wrapped functions of whichever of the base,
// coroutine and debug libraries are open, the sealed metatables, and the
// attachment of source to this thread. A setup step: call it in protected
// mode (inside a body or a protected call).
void installAbortGuard(lua_State* L, AbortSource* source);
// Ends the attachment (on the state's thread, before lua_close): no
// interruption reaches the state any more. Finalisers that the close runs
// are watched by their own hook all the same.
void detachAbortGuard(lua_State* L) noexcept;

// Replaces the function on top of the stack by a C function that calls it
// as the message handler it is, but returns the error unchanged while an
// abort is requested (see above). callProtected applies it to the handler
// global, the guard's xpcall to its handler.
void shieldMessageHandler(lua_State* L);

// Pops a table (or nil) and makes it the metatable of the value at index,
// as the guard's setmetatable does: in a guarded state a __gc in it runs
// watched. For metatables a script can reach (an object's "mt" of a
// module); a body may call it.
void setMetatable(lua_State* L, int index);
// Seals the metatable at index (see above). The binding seals its types'
// metatables with it once the guard is installed; a body may call it.
void sealMetatable(lua_State* L, int index);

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
