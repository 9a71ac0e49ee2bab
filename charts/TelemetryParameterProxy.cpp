#include "charts/TelemetryParameterProxy.h"

#include "charts/DeviceRecord.h"
#include "core/value/Wildcard.h"
#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"

#include <cmath>

// ---- ParameterSelector ----

ParameterSelector::ParameterSelector(QObject* parent) : QObject(parent) {}

namespace {

// Stores a different value, then announces it and the changed criteria.
template <class T>
void assign(ParameterSelector* selector, T& member, const T& value, void (ParameterSelector::*changed)())
{
    if (member == value)
        return;
    member = value;
    emit(selector->*changed)();
    emit selector->criteriaChanged();
}

// Equal values of one type: a bool and a double that compare equal still
// read differently in QML.
bool sameValue(const QVariant& a, const QVariant& b) { return a.metaType() == b.metaType() && a == b; }

bool wildcardMatches(const QString& pattern, const QString& text)
{
    const QByteArray p = pattern.toUtf8();
    const QByteArray t = text.toUtf8();
    return kest::wildcardMatch(p.constData(), size_t(p.size()), t.constData(), size_t(t.size()));
}

} // namespace

void ParameterSelector::setAppName(const QString& appName)
{
    assign(this, m_appName, appName, &ParameterSelector::appNameChanged);
}

void ParameterSelector::setDeviceType(const QString& deviceType)
{
    assign(this, m_deviceType, deviceType, &ParameterSelector::deviceTypeChanged);
}

void ParameterSelector::setName(const QString& name) { assign(this, m_name, name, &ParameterSelector::nameChanged); }

void ParameterSelector::setTimeSeries(TelemetrySeries* series)
{
    assign(this, m_timeSeries, series, &ParameterSelector::timeSeriesChanged);
}

void ParameterSelector::setValueBitmask(uint mask)
{
    assign(this, m_valueBitmask, mask, &ParameterSelector::valueBitmaskChanged);
}

void ParameterSelector::setValueBitset(uint bits)
{
    assign(this, m_valueBitset, bits, &ParameterSelector::valueBitsetChanged);
}

void ParameterSelector::setValueScalar(double scalar)
{
    // A NaN equals nothing, itself included, so it always counts as new.
    if (!std::isnan(scalar) && !std::isnan(m_valueScalar) && scalar == m_valueScalar)
        return;
    m_valueScalar = scalar;
    emit valueScalarChanged();
    emit criteriaChanged();
}

// ---- TelemetryParameterProxy ----

TelemetryParameterProxy::TelemetryParameterProxy(QObject* parent) : QObject(parent) {}

TelemetryParameterProxy::Score TelemetryParameterProxy::score(TelemetryParameter* parameter)
{
    Score best;
    if (parameter == nullptr || m_telemetry == nullptr)
        return best;
    const QString type = deviceRecord::text(m_telemetry, "type");
    const QString app = deviceRecord::text(m_telemetry, "app");
    for (const QPointer<ParameterSelector>& guarded : m_selectors) {
        ParameterSelector* selector = guarded.data();
        if (selector == nullptr)
            continue;
        // Once scored, a selector's edits select again.
        connect(selector, &ParameterSelector::criteriaChanged, this, &TelemetryParameterProxy::reselect,
                Qt::UniqueConnection);
        connect(selector, &QObject::destroyed, this, &TelemetryParameterProxy::onSelectorDestroyed,
                Qt::UniqueConnection);
        int total = 0;
        if (selector->timeSeries() != nullptr) {
            const int seriesId = parameter->seriesId();
            if (seriesId == 0 || m_telemetry->findSeries(seriesId) != selector->timeSeries())
                continue;
            total = 16;
        } else {
            if (selector->name().compare(parameter->nameText(), Qt::CaseInsensitive) != 0)
                continue;
            total = 8;
        }
        if (selector->deviceType() == type)
            total += 4;
        else if (wildcardMatches(selector->deviceType(), type))
            total += 2;
        else if (!selector->deviceType().isEmpty())
            continue;
        if (selector->appName() == app)
            total += 1;
        else if (!selector->appName().isEmpty())
            continue;
        if (total > best.value)
            best = {total, selector};
    }
    return best;
}

void TelemetryParameterProxy::reselect()
{
    if (m_telemetry == nullptr)
        return;
    Score best;
    TelemetryParameter* chosen = nullptr;
    for (int id : m_telemetry->parameterIds()) {
        TelemetryParameter* parameter = m_telemetry->findParameter(id);
        const Score s = score(parameter);
        if (s.value > best.value) {
            best = s;
            chosen = parameter;
        }
    }
    m_chosen = best.selector;
    m_bestScore = best.value;
    if (chosen != m_parameter) {
        select(chosen);
    } else {
        // The same parameter through changed transforms (a new scale, mask
        // or bit test, or another selector): bindings must hear it.
        announceIfValueChanged();
    }
}

void TelemetryParameterProxy::onSelectorDestroyed()
{
    // The chosen selector's transforms went with it.
    announceIfValueChanged();
}

void TelemetryParameterProxy::onParameterAdded(int parameterId)
{
    TelemetryParameter* parameter = m_telemetry->findParameter(parameterId);
    const Score s = score(parameter);
    if (s.value <= m_bestScore)
        return;
    m_chosen = s.selector;
    m_bestScore = s.value;
    select(parameter);
}

void TelemetryParameterProxy::select(TelemetryParameter* parameter)
{
    if (parameter == m_parameter)
        return;
    if (m_parameter != nullptr)
        disconnect(m_parameter, nullptr, this, nullptr);
    m_parameter = parameter;
    m_hasValue = hasValue();
    if (parameter != nullptr)
        connect(parameter, &TelemetryParameter::currentValueChanged, this,
                &TelemetryParameterProxy::onParameterValueChanged);
    emit parameterChanged();
    emit hasValueChanged();
    announceValue();
    emit timeSeriesChanged();
}

