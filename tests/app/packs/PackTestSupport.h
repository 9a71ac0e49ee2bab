#pragma once

// Helpers of the pack tests: the command-line tools that build and unpack
// archives independently of the program, copies of the fixture packs, and
// listings of a whole folder tree to prove that nothing changed.

#include "tests/support/FileTree.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace packtest {

// Set by CMake: the tools and the fixture folder tests/data/packs.
inline QString zipTool() { return QStringLiteral(OSC_ZIP); }
inline QString unzipTool() { return QStringLiteral(OSC_UNZIP); }
inline QString pythonTool() { return QStringLiteral(OSC_PYTHON3); }
inline QString xmllintTool() { return QStringLiteral(OSC_XMLLINT); }
inline QString diffTool() { return QStringLiteral(OSC_DIFF); }
inline QString fixtures() { return QStringLiteral(OSC_PACK_FIXTURES); }

struct ToolResult {
    int exitCode = -1;
    QByteArray output; // standard output and error together
};

// Runs a tool to its end (at most 60 s) in the given working folder.
inline ToolResult runTool(const QString& program, const QStringList& arguments,
                          const QString& workingFolder = QString())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    ToolResult result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        result.output = process.readAll();
        return result;
    }
    result.exitCode = process.exitCode();
    result.output = process.readAll();
    return result;
}

// Copies a folder tree.
using ::copyTree;

inline bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Zips the contents of a folder (recursively, folders included, as users
// make archives) into the archive; true when zip succeeded.
inline bool zipFolder(const QString& folder, const QString& archive)
{
    QFile::remove(archive);
    QDir().mkpath(QFileInfo(archive).absolutePath());
    return runTool(zipTool(), {QStringLiteral("-r"), QStringLiteral("-q"), archive, QStringLiteral(".")}, folder)
               .exitCode == 0;
}

// Every file, folder and link under root, by relative path: its kind, and
// for files the size and a hash of the content, for links the target.
// Paths under any of the excluded relative folders are left out.
inline QMap<QString, QString> listTree(const QString& root, const QStringList& excluded = {})
{
    QMap<QString, QString> listing;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = base.relativeFilePath(info.filePath());
        bool skip = false;
        for (const QString& folder : excluded)
            skip = skip || relative == folder || relative.startsWith(folder + QLatin1Char('/'));
        if (skip)
            continue;
        QString entry;
        if (info.isSymLink()) {
            entry = QStringLiteral("link -> ") + info.symLinkTarget();
        } else if (info.isDir()) {
            entry = QStringLiteral("folder");
        } else {
            const QByteArray content = readFile(info.filePath());
            entry = QStringLiteral("file %1 %2")
                        .arg(content.size())
                        .arg(QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex()));
        }
        listing.insert(relative, entry);
    }
    return listing;
}

} // namespace packtest
