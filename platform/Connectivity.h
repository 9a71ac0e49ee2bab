#pragma once

// Whether the machine can reach the internet now: documents are opened
// online when it can, else from a pack's local copy. Every caller goes
// through isOnline, so that tests can decide the answer.

#include <functional>

namespace platform {

// True when the machine reaches the internet.
using ConnectivityProbe = std::function<bool()>;

// Asks the installed probe (the system's unless replaced). Any thread.
bool isOnline();

// Installs a probe for the whole process and returns the one it replaces;
// a null probe puts the system's back.
ConnectivityProbe setConnectivityProbe(ConnectivityProbe probe);

// The system's answer (QNetworkInformation): online only when a backend
// that reports reachability loads and says Online; no backend, or an
// unknown, local or site-only state, counts as offline.
bool systemIsOnline();

} // namespace platform
