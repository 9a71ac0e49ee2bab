#include "app/packs/PackToolPage.h"

#include "app/PathSupport.h"

#include <QDir>
#include <QFileInfo>

namespace {

PackToolPage refusedPage(const QString& reason) { return PackToolPage{QUrl(), reason}; }

} // namespace

bool isPackToolPage(const QString& toolQml)
{
    return toolQml.startsWith(QLatin1String("./")) || toolQml.startsWith(QLatin1String(".\\"));
}

PackToolPage resolvePackToolPage(const QString& packPath, const QString& toolQml)
{
    if (packPath.isEmpty())
        return refusedPage(QStringLiteral("no device-support pack serves the device"));
    const QString folder = QDir::cleanPath(packPath + QStringLiteral("/qml"));
    QString relative = toolQml;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Spelled outside the folder: refused before the file system is asked.
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + relative);
    if (!path.startsWith(folder + QLatin1Char('/')))
        return refusedPage(QStringLiteral("the file lies outside the pack's qml folder"));
    const QFileInfo file(path);
    if (!file.isFile())
        return refusedPage(QStringLiteral("no such file"));
    // A link inside the folder may still point out of it.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalFile = file.canonicalFilePath();
    if (canonicalFolder.isEmpty() || !canonicalFile.startsWith(canonicalFolder + QLatin1Char('/')))
        return refusedPage(QStringLiteral("the file lies outside the pack's qml folder"));
    return PackToolPage{PathSupport::urlFromPath(canonicalFile), QString()};
}
