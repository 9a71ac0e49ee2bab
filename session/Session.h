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
#include "session/TelemetrySeries.h"
#include "session/UploadManager.h"
#include "device/LogEntry.h"
#include "device/ValueTable.h"
#include "qtvalue/QtValue.h"

#include <QObject>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QString>
#include <QUrl>
#include <QWeakPointer>

#include <functional>

class DevicePort;
class FileThread;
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
    Q_PROPERTY(bool autoReconnect READ autoReconnect WRITE setAutoReconnect NOTIFY autoReconnectChanged)
    Q_PROPERTY(bool fileIsOpening READ fileIsOpening NOTIFY fileIsOpeningChanged)
    Q_PROPERTY(bool fileIsWriting READ fileIsWriting NOTIFY fileIsWritingChanged)
    Q_PROPERTY(double fileProgress READ fileProgress NOTIFY fileProgressChanged)
    Q_PROPERTY(double fileSize READ fileSize NOTIFY fileSizeChanged)
    Q_PROPERTY(Telemetry* telemetry READ telemetry NOTIFY telemetryChanged)
    Q_PROPERTY(UploadManager* uploadManager READ uploadManager CONSTANT)
    Q_PROPERTY(SessionLog* log READ log CONSTANT)
    Q_PROPERTY(QObject* luaAPI READ luaAPI CONSTANT)
    Q_PROPERTY(QWeakPointer<ValueTable> vars READ weakVars CONSTANT)

public:
    // host: the program that holds the session (null: none). Starts the
    // session's file thread.
    explicit Session(int sessionId, SessionHost* host = nullptr);
    // Deletes the telemetry, ends the file thread, stops the port and
    // releases the lifetime lock (taken for writing by whoever deletes the
    // session).
    ~Session() override;

    int sessionId() const { return m_sessionId; }
    QString title() const { return m_title; }
    QString qmlSource() const { return m_qmlSource; }
    // True while nothing forbids closing the tab.
    bool closable() const { return m_closeBlockCount < 1; }
    bool visible() const { return m_visible; }
    DevicePortController* device() const { return m_device; }
    DeviceInfo* deviceInfo() const { return m_deviceInfo; }
    // True while the retry timer of a device session runs.
    bool autoReconnect() const;
    bool fileIsOpening() const { return m_fileIsOpening; }
    // Journal creations and exports handed to the file thread and not yet
    // reported back.
    bool fileIsWriting() const { return m_pendingWrites != 0; }
    double fileProgress() const;
    double fileSize() const;
    // The current telemetry, owned by the session; null while there is none.
    Telemetry* telemetry() const { return m_telemetry; }
    // Device sessions only; null otherwise.
    UploadManager* uploadManager() const { return m_uploadManager; }
    SessionLog* log() const { return m_log; }
    // The scripts' view of the session, made by the host; null without one.
    QObject* luaAPI() const { return m_luaAPI; }
    // Turns the changes of the current telemetry into copies for the journal.
    TelemetryJournal* telemetryJournal() const { return m_telemetryJournal; }
    // The session's file work, on its own thread.
    FileThread* fileThread() const { return m_fileThread; }
    // The session variables. Holders may keep a copy of the pointer: the
    // table lives as long as any holder.
    QSharedPointer<ValueTable> vars() const { return m_vars; }
    QWeakPointer<ValueTable> weakVars() const { return m_vars.toWeakRef(); }
    bool isClosing() const { return m_closing; }
    // The telemetry file the session shows, or the one it is opening; empty
    // for a session without a file.
    QString filePath() const;
    // The data folder and file-name mask taken at the last connection
    // attempt; empty before the first.
    QString saveFolder() const { return m_saveFolder; }
    QString saveFileMask() const { return m_saveFileMask; }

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
    // "connection.useFactoryMode", attaches it to the controller and makes
    // the upload manager. Once only. From here on connecting is the
    // session's own business.
    void openDevice(const QString& address, unsigned detectHint, bool useFactoryMode);
    // The port has connected (its controller asks): builds the live
    // telemetry of the port's device, journals it from the start when the
    // device keeps time series and either "app.autoSave" is on or the
    // telemetry it replaces has a file, and installs it; false, with nothing
    // changed, when the port gives none (its device record is no map). A
    // capture that follows one with a file is journaled in that file's
    // folder, under a name from the mask, and the log says which file it
    // continues.
    bool startTelemetry();
    // The device has no telemetry: the journal is closed and the current
    // telemetry dropped.
    void stopTelemetry();
    // Only for a device session: on, the port is retried every second and
    // at once; off, it is left alone. autoReconnectChanged when the state
    // changes.
    void setAutoReconnect(bool on);
    // Opens a telemetry file into the session: the tab is titled with the
    // file name and cannot be closed until the file thread reports back;
    // once open the file becomes the session's telemetry and the host hears
    // of it. Nothing while closing.
    void openFile(const QUrl& url);
    // Where a new journal of t goes: the file-name mask (slashes made
    // underscores) in the save folder, its placeholders filled from t.
    QString makeSavePath(const Telemetry* t) const;

