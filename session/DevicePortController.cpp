#include "session/DevicePortController.h"

#include "device/DevicePort.h"
#include "platform/SerialAddress.h"
#include "session/Session.h"

#include <QMetaObject>
#include <QThread>

DevicePortController::DevicePortController(Session* session) : QObject(session), m_session(session) {}

DevicePortController::~DevicePortController()
{
    if (!m_port)
        return;
    // The thread's end closes the device and deletes the port; the thread
    // itself would be deleted later on this thread, which is done here now
    // that it has ended (deleting it drops that pending deletion).
    m_port->stop();
    m_portThread->wait();
    delete m_portThread;
}

bool DevicePortController::matchesAddress(const QString& address) const
{
    return platform::sameDeviceAddress(m_address, address);
}

bool DevicePortController::disconnectPort()
{
    if (!m_port || !m_isConnected)
        return false;
    m_port->abort();
    DevicePort* port = m_port;
    QMetaObject::invokeMethod(
        port, [port] { port->disconnectDevice(); }, Qt::QueuedConnection);
    return true;
}

void DevicePortController::attachPort(DevicePort* port, const QString& address)
{
    if (m_port || !port)
        return;
    m_port = port;
    m_portThread = port->thread();
    m_address = platform::cutSerialSettings(address);
    // Queued: the port emits in its own thread.
    connect(port, &DevicePort::connected, this, [this] {
        m_isConnecting = false;
        setConnected(true);
    });
    connect(port, &DevicePort::disconnected, this, [this] {
        m_isConnecting = false;
        setConnected(false);
    });
    connect(port, &DevicePort::operationBegan, this, [this] {
        if (!m_busy) {
            m_busy = true;
            emit busyChanged();
        }
    });
    connect(port, &DevicePort::operationComplete, this, [this] {
        if (m_busy) {
            m_busy = false;
            emit busyChanged();
        }
    });
}

void DevicePortController::beginConnecting()
{
    if (!m_port || m_isConnected || m_isConnecting)
        return;
    m_isConnecting = true;
    DevicePort* port = m_port;
    QMetaObject::invokeMethod(
        port, [port] { port->connectDevice(); }, Qt::QueuedConnection);
}

bool DevicePortController::reconnectTo(const QString& address)
{
    if (!m_port || !matchesAddress(address))
        return false;
    if (m_isConnected || m_isConnecting || m_busy)
        return false;
    DevicePort* port = m_port;
    QMetaObject::invokeMethod(
        port, [port, address] { port->applyAddressSettings(address); }, Qt::QueuedConnection);
    return true;
}

bool DevicePortController::abortOperation()
{
    if (!m_port || !m_busy)
        return false;
    m_port->abort();
    return true;
}

void DevicePortController::setConnected(bool connected)
{
    if (connected == m_isConnected)
        return;
    m_isConnected = connected;
    emit isConnectedChanged();
}
