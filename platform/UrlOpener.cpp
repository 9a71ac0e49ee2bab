#include "platform/UrlOpener.h"

#include <QDesktopServices>
#include <QMutex>
#include <QMutexLocker>

namespace platform {

namespace {

QMutex& urlOpenerMutex()
{
    static QMutex mutex;
    return mutex;
}

UrlOpener& installedUrlOpener()
{
    static UrlOpener opener;
    return opener;
}

} // namespace

bool openUrlWithDesktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool openUrl(const QUrl& url)
{
    UrlOpener opener;
    {
        QMutexLocker lock(&urlOpenerMutex());
        opener = installedUrlOpener();
    }
    return opener ? opener(url) : openUrlWithDesktop(url);
}

UrlOpener setUrlOpener(UrlOpener opener)
{
    QMutexLocker lock(&urlOpenerMutex());
    UrlOpener previous = std::move(installedUrlOpener());
    installedUrlOpener() = std::move(opener);
    return previous;
}

} // namespace platform
