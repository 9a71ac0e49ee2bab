#include "app/PackManager.h"

#include "app/TagDb.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

PackManager::PackManager(QObject* parent, TagDB* database) : QObject(parent), m_database(database) {}

void PackManager::loadTdbFolder(const QString& segment, const QString& folder)
{
    const QDir dir(folder);
    if (m_database == nullptr || !dir.exists())
        return;
    const std::string segmentName = segment.toStdString();
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.tdb")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        const kest::Value errors = m_database->loadFile(segmentName, file.filePath().toStdString());
        for (int i = 1; i <= errors.size(); ++i) {
            const kest::Value text = errors.at(i);
            qWarning().noquote() << QString::fromUtf8(text.chars(), text.size());
        }
    }
    // Factory definitions come after the folder's own; a factory folder has
    // none of its own.
    if (!QDir::fromNativeSeparators(folder).endsWith(QLatin1String("/factory"))) {
        const QString factory = dir.filePath(QStringLiteral("factory"));
        if (QFileInfo(factory).isDir())
            loadTdbFolder(segment, factory);
    }
}
