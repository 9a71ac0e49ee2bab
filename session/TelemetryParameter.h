#pragma once

// One named device parameter inside a telemetry: its latest value, how it
// is shown, whether it may be written, and the id of its series when it is
// sampled over time. While its telemetry captures it takes the poll values
// of the device parameter of the same name and hands its value to its
// series at every sample.

#include "core/units/Unit.h"
#include "core/value/Value.h"
#include "qtvalue/QtValue.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

class Telemetry;

class TelemetryParameter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ nameText CONSTANT)
    Q_PROPERTY(int valueType READ valueType CONSTANT)
    Q_PROPERTY(bool isTimeSeries READ isTimeSeries NOTIFY isTimeSeriesChanged)
    Q_PROPERTY(QVariant currentValue READ currentValue NOTIFY currentValueChanged)
    Q_PROPERTY(QString displayFormat READ displayFormat CONSTANT)
    Q_PROPERTY(bool readonly READ readonly NOTIFY readonlyChanged)
    Q_PROPERTY(Telemetry* telemetry READ telemetry CONSTANT)
    Q_PROPERTY(QString units READ unitsText CONSTANT)
    Q_PROPERTY(QString valueFormatted READ valueFormatted NOTIFY valueFormattedChanged)

public:
    // scale: one native unit in the display unit (units).
    TelemetryParameter(Telemetry* parent, int id, const QByteArray& name, int valueType, bool readonly, double scale,
                       const kest::Unit& units, const QString& displayFormat);
    // Every field, the current value deep; no parent.
    TelemetryParameter(const TelemetryParameter& other);

    int id() const { return m_id; }
    QByteArray name() const { return m_name; }
    QString nameText() const { return QString::fromUtf8(m_name); }
    int valueType() const { return m_valueType; }
    bool readonly() const { return m_readonly; }
    double scale() const { return m_scale; }
    const kest::Unit& units() const { return m_units; }
    QString unitsText() const;
    QString displayFormat() const { return m_displayFormat; }
    const kest::Value& current() const { return m_current; }
    int seriesId() const { return m_seriesId; }
    bool isTimeSeries() const { return m_seriesId != 0; }
    // The parent when it is a telemetry.
    Telemetry* telemetry() const;

    // The latest value in the native unit (not scaled); invalid before the
    // first value.
    QVariant currentValue() const;
    // The value scaled into the display unit and formatted; empty before
    // the first value.
    QString valueFormatted() const;

    // A value from the device; only while the telemetry captures.
    void update(const kest::Value& value);
    // A value of the series, shown while a stopped capture is browsed.
    void setHistoricValue(const kest::Value& value);
    // There is no way back to writable.
    void setReadonly();
    void setSeriesId(int id);

public slots:
    void sample(double seconds);
    // For a linked parameter: the value its source received.
    void updateFrom(const QtValue& value) { update(value.value()); }

signals:
    void isTimeSeriesChanged();
    void currentValueChanged();
    void readonlyChanged();
    void valueFormattedChanged();
    void sampled(double xSeconds, QtValue value);
    void valueUpdated(QtValue latest);

private:
    void store(const kest::Value& value);

    int m_id;
    QByteArray m_name;
    int m_valueType;
    bool m_readonly;
    double m_scale;
    kest::Unit m_units;
    QString m_displayFormat;
    kest::Value m_current;
    int m_seriesId = 0;
};
