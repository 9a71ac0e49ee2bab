#pragma once

// What the device-port tests share: a port in its thread that is stopped
// and waited for at the end of the test, a recorder of the port's signals
// on the test's thread, and a counter of keep-awake requests.

#include "device/DeviceKind.h"
#include "device/DevicePort.h"
#include "device/ValueTable.h"

#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

// Every signal of a port, as text, in the order it reached the test's thread:
// "connected", "stateChanged:Connecting...", "progress:-1",
// "operationBegan:uploadFirmware,blocking", "operationComplete:false", ...
class PortRecorder : public QObject
{
public:
    explicit PortRecorder(DevicePort* port);
    QStringList events;
    // Processes events until the text has been recorded (true) or timeoutMs
    // has passed.
    bool waitFor(const QString& event, int timeoutMs = 10000);
    // The recorded events that begin with the prefix.
    QStringList only(const QString& prefix) const;
};

// The hint of a port opened as a plain terminal.
constexpr unsigned kTerminal = DeviceKind::Terminal;

// A port made on the test's thread and stopped when the holder goes.
class PortHolder
{
public:
    PortHolder(const QString& address, unsigned hint, bool factory = false);
    ~PortHolder();
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    DevicePort* port() const { return m_port; }
    QThread* thread() const { return m_thread; }
    const QSharedPointer<ValueTable>& values() const { return m_values; }
    PortRecorder& recorder() { return *m_recorder; }

    // Queues a request into the port's thread.
    void post(std::function<void(DevicePort*)> request);
    void connectDevice()
    {
        post([](DevicePort* port) { port->connectDevice(); });
    }
    void disconnectDevice()
    {
        post([](DevicePort* port) { port->disconnectDevice(); });
    }
    // Connects and waits for "connected"; false when it did not come.
    bool connectAndWait(int timeoutMs = 10000);
    // Stops the port and waits for its thread; idempotent.
    void stop();

private:
    QSharedPointer<ValueTable> m_values;
    DevicePort* m_port;
    QThread* m_thread;
    PortRecorder* m_recorder;
    bool m_stopped = false;
};

// Counts keep-awake requests while installed; the level is the number of
// requests made and not withdrawn, and it must stay 0 or 1.
class KeepAwakeCounter
{
public:
    KeepAwakeCounter();
    ~KeepAwakeCounter();
    int made() const;
    int withdrawn() const;
    int level() const { return made() - withdrawn(); }
    // A request made while one stood, or withdrawn while none stood.
    bool unbalanced() const;

private:
    mutable QMutex m_mutex;
    int m_made = 0;
    int m_withdrawn = 0;
    bool m_unbalanced = false;
};
