#include "session/JournalFile.h"

#include "core/value/Status.h"
#include "platform/PathCompare.h"
#include "session/TelemetryDatabase.h"
#include "session/TelemetryWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

JournalFile::JournalFile(QObject* parent) : QObject(parent) {}

JournalFile::~JournalFile() { close(); }

QString JournalFile::fileName() const { return m_store ? m_store->connectionName() : QString(); }

void JournalFile::close() { m_store.reset(); }

bool JournalFile::open(const QString& path)
{
    close();
    auto store = std::make_unique<TelemetryDatabase>(path);
    if (!store->open(TelemetryDatabase::Access::Write))
        return false;
    m_store = std::move(store);
    return true;
}

int JournalFile::create(Telemetry* telemetry, const LogEntryVector& log, const QString& path)
{
    close();
    // Entries that are shown but never stored stay out of the file too.
    LogEntryVector stored;
    stored.reserve(log.size());
    for (const LogEntry& entry : log) {
        if (!(entry.attributes & LogAttributes::NotStored))
            stored.append(entry);
    }
    int status = kest::StatusOk;
    {
        TelemetryWriter writer;
        // Relayed for good: the file thread listens to this journal's
        // progress once, for every creation.
        connect(&writer, &TelemetryWriter::progressChanged, this, &JournalFile::progressChanged);
        status = writer.write(path, telemetry, stored, TelemetryWriter::KindDatabase);
    }
    if (status != kest::StatusOk) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
        return status;
    }
    return open(path) ? kest::StatusOk : kest::StatusInvalidFileFormat;
}

bool JournalFile::rename(const QString& newPath)
{
    if (!m_store)
        return false;
    QString current = m_store->connectionName();
    const QString canonicalNew = QFileInfo(newPath).canonicalFilePath();
    if (!canonicalNew.isEmpty() && platform::samePath(canonicalNew, QFileInfo(current).canonicalFilePath()))
        return true;
    close();
    const bool renamed = QFile::rename(current, newPath);
    if (renamed)
        current = newPath;
    return open(current) && renamed;
}

QByteArray JournalFile::lastError() const { return m_store->lastError().text().toUtf8(); }

QByteArray JournalFile::pathText() const { return m_store->connectionName().toUtf8(); }

void JournalFile::onDeviceInfoChanged(const QtValue& newInfo)
{
    if (!m_store || !newInfo.value().isMap())
        return;
    if (!m_store->writeDeviceInfo(newInfo.value().clone()))
        qWarning("JournalFile: %s: Failed to update device info - %s", pathText().constData(), lastError().constData());
}

void JournalFile::onPointsAdded(const QList<int>& seriesIds, const QList<QPointF>& points)
{
    if (!m_store)
        return;
    if (!m_store->appendPoints(seriesIds, points))
        qWarning("JournalFile: %s: Failed to add points - %s", pathText().constData(), lastError().constData());
}

void JournalFile::onSeriesAdded(int seriesId, const QString& seriesName, int valueType, const QString& nativeUnits,
                                const QMap<QString, QVariant>& properties, const QList<QPointF>& points)
{
    if (!m_store)
        return;
    SeriesRecord record;
    record.seriesId = seriesId;
    record.name = seriesName;
    record.valueType = valueType;
    record.nativeUnits = nativeUnits;
    record.properties = properties;
    if (!m_store->addSeries(record, points, {}))
        qWarning("JournalFile: %s: Failed to add series '%s' - %s", pathText().constData(),
                 seriesName.toUtf8().constData(), lastError().constData());
}

void JournalFile::onSeriesPropertyChanged(int seriesId, const QString& name, const QVariant& value)
{
    if (!m_store)
        return;
    if (!m_store->writeSeriesProperty(seriesId, name, value))
        qWarning("JournalFile: %s: Failed to update series property '%s' - %s", pathText().constData(),
                 name.toUtf8().constData(), lastError().constData());
}

void JournalFile::onTelemetryPropertyChanged(const QString& name, const QVariant& value)
{
    if (!m_store)
        return;
    if (!m_store->writeProperty(name, value))
        qWarning("JournalFile: %s: Failed to update telemetry property '%s' - %s", pathText().constData(),
                 name.toUtf8().constData(), lastError().constData());
}

void JournalFile::onLogStoreMessage(qint64 timestamp, const QString& str, uint attributes, int verbosity)
{
    if (!m_store || (attributes & LogAttributes::NotStored))
        return;
    if (!m_store->appendLogEntry(LogRecord{timestamp, str, attributes, verbosity}))
        qWarning("JournalFile: %s: Failed to add log entry - %s", pathText().constData(), lastError().constData());
}
