/*
 * Wraps a device port for tests. PortHolder registers the value meta types, creates the value
 * table and the port, takes the thread the port reports, and attaches a PortRecorder that turns
 * each port signal into a line of text on the test's thread. Requests reach the port by queued
 * invocation, so they run later in the port's thread. stop ends the port, waits for its thread and
 * deletes it, then delivers what is still posted, so signals emitted at the end are recorded
 * before the recorder goes. KeepAwakeCounter replaces the keep-awake callback and counts calls
 * under a mutex, because they can come from another thread.
 */
#include "tests/device/PortTestSupport.h"

#include "platform/KeepAwake.h"
#include "tests/support/PostedEvents.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QtTest/QTest>

PortRecorder::PortRecorder(DevicePort* port)
{
    // Each connection captures this lambda by value, and the recorder is each connection's context
    // object, so every connection ends when the recorder is deleted.
    auto note = [this](const QString& text) { events.append(text); };
    // The port lives in another thread: every connection here is queued.
    connect(port, &DevicePort::connected, this, [note] { note(QStringLiteral("connected")); });
    connect(port, &DevicePort::connectionDetailsChanged, this,
            [note](const QString& details) { note(QStringLiteral("connectionDetailsChanged:") + details); });
    connect(port, &DevicePort::deviceInfoChanged, this,
            [note](const QtValue&) { note(QStringLiteral("deviceInfoChanged")); });
    connect(port, &DevicePort::disconnected, this, [note] { note(QStringLiteral("disconnected")); });
    connect(port, &DevicePort::logEntry, this,
            [note](const QString& text, uint, int) { note(QStringLiteral("logEntry:") + text); });
    connect(port, &DevicePort::valuesUpdated, this,
            [note](const QDateTime&, const QStringList& names, const QList<QtValue>&) {
                note(QStringLiteral("valuesUpdated:") + names.join(QLatin1Char(',')));
            });
    connect(port, &DevicePort::announcement, this,
            [note](const QByteArray& msg) { note(QStringLiteral("announcement:") + QString::fromUtf8(msg)); });
    connect(port, &DevicePort::operationBegan, this, [note](const QString& name, bool blocking) {
        note(QStringLiteral("operationBegan:%1,%2")
                 .arg(name, blocking ? QStringLiteral("blocking") : QStringLiteral("free")));
    });
    connect(port, &DevicePort::operationComplete, this, [note](bool success) {
        note(QStringLiteral("operationComplete:") + (success ? QStringLiteral("true") : QStringLiteral("false")));
    });
    // QString::arg on a double drops needless digits, so 0.5 is recorded as "progress:0.5" and -1
    // as "progress:-1".
    connect(port, &DevicePort::progress, this,
            [note](double percent) { note(QStringLiteral("progress:%1").arg(percent)); });
    connect(port, &DevicePort::stateChanged, this,
            [note](const QString& state) { note(QStringLiteral("stateChanged:") + state); });
    connect(port, &DevicePort::stateError, this,
            [note](const QString& msg) { note(QStringLiteral("stateError:") + msg); });
    connect(port, &DevicePort::bytesAvailable, this, [note] { note(QStringLiteral("bytesAvailable")); });
    connect(port, &DevicePort::bytesRead, this, [note](const QByteArray&) { note(QStringLiteral("bytesRead")); });
    connect(port, &DevicePort::bytesWritten, this, [note](const QByteArray&) { note(QStringLiteral("bytesWritten")); });
}

bool PortRecorder::waitFor(const QString& event, int timeoutMs)
{
    // qWaitFor processes events, which lets the queued signals arrive while it polls. The match is
    // on the whole text, not a prefix, and an entry recorded before the call counts at once.
    return QTest::qWaitFor([this, &event] { return events.contains(event); }, timeoutMs);
}

QStringList PortRecorder::only(const QString& prefix) const
{
    // Keeps the order of arrival; an empty prefix returns every event.
    QStringList matching;
    for (const QString& event : events)
        if (event.startsWith(prefix))
            matching.append(event);
    return matching;
}

namespace {

// Values cross to the test's thread inside queued signals.
QSharedPointer<ValueTable> newValuesWithMetaTypes()
{
    QtValue::registerMetaTypes();
    return QSharedPointer<ValueTable>(new ValueTable);
}

} // namespace

// Members are built in declaration order: the meta types are registered before the port exists,
// and the recorder is made after the port, on the test's thread.
PortHolder::PortHolder(const QString& address, unsigned hint, bool factory)
    : m_values(newValuesWithMetaTypes())
    , m_port(new DevicePort(m_values, address, hint, factory))
    , m_thread(m_port->thread())
    , m_recorder(new PortRecorder(m_port))
{}

PortHolder::~PortHolder()
{
    // Stopping first lets the final signals that stop delivers reach a recorder that still exists.
    stop();
    delete m_recorder;
}

void PortHolder::post(std::function<void(DevicePort*)> request)
{
    DevicePort* port = m_port;
    // The request and the port pointer are copied into the closure, so it does not use the holder;
    // it runs in the port's thread after this call returns.
    QMetaObject::invokeMethod(
        port, [port, request] { request(port); }, Qt::QueuedConnection);
}

bool PortHolder::connectAndWait(int timeoutMs)
{
    connectDevice();
    // A "connected" left over from an earlier connection also satisfies the wait.
    return m_recorder->waitFor(QStringLiteral("connected"), timeoutMs);
}

void PortHolder::stop()
{
    // Guards a second call, such as an explicit stop followed by the destructor, which would
    // otherwise wait on a thread already deleted.
    if (m_stopped)
        return;
    m_stopped = true;
    m_port->stop();
    // Blocks until the port's thread has finished.
    m_thread->wait();
    // The thread's own deferred deletion is still queued here: deleting it
    // now drops that.
    delete m_thread;
    // What the port emitted at its end reaches the recorder.
    settlePostedEvents();
}

KeepAwakeCounter::KeepAwakeCounter()
{
    // A request may only be made while none stands (made equals withdrawn), and a withdrawal only
    // while exactly one stands. With made 1 and withdrawn 1, a withdrawal tests 1 != 2 and marks
    // the counter unbalanced. Once set, the flag stays set.
    platform::setKeepAwakeRequest([this](bool on) {
        QMutexLocker lock(&m_mutex);
        if (on) {
            m_unbalanced = m_unbalanced || m_made != m_withdrawn;
            ++m_made;
        } else {
            m_unbalanced = m_unbalanced || m_made != m_withdrawn + 1;
            ++m_withdrawn;
        }
    });
}

// Removes the callback so that later requests do not reach a destroyed counter.
KeepAwakeCounter::~KeepAwakeCounter() { platform::setKeepAwakeRequest(nullptr); }

int KeepAwakeCounter::made() const
{
    QMutexLocker lock(&m_mutex);
    return m_made;
}

int KeepAwakeCounter::withdrawn() const
{
    QMutexLocker lock(&m_mutex);
    return m_withdrawn;
}

bool KeepAwakeCounter::unbalanced() const
{
    QMutexLocker lock(&m_mutex);
    return m_unbalanced;
}