void TelemetryParameterProxy::announceValue()
{
    m_announced = currentValue();
    emit currentValueChanged();
}

void TelemetryParameterProxy::announceIfValueChanged()
{
    // Without a parameter the default shows, and setValueDefault and the
    // loss of the parameter announce that.
    if (m_parameter != nullptr && !sameValue(currentValue(), m_announced))
        announceValue();
}

void TelemetryParameterProxy::onParameterValueChanged()
{
    const bool has = hasValue();
    if (has != m_hasValue) {
        m_hasValue = has;
        emit hasValueChanged();
    }
    announceValue();
}

void TelemetryParameterProxy::setTelemetry(Telemetry* telemetry)
{
    if (telemetry == m_telemetry)
        return;
    if (m_telemetry != nullptr)
        disconnect(m_telemetry, nullptr, this, nullptr);
    if (m_parameter != nullptr)
        disconnect(m_parameter, nullptr, this, nullptr);
    const bool hadParameter = m_parameter != nullptr;
    m_parameter = nullptr;
    m_chosen = nullptr;
    m_bestScore = 0;
    m_hasValue = false;
    m_telemetry = telemetry;
    emit telemetryChanged();
    if (telemetry != nullptr) {
        connect(telemetry, &QObject::destroyed, this, &TelemetryParameterProxy::dropTelemetry);
        connect(telemetry, &Telemetry::parameterAdded, this, &TelemetryParameterProxy::onParameterAdded);
        reselect();
    }
    if (hadParameter && m_parameter == nullptr) {
        emit parameterChanged();
        emit hasValueChanged();
        announceValue();
    }
}

void TelemetryParameterProxy::dropTelemetry() { setTelemetry(nullptr); }

TelemetrySeries* TelemetryParameterProxy::timeSeries() const
{
    if (m_parameter == nullptr || m_telemetry == nullptr || m_parameter->seriesId() == 0)
        return nullptr;
    return m_telemetry->findSeries(m_parameter->seriesId());
}

bool TelemetryParameterProxy::hasValue() const
{
    return m_parameter != nullptr && m_parameter->currentValue().isValid();
}

QVariant TelemetryParameterProxy::currentValue() const
{
    if (!hasValue())
        return m_valueDefault;
    const QVariant value = m_parameter->currentValue();
    // A selector deleted since it was chosen leaves the value untransformed.
    const uint mask = m_chosen != nullptr ? m_chosen->valueBitmask() : 0;
    const uint bits = m_chosen != nullptr ? m_chosen->valueBitset() : 0;
    const double scalar = m_chosen != nullptr ? m_chosen->valueScalar() : 1.0;
    switch (m_parameter->valueType()) {
    case 3: {
        QVariant v = value;
        if (mask != 0)
            v = QVariant::fromValue<qulonglong>(quint64(mask) & value.toULongLong());
        if (bits != 0)
            return (quint32(v.toLongLong()) & bits) == bits;
        return v.toDouble() * scalar;
    }
    case 4:
        return value.toDouble() * scalar;
    default:
        return value;
    }
}

void TelemetryParameterProxy::setValueDefault(const QVariant& value)
{
    if (value == m_valueDefault)
        return;
    m_valueDefault = value;
    emit valueDefaultChanged();
    if (!hasValue())
        announceValue();
}

QString TelemetryParameterProxy::valueFormatted() const
{
    return m_parameter != nullptr ? m_parameter->valueFormatted() : QString();
}

// ---- the selector list as QML sees it ----

QQmlListProperty<ParameterSelector> TelemetryParameterProxy::selectors()
{
    return {this,
            nullptr,
            &TelemetryParameterProxy::appendSelector,
            &TelemetryParameterProxy::selectorCount,
            &TelemetryParameterProxy::selectorAt,
            &TelemetryParameterProxy::clearSelectors,
            &TelemetryParameterProxy::replaceSelector,
            &TelemetryParameterProxy::removeLastSelector};
}

namespace {

TelemetryParameterProxy* owner(QQmlListProperty<ParameterSelector>* list)
{
    return static_cast<TelemetryParameterProxy*>(list->object);
}

} // namespace

void TelemetryParameterProxy::appendSelector(QQmlListProperty<ParameterSelector>* list, ParameterSelector* selector)
{
    owner(list)->m_selectors.append(selector);
}

qsizetype TelemetryParameterProxy::selectorCount(QQmlListProperty<ParameterSelector>* list)
{
    return owner(list)->m_selectors.size();
}

ParameterSelector* TelemetryParameterProxy::selectorAt(QQmlListProperty<ParameterSelector>* list, qsizetype index)
{
    return owner(list)->m_selectors.value(index).data();
}

void TelemetryParameterProxy::clearSelectors(QQmlListProperty<ParameterSelector>* list)
{
    owner(list)->m_selectors.clear();
}

void TelemetryParameterProxy::replaceSelector(QQmlListProperty<ParameterSelector>* list, qsizetype index,
                                              ParameterSelector* selector)
{
    QList<QPointer<ParameterSelector>>& selectors = owner(list)->m_selectors;
    if (index >= 0 && index < selectors.size())
        selectors[index] = selector;
}

void TelemetryParameterProxy::removeLastSelector(QQmlListProperty<ParameterSelector>* list)
{
    QList<QPointer<ParameterSelector>>& selectors = owner(list)->m_selectors;
    if (!selectors.isEmpty())
        selectors.removeLast();
}
