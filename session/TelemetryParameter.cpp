/*
 * A parameter keeps its latest value as a kest::Value and derives two things from it: the QVariant
 * for bindings, and a text scaled into the display unit. Values come in through update, from the
 * device and only while the telemetry captures, or through setHistoricValue. Both paths go through
 * store, which signals only when the stored value differs from the previous one. sample emits the
 * current value with the sample time.
 */
#include "session/TelemetryParameter.h"

#include "core/text/Format.h"
#include "session/Telemetry.h"
#include "session/TelemetrySeries.h"

TelemetryParameter::TelemetryParameter(Telemetry* parent, int id, const QByteArray& name, int valueType, bool readonly,
                                       double scale, const kest::Unit& units, const QString& displayFormat)
    : QObject(parent)
    , m_id(id)
    , m_name(name)
    , m_valueType(valueType)
    , m_readonly(readonly)
    , m_scale(scale)
    , m_units(units)
    , m_displayFormat(displayFormat)
{}

// The copy has no parent, so whoever makes it must parent or delete it. The current value is
// cloned, so the copy shares no value with the original.
TelemetryParameter::TelemetryParameter(const TelemetryParameter& other)
    : QObject(nullptr)
    , m_id(other.m_id)
    , m_name(other.m_name)
    , m_valueType(other.m_valueType)
    , m_readonly(other.m_readonly)
    , m_scale(other.m_scale)
    , m_units(other.m_units)
    , m_displayFormat(other.m_displayFormat)
    , m_current(other.m_current.clone())
    , m_seriesId(other.m_seriesId)
{}

QString TelemetryParameter::unitsText() const { return unitText(m_units); }

Telemetry* TelemetryParameter::telemetry() const { return qobject_cast<Telemetry*>(parent()); }

QVariant TelemetryParameter::currentValue() const
{
    if (m_current.isNull())
        return {};
    // Types 3 and 4 that hold a number give a plain double; anything else goes through
    // QtValue::toVariant.
    if ((m_valueType == 3 || m_valueType == 4) && m_current.isNumber())
        return m_current.number();
    return QtValue::toVariant(m_current);
}

QString TelemetryParameter::valueFormatted() const
{
    if (m_current.isNull())
        return {};
    kest::Value args[2];
    if (m_valueType == 1) {
        args[0] = QtValue::fromString(m_displayFormat.isEmpty() ? QStringLiteral("%b") : m_displayFormat);
        args[1] = m_current;
    } else if (m_valueType == 3 || m_valueType == 4) {
        // The value is scaled into the display unit; for example, a current 2.5 with scale 1000 is
        // shown as 2500. A value that is not a number counts as 0.
        const double shown = m_current.toDouble(0.0) * m_scale;
        args[0] = QtValue::fromString(m_displayFormat.isEmpty() ? QStringLiteral("%f") : m_displayFormat);
        // With a unit the number is passed as a vector of that unit, so the format can print the
        // unit with it.
        args[1] = m_units.isEmpty() ? kest::Value::fromDouble(shown) : kest::Value::makeVector(shown, m_units);
    } else {
        return currentValue().toString();
    }
    return QtValue::toString(kest::format(2, args));
}

void TelemetryParameter::store(const kest::Value& value)
{
    const kest::Value old = m_current;
    m_current = value.clone();
    // A vector is kept as its magnitude, a single number.
    if (m_current.isVector())
        m_current = kest::Value::fromDouble(m_current.vectorMagnitude());
    // The comparison uses the reduced value, so an equal value stored again emits nothing.
    if (kest::Value::compare(m_current, old) != 0) {
        emit currentValueChanged();
        emit valueFormattedChanged();
    }
}

void TelemetryParameter::update(const kest::Value& value)
{
    const Telemetry* owner = telemetry();
    if (owner == nullptr || !owner->capturing())
        return;
    store(value);
    // valueUpdated carries the value as given, not reduced to its magnitude.
    emit valueUpdated(QtValue(value.clone()));
}

void TelemetryParameter::setHistoricValue(const kest::Value& value) { store(value); }

void TelemetryParameter::setReadonly()
{
    if (m_readonly)
        return;
    m_readonly = true;
    emit readonlyChanged();
}

void TelemetryParameter::setSeriesId(int id)
{
    if (id == m_seriesId)
        return;
    m_seriesId = id;
    emit isTimeSeriesChanged();
}

// Emits the stored value as it is, even while it is still null.
void TelemetryParameter::sample(double seconds) { emit sampled(seconds, QtValue(m_current)); }
