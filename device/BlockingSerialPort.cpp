#include "device/BlockingSerialPort.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace {

bool isKnownConfig(const SerialConfig& c)
{
    const bool parity = c.parity == 0 || (c.parity >= 2 && c.parity <= 5);
    return c.baud > 0 && c.dataBits >= 5 && c.dataBits <= 8 && parity && c.stopBits >= 1 && c.stopBits <= 3;
}

} // namespace

template <typename Request>
void BlockingSerialPort::toSerialThread(Request request, Qt::ConnectionType type)
{
    {
        QMutexLocker lock(&m_mutex);
        countRequestLocked();
    }
    invokeCounted(request, type);
}

template <typename Request>
void BlockingSerialPort::queueLocked(Request request)
{
    countRequestLocked();
    invokeCounted(request, Qt::QueuedConnection);
}

void BlockingSerialPort::countRequestLocked()
{
    ++m_requestsPosted;
    m_paceCondition.wakeAll();
}

template <typename Request>
void BlockingSerialPort::invokeCounted(Request request, Qt::ConnectionType type)
{
    QMetaObject::invokeMethod(
        m_port,
        [this, request] {
            ++m_requestsBegun;
            request();
        },
        type);
}

BlockingSerialPort::BlockingSerialPort(const QString& portName, const SerialConfig& config, QObject* parent)
    : QObject(parent)
{
    m_port = new QSerialPort(portName);
    if (isKnownConfig(config)) {
        m_port->setBaudRate(config.baud, QSerialPort::AllDirections);
        m_port->setDataBits(QSerialPort::DataBits(config.dataBits));
        m_port->setParity(QSerialPort::Parity(config.parity));
        m_port->setStopBits(QSerialPort::StopBits(config.stopBits));
    }
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_writeTimer = new QTimer;
    m_writeTimer->setSingleShot(true);
    m_writeTimer->setInterval(kWriteProgressMs);

    // The handlers run in the serial thread, where the port emits.
    connect(m_port, &QSerialPort::readyRead, this, &BlockingSerialPort::onPortReadyRead, Qt::DirectConnection);
    connect(m_port, &QSerialPort::bytesWritten, this, &BlockingSerialPort::onBytesWritten, Qt::DirectConnection);
    connect(
        m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) { onPortError(error); },
        Qt::DirectConnection);
    connect(m_writeTimer, &QTimer::timeout, this, &BlockingSerialPort::onProgressTimeout, Qt::DirectConnection);

    m_clock.start();
    m_thread = new QThread(this);
    m_thread->setObjectName(portName);
    m_port->moveToThread(m_thread);
    m_writeTimer->moveToThread(m_thread);
    m_thread->start();
}

BlockingSerialPort::~BlockingSerialPort()
{
    m_port->disconnect(this);
    m_writeTimer->disconnect(this);
    // Deferred deletes still pending when the thread's loop ends are run
    // as the thread finishes, in that thread.
    m_port->deleteLater();
    m_writeTimer->deleteLater();
    m_thread->quit();
    m_thread->wait();
}

int BlockingSerialPort::open()
{
    int result = NoError;
    toSerialThread([&] { result = openInThread(); }, Qt::BlockingQueuedConnection);
    return result;
}

void BlockingSerialPort::close()
{
    // The close that follows a lost device (onDeviceLost) keeps the mark:
    // only the caller's own close takes it back.
    toSerialThread(
        [this] {
            closeInThread();
            m_lostReported = false;
        },
        Qt::QueuedConnection);
}

bool BlockingSerialPort::isOpen()
{
    bool open = false;
    toSerialThread([&] { open = m_port->isOpen(); }, Qt::BlockingQueuedConnection);
    return open;
}

bool BlockingSerialPort::hasVanished()
{
    bool vanished = false;
    toSerialThread([&] { vanished = m_lostReported; }, Qt::BlockingQueuedConnection);
    return vanished;
}

