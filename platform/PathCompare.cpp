#include "platform/PathCompare.h"

namespace platform {

Qt::CaseSensitivity pathCaseSensitivity()
{
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

bool samePath(const QString& a, const QString& b) { return a.compare(b, pathCaseSensitivity()) == 0; }

} // namespace platform
