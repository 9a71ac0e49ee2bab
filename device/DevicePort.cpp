#include "device/DevicePort.h"

#include <QMetaObject>

DevicePort::DevicePort(const QString& address, unsigned detectHint, bool useFactoryMode, QObject* parent)
    : QObject(parent)
    , m_address(address)
    , m_detectHint(detectHint)
    , m_useFactoryMode(useFactoryMode)
{}

void DevicePort::requestReconnect(const QString& address)
{
    ++m_reconnectRequests;
    QMetaObject::invokeMethod(this, "onReconnectRequested", Qt::QueuedConnection, Q_ARG(QString, address));
}

void DevicePort::onReconnectRequested(const QString& address)
{
    // The address the user gave last is the one the port reconnects to.
    m_address = address;
}

bool DevicePort::abortOperation() { return m_busy; }
