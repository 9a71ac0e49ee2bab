#pragma once

// The session-side face of a session's device port. A session without a port
// (a file session or a built-in page) keeps one too: it stays unconnectable,
// with every flag false and its address empty. The port lives in a thread of
// its own: the controller reaches it only through queued requests and hears
// from it through its queued signals.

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
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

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
    bool isConnected() const { return m_isConnected; }
    bool busy() const { return m_busy; }

    // Whether address names this controller's device: false without an
    // address; otherwise both are cut by the serial address rule and
    // compared without regard to case (COM3 matches com3:9600,8N1; the TCP
    // addresses 10.0.0.1:6020 and 10.0.0.1:6021 differ).
    bool matchesAddress(const QString& address) const;

    // Ends the connection: the running transaction is aborted and the port
    // asked to disconnect; true when it was connected. A controller without
    // a port never is.
    bool disconnectPort();

    // Takes the session's device port, made for address (kept without its
    // serial settings). The port is stopped when the controller goes. Once
    // only: a session talks to one device for its whole life.
    void attachPort(DevicePort* port, const QString& address);
    // The attached port, or null.
    DevicePort* port() const { return m_port; }

    // Asks the idle port to connect (queued); nothing while it is connected
    // or connecting.
    void beginConnecting();
    bool isConnecting() const { return m_isConnecting; }

    // Hands address, which may carry other serial settings, to the port for
    // its next connection, when address names this device and the port is
    // idle (neither connected, connecting nor busy); true when queued.
    bool reconnectTo(const QString& address);

    // Asks the running device operation to stop; true when one was running.
    bool abortOperation();

    // Takes the connection state as the port reports it after each connect
    // and disconnect; emits isConnectedChanged when it changed.
    void setConnected(bool connected);

signals:
    void busyChanged();
    void isConnectedChanged();

private:
    Session* m_session;
    // Lives in its own thread and goes with that thread.
    DevicePort* m_port = nullptr;
    QThread* m_portThread = nullptr;
    QString m_address;
    bool m_busy = false;
    bool m_isConnected = false;
    bool m_isConnecting = false;
};
