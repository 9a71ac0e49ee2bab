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

#include "app/PackManager.h"
#include "app/TagDb.h"
#include "core/Value.h"
#include "session/Session.h"
#include "session/SessionHost.h"
#include "scripting/TaskManager.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlApplicationEngine;
class QTimer;
class Preferences;

class Application : public QAbstractListModel, public SessionHost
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

public:
    enum Roles {
        SessionRole = Qt::UserRole, // 256: the Session pointer (also display and edit)
        VisibleRole,                // 257: the session's visible flag
        DeviceAddressRole,          // 258: the address of the session's DeviceInfo
    };

    // The program's one instance, constructed on the first call (by main, on
    // the GUI thread). Tests construct their own objects instead.
    static Application* instance();

    // Creates the QML engine and the empty session list (next id 1) and names
    // the calling thread "Main".
    explicit Application(QObject* parent = nullptr);
    // Deletes the sessions still listed or waiting for removal, unless one is
    // still held: that one is left allocated, with a warning.
    ~Application() override;

    QQmlApplicationEngine* engine() const { return m_engine; }
    // The device database, filled by the pack manager. Any thread.
    TagDB& tagDB() { return m_tagDB; }
    PackManager* packManager() const { return m_packManager; }
    TaskManager* taskManager() const { return m_taskManager; }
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
    Session* acquireSession(int id);
    // Any thread. The listed session with that id, without a lifetime lock.
    Session* getSession(int id);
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
    void findSessions(const kest::Value& criteria, QList<int>& out);

    // ---- QML ----
    // A null image is ignored.
    Q_INVOKABLE void copyImageToClipboard(const QImage& image);
    Q_INVOKABLE void copyTextToClipboard(const QString& text);

    // A relative path is tried in the user folder, then in the configuration
    // folder, then as it is; the first that exists is returned as its
    // canonical path. An absolute path, or one found nowhere, comes back
    // unchanged. Any thread.
    static QString resolvePath(const QString& path);

    // SessionHost
    void abortSessionTasks(int sessionId) override;

signals:
    void ateModeChanged();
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
    // Row of the session, or -1; under the session mutex.
    int rowOf(const Session* session) const;

    QQmlApplicationEngine* m_engine = nullptr; // owned, no parent
    PackManager* m_packManager = nullptr;      // child, made by start-up
    TaskManager* m_taskManager = nullptr;      // child, made by start-up
    TagDB m_tagDB;
    Preferences* m_preferences = nullptr;      // child, made by start-up
    bool m_closing = false;
    mutable QRecursiveMutex m_sessionMutex;    // the list and the session pointers
    QList<Session*> m_sessions;                // in creation order, owned
    int m_nextSessionId = 1;
    Session* m_preferencesSession = nullptr;
    Session* m_overviewSession = nullptr;
    // Closed sessions whose lifetime lock a script still holds.
    QList<Session*> m_pendingRemovals;
    QTimer* m_removalTimer = nullptr;
};
