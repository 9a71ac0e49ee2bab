#include "session/Session.h"

#include "session/SessionHost.h"

Session::Session(int sessionId, SessionHost* host)
    : m_sessionId(sessionId)
    , m_host(host)
{
    m_vars = QSharedPointer<ValueTable>(new ValueTable);
    m_device = new DevicePortController(this);
    m_deviceInfo = new DeviceInfo(this);
    m_log = new SessionLog(this);
}

Session::~Session()
{
    delete m_telemetry;
    m_telemetry = nullptr;
    // Whoever deletes a listed session holds the lock for writing; a session
    // that was never listed is unlocked, and is taken here so that the
    // release below is balanced either way.
    (void)m_lifetimeLock.tryLockForWrite();
    m_lifetimeLock.unlock();
    m_vars.reset();
}

void Session::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged();
}

void Session::setQmlSource(const QString& source)
{
    m_qmlSource = source;
}

void Session::setClosable(bool closable)
{
    if (closable || !m_mayMarkUnclosable)
        return;
    m_mayMarkUnclosable = false;
    if (++m_closeBlockCount == 1)
        emit closableChanged();
}

void Session::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visibleChanged();
}

void Session::setTelemetry(Telemetry* telemetry)
{
    if (telemetry == m_telemetry)
        return;
    delete m_telemetry;
    m_telemetry = telemetry;
    emit telemetryChanged();
}

void Session::close()
{
    if (m_closing)
        return;
    m_closing = true;
    if (m_host)
        m_host->abortSessionTasks(m_sessionId);
    m_device->disconnectPort();
    checkClosed();
}

void Session::checkClosed()
{
    if (!m_closing || m_device->isConnected() || m_fileIsOpening || m_pendingWrites > 0)
        return;
    m_closing = false;
    emit closed();
}
