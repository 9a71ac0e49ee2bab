#pragma once

// The accessibility bus of a test's X server: a D-Bus session of its own
// and the AT-SPI bus launcher on it. A Qt program on that session with
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 shows its windows there as a tree of
// controls (AccessibleTree), as a screen reader sees them.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class AccessibilityBus
{
public:
    // Starts both and waits until the launcher serves the bus.
    explicit AccessibilityBus(const QByteArray& display);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool isRunning() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    // DBUS_SESSION_BUS_ADDRESS of the session.
    QString address() const { return m_address; }
    QList<qint64> processIds() const;

private:
    bool launcherServes();

    // XDG_RUNTIME_DIR of the bus's processes (see the constructor).
    QTemporaryDir m_runtime;
    QProcess m_session;
    QProcess m_launcher;
    QString m_address;
    QString m_error;
};
