#pragma once

// Handing memory the program has freed back to the system. The C library
// keeps freed small blocks for later use, so a large structure dropped at
// once (a cleared history) would otherwise go on counting as the process's
// memory.

namespace platform {

// Returns the free pages of the heap to the system where the C library
// allows it; does nothing elsewhere. Takes a few milliseconds on a large
// heap: for after a large release, not for every free.
void returnFreedMemory();

} // namespace platform
