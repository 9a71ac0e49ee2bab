#include "platform/RegularFile.h"

#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef Q_OS_WIN

RegularFileOpen openRegularFile(QFile& file, QIODevice::OpenMode mode)
{
    // Decided by the name (a look at the file system entry, which never
    // waits), so that nothing but a regular file is opened at all.
    const QFileInfo info(file.fileName());
    if (!info.exists())
        return RegularFileOpen::Missing;
    if (!info.isFile())
        return RegularFileOpen::NotRegular;
    return file.open(mode | QIODevice::ReadOnly) ? RegularFileOpen::Opened : RegularFileOpen::Failed;
}

#else

RegularFileOpen openRegularFile(QFile& file, QIODevice::OpenMode mode)
{
    const QByteArray name = QFile::encodeName(file.fileName());
    if (name.isEmpty())
        return RegularFileOpen::Missing;
    // Without waiting: a FIFO opens at once, without a writer, and a
    // terminal does not become the program's controlling one.
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
            return RegularFileOpen::Missing;
        case ENXIO: // a socket, or a device without its hardware
        case ENODEV:
            return RegularFileOpen::NotRegular;
        default:
            return RegularFileOpen::Failed;
        }
    }
    // What was opened decides, not what the name names now.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return RegularFileOpen::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return RegularFileOpen::NotRegular;
    }
    // Reads of a regular file wait as ever.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        ::close(fd);
        return RegularFileOpen::Failed;
    }
    if (!file.open(fd, mode | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return RegularFileOpen::Failed;
    }
    return RegularFileOpen::Opened;
}

#endif

} // namespace platform
