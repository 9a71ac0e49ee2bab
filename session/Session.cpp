#include "session/Session.h"

#include "session/SessionHost.h"

#include "core/value/Value.h"
#include "device/DevicePort.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <exception>

namespace {

// How often a device session whose port is down tries again.
constexpr int kReconnectIntervalMs = 1000;

} // namespace

Session::Session(int sessionId, SessionHost* host) : m_sessionId(sessionId), m_host(host)
{
    m_vars = QSharedPointer<ValueTable>(new ValueTable);
    m_device = new DevicePortController(this);
    // A close waits for the port's disconnection.
    connect(m_device, &DevicePortController::isConnectedChanged, this, &Session::checkClosed);
    m_deviceInfo = new DeviceInfo(this);
    m_log = new SessionLog(this);
    m_telemetryJournal = new TelemetryJournal(this);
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

bool Session::callPort(const std::function<void(DevicePort& port)>& call)
{
    DevicePort* port = m_device->port();
    if (!port)
        return false;
    if (port->thread() == QThread::currentThread()) {
        call(*port);
        return true;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        port,
        [&] {
            try {
                call(*port);
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

void Session::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged();
}

void Session::setQmlSource(const QString& source) { m_qmlSource = source; }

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
    if (m_reconnectTimer)
        m_reconnectTimer->stop(); // a closing session connects nowhere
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

QString Session::filePath() const { return m_telemetry ? m_telemetry->path() : m_openingPath; }

void Session::blockClosing()
{
    if (++m_closeBlockCount == 1)
        emit closableChanged();
}

void Session::unblockClosing()
{
    if (m_closeBlockCount > 0 && --m_closeBlockCount == 0)
        emit closableChanged();
}

// ---- device sessions ----

void Session::openDevice(const QString& address, unsigned detectHint, bool useFactoryMode)
{
    if (m_device->port())
        return;
    // The port writes the connection variables itself.
    m_device->attachPort(new DevicePort(m_vars, address, detectHint, useFactoryMode), address);
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setInterval(kReconnectIntervalMs);
    connect(m_reconnectTimer, &QTimer::timeout, this, &Session::tryReconnect);
}

bool Session::startTelemetry()
{
    Telemetry* telemetry = Telemetry::createFromPort(m_vars, m_device->port());
    if (!telemetry)
        return false;
    if (telemetry != m_telemetry) {
        delete m_telemetry;
        m_telemetry = telemetry;
        // A capture not journaled yet has no file: the host hears of an
        // empty path.
        if (m_host)
            m_host->sessionFileOpened(telemetry->path());
        emit telemetryChanged();
    }
    return true;
}

void Session::stopTelemetry()
{
    if (!m_telemetry)
        return;
    delete m_telemetry;
    m_telemetry = nullptr;
    emit telemetryChanged();
}

void Session::setAutoReconnect(bool on)
{
    if (!m_device->port())
        return;
    m_autoReconnect = on;
    if (on) {
        m_reconnectTimer->start();
        emit autoReconnectChanged();
        tryReconnect();
    } else {
        m_reconnectTimer->stop();
        emit autoReconnectChanged();
    }
}

void Session::tryReconnect()
{
    if (!m_closing)
        m_device->beginConnecting();
}

// ---- file sessions ----

void Session::openFile(const QUrl& url)
{
    if (m_closing)
        return;
    const QString path = url.toLocalFile();
    setTitle(url.fileName(QUrl::FullyDecoded));
    blockClosing();
    m_openingPath = path;
    emit openingFile(url);
    if (!m_fileIsOpening) {
        m_fileIsOpening = true;
        emit fileIsOpeningChanged();
    }
    // The file formats are read on the file side once they exist; until
    // then opening gives an empty telemetry for the file, later, as the
    // real opening does.
    QMetaObject::invokeMethod(
        this, [this, path] { onFileOpened(path); }, Qt::QueuedConnection);
}

void Session::onFileOpened(const QString& path)
{
    auto* telemetry = new Telemetry;
    telemetry->setPath(path);
    setTelemetry(telemetry);
    m_openingPath.clear();
    if (m_fileIsOpening) {
        m_fileIsOpening = false;
        emit fileIsOpeningChanged();
    }
    unblockClosing();
    if (m_host)
        m_host->sessionFileOpened(path);
    // A close asked for while the file was opening ends now.
    checkClosed();
}
