#pragma once

// The session-side face of a session's device port. A session without a port
// (a file session or a built-in page) keeps one too: it stays unconnectable,
// with every flag false and its texts empty. The port lives in a thread of
// its own: the controller reaches it only through queued requests and hears
// from it through its queued signals, which it turns into properties for the
// pages and relays to the rest of the session.

#include "qtvalue/QtValue.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class DevicePort;
class QThread;
class Session;

class DevicePortController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool connectable READ connectable CONSTANT)
    Q_PROPERTY(QString address READ address CONSTANT)
    Q_PROPERTY(QString connectionDetails READ connectionDetails NOTIFY connectionDetailsChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)
    Q_PROPERTY(bool idle READ idle NOTIFY idleChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool blocked READ blocked NOTIFY blockedChanged)
    Q_PROPERTY(QString operation READ operation NOTIFY operationChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    // session: the parent and owner.
    explicit DevicePortController(Session* session);
    // Stops the port and waits for its thread to end: the device is closed
    // and the port gone before the session is.
    ~DevicePortController() override;

    // True once a device port has been attached.
    bool connectable() const { return m_port != nullptr; }
    // The port's address, a serial address without its settings.
    QString address() const { return m_address; }
    // What the connection says it is connected to; empty while disconnected.
    QString connectionDetails() const { return m_connectionDetails; }
    bool isConnected() const { return m_isConnected; }
    bool isConnecting() const { return m_isConnecting; }
    // Neither connecting, connected nor running an operation.
    bool idle() const { return !m_isConnecting && !m_isConnected && !m_busy; }
    QString lastError() const { return m_lastError; }
    QString state() const { return m_state; }
    bool busy() const { return m_busy; }
    // The running operation keeps everything else off the device.
    bool blocked() const { return m_blocked; }
    QString operation() const { return m_operation; }
    // 0 to 1 while an operation runs, -1 otherwise.
    double progress() const { return m_progress; }

    // Whether address names this controller's device: false without an
    // address; otherwise both are cut by the serial address rule and
    // compared without regard to case (COM3 matches com3:9600,8N1; the TCP
    // addresses 10.0.0.1:6020 and 10.0.0.1:6021 differ).
    bool matchesAddress(const QString& address) const;

    // Takes the session's device port, made for address (kept without its
    // serial settings), and hears from it from now on. The port is stopped
    // when the controller goes. Once only: a session talks to one device
    // for its whole life.
    void attachPort(DevicePort* port, const QString& address);
    // The attached port, or null.
    DevicePort* port() const { return m_port; }

    // Asks the port to connect and detect its device (queued); nothing while
    // it is connected or connecting.
    void beginConnecting();

    // Hands address, which may carry other serial settings, to the port for
    // its next connection, when address names this device and the port is
    // idle (neither connected, connecting nor busy); true when queued.
    bool reconnectTo(const QString& address);

    // Takes the connection state; emits isConnectedChanged when it changed.
    void setConnected(bool connected);

    // The device's bytes come as bytesRead, each piece as it was read,
    // unless held: while held they gather without waking this thread, and
    // the last release hands on what gathered at once, as one bytesRead.
    // Holds count: each hold needs a release of its own. A reader that
    // takes bytes in at a pace of its own (a stream's history) holds them
    // between its intakes and must release them. Whatever is held, the
    // port's reports keep their order: bytes read before a bytesWritten or
    // a disconnection come before it, held or not.
    void holdBytesRead();
    void releaseBytesRead();

public slots:
    // Asks the running device operation to stop; true when one was running.
    bool abortOperation();
    // Connecting: the attempt is told to give up (once) and ends by itself.
    // Connected: the running transaction is aborted and the port asked to
    // disconnect; a closing session also waits for that disconnection. True
    // in both cases, false otherwise.
    bool disconnectPort();

signals:
    void blockedChanged();
    void busyChanged();
    void connectionDetailsChanged();
    void isConnectedChanged();
    void isConnectingChanged();
    void idleChanged();
    void lastErrorChanged();
    void operationChanged();
    void progressChanged();
    void stateChanged();
    // The session's view of the connection, after the session took it.
    void connected();
    void disconnected();
    // Requests to the port, run in its thread.
    void connecting();
    void disconnecting();
    void operationBegan();
    // Emitted before operation, progress and the error are reset, so that a
    // handler still reads what ran and how it failed.
    void operationComplete(bool success);
    void announcement(QByteArray msg);
    void bytesRead(QByteArray bytes);
    void bytesWritten(QByteArray bytes);
    // A deep copy of the port's new device record.
    void deviceInfoChanged(QtValue info);
    void logEntry(QString text, uint attributes, int verbosity);

private:
    void onPortConnected();
    void onPortDisconnected();
    void onPortState(const QString& state);
    void onPortError(const QString& message);
    void onPortDetails(const QString& details);
    void onPortDeviceInfo(const QtValue& info);
    void onPortProgress(double progress);
    void onOperationBegan(const QString& name, bool blocking);
    void onOperationComplete(bool success);
    // Queues the port's disconnect into its thread.
    void requestDisconnect();

    // What the port reported in its thread, waiting for this thread in the
    // order it came. Bytes read one after another join one report.
    struct PortReport {
        enum Kind { Read, Written, Disconnected };
        Kind kind = Read;
        QByteArray bytes;
        qint64 sequence = 0;
    };
    // Port thread: a report joins the queue, and a delivery is posted for
    // it unless it is held or one already posted takes it.
    void mailBytesRead(const QByteArray& bytes);
    void mailReport(PortReport::Kind kind, const QByteArray& bytes = QByteArray());
    // Posts the delivery of the reports up to that one; m_readMutex held.
    void postDeliveryLocked(qint64 upTo);
    // Hands on the reports up to that one, in order, one at a time (a
    // reader may hold or release meanwhile); held bytes stay unless a
    // report within that reach comes after them.
    void deliverReports(qint64 upTo);
    void relay(const PortReport& report);

    Session* m_session;
    // Lives in its own thread and goes with that thread.
    DevicePort* m_port = nullptr;
    QThread* m_portThread = nullptr;
    QString m_address;
    QString m_connectionDetails;
    QString m_state;
    QString m_lastError;
    bool m_busy = false;
    bool m_blocked = false;
    QString m_operation;
    double m_progress = -1.0;
    bool m_isConnected = false;
    bool m_isConnecting = false;
    bool m_abortRequested = false;
    QMutex m_readMutex; // guards the four below, shared with the port thread
    QList<PortReport> m_reports;
    qint64 m_nextSequence = 1;
    qint64 m_postedUpTo = 0; // the furthest report a posted delivery takes
    int m_holds = 0;
};
