#pragma once

// Writes one telemetry (and, for the telemetry database, a list of session
// log entries) to a file in the format its writer kind names, and reports
// the progress of the call. One writer serves one call on the session's file
// thread; the telemetry it writes is that thread's private copy.

#include "core/value/Status.h"
#include "device/LogEntry.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class Telemetry;

class TelemetryWriter : public QObject
{
    Q_OBJECT

public:
    // Writer kinds.
    enum Kind : int {
        KindDatabase = 0, // "otdb"
        KindDataFile = 1, // "otd"
        KindCsv = 2,      // "csv", "qxd"
        KindText = 3,     // "txt"
    };

    TelemetryWriter() = default;

    // The kind for a file suffix, in any letter case; false, with kind left
    // as it was, for any other suffix.
    static bool kindForSuffix(const QString& suffix, int& kind);

    // Writes the telemetry to path with the kind's writer. A target that a
    // live journal holds is refused; a failed write leaves a file that was
    // there before as it was.
    kest::Status write(const QString& path, Telemetry* telemetry, const QList<LogEntry>& log, int kind);

    // The comma-separated text of a telemetry, as a csv file would hold it,
    // into out (emptied first); for the clipboard.
    void renderCsv(QObject* telemetry, QByteArray* out);

    // For the kind writers: the call's telemetry and log, and its progress
    // (clamped to 0..1, a value that is not a number counts as 0; reported
    // only when it changes).
    Telemetry* telemetry() const { return m_telemetry; }
    const QList<LogEntry>& log() const { return m_log; }
    double progress() const { return m_progress; }
    void setProgress(double p);

signals:
    void progressChanged(double p);

private:
    void resetProgress();

    Telemetry* m_telemetry = nullptr;
    QList<LogEntry> m_log;
    double m_progress = 0;
};
