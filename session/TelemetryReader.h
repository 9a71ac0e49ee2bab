#pragma once

// Opens one telemetry file and builds a new telemetry from it: the file's
// suffix chooses the format reader, and the format readers fill the
// telemetry and the stored session log through the operations below. One
// reader serves one read on the session's file thread.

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

class Telemetry;
class TelemetrySeries;

class TelemetryReader : public QObject
{
    Q_OBJECT

public:
    TelemetryReader() = default;
    ~TelemetryReader() override;

    // Whether the file's suffix is one of "csv", "qxd", "phd", "otd", "otdb"
    // (in any letter case). Only the name is looked at.
    static bool isTelemetryFile(const QString& path);

    kest::Status read(const QString& path);
    kest::Status status() const { return m_status; }
    // The built telemetry, handed over: null after a failed read.
    Telemetry* takeTelemetry();
    void takeLog(QList<LogEntry>& out);

    // ---- for the format readers ----
    Telemetry* telemetry() const { return m_telemetry; }
    double progress() const { return m_progress; }
    void setProgress(double p);
    void setStartTime(const QDateTime& time);
    // An empty text keeps the organisation the telemetry has.
    void setOrganization(const QString& text);
    void setAddress(const QString& text);
    void setDeviceInfo(const kest::Value& record);
    void setNotes(const QString& text);
    void appendLogEntry(const LogEntry& entry);
    // The new parameter's id, or 0.
    int addSeriesParameter(int parameterId, int seriesId, const QByteArray& name, int valueType,
                           const kest::Unit& nativeUnits, const kest::Unit& displayUnits, const QString& displayFormat,
                           const QList<QPointF>& points);
    void updateCaptureLength();

signals:
    void progressChanged(double p);

private:
    void extendCaptureLength(const TelemetrySeries& series);

    Telemetry* m_telemetry = nullptr;
    QList<LogEntry> m_log;
    kest::Status m_status = kest::StatusOk;
    double m_progress = 0;
};

// Points whose x is a number greater than the x kept before them, in their
// order: a series only ever grows forward. dropped counts the others.
QList<QPointF> increasingPoints(const QList<QPointF>& points, int& dropped);
