#pragma once

// Opens one telemetry file into a new Telemetry: the file's suffix picks the
// reader of its format, which fills the telemetry and the stored session log
// through the operations below. Lives on the stack of the file thread for
// one read; the caller then takes the telemetry and the log.

#include "core/units/Unit.h"
#include "core/value/Status.h"
#include "core/value/Value.h"
#include "device/LogEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>

class QFile;
class Telemetry;

class TelemetryReader : public QObject
{
    Q_OBJECT

public:
    // A format's reader: fills the reader from the open file and returns a
    // status code, 0 on success. The file's name is path(): the open file
    // need not carry it.
    using FormatReader = std::function<int(TelemetryReader& reader, QFile& file)>;
    // Installs the reader of a suffix of the table ("csv", "otdb" ...) and
    // returns the one it replaces; an empty one makes the suffix unknown.
    // For the formats' own units and for tests.
    static FormatReader setFormatReader(const QString& suffix, FormatReader reader);

    TelemetryReader();
    // A telemetry still held goes with the reader.
    ~TelemetryReader() override;

    // Reads the file into a new telemetry: 0, or 26 when the file cannot be
    // opened (also anything but a regular file: a FIFO or a device is never
    // opened, as a read of it may wait for good), 27 when no reader takes its
    // suffix, or the format reader's code. After a failure no telemetry is
    // held.
    kest::Status read(const QString& path);
    kest::Status status() const { return m_status; }
    // Why the last read failed, for the user: what the format reader said,
    // else the status text; empty after a success.
    QString errorText() const { return m_errorText; }
    // What the last read left out of the file, one sentence each, for the
    // user; the telemetry holds the rest.
    QStringList omissions() const { return m_omissions; }
    double progress() const { return m_progress; }

    // Whether the file's suffix is one of "csv", "qxd", "phd", "otd", "otdb"
    // (in any letter case). Only the name is looked at.
    static bool isTelemetryFile(const QString& path);

    // Hands the built telemetry over; null after a failed read.
    Telemetry* takeTelemetry();
    // Moves the stored log into out, replacing what out held.
    void takeLog(LogEntryVector& out);

    // ---- for the format readers ----

    // The file being read, as read() was given it.
    QString path() const { return m_path; }
    // Returns status, which fails the read, and says why for the user.
    kest::Status refuse(kest::Status status, const QString& why);
    // A sentence on what of the file the telemetry does not hold, and why.
    void noteOmission(const QString& what);
    Telemetry* telemetry() const { return m_telemetry; }
    // Clamped to 0..1 (not-a-number counts as 0); reported when it changes.
    void setProgress(double p);
    // Moves the start time, and the sample mark with it.
    void setStartTime(const QDateTime& time);
    // An empty text keeps the organisation already set.
    void setOrganization(const QString& text);
    void setAddress(const QString& text);
    void setDeviceInfo(const kest::Value& record);
    void setNotes(const QString& text);
    // timestamps: milliseconds since the telemetry's start.
    void appendLogEntry(const LogEntry& entry);
    // A read-only parameter with its series; 0 for the next free ids.
    // Returns the parameter's id, or 0 when the parameter or its series
    // could not be added (a parameter made stays, without series).
    int addSeriesParameter(int parameterId, int seriesId, const QByteArray& name, int valueType,
                           const kest::Unit& nativeUnits, const kest::Unit& displayUnits, const QString& displayFormat,
                           const QList<QPointF>& points);
    // The capture length from every series: the sample mark moves to the
    // latest whole second any series reaches.
    void updateCaptureLength();

signals:
    void progressChanged(double p);

private:
    void extendCaptureLength(int seriesId);

    Telemetry* m_telemetry = nullptr;
    QString m_path;
    LogEntryVector m_log;
    kest::Status m_status = kest::StatusOk;
    QString m_errorText;
    QString m_refusal; // the format reader's reason, for this read
    QStringList m_omissions;
    double m_progress = 0.0;
};
