#pragma once

// COM for the program's main thread. On Windows the shell and the system
// dialogs need it before any window exists; elsewhere there is nothing to do.

namespace platform {

// Initialises COM for the calling thread for as long as the object lives:
// main keeps one on its stack, so COM is uninitialised on every way out.
class ComScope
{
public:
    ComScope();
    ~ComScope();
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool m_initialized = false; // only a successful initialisation is undone
};

} // namespace platform
