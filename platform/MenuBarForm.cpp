#include "platform/MenuBarForm.h"

#include <QByteArray>
#include <QtGlobal>

namespace platform {

bool nativeMenuBar()
{
    const QByteArray forced = qgetenv(kMenuBarVariable).trimmed().toLower();
    if (forced == "native")
        return true;
    if (forced == "window")
        return false;
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    return false;
#endif
}

} // namespace platform
