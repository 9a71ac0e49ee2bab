#pragma once

// A session's gateway to the Lua engine. It prepares a fresh Lua state for
// every task of the session, turns the console's Lua lines and device
// commands and the scripts run by tools and other scripts into tasks of the
// task manager, and holds the session's data post box, through which
// scripts hand chart data to the user interface.
//
// GUI thread only. A state is prepared completely before the worker gets
// it; nothing is left of it once the task has ended.

#include "charts/DataPostBox.h"
#include "core/value/Value.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

struct lua_State;
class Session;

class SessionLuaAPI : public DataPostBox
{
    Q_OBJECT

public:
    // The gateway of the session, its child.
    explicit SessionLuaAPI(Session* session);

    // The gateway a session holds, or null.
    static SessionLuaAPI* of(Session* session);

    Session* session() const { return m_session; }

    // Fills a new state for this session: standard libraries, removals,
    // modules, the session's id and its global objects. False when it
    // failed (memory).
    bool setupState(lua_State* state);

    // Runs code as a task; the task id, or 0 when none started (a code that
    // does not load is reported once in the session's log). The preference
    // "app.preLua" runs before the code. Tasks given one chain (not 0) run
    // one after another, in the order given (TaskManager::evaluate).
    int execute(const QString& taskName, const QString& code, const QList<kest::Value>& args, uint attributes,
                int verbosity, int chain = 0);
    // Runs a script file as a task named path: a relative path is looked
    // for in the user's scripts folder, ".lua" is added to a name without
    // suffix when that is what exists. 0, silently, when nothing is found;
    // 0 with the reason in the log for a file that does not load, also for
    // one that is no regular file (a FIFO, a device, a folder).
    int runScriptFile(const QString& path, const QList<kest::Value>& args, uint attributes, int verbosity);

    // A console Lua line: an expression whose value is shown, or a
    // statement when it ends in ";".
    Q_INVOKABLE int runLua(const QString& source);
    // The same with arguments, which the line reads as "..." (a tool's).
    int runLua(const QString& source, const QList<kest::Value>& args);
    // A console device command, sent when the port is connected.
    Q_INVOKABLE int runDeviceCommand(const QString& cmd);

    // The bytes sent for a console device command, with the escapes the
    // device's capability "console.deviceCommandEscapeChars" enables.
    QByteArray escapeDeviceCommand(const QString& cmd) const;
    // The same for a given set of enabled escape characters.
    static QByteArray escapeDeviceCommand(const QString& cmd, const QString& enabled);

    // Offers data under the tag to the listeners of dataAvailable; true
    // when one took it (and owns it now), else the caller keeps it. A post
    // that begins while another is under way is refused.
    bool postData(const QString& tag, QObject* data);
    // For a listener of dataAvailable: takes the posted object once.
    bool takeData(QObject*& out) override;

private:
    // A new state set up for this session; null when that failed.
    lua_State* newSetUpState();
    // True when the chunk loaded (status); else its message goes to the
    // log, the state is closed and false comes back.
    bool loaded(lua_State* state, int status, uint attributes, int verbosity);
    // Loads nothing itself: the chunk is on top of state's stack.
    int submit(lua_State* state, const QString& taskName, const QList<kest::Value>& args, const QByteArray& preamble,
               uint attributes, int verbosity, int chain = 0);
    void logError(const QString& text, uint attributes, int verbosity);

    Session* m_session;
    bool m_posting = false;
    bool m_taken = true;
    QObject* m_posted = nullptr;
};
