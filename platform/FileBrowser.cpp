#include "platform/FileBrowser.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QUrl>

namespace platform {

namespace {

QMutex& browserOpenerMutex()
{
    static QMutex mutex;
    return mutex;
}

FileBrowserOpener& installedBrowserOpener()
{
    static FileBrowserOpener opener;
    return opener;
}

} // namespace

QStringList explorerArguments(const QString& nativePath, bool selectItem)
{
    if (selectItem)
        return {QStringLiteral("/select,"), nativePath};
    return {nativePath};
}

void openInSystemFileBrowser(const QString& nativePath, bool selectItem)
{
#ifdef Q_OS_WIN
    QProcess::startDetached(QStringLiteral("explorer.exe"), explorerArguments(nativePath, selectItem), QString());
#else
    // Desktop file managers take no selection: show the folder that holds it.
    const QString path = QDir::fromNativeSeparators(nativePath);
    const QString folder = selectItem ? QFileInfo(path).path() : path;
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
#endif
}

void showInFileBrowser(const QString& nativePath, bool selectItem)
{
    FileBrowserOpener opener;
    {
        QMutexLocker lock(&browserOpenerMutex());
        opener = installedBrowserOpener();
    }
    // Called outside the lock: an opener may take its time (or log).
    if (opener)
        opener(nativePath, selectItem);
    else
        openInSystemFileBrowser(nativePath, selectItem);
}

FileBrowserOpener setFileBrowserOpener(FileBrowserOpener opener)
{
    QMutexLocker lock(&browserOpenerMutex());
    FileBrowserOpener previous = std::move(installedBrowserOpener());
    installedBrowserOpener() = std::move(opener);
    return previous;
}

} // namespace platform
