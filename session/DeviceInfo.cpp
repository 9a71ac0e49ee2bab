/*
 * Keeps the device fields a session shows and signals each one that changes. Telemetry changes
 * feed it while no device is connected. The controller's connection, details and record signals
 * feed it while one is. Every path ends in update(), except a details change during a connection,
 * which replaces only the address. update() copies the record, stores every field, then emits one
 * signal per changed field.
 */
#include "session/DeviceInfo.h"

#include "device/DevicePort.h"
#include "qtvalue/QtValue.h"
#include "session/ChangedValue.h"
#include "session/Session.h"

namespace {

// A record that is not a map gives the empty text for every key, so a missing or broken record
// clears all text fields.
QString entryText(const kest::Value& record, const char* key)
{
    if (!record.isMap())
        return {};
    return QtValue::toString(record.get(kest::Value::fromStatic(key)));
}

} // namespace

DeviceInfo::DeviceInfo(Session* session) : QObject(session), m_session(session), m_controller(session->device())
{
    // Made in the session's constructor before the session's own handlers
    // of the controller: the view is current when the session hears of a
    // connection.
    connect(session, &Session::telemetryChanged, this, &DeviceInfo::onTelemetryChanged);
    connect(m_controller, &DevicePortController::connected, this, &DeviceInfo::onConnected);
    connect(m_controller, &DevicePortController::disconnected, this, &DeviceInfo::onDisconnected);
    connect(m_controller, &DevicePortController::connectionDetailsChanged, this, &DeviceInfo::onConnectionDetails);
    connect(m_controller, &DevicePortController::deviceInfoChanged, this, &DeviceInfo::onDeviceRecord);
}

void DeviceInfo::onTelemetryChanged()
{
    // A connected device shows itself, whatever telemetry comes with it.
    if (m_controller->isConnected())
        return;
    // Not connected, so telemetry decides what is shown, including when the telemetry is replaced
    // by none.
    showTelemetry();
}

void DeviceInfo::showTelemetry()
{
    // Without telemetry, update() gets an empty address and a default value, which clears every
    // field the same way a non-map record would.
    if (const Telemetry* telemetry = m_session->telemetry())
        update(telemetry->address(), telemetry->deviceInfo());
    else
        update(QString(), kest::Value());
}

void DeviceInfo::onConnected()
{
    const DevicePort* port = m_controller->port();
    // The port's record becomes the record shown, under the controller's address. That address has
    // its serial settings cut off, not the connection details.
    update(m_controller->address(), port ? port->deviceInfo() : kest::Value());
}

void DeviceInfo::onDisconnected()
{
    // Without a telemetry the last device stays on show.
    if (m_session->telemetry())
        showTelemetry();
}

void DeviceInfo::onConnectionDetails()
{
    // The first details come before the connection and are not taken; a
    // change during the connection names the device from then on.
    if (!m_controller->isConnected())
        return;
    // Bypasses update(): the record and every other field stay as they are, so only addressChanged
    // fires and anyInfoChanged does not.
    m_address = m_controller->connectionDetails();
    emit addressChanged();
}

void DeviceInfo::onDeviceRecord(const QtValue& info)
{
    // A record that is not a map is ignored, so the fields shown stay as they were. The address is
    // kept, so only the record's fields can change here.
    if (info.value().isMap())
        update(m_address, info.value());
}

void DeviceInfo::update(const QString& address, const kest::Value& record)
{
    const bool isMap = record.isMap();
    // Deep copy, so later changes to the caller's value do not reach record().
    m_record = isMap ? record.clone() : kest::Value::makeMap();
    // An absent entry reads false through toBool's default.
    const bool hasTimeSeries = isMap && record.get(kest::Value::fromStatic("hasTimeSeries")).toBool(false);

    // An empty map is still a map but counts as unavailable, so available falls to false while
    // every text field is emptied.
    const bool availableChanged_ = session::storeChanged(m_available, isMap && record.size() > 0);
    const bool addressChanged_ = session::storeChanged(m_address, address);
    const bool appChanged_ = session::storeChanged(m_app, entryText(record, "app"));
    const bool authModeChanged_ = session::storeChanged(m_authMode, entryText(record, "authMode"));
    const bool hasTimeSeriesChanged_ = session::storeChanged(m_hasTimeSeries, hasTimeSeries);
    const bool hwRevChanged_ = session::storeChanged(m_hwRev, entryText(record, "hwRev"));
    const bool nameChanged_ = session::storeChanged(m_name, entryText(record, "name"));
    const bool partChanged_ = session::storeChanged(m_part, entryText(record, "part"));
    const bool platformChanged_ = session::storeChanged(m_platform, entryText(record, "platform"));
    const bool serialChanged_ = session::storeChanged(m_serial, entryText(record, "serial"));
    const bool firmwareChanged_ = session::storeChanged(m_firmware, entryText(record, "swRev"));
    const bool typeChanged_ = session::storeChanged(m_type, entryText(record, "type"));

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
    // available is left out of this check. A record going from an empty map to no map changes no
    // signal at all.
    if (addressChanged_ || appChanged_ || authModeChanged_ || hasTimeSeriesChanged_ || hwRevChanged_ || nameChanged_ ||
        partChanged_ || platformChanged_ || serialChanged_ || firmwareChanged_ || typeChanged_)
        emit anyInfoChanged();
}
