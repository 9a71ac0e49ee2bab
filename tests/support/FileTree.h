#pragma once

// Copies of fixture folders for the tests that stage them: a pack, a
// program folder.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Copies a folder tree: its files (hidden ones too) and folders, the files
// keeping their permissions. False at the first entry that fails.
inline bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    for (const QFileInfo& info : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = QDir(to).filePath(info.fileName());
        if (info.isDir()) {
            if (!copyTree(info.filePath(), target))
                return false;
        } else if (!QFile::copy(info.filePath(), target)) {
            return false;
        }
    }
    return true;
}
