#pragma once

// The one object at the centre of the program: the service locator through
// which every part reaches the preferences, the settings store, the device
// database, the managers and the sessions; the list model of all sessions
// that the tab bar, the overview page and the scripts see; and the only place
// where sessions are created, listed, looked up and deleted.
//
// Session lifetime: the application holds each listed session's lifetime
// lock for reading; acquireSession gives a caller one more read lock. A
// closed session leaves the list at once, but it is deleted only once its
// lifetime lock can be taken for writing, which the GUI thread tries from a
// short timer and never waits for: a script may hold the session for as long
// as it likes without freezing the window.

#include "app/packs/PackManager.h"
#include "tagdb/TagDB.h"
#include "core/value/Value.h"
#include "session/Session.h"
#include "session/SessionHost.h"
#include "scripting/ScriptHost.h"
#include "scripting/TaskManager.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AppDeviceServices;
class DocManager;
class PrintManager;
class QFileInfo;
class QQmlApplicationEngine;
class QTimer;
class Preferences;

namespace kest {
class NVDB;
}

// A pack archive as the user is asked about it before it is installed.
struct PackOffer {
    QString name;
    QString version;
    QString description;
    QString source;            // the archive's path
    quint64 unpackedBytes = 0; // the size of the installed pack
};

class Application : public QAbstractListModel, public SessionHost, public ScriptHost
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Cannot be created by QML")

    Q_PROPERTY(QString versionFull READ versionFull CONSTANT)
    Q_PROPERTY(QString versionLong READ versionLong CONSTANT)
    Q_PROPERTY(QString versionShort READ versionShort CONSTANT)
    Q_PROPERTY(QString versionBare READ versionBare CONSTANT)
    Q_PROPERTY(QDateTime compileDate READ compileDate CONSTANT)
    Q_PROPERTY(PackManager* packManager READ packManager CONSTANT)
    Q_PROPERTY(TaskManager* taskManager READ taskManager CONSTANT)
    Q_PROPERTY(QString logPath READ logPath CONSTANT)
    Q_PROPERTY(bool ateMode READ ateMode NOTIFY ateModeChanged)
    Q_PROPERTY(bool darkTheme READ darkTheme WRITE setDarkTheme NOTIFY darkThemeChanged)