bool BlockingSerialPort::reconfigure(const SerialConfig& config)
{
    bool ok = false;
    toSerialThread([&] { ok = configureInThread(config); }, Qt::BlockingQueuedConnection);
    if (!ok)
        return false;

    // Bytes that arrive now were sent at the old settings: drop them.
    QMutexLocker lock(&m_mutex);
    m_readerWaiting = true;
    const QDeadlineTimer deadline(kDrainWaitMs);
    while (m_readBuffer.isEmpty() && m_readCondition.wait(&m_mutex, deadline)) {
    }
    if (!m_readBuffer.isEmpty()) {
        m_readBuffer.remove(0, qMin<qsizetype>(m_readBuffer.size(), kDrainMaxBytes));
        m_lastError = NoError;
        queueLocked([this] { m_port->clearError(); });
    }
    m_readerWaiting = false;
    return true;
}

int BlockingSerialPort::read(QByteArray& out, int maxBytes, int timeoutMs, const std::atomic<bool>* abortFlag)
{
    const auto aborted = [abortFlag] { return abortFlag && abortFlag->load(); };
    QMutexLocker lock(&m_mutex);
    m_readerWaiting = true;
    if (m_readBuffer.isEmpty()) {
        // Whatever stopped an earlier call is not this call's business.
        m_lastError = NoError;
        if (timeoutMs != 0) {
            const QDeadlineTimer deadline =
                timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
            // Loops over wake-ups that brought nothing (a receive that found
            // no bytes, a drain that took them).
            while (m_readBuffer.isEmpty() && m_lastError == NoError && !aborted()) {
                if (!m_readCondition.wait(&m_mutex, deadline)) {
                    if (m_readBuffer.isEmpty() && m_lastError == NoError)
                        m_lastError = TimeoutError;
                    break;
                }
            }
        }
    }
    int result = NoError;
    if (!m_readBuffer.isEmpty()) {
        if (maxBytes >= m_readBuffer.size()) {
            out.swap(m_readBuffer);
            m_readBuffer.clear();
        } else {
            out = m_readBuffer.left(maxBytes);
            m_readBuffer.remove(0, maxBytes);
        }
        m_lastError = NoError;
    } else if (aborted()) {
        result = Aborted;
    } else {
        result = m_lastError;
    }
    m_readerWaiting = false;
    return result;
}

int BlockingSerialPort::write(const QByteArray& data)
{
    QMutexLocker lock(&m_mutex);
    const quint64 id = ++m_writeId;
    m_writeStepRan = false;
    m_writeDone = false;
    m_writeResult = NoError;
    // Queued while the mutex is held, so the step cannot end the write
    // before this thread waits for it.
    queueLocked([this, id, data] { writeStep(id, data); });
    const QDeadlineTimer deadline(kWriteLimitMs);
    while (!m_writeDone) {
        if (!m_writeCondition.wait(&m_mutex, deadline) && !m_writeDone) {
            m_writeBuffer.clear();
            m_pendingBytes = 0;
            finishWriteLocked(TimeoutError);
        }
    }
    return m_writeResult;
}

void BlockingSerialPort::wakeReader()
{
    QMutexLocker lock(&m_mutex);
    m_readCondition.wakeAll();
}

// ---- serial thread ----------------------------------------------------------

int BlockingSerialPort::openInThread()
{
    if (m_port->isOpen()) {
        m_port->clearError();
        return NoError;
    }
    if (!m_port->open(QIODevice::ReadWrite)) {
        const int error = m_port->error();
        if (m_logComms.load())
            qInfo("open failed: %s", qUtf8Printable(m_port->errorString()));
        m_port->clearError();
        return error != NoError ? error : int(QSerialPort::UnknownError);
    }
    m_lostReported = false;
    if (!m_port->isDataTerminalReady())
        m_port->setDataTerminalReady(true);
    m_port->clearError();
    return NoError;
}

