#pragma once

// The store of one telemetry database file (".otdb", an SQLite database):
// one connection to one file, the file's creation and validation, nested
// transactions, and the statements that read and write its rows. The
// whole-file reader and writer use it in bulk; the live journal keeps one
// open and appends to it one change at a time.
//
// A store is made, used and destroyed on one thread (Qt SQL connections are
// bound to the thread that made them). It holds no lock of its own; the only
// shared state is the process-wide set of files held open for writing.

#include "core/value/Value.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include <functional>

class QSqlQuery;
struct sqlite3;

// One series as the database holds it.
struct SeriesRecord {
    qint64 seriesId = 0;
    QString name;
    int valueType = 3;
    QString nativeUnits;                // the unit text, or empty
    QMap<QString, QVariant> properties; // name to value

    // The property's value as text; empty when absent.
    QString property(const QString& propertyName) const;
    bool hasProperty(const QString& propertyName) const;
};

// The last row stored for a series, the base of the journal's folding.
struct LastRow {
    qint64 rowId = 0;
    double x = 0;
    double y = 0;
    bool held = false; // the row is the moving end of a flat run
};

// One log entry as the database holds it.
struct LogRecord {
    qint64 timestamp = 0; // milliseconds since the capture start
    QString text;
    uint attributes = 0;
    int verbosity = 0;
};

class TelemetryDatabase
{
public:
    // The number of points handled so far in the current series.
    using Progress = std::function<void(int)>;

    enum class Access {
        Write,   // the journal: persistent journal mode, the file counts as live
        Read,    // a reader: validation only; nothing is written to the file
        Recover, // a reader of a file with a hot journal: SQLite plays it back
    };

    static constexpr quint32 kApplicationId = 1364153414; // "QOTF"
    static constexpr int kUserVersion = 3;

    explicit TelemetryDatabase(const QString& path);
    ~TelemetryDatabase();
    TelemetryDatabase(const TelemetryDatabase&) = delete;
    TelemetryDatabase& operator=(const TelemetryDatabase&) = delete;

    // A new, empty file at the path (an old file and its "-journal" are
    // removed first), left open for writing.
    bool create();
    // Opens and validates an existing file.
    bool open(Access access = Access::Write);
    bool isOpen() const;
    bool createIndex();

    // Nested transactions: only the outermost begin and commit reach SQLite.
    bool beginTransaction();
    bool commitTransaction();
    int transactionDepth() const { return m_transactionDepth; }

    QSqlError lastError() const { return m_lastError; }
    // The file path (the journal names the file in its messages).
    QString connectionName() const { return m_path; }

    // Whether a store of this process holds the file open for writing (a
    // live journal, or a file being created). Such a file is not replaced.
    static bool isHeldForWriting(const QString& path);
    // Whether a writer died inside a transaction on this file of ours after
    // it began to change the file: its "-journal" still starts with the
    // header mark SQLite writes just before the first change (a finished
    // transaction zeroes it, or removes the file). SQLite calls such a
    // journal hot and plays it back on the next read, which a read-only
    // connection cannot do: it fails instead. A file that a store of this
    // process holds has no hot journal; its writer is alive.
    static bool hasHotJournal(const QString& path);
    // After an open with Access::Recover: whether the journal was played back.
    bool recovered() const { return m_recovered; }

    // ---- writing ----
    bool writeProperty(const QString& name, const QVariant& value);
    bool writeSeriesProperty(int seriesId, const QString& name, const QVariant& value);
    bool writeDeviceInfoEntry(const QString& name, const QVariant& value);
    bool writeDeviceInfo(const kest::Value& record);
    bool appendLogEntry(const LogRecord& entry);
    bool addSeries(const SeriesRecord& record, const QList<QPointF>& points, const Progress& progress);
    // Point i belongs to series seriesIds[i]; a flat run of one series is
    // kept as its first row and a row whose x moves forward.
    bool appendPoints(const QList<int>& seriesIds, const QList<QPointF>& points);

    // ---- reading ----
    bool readProperties(QMap<QString, QVariant>& out);
    // A map; null on failure.
    kest::Value readDeviceInfo();
    bool readLogEntries(QList<LogRecord>& out);
    bool readSeriesList(QList<SeriesRecord>& out);
    bool readSeriesPoints(qint64 seriesId, QList<QPointF>& out, const Progress& progress);
    qint64 countPoints();

    const QMap<qint64, LastRow>& lastRows() const { return m_lastRows; }

private:
    bool openConnection(Access access);
    void closeConnection();
    bool holdForWriting();
    void releaseHold();
    bool createSchema();
    void abandonTransaction();
    bool execute(const QString& statement);
    bool execute(QSqlQuery& query);
    bool fail(const QSqlError& error);
    bool fail(const QString& message);
    bool succeed();
    bool writeNamedValue(const QString& statement, const QString& name, const QVariant& value, qint64 seriesId);
    // The SQLite connection under the driver, when the driver runs on the
    // SQLite library this program links; null otherwise.
    sqlite3* nativeConnection();
    // A series' points in order, each as a row; lastRowId is that of the last.
    bool insertPoints(qint64 seriesId, const QList<QPointF>& points, const Progress& progress, qint64& lastRowId);
    bool insertPointsNative(sqlite3* connection, qint64 seriesId, const QList<QPointF>& points,
                            const Progress& progress, qint64& lastRowId);

    QString m_path;
    QString m_connection; // unique in the process: Qt drops a connection added twice
    QString m_heldPath;   // the canonical path entered in the set of live files, or empty
    QSqlDatabase m_database;
    QSqlError m_lastError;
    QMap<qint64, LastRow> m_lastRows;
    int m_transactionDepth = 0;
    bool m_recovered = false;
};
