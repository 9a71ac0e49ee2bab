#pragma once

// The session's live journal: one open telemetry database into which every
// change of the session's telemetry and every stored log line is written as
// it happens, so that the file can be opened as telemetry at any time. Lives
// in the file thread and is used only there; its input arrives queued from
// the GUI thread. While no journal is open the input is dropped.
//
// Input that fails to be written is logged with the path and the store's
// error and is lost; the journal goes on with the next change.

#include "device/LogEntry.h"
#include "qtvalue/QtValue.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <memory>

class Telemetry;
class TelemetryDatabase;

class JournalFile : public QObject
{
    Q_OBJECT

public:
    explicit JournalFile(QObject* parent = nullptr);
    ~JournalFile() override;

    // Takes an existing database as the journal; false (and no journal)
    // when it is not one of ours or cannot be written.
    bool open(const QString& path);
    // Writes the whole telemetry and the log as a new database at path and
    // keeps it as the journal: 0, the writer's status (the file and its
    // "-journal" companion removed), or 27 when the new file does not open
    // again as a journal.
    int create(Telemetry* telemetry, const LogEntryVector& log, const QString& path);
    // Moves the journal's file; false when there is no journal, the file
    // cannot be renamed (the journal stays at its old path) or does not
    // reopen (then no journal is open).
    bool rename(const QString& newPath);
    // The journal's path; empty while none is open.
    QString fileName() const;
    void close();

signals:
    void progressChanged(double p);

public slots:
    void onDeviceInfoChanged(const QtValue& newInfo);
    void onPointsAdded(const QList<int>& seriesIds, const QList<QPointF>& points);
    void onSeriesAdded(int seriesId, const QString& seriesName, int valueType, const QString& nativeUnits,
                       const QMap<QString, QVariant>& properties, const QList<QPointF>& points);
    void onSeriesPropertyChanged(int seriesId, const QString& name, const QVariant& value);
    void onTelemetryPropertyChanged(const QString& name, const QVariant& value);
    void onLogStoreMessage(qint64 timestamp, const QString& str, uint attributes, int verbosity);

private:
    // The store's last error, for the warnings.
    QByteArray lastError() const;
    QByteArray pathText() const;

    std::unique_ptr<TelemetryDatabase> m_store;
};
