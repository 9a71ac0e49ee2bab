#pragma once

// A session's device port: the one door to a device. A port is made for one
// address, with the detect hint (the DeviceKind mask of the families the
// detector may try) and the factory-mode flag; the session drives it with
// queued requests and hears from it through its signals.
//
// So far the port keeps what it was made for and takes reconnection
// requests, but never connects: the connection, the detection and the
// port's own thread join with the device connections. Until then a device
// session stays listed, disconnected, and retries on its timer.

#include <QObject>
#include <QString>

class DevicePort : public QObject
{
    Q_OBJECT

public:
    DevicePort(const QString& address, unsigned detectHint, bool useFactoryMode, QObject* parent = nullptr);

    QString address() const { return m_address; }
    unsigned detectHint() const { return m_detectHint; }
    bool useFactoryMode() const { return m_useFactoryMode; }

    bool isConnected() const { return m_connected; }
    bool isConnecting() const { return m_connecting; }
    bool isBusy() const { return m_busy; }

    // Asks the port to connect to address (the same device, perhaps written
    // with other serial settings). Queued: it returns at once.
    void requestReconnect(const QString& address);
    // How many reconnections were asked for.
    int reconnectRequests() const { return m_reconnectRequests; }

    // Asks the running device operation to stop; true when one was running.
    bool abortOperation();

private slots:
    void onReconnectRequested(const QString& address);

private:
    QString m_address;
    unsigned m_detectHint;
    bool m_useFactoryMode;
    bool m_connected = false;
    bool m_connecting = false;
    bool m_busy = false;
    int m_reconnectRequests = 0;
};
