#pragma once

// One worker of the task manager's pool: a thread named "ScriptThread" that
// runs one task at a time, each in the Lua state handed to it, and closes
// that state when the task ends. The worker object lives in its own thread,
// so queued calls to it (run) execute there.
//
// Aborting is a flag: the running script notices it at its next abort check
// (within 100 instructions of the request, which interrupts the worker;
// between the slices of a sleep; before a device call) and ends with "Task
// [id] aborted". Nothing a script does catches the
// abort (see luabind's abort guard), and the GUI thread never waits for a
// worker.

#include "core/value/Value.h"
#include "scripting/lua/LuaAbortGuard.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <lua.hpp>

class QThread;

class ScriptThread : public QObject, private luabind::AbortSource
{
    Q_OBJECT

public:
    // Starts the worker's thread and moves the worker into it.
    ScriptThread();
    // Quits the thread and waits for it without a time limit: only for a
    // worker without a task.
    ~ScriptThread() override;

    // Runs one task in state, which it closes; entered through a queued
    // call, so on the worker's thread. started() comes first; the result
    // line is queued to the GUI thread before finished().
    void run(int taskId, const QString& name, lua_State* state);

    // Hands the worker a task of the session: its fields are reset to the
    // session, the log attributes (low 32 bits) and verbosity (high 32 bits)
    // stored. From here until its run ends an abort request is kept, also
    // one that comes before the run has begun.
    void assign(int sessionId, quint64 attributesAndVerbosity);
    // Under the mutex: session id, task id 0, empty name, attributes 0,
    // verbosity 100; the worker holds no task.
    void reset(int sessionId);

    // While the worker holds a task, asks it to abort; with wait, then
    // waits for the run to end (never on the GUI thread: a worker may be
    // waiting for it).
    void abort(bool wait);
    // Whether the current task is asked to abort.
    bool isAborted() const;
    // The abort check of bound functions: throws the "Aborted" error when
    // the task that runs state is asked to abort.
    static void checkScriptAborted(lua_State* state);

    int sessionId() const;
    int taskId() const;
    QString name() const;
    quint64 attributesAndVerbosity() const;
    QDateTime startTime() const;
    double progress() const;
    // A deep copy of the result of the last run (null before the first).
    kest::Value result() const;

signals:
    void started();
    void finished();

private:
    bool abortRequested() const noexcept override { return isAborted(); }
    // The result line goes to the session's log on the GUI thread.
    void postLine(const std::string& text, uint attributes, int verbosity) const;

    QThread* m_thread; // owned
    mutable QMutex m_mutex;
    QWaitCondition m_runEnded;
    int m_sessionId = 0;
    int m_taskId = 0;
    QString m_name;
    uint m_attributes = 0;
    int m_verbosity = 100;
    QDateTime m_startTime;
    double m_progress = 0.0;
    kest::Value m_result;
    bool m_assigned = false;
    bool m_abortRequested = false;
    bool m_running = false;
};
