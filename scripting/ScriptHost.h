#pragma once

// What the Lua engine needs from the program that holds it, and may not
// reach directly because the application sits above it: the object on the
// GUI thread to which workers hand their work, the session lookups and the
// task manager. The application implements it and installs itself for the
// whole process when it is constructed; tests install a double.
//
// With nothing installed, scripts find no session ("Invalid session id"),
// crossings to the GUI thread do nothing and result lines go nowhere.

#include "core/value/Value.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class QObject;
class QUrl;
class Session;
class TagDB;
class TaskManager;

// A device-support pack as scripts see it: its name (empty for no pack) and
// the absolute path of its folder.
struct ScriptPack {
    QString name;
    QString folder;
};

class ScriptHost
{
public:
    // The object, living on the GUI thread, that runs the functors workers
    // hand over (QMetaObject::invokeMethod). Any thread.
    virtual QObject* guiContext() = 0;
    // The listed session with that id, or null; no lock is taken, so what
    // follows belongs on the GUI thread.
    virtual Session* getSession(int id) = 0;
    // Any thread. The listed session with that id after taking one more read
    // lock on its lifetime lock, which the caller releases; null, and no
    // lock, for an unknown id. The holder must not wait for the GUI thread
    // in ways that the GUI thread could wait for in turn.
    virtual Session* acquireSession(int id) = 0;
    // GUI thread. The task manager; null while there is none.
    virtual TaskManager* taskManager() const = 0;

    // The application's services that scripts reach. Each has a harmless
    // answer for hosts that do not offer it.

    // GUI thread. The preference of that key; invalid when unknown.
    virtual QVariant preference(const QString& key);
    // GUI thread. The device capability of that name for the session's
    // device; invalid without a value.
    virtual QVariant deviceCapability(Session& session, const QString& name);
    // Any thread. The user's data and scripts folders; empty without them.
    virtual QString dataFolder();
    virtual QString scriptFolder();
    // Any thread. A relative path looked for in the user's folders, as
    // canonical path when found; anything else unchanged.
    virtual QString resolveScriptPath(const QString& path);
    // GUI thread. Appends the ids of the sessions matching the criteria map,
    // in session order; nothing by default.
    virtual void findSessions(const kest::Value& criteria, QList<int>& out);
    // GUI thread. The session showing a telemetry file, opened when needed;
    // 0 for none.
    virtual int openFile(const QUrl& url);
    // GUI thread. The device session for the address, opened when needed;
    // 0 for none.
    virtual int openDevice(const QString& address, uint detectHint, bool useFactoryMode, bool visible);
    // Any thread. The device kind mask of detect-hint names separated by
    // "|"; 0 when none is known.
    virtual int parseDetectHints(const QByteArray& names);
    // Any thread. Whether the connection mode of exactly that detect hint
    // takes a baud rate in its addresses; nothing when there is no such mode.
    virtual std::optional<bool> connectModeAcceptsBaud(int detectHint);
    // Packs and the device database, for the modules that load code and
    // data (require, tdb; require also reads scriptFolder above). The
    // defaults answer as a program without packs or database would.
    // Any thread. The installed pack of that name; no pack when none.
    virtual ScriptPack packByName(const QString& name) const;
    // Any thread. The pack registered for the device type; no pack when none.
    virtual ScriptPack packForDevice(const QString& deviceType) const;
    // Any thread (it has its own lock). The device database, or null.
    virtual const TagDB* tagDatabase() const;
    // GUI thread. Asks the main window to make the session's tab the current
    // one, or to highlight it briefly without making it current; any id,
    // known or not. Nothing by default.
    virtual void focusSessionTab(int sessionId);
    virtual void highlightSessionTab(int sessionId);

    // The installed host, or null. Any thread.
    static ScriptHost* current();
    // Installs host (null for none) and returns the one replaced. The caller
    // keeps ownership and keeps it alive while installed.
    static ScriptHost* install(ScriptHost* host);
    // Uninstalls host when it is the installed one; false, and nothing
    // changed, otherwise.
    static bool withdraw(ScriptHost* host);

protected:
    ~ScriptHost() = default;
};
