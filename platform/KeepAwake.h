#pragma once

// Keeping the machine awake while a device connection is open: a sleeping
// computer would drop the line in the middle of a long capture. The device
// port asks after each successful open and withdraws the request when it
// closes. Every caller goes through requestKeepAwake, so that tests can
// count the requests.

#include <functional>

namespace platform {

// on: keep the system running (continuous, system required); off: withdraw
// the request (continuous alone). The request belongs to the calling thread.
using KeepAwakeRequest = std::function<void(bool on)>;

// Hands the request to the installed handler (the system's unless replaced).
// Any thread.
void requestKeepAwake(bool on);

// Installs a handler for the whole process and returns the one it replaces;
// a null handler puts the system's back.
KeepAwakeRequest setKeepAwakeRequest(KeepAwakeRequest request);

// The system's handler: SetThreadExecutionState on Windows; elsewhere the
// machine's sleep is not ours to hold off, and nothing happens.
void systemKeepAwake(bool on);

} // namespace platform