public slots:
    // Starts closing: the session's scripts are told to abort, its port to
    // disconnect and the capture to stop; closed() follows at once when no
    // port is connected, no file is opening and no file write is pending,
    // else when the last of these ends. Nothing while closing already.
    void close();
    // Writes the whole series to path (see exportDataSeriesRange).
    void exportDataSeries(const TelemetrySeries* data, const QString& path);
    // Writes the points of the series from x1 to x2 (the whole series when
    // x1 >= x2) to path, whose suffix picks the format (CSV, with ".csv"
    // added, for an unknown one). Nothing while closing or for a folder.
    void exportDataSeriesRange(const TelemetrySeries* data, double x1, double x2, const QString& path);
    // Writes a copy of the telemetry to path, a bare name going to the data
    // folder; the suffix picks the format as above. Nothing while closing,
    // without a telemetry or for a folder.
    void exportTelemetry(const QString& path);
    // Renames the journal of a device session; a path without the
    // journal's suffix gets it. False without a port or telemetry, or when
    // the file could not be renamed.
    bool moveTelemetry(const QString& path);
    // Journals a capture that has no file yet under a new name from the
    // mask; a telemetry with a path is left alone. The telemetry takes the
    // path at once and loses it again when the journal cannot be created,
    // so that it can be saved anew.
    void saveTelemetry();
    // Starts a connection attempt and takes the save folder and mask anew;
    // false without a port, while connecting, connected or blocked, and
    // while closing.
    bool reconnectPort();

signals:
    void titleChanged();
    void closableChanged();
    void visibleChanged();
    void autoReconnectChanged();
    void fileIsOpeningChanged();
    void fileIsWritingChanged();
    void fileProgressChanged();
    void fileSizeChanged();
    void telemetryChanged();
    void closed();
    // To the file side: open this file.
    void openingFile(QUrl url);
    // A failure for the user to see.
    void showError(QString title, QString message, QString details);
    // Passed between the pages; the session itself neither emits nor handles
    // these.
    void saveConsoleToFile(QUrl fileUrl);
    void openLayoutFile(QUrl fileUrl);
    void resetLayout();

private:
    // Emits closed() once closing and nothing holds the session back.
    void checkClosed();
    // Reasons against closing the tab (a file being opened, a blocking
    // device operation): closable while there are none.
    void blockClosing();
    void unblockClosing();
    void addPendingWrite();
    void onFileOpened(Telemetry* telemetry);
    void onFileOpenedLog(const LogEntryVector& entries);
    void onFileOpenFailed(const QUrl& path, const QtValue& err);
    void onFileOpenedWithOmissions(const QUrl& path, const QStringList& omissions);
    void onFileWrote(const QString& path, int status);
    void onJournalFailed(const QString& path);
    void onPortConnected();
    void onPortDisconnected();
    void onPortBlockedChanged();
    // Takes a channel's figures from the test station the channel belongs to.
    void linkStationChannel();
    // Hands the telemetry to the file thread to write; suffix rules as in
    // exportTelemetry.
    void exportTo(Telemetry* telemetry, bool isCopy, QString path, bool withLog);
    QVariant preference(const QString& key) const;
    QString dataFolder() const;
    // makeSavePath into another folder.
    QString makeSavePathIn(const QString& folder, const Telemetry* t) const;

    QReadWriteLock m_lifetimeLock; // non-recursive
    int m_sessionId;
    SessionHost* m_host;
    QString m_title;
    bool m_visible = true;
    QString m_qmlSource;
    DevicePortController* m_device = nullptr;
    DeviceInfo* m_deviceInfo = nullptr;
    FileThread* m_fileThread = nullptr; // lives in its own thread, goes with it
    Telemetry* m_telemetry = nullptr;
    QString m_saveFolder;
    QString m_saveFileMask;
    QTimer* m_reconnectTimer = nullptr; // made with the device port
    bool m_mayMarkUnclosable = true;
    int m_closeBlockCount = 0;
    bool m_closing = false;
    bool m_fileIsOpening = false;
    int m_pendingWrites = 0;
    bool m_portBlocked = false;
    bool m_tearingDown = false; // the destructor takes what is left
    QString m_openingPath;
    QObject* m_luaAPI = nullptr;
    UploadManager* m_uploadManager = nullptr;
    SessionLog* m_log = nullptr;
    TelemetryJournal* m_telemetryJournal = nullptr;
    QSharedPointer<ValueTable> m_vars;
};
