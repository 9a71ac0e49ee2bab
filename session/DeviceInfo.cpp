#include "session/DeviceInfo.h"

#include "qtvalue/QtValue.h"
#include "session/Session.h"

namespace {

QString entryText(const kest::Value& record, const char* key)
{
    if (!record.isMap())
        return {};
    return QtValue::toString(record.get(kest::Value::fromStatic(key)));
}

// Stores the new value; true when it differed.
template <class T>
bool store(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

DeviceInfo::DeviceInfo(Session* session) : QObject(session), m_session(session) {}

void DeviceInfo::update(const QString& address, const kest::Value& record)
{
    const bool isMap = record.isMap();
    const bool hasTimeSeries = isMap && record.get(kest::Value::fromStatic("hasTimeSeries")).toBool(false);

    const bool availableChanged_ = store(m_available, isMap && record.size() > 0);
    const bool addressChanged_ = store(m_address, address);
    const bool appChanged_ = store(m_app, entryText(record, "app"));
    const bool authModeChanged_ = store(m_authMode, entryText(record, "authMode"));
    const bool hasTimeSeriesChanged_ = store(m_hasTimeSeries, hasTimeSeries);
    const bool hwRevChanged_ = store(m_hwRev, entryText(record, "hwRev"));
    const bool nameChanged_ = store(m_name, entryText(record, "name"));
    const bool partChanged_ = store(m_part, entryText(record, "part"));
    const bool platformChanged_ = store(m_platform, entryText(record, "platform"));
    const bool serialChanged_ = store(m_serial, entryText(record, "serial"));
    const bool firmwareChanged_ = store(m_firmware, entryText(record, "swRev"));
    const bool typeChanged_ = store(m_type, entryText(record, "type"));

    // Every field is stored before the first signal, so that a handler sees
    // the whole new record.
    if (availableChanged_)
        emit availableChanged();
    if (addressChanged_)
        emit addressChanged();
    if (appChanged_)
        emit appChanged();
    if (authModeChanged_)
        emit authModeChanged();
    if (hasTimeSeriesChanged_)
        emit hasTimeSeriesChanged();
    if (hwRevChanged_)
        emit hwRevChanged();
    if (nameChanged_)
        emit nameChanged();
    if (partChanged_)
        emit partChanged();
    if (platformChanged_)
        emit platformChanged();
    if (serialChanged_)
        emit serialChanged();
    if (firmwareChanged_)
        emit firmwareChanged();
    if (typeChanged_)
        emit typeChanged();
    if (addressChanged_ || appChanged_ || authModeChanged_ || hasTimeSeriesChanged_ || hwRevChanged_ || nameChanged_ ||
        partChanged_ || platformChanged_ || serialChanged_ || firmwareChanged_ || typeChanged_)
        emit anyInfoChanged();
}
