#pragma once

// Installs a pack archive into a packs folder: the archive is checked, then
// extracted into a staging folder beside the target ("__" + the folder name)
// and swapped in for the target, so that a failure never leaves a half
// written pack under the target's name. Nothing outside the packs folder is
// written or deleted. The running program's pack list does not change: an
// installed pack takes effect at the next start.

#include <QString>

#include <functional>

class PackInstaller
{
public:
    // Renames a file or folder; true when it was renamed.
    using Rename = std::function<bool(const QString& from, const QString& to)>;

    // packsFolder: the folder that receives the packs (made when missing).
    explicit PackInstaller(const QString& packsFolder);

    // Replaces the renaming of folders (for checks that make one step fail);
    // a null function puts the file system's back.
    void setRename(Rename rename);

    // Installs the archive into <packs folder>/<name>-v<a.b.c.d>. Returns ""
    // on success, else exactly one of "Invalid file format", "File is not
    // compatible", "Pack is too large: ..." (PackArchive's bounds), "Failed
    // to create " + the staging folder, "Failed to extract %1 from %2"
    // (entry, archive) or "Failed to replace " + the target folder. Logs "Installed %s to %s" on success and "%s not
    // installed: %s" otherwise. An installed pack of the same folder name
    // stays as it was unless the install succeeds.
    QString install(const QString& archivePath) const;

private:
    QString run(const QString& archivePath, QString& target) const;
    bool replace(const QString& staging, const QString& target, const QString& backup) const;

    QString m_packsFolder;
    Rename m_rename;
};
