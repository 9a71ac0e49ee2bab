#include "platform/RegularFile.h"

#include <QFileInfo>

namespace platform {

RegularFileOpen openRegularFile(QFile& file)
{
    // Decided by the name (a look at the file system entry, which never
    // waits), so that nothing but a regular file is opened at all.
    const QFileInfo info(file.fileName());
    if (!info.exists())
        return RegularFileOpen::Missing;
    if (!info.isFile())
        return RegularFileOpen::NotRegular;
    return file.open(QIODevice::ReadOnly) ? RegularFileOpen::Opened : RegularFileOpen::Failed;
}

} // namespace platform