bool BlockingSerialPort::configureInThread(const SerialConfig& config)
{
    if (!isKnownConfig(config)) {
        if (m_logComms.load())
            qInfo("set serial config failed: %d,%d,%d,%d is no line setting", config.baud, config.dataBits,
                  config.parity, config.stopBits);
        return false;
    }
    const bool ok = m_port->setBaudRate(config.baud, QSerialPort::AllDirections) &&
                    m_port->setDataBits(QSerialPort::DataBits(config.dataBits)) &&
                    m_port->setParity(QSerialPort::Parity(config.parity)) &&
                    m_port->setStopBits(QSerialPort::StopBits(config.stopBits));
    if (!ok) {
        if (m_logComms.load())
            qInfo("set serial config failed: %s", qUtf8Printable(m_port->errorString()));
        m_port->clearError();
    }
    return ok;
}

void BlockingSerialPort::closeInThread()
{
    if (m_port->isOpen())
        m_port->close();
    m_port->clearError();
    m_writeTimer->stop();
    QMutexLocker lock(&m_mutex);
    m_readBuffer.clear();
    m_writeBuffer.clear();
    m_pendingBytes = 0;
    // m_lastError stays: it may be what wakes a waiting reader (a lost
    // device closes the port right after failing the reader).
}

void BlockingSerialPort::writeStep(quint64 id, const QByteArray& data)
{
    m_writeTimer->stop();
    m_lastWriteMs = m_clock.elapsed();
    {
        QMutexLocker lock(&m_mutex);
        if (id != m_writeId || m_writeDone)
            return; // a write that ended without this step (its writer gave up)
        m_writeStepRan = true;
        if (!m_port->isOpen()) {
            finishWriteLocked(NotOpenError);
            m_writeCondition.wakeAll();
            return;
        }
        // Bytes left from a write that failed go out first, in order.
        const QByteArray bytes = m_writeBuffer.isEmpty() ? data : m_writeBuffer + data;
        m_writeBuffer.clear();
        const qint64 taken = m_port->write(bytes);
        if (taken < 0) {
            m_writeBuffer = bytes;
            const int error = m_port->error();
            finishWriteLocked(error != NoError ? error : int(QSerialPort::UnknownError));
            m_writeCondition.wakeAll();
            return;
        }
        m_writeBuffer = bytes.mid(taken);
        if (taken == 0 && !bytes.isEmpty())
            return; // nothing taken at all: the writer runs into its limit
    }
    // Outside the mutex: the port may report progress from inside flush.
    m_port->flush();
    QMutexLocker lock(&m_mutex);
    if (id != m_writeId || m_writeDone)
        return;
    m_pendingBytes = countPending();
    if (m_pendingBytes > 0) {
        m_writeTimer->start(kWriteProgressMs);
        return;
    }
    finishWriteLocked(NoError);
    m_writeCondition.wakeAll();
}

void BlockingSerialPort::onBytesWritten()
{
    m_writeTimer->stop();
    QMutexLocker lock(&m_mutex);
    if (!m_writeBuffer.isEmpty()) {
        const qint64 taken = m_port->write(m_writeBuffer);
        if (taken < 0) {
            const int error = m_port->error();
            m_writeBuffer.clear();
            m_pendingBytes = 0;
            if (!m_writeDone) {
                finishWriteLocked(error != NoError ? error : int(QSerialPort::UnknownError));
                m_writeCondition.wakeAll();
            }
            return;
        }
        m_writeBuffer.remove(0, taken);
    }
    m_pendingBytes = countPending();
    if (m_pendingBytes > 0) {
        m_writeTimer->start(kWriteProgressMs);
    } else if (m_writeStepRan && !m_writeDone) {
        finishWriteLocked(NoError);
        m_writeCondition.wakeAll();
    }
}

void BlockingSerialPort::onProgressTimeout()
{
    QMutexLocker lock(&m_mutex);
    if (m_pendingBytes <= 0)
        return;
    const qint64 now = countPending();
    if (now != m_pendingBytes) {
        // Progress that came without a bytes-written report: watch on.
        m_pendingBytes = now;
        if (now > 0)
            m_writeTimer->start(kWriteProgressMs);
        return;
    }
    // Nothing went out for a whole period. The unsent bytes stay queued:
    // a later bytes-written report may still send them.
    if (m_writeStepRan && !m_writeDone) {
        finishWriteLocked(WriteError);
        m_writeCondition.wakeAll();
    }
}

