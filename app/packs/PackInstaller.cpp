#include "app/packs/PackInstaller.h"

#include "app/packs/PackArchive.h"
#include "app/packs/PackManifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

namespace {

bool renameOnDisk(const QString& from, const QString& to) { return QDir().rename(from, to); }

bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Removes a file or a folder with everything in it. A symbolic link is
// removed as a link: what it points to may lie outside the packs folder.
bool removeTree(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return QFile::remove(path);
    if (!info.exists())
        return true;
    return QDir(path).removeRecursively();
}

// A folder the installer builds must be a direct child of the packs folder.
bool isDirectChild(const QString& folder, const QString& path)
{
    return QFileInfo(path).absolutePath() == folder && QDir::cleanPath(path) == path;
}

// Staging folders are "__" plus the target's name, and pack names may begin
// with "__" too: a folder there that holds the manifest of the very pack its
// name says is an installed pack, not an install's leftover, and stays.
bool isInstalledPack(const QString& folder)
{
    QFile file(folder + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    kest::Value manifest;
    if (!PackManifest::validate(file.fileName(), file.read(PackManifest::kMaxBytes), manifest))
        return false;
    PackArchiveManifest installed;
    installed.name = PackManifest::text(manifest, "name");
    installed.version = PackManifest::text(manifest, "version");
    return installed.folderName() == QFileInfo(folder).fileName();
}

} // namespace

PackInstaller::PackInstaller(const QString& packsFolder)
    : m_packsFolder(QDir::cleanPath(QDir(packsFolder).absolutePath()))
    , m_rename(renameOnDisk)
{}

void PackInstaller::setRename(Rename rename) { m_rename = rename ? std::move(rename) : Rename(renameOnDisk); }

QString PackInstaller::install(const QString& archivePath) const
{
    QString target;
    const QString result = run(archivePath, target);
    if (result.isEmpty())
        qInfo("Installed %s to %s", qUtf8Printable(archivePath), qUtf8Printable(target));
    else
        qWarning("%s not installed: %s", qUtf8Printable(archivePath), qUtf8Printable(result));
    return result;
}

QString PackInstaller::run(const QString& archivePath, QString& target) const
{
    PackArchive archive(archivePath);
    PackArchiveManifest manifest;
    QString result = archive.check(manifest);
    if (!result.isEmpty())
        return result;

    const QString folderName = manifest.folderName();
    target = m_packsFolder + QLatin1Char('/') + folderName;
    const QString staging = m_packsFolder + QStringLiteral("/__") + folderName;
    // Ends in a letter, so no pack's target or staging folder has this name.
    const QString backup = staging + QStringLiteral(".old");
    if (!isDirectChild(m_packsFolder, target) || !isDirectChild(m_packsFolder, staging))
        return QStringLiteral("File is not compatible");

    // A backup left by an install that was cut short between its two renames
    // is the previous pack: it goes back first.
    if (exists(backup) && !exists(target))
        m_rename(backup, target);
    if (isInstalledPack(staging) || !removeTree(staging) || !removeTree(backup) || !QDir().mkpath(staging))
        return QStringLiteral("Failed to create ") + staging;

    result = archive.extractTo(staging);
    if (result.isEmpty() && !replace(staging, target, backup))
        result = QStringLiteral("Failed to replace ") + target;
    removeTree(staging);
    return result;
}

// Swaps the staging folder in for the target. The old target is moved aside
// first and only deleted once the new one is in place; when the new one
// cannot be moved in, the old one is moved back.
bool PackInstaller::replace(const QString& staging, const QString& target, const QString& backup) const
{
    const bool hadTarget = exists(target);
    if (hadTarget && !m_rename(target, backup))
        return false;
    if (!m_rename(staging, target)) {
        if (hadTarget && !m_rename(backup, target))
            qWarning("PackInstaller: the previous pack stays at %s", qUtf8Printable(backup));
        return false;
    }
    if (hadTarget && !removeTree(backup))
        qWarning("PackInstaller: failed to remove %s", qUtf8Printable(backup));
    return true;
}
