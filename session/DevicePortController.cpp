#include "session/DevicePortController.h"

#include "device/DevicePort.h"
#include "platform/SerialAddress.h"
#include "session/Session.h"

DevicePortController::DevicePortController(Session* session) : QObject(session), m_session(session) {}

bool DevicePortController::matchesAddress(const QString& address) const
{
    return platform::sameDeviceAddress(m_address, address);
}

bool DevicePortController::disconnectPort()
{
    // Only a port can be connecting or connected, and a controller without
    // one never is.
    return false;
}

void DevicePortController::attachPort(DevicePort* port, const QString& address)
{
    if (m_port || !port)
        return;
    port->setParent(this);
    m_port = port;
    m_address = platform::cutSerialSettings(address);
}

bool DevicePortController::reconnectTo(const QString& address)
{
    if (!m_port || !matchesAddress(address))
        return false;
    if (m_port->isConnected() || m_port->isConnecting() || m_port->isBusy())
        return false;
    m_port->requestReconnect(address);
    return true;
}

bool DevicePortController::abortOperation() { return m_port && m_port->abortOperation(); }

void DevicePortController::setConnected(bool connected)
{
    if (connected == m_isConnected)
        return;
    m_isConnected = connected;
    emit isConnectedChanged();
}