void BlockingSerialPort::onPortReadyRead()
{
    bool received = false;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_port->isOpen()) {
            m_readBuffer.clear();
            m_writeBuffer.clear();
            m_lastError = NotOpenError;
        } else {
            const QByteArray bytes = m_port->readAll();
            if (bytes.isEmpty()) {
                m_lastError = m_port->error();
                m_port->clearError();
            } else {
                m_lastError = NoError;
                m_readBuffer.append(bytes);
                received = true;
            }
        }
    }
    m_readCondition.wakeAll();
    emit readyRead();
    if (received)
        paceStream();
}

bool BlockingSerialPort::pacesStream(qint64 nowMs, qint64 lastReceiveMs, qint64 lastWriteMs)
{
    const bool streaming = lastReceiveMs >= 0 && nowMs - lastReceiveMs < kStreamGapMs;
    // An answer shows at once, and so does what follows it for a while.
    const bool answerAwaited = lastWriteMs >= 0 && nowMs - lastWriteMs < kAnswerWindowMs;
    return streaming && !answerAwaited;
}

void BlockingSerialPort::paceStream()
{
    const qint64 now = m_clock.elapsed();
    const bool paced = pacesStream(now, m_lastReceiveMs, m_lastWriteMs);
    m_lastReceiveMs = now;
    if (!paced)
        return;
    // The bytes that come meanwhile wait in the system's buffer and are
    // read together afterwards.
    QMutexLocker lock(&m_mutex);
    const QDeadlineTimer deadline(kStreamPaceMs);
    while (m_requestsPosted == m_requestsBegun && m_paceCondition.wait(&m_mutex, deadline)) {
    }
}

void BlockingSerialPort::onPortError(int error)
{
    if (error == NoError)
        return;
    if (m_logComms.load())
        qInfo("error: %i", error);
    if (error == NotOpenError) {
        QMutexLocker lock(&m_mutex);
        m_writeTimer->stop();
        failWaitersLocked(NotOpenError);
        return;
    }
    if (deviceGone(error)) {
        onDeviceLost();
        return;
    }
    // On Linux a full output buffer is reported as a resource error too:
    // the device is still there, and the watchdog judges the progress.
    if (error == ResourceError)
        m_port->clearError();
}

bool BlockingSerialPort::deviceGone(int error) const
{
#ifdef Q_OS_UNIX
    // A vanished device (an unplugged adapter, the far end of a pty closed)
    // leaves the descriptor hung up; the port then reports a read error on
    // every turn of the loop, or a resource error.
    if (error != ResourceError && error != QSerialPort::ReadError)
        return false;
    const int fd = int(m_port->handle());
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return error == ResourceError;
#endif
}

void BlockingSerialPort::onDeviceLost()
{
    {
        QMutexLocker lock(&m_mutex);
        m_writeTimer->stop();
        failWaitersLocked(ResourceError);
    }
    if (m_lostReported)
        return;
    m_lostReported = true;
    emit resourceLost();
    // Closed later, not from inside the port's own notification; a closed
    // port stops reporting the hung-up descriptor over and over.
    QMetaObject::invokeMethod(
        m_port, [this] { closeInThread(); }, Qt::QueuedConnection);
}

qint64 BlockingSerialPort::countPending() const { return m_writeBuffer.size() + m_port->bytesToWrite(); }

void BlockingSerialPort::failWaitersLocked(int error)
{
    m_readBuffer.clear();
    m_writeBuffer.clear();
    m_pendingBytes = 0;
    m_lastError = error;
    if (!m_writeDone)
        finishWriteLocked(error);
    m_readCondition.wakeAll();
    m_writeCondition.wakeAll();
}

void BlockingSerialPort::finishWriteLocked(int error)
{
    m_writeResult = error;
    m_writeDone = true;
}