public:
    enum Roles {
        SessionRole = Qt::UserRole, // 256: the Session pointer (also display and edit)
        VisibleRole,                // 257: the session's visible flag
        DeviceAddressRole,          // 258: the address of the session's DeviceInfo
    };

    // The program's one instance, constructed on the first call (by main, on
    // the GUI thread). Tests construct their own objects instead.
    static Application* instance();

    // Creates the QML engine and the empty session list (next id 1), names
    // the calling thread "Main" and becomes the scripts' host.
    explicit Application(QObject* parent = nullptr);
    // Deletes the sessions still listed or waiting for removal, unless one is
    // still held: that one is left allocated, with a warning.
    ~Application() override;

    // Set to a URL, this loads another main window in a non-interactive run,
    // so that unattended checks can try a start that fails.
    static constexpr char kTestMainWindowVariable[] = "OSCILLARIUM_TEST_MAIN_WINDOW";

    // Start-up, in its fixed order: configuration folder, log, settings,
    // the user's folders, the managers (every pack and device database is
    // loaded before any session exists), the start page, the overview page
    // when it was open at the last exit, and the main window. 0 when the
    // main window is up; -1 when it could not be loaded (after telling the
    // user). Either way finalize comes later.
    int initialize();
    // The two halves of initialize: everything up to the main window, read
    // from the program's folder (PathSupport::executable); then the main
    // window. Test runners that show pages of their own run the first alone.
    void initializeServices();
    int loadMainWindow();

    // The Lua documentation index and the print manager, children of this
    // object: the services that pages reach beside it (through the module
    // singleton "Oscillarium"). Made by start-up; once, later calls do
    // nothing. Also for test runners that show pages without a start-up.
    void createPageServices();

    QQmlApplicationEngine* engine() const { return m_engine; }
    // The settings store (null before start-up and after finalize).
    kest::NVDB* settings() const { return m_settings; }
    DocManager* docManager() const { return m_docManager; }
    PrintManager* printManager() const { return m_printManager; }
    // The device database, filled by the pack manager. Any thread.
    TagDB& tagDB() { return m_tagDB; }
    PackManager* packManager() const { return m_packManager; }
    TaskManager* taskManager() const override { return m_taskManager; }
    Preferences* preferences() const { return m_preferences; }

    static QString versionFull();
    static QString versionLong();
    static QString versionShort();
    static QString versionBare();
    static QDateTime compileDate();
    // The application log file (empty until start-up opens the log).
    static QString logPath();
    // True while the overview session exists and is visible.
    bool ateMode() const;
    // Whether the main window shows its dark theme. The window sets it; the
    // program's widget message boxes follow it.
    bool darkTheme() const { return m_darkTheme; }
    void setDarkTheme(bool dark);

    // ---- list model: one column, one row per listed session ----
    // Read without the lock: meant for views on the GUI thread.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // ---- the registry ----
    // GUI thread. A new session with the next id (ids start at 1 and are
    // never reused), its title and page set, not closable when closable is
    // false, owned by the program, its lifetime lock read-locked for the
    // listing and its signals connected. Not yet listed.
    Session* createSession(const QString& title, const QString& qmlSource, bool closable);
    // GUI thread. Lists the session as the last row; returns it.
    Session* addSession(Session* session);
    // Any thread. The listed session with that id after taking one more read
    // lock on its lifetime lock, which the caller releases (unlock) when it
    // has finished with it; null, and no lock taken, for an unknown id or one
    // of 0 or less. A caller that holds the lock must neither call into the
    // registry nor wait for the GUI thread.
    Session* acquireSession(int id) override;
    // Any thread. The listed session with that id, without a lifetime lock.
    Session* getSession(int id) override;
    // Any thread. The first listed session whose title equals the text
    // without regard to case.
    Session* findSessionByTitle(const QString& title);
    // Any thread. Appends to out, in list order, the ids of the sessions that
    // match every condition of the criteria map: "address", "title" and
    // "path" (non-empty texts), "isConnectable" and "hasTimeSeries"
    // (booleans), and the device tags "serial", "name", "part", "type",
    // "app", "swRev", "hwRev", "platform" and "authMode" (tag filters; a
    // version comparison on "swRev" reads the firmware text up to its first
    // ","). Address, path and tags need the session's device record. An
    // empty map matches every session.
    void findSessions(const kest::Value& criteria, QList<int>& out) override;

    // ---- QML ----
    // A null image is ignored.
    Q_INVOKABLE void copyImageToClipboard(const QImage& image);
    Q_INVOKABLE void copyTextToClipboard(const QString& text) override;

    // A relative path is tried in the user folder, then in the configuration
    // folder, then as it is; the first that exists is returned as its
    // canonical path. An absolute path, or one found nowhere, comes back
    // unchanged. Any thread.
    static QString resolvePath(const QString& path);

    // ---- opening sessions (GUI thread); each gives a session id, 0 for none ----
    // A device session for the address (trimmed; blank gives 0). An address
    // already open with the same detect hint gives that session (an idle
    // port is sent to the address again and the tab retitled), with another
    // hint 0. "host:N-M" opens the ports N to M, at most ten, and gives the
    // last one's id; portOpened tells of the whole range once.
    Q_INVOKABLE int openDevice(const QString& address, uint detectHint, bool useFactoryMode, bool visible) override;
    // A file session for a local telemetry file; a file already shown (by
    // the system's rule for file names) gives its session, made visible.
    // At most 50 file sessions exist at a time.
    Q_INVOKABLE int openFile(const QUrl& url) override;
    // What was dropped or named on the command line: telemetry files
    // (those not shown yet), folders (their entries in name order, folders
    // last; each folder once, at most 32 deep) and pack archives, which are
    // installed only once the user agrees (archives found in folders are
    // offered together after the walk). A folder that holds neither a
    // telemetry file nor an archive is told of, as a file that failed to
    // open. The first session id opened, or 0.
    Q_INVOKABLE int openFiles(const QList<QUrl>& urls);
    // The device overview page: made when missing, shown, and remembered
    // for the next start ("app.ateMode").
    Q_INVOKABLE int openOverview();
    // The preferences page: made when missing and shown.
    Q_INVOKABLE int openPreferences();
    // One pack archive the user picked, installed as an opened archive is:
    // once its summary has been read and the user has agreed. Gives
    // {"declined": true} when the user did not agree (nothing installed),
    // else {"declined": false, "result": the installer's text}: "" on
    // success, else the reason, also for an archive that is no installable
    // pack, about which nobody is asked.
    Q_INVOKABLE QVariantMap installPack(const QString& path);

    // The last step of a run, after the event loop (or a failed start): the
    // QML engine goes first, then the settings are written to app.nvd, the
    // remaining sessions released and the log closed. Runs once.
    Q_INVOKABLE void finalize();

    // Asks before pack archives are installed: true installs all offered.
    using PackConfirmer = std::function<bool(const QList<PackOffer>& offers)>;
    // Replaces the question box (tests); null puts the question box back.
    void setPackConfirmer(PackConfirmer confirmer) { m_packConfirmer = std::move(confirmer); }
    // The question box: name, version, unpacked size, description and
    // source of each archive; No unless the user says Yes (always No when
    // nobody is there).
    static bool askToInstallPacks(const QList<PackOffer>& offers);
    // The question's text.
    static QString packQuestion(const QList<PackOffer>& offers);
    // Tells the user how the install of an archive ended: success true with
    // kPackInstalledText, else false with the installer's error; an archive
    // refused before the question (no pack, or too large) is told of too,
    // named by its file name.
    using PackReporter = std::function<void(const PackOffer& offer, bool success, const QString& text)>;
    // Replaces the message box (tests); null puts the message box back.
    void setPackReporter(PackReporter reporter) { m_packReporter = std::move(reporter); }
    static constexpr char kPackInstalledText[] = "Success. Restart Oscillarium™ software to complete installation.";
    // The message box: information on success, an error otherwise (logged
    // when nobody is there).
    static void showPackInstallResult(const PackOffer& offer, bool success, const QString& text);

    // How long shut-down waits for sessions and scripts before it quits
    // anyway: 20000 ms; tests shorten it.
    static constexpr int kDefaultQuitLimitMs = 20000;
    int quitLimit() const { return m_quitLimitMs; }
    void setQuitLimit(int milliseconds) { m_quitLimitMs = milliseconds; }

    // SessionHost
    void abortSessionTasks(int sessionId) override;
    void sessionFileOpened(const QString& path) override;
    QVariant preference(const QString& key) const override;
    QString dataFolder() const override;
    Session* sessionByTitle(const QString& title) const override;
    QObject* createSessionLuaApi(Session& session) override;
    // ScriptHost (with the lookups and the task manager above)
    QObject* guiContext() override { return this; }
    QVariant preference(const QString& key) override;
    QVariant deviceCapability(Session& session, const QString& name) override;
    QString dataFolder() override;
    QString scriptFolder() override;
    QString resolveScriptPath(const QString& path) override { return resolvePath(path); }
    int parseDetectHints(const QByteArray& names) override;
    std::optional<bool> connectModeAcceptsBaud(int detectHint) override;
    ScriptPack packByName(const QString& name) const override;
    ScriptPack packForDevice(const QString& deviceType) const override;
    const TagDB* tagDatabase() const override { return &m_tagDB; }
    void focusSessionTab(int sessionId) override { emit focusSession(sessionId); }
    void highlightSessionTab(int sessionId) override { emit highlightSession(sessionId); }

