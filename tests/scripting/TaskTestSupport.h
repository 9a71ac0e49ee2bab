#pragma once

// What the task tests share: a recording double of the scripts' door to the
// application, Lua states prepared the way sessions prepare theirs, and
// small bound functions that hold a task, count closed states and cross
// threads.

#include "scripting/ScriptHost.h"
#include "scripting/TaskManager.h"
#include "session/Session.h"
#include "tests/session/RecordingHost.h"

#include "core/value/Value.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>

#include <lua.hpp>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The door as tests see it: sessions it owns (with a recording session
// host), lookups it counts, and a context object on the GUI thread.
class RecordingScriptHost : public ScriptHost
{
public:
    // Installs itself; uninstalls itself and deletes its sessions when gone.
    RecordingScriptHost();
    ~RecordingScriptHost();
    RecordingScriptHost(const RecordingScriptHost&) = delete;
    RecordingScriptHost& operator=(const RecordingScriptHost&) = delete;

    // A listed session with that id.
    Session* addSession(int id);
    // Unlists and deletes the session (once nothing holds it).
    void removeSession(int id);

    QObject* guiContext() override { return &context; }
    Session* getSession(int id) override;
    Session* acquireSession(int id) override;
    TaskManager* taskManager() const override { return manager; }

    QObject context;
    RecordingHost sessionHost;
    TaskManager* manager = nullptr;
    std::atomic<int> lookups{0};
    std::atomic<int> acquisitions{0};

private:
    QMutex m_mutex;
    QList<Session*> m_sessions;
};

// How a test task's state is made.
struct TaskSetup {
    // Implicit, so that a task is written as its code: {"return 1"}.
    TaskSetup(std::string mainChunk = {}) : code(std::move(mainChunk)) {}

    std::string code;                     // the main chunk
    int sessionId = 1;                    // the registry field _sid
    std::string preamble;                 // _preamble when not empty
    std::vector<kest::Value> arguments;   // _args
    std::function<void(lua_State*)> more; // further setup (modules), in protected mode
};

// A new state with the standard libraries, a table task {id = 0, name =
// ""}, the test functions below, _sid, _f, _args and perhaps _preamble.
lua_State* prepareTask(const TaskSetup& setup);

// Test functions of every prepared state:
// - hold(): waits, abortable, until the gate lets it through (one release
//   per call);
// - witness(): puts a userdata into the registry whose destruction (the
//   state's close) is counted by closedWitnesses().
void releaseHeld(int count);
// Takes back releases no hold() has used.
void drainHeld();
int closedWitnesses();
// Puts a witness into the state (a setup step, in protected mode).
void addWitness(lua_State* L);

// Processes events until done() or about 20 s (waitLimitMs, more in a
// sanitized build) have passed; done()'s last answer.
bool waitUntil(const std::function<bool()>& done, int limitMs = 20000);

// The texts of a session's log entries from index first on, one per entry.
QStringList logTexts(const Session& session, int first = 0);

// Evaluates a task and waits for its end; its result (null when it did not
// start). The manager must be idle.
kest::Value runToEnd(TaskManager& manager, Session* session, const TaskSetup& setup, quint64 attributesAndVerbosity);

// The attributes of a task started from the console.
constexpr quint32 kConsoleTask = 0x10000004;

// The attributes and verbosity word.
constexpr quint64 logWord(quint32 attributes, int verbosity)
{
    return quint64(attributes) | (quint64(quint32(verbosity)) << 32);
}
