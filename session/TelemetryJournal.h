#pragma once

// Follows the telemetry a session currently has and turns its changes into
// signals that carry copies, for the journal file in the file thread: new
// samples, new series, changed series properties, changed notes and start
// time, a new device record. Nothing is said about what the telemetry held
// when it was installed: the new journal is written from a clone of it.

#include "qtvalue/QtValue.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariant>

class Session;
class Telemetry;
class TelemetrySeries;

class TelemetryJournal : public QObject
{
    Q_OBJECT

public:
    explicit TelemetryJournal(Session* session);

    // The telemetry followed now; null when there is none.
    Telemetry* telemetry() const { return m_telemetry; }

signals:
    void deviceInfoChanged(QtValue deviceInfo);
    // One new point per listed series; the lists are parallel.
    void pointsAdded(QList<int> seriesIds, QList<QPointF> points);
    void seriesAdded(int seriesId, QString seriesName, int valueType, QString nativeUnits,
                     QMap<QString, QVariant> properties, QList<QPointF> points);
    void seriesPropertyChanged(int seriesId, QString name, QVariant value);
    void telemetryPropertyChanged(QString name, QVariant value);

private slots:
    void onSessionTelemetryChanged();
    void onTelemetryDestroyed(QObject* object);
    void onTelemetryNotesChanged();
    void onTelemetrySamplesTaken(double seconds);
    void onTelemetrySeriesAdded(int seriesId);
    void onTelemetryStartTimeChanged();
    void onTelemetrySeriesAxisTitleXChanged();
    void onTelemetrySeriesAxisTitleYChanged();
    void onTelemetrySeriesDisplayFormatChanged();
    void onTelemetrySeriesStartDateChanged();
    void onTelemetrySeriesUnitsChanged();

private:
    void followSeries(TelemetrySeries* series);
    // The sending series, when the sender is one of the followed telemetry.
    TelemetrySeries* senderSeries() const;

    Session* m_session;
    Telemetry* m_telemetry = nullptr;
};