public slots:
    // The main window closed: every script is told to stop, every session
    // to close; shut-down then waits for them, at most the quit limit.
    void onLastWindowClosed();
    // Quits once no session and no script is left (every 200 ms while
    // shutting down).
    void checkQuit();

signals:
    void ateModeChanged();
    void darkThemeChanged();
    void fileOpened(QString path);
    void portOpened(QString address);
    void focusSession(int sessionId);
    void highlightSession(int sessionId);
    void openTelemetry();
    void showUserGuide();
    void showSaveConsoleLog(Session* session);

protected:
    // The parts the start-up and the openers fill in.
    void setPreferences(Preferences* preferences);
    // For hosts without the full start-up (tools): the task manager to use.
    void setTaskManager(TaskManager* manager) { m_taskManager = manager; }
    void setPackManager(PackManager* packManager) { m_packManager = packManager; }
    void setPreferencesSession(Session* session);
    void setOverviewSession(Session* session);
    Session* overviewSession() const;
    Session* preferencesSession() const;
    // Shut-down has begun: removing the overview page no longer turns the
    // overview mode off for the next start.
    void setClosing() { m_closing = true; }
    bool isClosing() const { return m_closing; }

private slots:
    void onSessionClosed();
    void onSessionDeviceAddressChanged();
    void onSessionVisibleChanged();

