#include "platform/UrlOpener.h"

#include <QDesktopServices>
#include <QMutex>
#include <QMutexLocker>

namespace platform {

namespace {

QMutex& openerMutex()
{
    static QMutex mutex;
    return mutex;
}

UrlOpener& installedOpener()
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
        QMutexLocker lock(&openerMutex());
        opener = installedOpener();
    }
    return opener ? opener(url) : openUrlWithDesktop(url);
}

UrlOpener setUrlOpener(UrlOpener opener)
{
    QMutexLocker lock(&openerMutex());
    UrlOpener previous = std::move(installedOpener());
    installedOpener() = std::move(opener);
    return previous;
}

} // namespace platform
