#include "session/DevicePortController.h"

#include "device/DevicePort.h"
#include "platform/SerialAddress.h"
#include "session/ChangedValue.h"
#include "session/Session.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>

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

void DevicePortController::attachPort(DevicePort* port, const QString& address)
{
    if (m_port || !port)
        return;
    m_port = port;
    m_portThread = port->thread();
    m_address = platform::cutSerialSettings(address);

    // The port lives in its own thread: every one of these is queued.
    constexpr auto queued = Qt::QueuedConnection;
    connect(this, &DevicePortController::connecting, port, &DevicePort::connectDevice, queued);
    connect(this, &DevicePortController::disconnecting, port, &DevicePort::disconnectDevice, queued);
    connect(port, &DevicePort::connected, this, &DevicePortController::onPortConnected, queued);
    connect(port, &DevicePort::stateChanged, this, &DevicePortController::onPortState, queued);
    connect(port, &DevicePort::stateError, this, &DevicePortController::onPortError, queued);
    connect(port, &DevicePort::connectionDetailsChanged, this, &DevicePortController::onPortDetails, queued);
    connect(port, &DevicePort::deviceInfoChanged, this, &DevicePortController::onPortDeviceInfo, queued);
    connect(port, &DevicePort::progress, this, &DevicePortController::onPortProgress, queued);
    connect(port, &DevicePort::operationBegan, this, &DevicePortController::onOperationBegan, queued);
    connect(port, &DevicePort::operationComplete, this, &DevicePortController::onOperationComplete, queued);
    connect(port, &DevicePort::announcement, this, &DevicePortController::announcement, queued);
    // Run in the port's thread: one wake-up of this thread per piece read
    // would cost far more than the piece. What was written and the
    // disconnection take the same way, so that nothing overtakes the bytes
    // read before it, nor trails them.
    constexpr auto direct = Qt::DirectConnection;
    connect(port, &DevicePort::bytesRead, this, &DevicePortController::mailBytesRead, direct);
    connect(
        port, &DevicePort::bytesWritten, this,
        [this](const QByteArray& bytes) { mailReport(PortReport::Written, bytes); }, direct);
    connect(
        port, &DevicePort::disconnected, this, [this] { mailReport(PortReport::Disconnected); }, direct);
    connect(port, &DevicePort::logEntry, this, &DevicePortController::logEntry, queued);
}

void DevicePortController::beginConnecting()
{
    if (!m_port || m_isConnected || m_isConnecting)
        return;
    m_isConnecting = true;
    m_abortRequested = false;
    emit connecting();
    emit isConnectingChanged();
    emit idleChanged();
}

bool DevicePortController::disconnectPort()
{
    if (m_isConnecting) {
        if (!m_abortRequested) {
            m_abortRequested = true;
            m_port->abort();
        }
        return true;
    }
    if (!m_isConnected)
        return false;
    m_port->abort();
    emit disconnecting();
    if (m_session->isClosing()) {
        // The device is closed before the session goes on closing. The port
        // then reports its disconnection twice; the second report finds
        // nothing left to change.
        DevicePort* port = m_port;
        QMetaObject::invokeMethod(
            port, [port] { port->disconnectDevice(); }, Qt::BlockingQueuedConnection);
    }
    return true;
}