private:
    // Deletes the closed sessions whose lifetime lock can now be taken for
    // writing; the timer runs while any remain.
    void retryRemovals();

    // Start-up steps.
    static QUrl mainWindowUrl();
    void createUserFolders();
    // Shut-down: the listed sessions are released (deleted later unless a
    // script still holds one, which is left allocated) and the list emptied.
    void releaseSessions();
    // The settings store and its facade, in the order they must go.
    void dropSettings();

    // openFiles: one walk over what was dropped, with the folders seen and
    // the archives found on the way.
    struct OpenWalk {
        QSet<QString> visited;     // canonical folders
        QStringList foundArchives; // canonical paths, in the order met
        int openable = 0;          // telemetry files and archives met, shown already or not
        QStringList emptyFolders;  // folders dropped that held none of them, as dropped
    };
    int openFilesIn(const QList<QUrl>& urls, OpenWalk& walk, int depth);
    int openFolder(const QFileInfo& folder, OpenWalk& walk, int depth);
    // Whether a listed session shows (or is opening) the file.
    bool isFileShown(const QString& path) const;
    // Offers the archives in one question and installs them when accepted;
    // archives that are no installable pack are logged, told of and left
    // out.
    void installArchives(const QStringList& archives);
    // Asks about the offers (the confirmer, else the question box); a
    // refusal is logged for each.
    bool confirmPacks(const QList<PackOffer>& offers) const;
    // Through the reporter the tests install, else the message box.
    void reportPackInstall(const PackOffer& offer, bool success, const QString& text) const;
    // Row of the session, or -1; under the session mutex.
    int rowOf(const Session* session) const;

    QQmlApplicationEngine* m_engine = nullptr; // owned, no parent
    DocManager* m_docManager = nullptr;        // child, made by start-up
    PrintManager* m_printManager = nullptr;    // child, made by start-up
    PackManager* m_packManager = nullptr;      // child, made by start-up
    TaskManager* m_taskManager = nullptr;      // child, made by start-up
    kest::NVDB* m_settings = nullptr;          // owned, made by start-up
    TagDB m_tagDB;
    Preferences* m_preferences = nullptr; // child, made by start-up
    // The device layer's door, installed by start-up once the packs are in.
    std::unique_ptr<AppDeviceServices> m_deviceServices;
    bool m_closing = false;
    bool m_finalized = false;
    mutable QRecursiveMutex m_sessionMutex; // the list and the session pointers
    QList<Session*> m_sessions;             // in creation order, owned
    int m_nextSessionId = 1;
    // Off only while the single ports of an address range are opened.
    bool m_announcePortsOpened = true;
    bool m_darkTheme = false;
    Session* m_preferencesSession = nullptr;
    Session* m_overviewSession = nullptr;
    // Closed sessions whose lifetime lock a script still holds.
    QList<Session*> m_pendingRemovals;
    QTimer* m_removalTimer = nullptr;
    PackConfirmer m_packConfirmer;
    PackReporter m_packReporter;
    int m_quitLimitMs = kDefaultQuitLimitMs;
};
