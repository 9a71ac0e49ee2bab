#pragma once

// One tab of the main window: a device connection, an opened telemetry file
// or a built-in page. Only the application creates, lists and deletes
// sessions; everything else that belongs to the tab hangs off its session.
//
// Lifetime: the session's lifetime lock is held for reading by the
// application while the session is listed and by every script that uses it;
// the application deletes a session only once it has taken the lock for
// writing, so a closed session outlives the scripts that still hold it.

#include "session/DeviceInfo.h"
#include "session/DevicePortController.h"
#include "session/SessionLog.h"
#include "session/Telemetry.h"
#include "session/TelemetryJournal.h"
#include "device/ValueTable.h"

#include <QObject>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QString>
#include <QUrl>
#include <QWeakPointer>

#include <functional>

class DevicePort;
class QTimer;

class SessionHost;

class Session : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int sessionId READ sessionId CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString qmlSource READ qmlSource CONSTANT)
    Q_PROPERTY(bool closable READ closable NOTIFY closableChanged)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(DevicePortController* device READ device CONSTANT)
    Q_PROPERTY(DeviceInfo* deviceInfo READ deviceInfo CONSTANT)
    Q_PROPERTY(bool fileIsOpening READ fileIsOpening NOTIFY fileIsOpeningChanged)
    Q_PROPERTY(Telemetry* telemetry READ telemetry NOTIFY telemetryChanged)
    Q_PROPERTY(SessionLog* log READ log CONSTANT)
    Q_PROPERTY(QWeakPointer<ValueTable> vars READ weakVars CONSTANT)
    Q_PROPERTY(bool autoReconnect READ autoReconnect WRITE setAutoReconnect NOTIFY autoReconnectChanged)

public:
    // host: the program that holds the session (null: none).
    explicit Session(int sessionId, SessionHost* host = nullptr);
    // Deletes the telemetry and releases the lifetime lock (taken for
    // writing by whoever deletes the session).
    ~Session() override;

    int sessionId() const { return m_sessionId; }
    QString title() const { return m_title; }
    QString qmlSource() const { return m_qmlSource; }
    // True while nothing forbids closing the tab.
    bool closable() const { return m_closeBlockCount < 1; }
    bool visible() const { return m_visible; }
    DevicePortController* device() const { return m_device; }
    DeviceInfo* deviceInfo() const { return m_deviceInfo; }
    bool fileIsOpening() const { return m_fileIsOpening; }
    // The current telemetry, owned by the session; null while there is none.
    Telemetry* telemetry() const { return m_telemetry; }
    SessionLog* log() const { return m_log; }
    // Turns the changes of the current telemetry into copies for the journal.
    TelemetryJournal* telemetryJournal() const { return m_telemetryJournal; }
    // The session variables. Holders may keep a copy of the pointer: the
    // table lives as long as any holder.
    QSharedPointer<ValueTable> vars() const { return m_vars; }
    QWeakPointer<ValueTable> weakVars() const { return m_vars.toWeakRef(); }
    bool isClosing() const { return m_closing; }
    // The telemetry file the session shows, or the one it is opening; empty
    // for a session without a file.
    QString filePath() const;
    bool autoReconnect() const { return m_autoReconnect; }

    // The lock that keeps the session alive (see above). Any thread.
    QReadWriteLock& lifetimeLock() { return m_lifetimeLock; }

    // Runs call with the session's device port in the port's thread and
    // returns once it has returned (a blocking queued invocation from any
    // other thread); an exception thrown by call is thrown again here. False,
    // without calling, when the session has no port. Any thread: the caller
    // keeps the session alive meanwhile (its lifetime lock).
    bool callPort(const std::function<void(DevicePort& port)>& call);

    // Emits titleChanged when the text differs (exact comparison).
    void setTitle(const QString& title);
    // The page shown for the session, loaded from "/qml/tabs/"; set once,
    // before QML sees the session.
    void setQmlSource(const QString& source);
    // closable false marks a page that must never be closed: the first such
    // call adds a reason against closing (closableChanged), later ones do
    // nothing. Closing is never allowed by this call; true does nothing.
    void setClosable(bool closable);
    void setVisible(bool visible);
    // Installs a new current telemetry (a capture or an opened file): the
    // previous one is deleted, the session takes ownership, and
    // telemetryChanged is emitted. The same telemetry again does nothing.
    void setTelemetry(Telemetry* telemetry);

    // Makes this a device session: creates its device port for address,
    // with the detect hint (a DeviceKind mask) and the factory-mode flag,
    // which also become the session variables "connection.detectHint" and
    // "connection.useFactoryMode", and attaches it to the controller. Once
    // only. From here on connecting is the session's own business.
    void openDevice(const QString& address, unsigned detectHint, bool useFactoryMode);
    // The port has connected (its controller asks): builds the live
    // telemetry of the port's device and installs it; false, with nothing
    // changed, when the port gives none (its device record is no map).
    bool startTelemetry();
    // The device has no telemetry: the current one is dropped.
    void stopTelemetry();
    // Only for a device session: on, the port is retried every second and
    // at once; off, it is left alone. autoReconnectChanged either way.
    void setAutoReconnect(bool on);
    // Opens a telemetry file into the session: the tab is titled with the
    // file name and cannot be closed until the file is open; the file is
    // read on the file side, and once open it becomes the session's
    // telemetry and the host hears of it. Nothing while closing.
    void openFile(const QUrl& url);

public slots:
    // Starts closing: the session's scripts are told to abort and its port to
    // disconnect; closed() follows at once when no port is connected, no file
    // is opening and no file write is pending, else when the last of these
    // ends. Nothing while closing already.
    void close();

signals:
    void titleChanged();
    void closableChanged();
    void visibleChanged();
    void fileIsOpeningChanged();
    void telemetryChanged();
    void autoReconnectChanged();
    // To the file side: open this file.
    void openingFile(QUrl url);
    void closed();

private:
    // Emits closed() once closing and nothing holds the session back.
    void checkClosed();
    // Reasons against closing the tab (a file being opened): closable while
    // there are none.
    void blockClosing();
    void unblockClosing();
    // The file side has opened the file.
    void onFileOpened(const QString& path);
    // Asks the idle port to connect to the session's address again.
    void tryReconnect();

    QReadWriteLock m_lifetimeLock; // non-recursive
    int m_sessionId;
    SessionHost* m_host;
    QString m_title;
    bool m_visible = true;
    QString m_qmlSource;
    DevicePortController* m_device = nullptr;
    DeviceInfo* m_deviceInfo = nullptr;
    Telemetry* m_telemetry = nullptr;
    bool m_mayMarkUnclosable = true;
    int m_closeBlockCount = 0;
    bool m_closing = false;
    bool m_fileIsOpening = false;
    int m_pendingWrites = 0;
    QString m_openingPath;
    bool m_autoReconnect = false;
    QTimer* m_reconnectTimer = nullptr; // made with the device port
    SessionLog* m_log = nullptr;
    TelemetryJournal* m_telemetryJournal = nullptr;
    QSharedPointer<ValueTable> m_vars;
};