bool DevicePortController::abortOperation()
{
    if (!m_port || !m_busy)
        return false;
    m_port->abort();
    return true;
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

void DevicePortController::setConnected(bool connected)
{
    if (connected == m_isConnected)
        return;
    m_isConnected = connected;
    emit isConnectedChanged();
}

void DevicePortController::requestDisconnect()
{
    DevicePort* port = m_port;
    QMetaObject::invokeMethod(
        port, [port] { port->disconnectDevice(); }, Qt::QueuedConnection);
}

void DevicePortController::holdBytesRead()
{
    QMutexLocker lock(&m_readMutex);
    ++m_holds;
}

void DevicePortController::releaseBytesRead()
{
    QMutexLocker lock(&m_readMutex);
    if (m_holds == 0 || --m_holds > 0)
        return;
    // What gathered in front of every other report comes at once; bytes
    // held behind a report still on its way follow it.
    if (!m_reports.isEmpty() && m_reports.first().kind == PortReport::Read) {
        const PortReport held = m_reports.takeFirst();
        lock.unlock();
        relay(held);
        lock.relock();
    }
    // A reader may have held them again meanwhile.
    if (m_holds == 0 && !m_reports.isEmpty() && m_reports.last().kind == PortReport::Read &&
        m_reports.last().sequence > m_postedUpTo)
        postDeliveryLocked(m_reports.last().sequence);
}

// ---- what the port reports ----

void DevicePortController::mailBytesRead(const QByteArray& bytes)
{
    QMutexLocker lock(&m_readMutex);
    if (m_reports.isEmpty() || m_reports.last().kind != PortReport::Read)
        m_reports.append({PortReport::Read, QByteArray(), m_nextSequence++});
    PortReport& gathering = m_reports.last();
    gathering.bytes.append(bytes);
    // One delivery at a time takes all that gathered by then.
    if (m_holds == 0 && gathering.sequence > m_postedUpTo)
        postDeliveryLocked(gathering.sequence);
}

void DevicePortController::mailReport(PortReport::Kind kind, const QByteArray& bytes)
{
    QMutexLocker lock(&m_readMutex);
    const qint64 sequence = m_nextSequence++;
    m_reports.append({kind, bytes, sequence});
    // Never held: it comes in its turn among the port's other signals.
    postDeliveryLocked(sequence);
}

void DevicePortController::postDeliveryLocked(qint64 upTo)
{
    m_postedUpTo = std::max(m_postedUpTo, upTo);
    QMetaObject::invokeMethod(
        this, [this, upTo] { deliverReports(upTo); }, Qt::QueuedConnection);
}

void DevicePortController::deliverReports(qint64 upTo)
{
    for (;;) {
        QMutexLocker lock(&m_readMutex);
        if (m_reports.isEmpty() || m_reports.first().sequence > upTo)
            return;
        // Reads never follow reads: a report after held bytes is another
        // kind, and the bytes go before it.
        const bool reportBehind = m_reports.size() > 1 && m_reports.at(1).sequence <= upTo;
        if (m_holds > 0 && m_reports.first().kind == PortReport::Read && !reportBehind)
            return;
        const PortReport report = m_reports.takeFirst();
        lock.unlock();
        relay(report);
    }
}

void DevicePortController::relay(const PortReport& report)
{
    switch (report.kind) {
    case PortReport::Read:
        if (!report.bytes.isEmpty())
            emit bytesRead(report.bytes);
        return;
    case PortReport::Written:
        emit bytesWritten(report.bytes);
        return;
    case PortReport::Disconnected:
        onPortDisconnected();
        return;
    }
}

void DevicePortController::onPortConnected()
{
    if (m_isConnecting && m_abortRequested) {
        // The attempt was given up: its connection is not the session's.
        requestDisconnect();
        return;
    }
    // Only the value false means no telemetry (the terminal's record says
    // so); an absent entry or any other value asks for one.
    const kest::Value hasTelemetry = m_port->deviceInfo().get(kest::Value::fromStatic("hasTelemetry"));
    if (hasTelemetry.type() == kest::Value::TypeBoolean && !hasTelemetry.toBool(true)) {
        m_session->stopTelemetry();
    } else if (!m_session->startTelemetry()) {
        // Nothing to show for this device: the attempt ends with the port's
        // disconnection.
        requestDisconnect();
        return;
    }
    m_isConnecting = false;
    m_abortRequested = false;
    setConnected(true);
    emit isConnectingChanged();
    emit connected();
    emit idleChanged();
}

void DevicePortController::onPortDisconnected()
{
    m_connectionDetails.clear();
    if (m_isConnecting) {
        m_isConnecting = false;
        m_abortRequested = false;
        emit isConnectingChanged();
    } else {
        setConnected(false);
    }
    emit disconnected();
    emit idleChanged();
    emit connectionDetailsChanged();
}

void DevicePortController::onPortState(const QString& state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void DevicePortController::onPortError(const QString& message)
{
    // Every error is news, also one that repeats the last.
    m_lastError = message;
    emit lastErrorChanged();
}

void DevicePortController::onPortDetails(const QString& details)
{
    if (details == m_connectionDetails)
        return;
    m_connectionDetails = details;
    emit connectionDetailsChanged();
}

void DevicePortController::onPortDeviceInfo(const QtValue& info)
{
    emit deviceInfoChanged(QtValue(info.value().clone()));
}

void DevicePortController::onPortProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

void DevicePortController::onOperationBegan(const QString& name, bool blocking)
{
    const bool busyChanged_ = session::storeChanged(m_busy, true);
    const bool blockedChanged_ = session::storeChanged(m_blocked, blocking);
    const bool progressChanged_ = session::storeChanged(m_progress, 0.0);
    const bool operationChanged_ = session::storeChanged(m_operation, name);
    if (busyChanged_)
        emit busyChanged();
    if (blockedChanged_)
        emit blockedChanged();
    if (progressChanged_)
        emit progressChanged();
    if (operationChanged_)
        emit operationChanged();
    if (busyChanged_)
        emit idleChanged();
    emit operationBegan();
}

void DevicePortController::onOperationComplete(bool success)
{
    emit operationComplete(success);
    const bool busyChanged_ = session::storeChanged(m_busy, false);
    const bool blockedChanged_ = session::storeChanged(m_blocked, false);
    const bool operationChanged_ = session::storeChanged(m_operation, QString());
    const bool progressChanged_ = session::storeChanged(m_progress, -1.0);
    // A failure keeps the text the port reported for it.
    const bool lastErrorChanged_ = success && session::storeChanged(m_lastError, QString());
    if (busyChanged_)
        emit busyChanged();
    if (blockedChanged_)
        emit blockedChanged();
    if (operationChanged_)
        emit operationChanged();
    if (progressChanged_)
        emit progressChanged();
    if (lastErrorChanged_)
        emit lastErrorChanged();
    if (busyChanged_)
        emit idleChanged();
}
