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
    NotRegular, // a FIFO, a device, a socket or a folder: never read
    Failed,     // a regular file that could not be opened (no permission ...)
};

// The text a reader reports a NotRegular answer with.
inline QString notRegularText() { return QStringLiteral("Not a regular file"); }

// Opens the file of file's name for reading (mode: ReadOnly, with Text
// where wanted) when it is a regular file, or a link to one. On Linux the
// file is opened without waiting (a FIFO's open never blocks), what was
// opened is looked at, and only a regular file is handed to `file`, so that
// no name swapped in between can make a reader wait. There `file` holds the
// opened descriptor and no name any more: the caller keeps the path. On
// Windows, which has no FIFOs in the file system, the name is looked at
// before the file is opened by it.
RegularFileOpen openRegularFile(QFile& file, QIODevice::OpenMode mode = QIODevice::ReadOnly);

} // namespace platform
