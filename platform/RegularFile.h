#pragma once

// Opening a file the user named for reading, when it is a regular file
// only. A FIFO opened for reading waits in open() until a writer comes, and
// a device may never end: a reader given either would hold its thread, and
// the program that waits for that thread, for good.

#include <QFile>

namespace platform {

enum class RegularFileOpen {
    Opened,
    Missing,    // no file of that name
    NotRegular, // a FIFO, a device, a socket or a folder: never opened for reading
    Failed,     // a regular file that could not be opened (no permission ...)
};

// Opens file (its name set) read-only when its name is a regular file, or a
// link to one; anything else is never opened, so that no open waits for a
// writer or a device. The file keeps its name, which readers use.
RegularFileOpen openRegularFile(QFile& file);

} // namespace platform
