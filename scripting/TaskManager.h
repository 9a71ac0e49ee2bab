#pragma once

// The Lua tasks of the program: the pool of workers that run them, the ids
// they go by, and the list model of the running tasks that the user
// interface shows. The application creates the one manager at start-up.
//
// Every worker is in exactly one list: idle (without a task, oldest first),
// pending (handed a task whose start has not been heard yet) or running
// (the model's rows, in order of start). Idle workers are reused; a new one
// is made only while fewer than 64 run. Everything here belongs to the GUI
// thread; the workers report their start and end through queued signals.

#include "qtvalue/QtValue.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

struct lua_State;
class ScriptThread;
class Session;

class TaskManager : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        TaskIdRole = Qt::UserRole, // 256 "taskId", also for the display and edit roles
        TaskNameRole,              // 257 "taskName"
        SessionIdRole,             // 258 "sessionId"
        StartTimeRole,             // 259 "startTime"
        ProgressRole,              // 260 "progress"
    };

    // The number of running workers at which no further one is made.
    static constexpr int kMaxRunningWorkers = 64;

    explicit TaskManager(QObject* parent = nullptr);
    // Deletes the idle workers. A worker that still runs a task is left
    // alone: its thread may be waiting for the GUI thread.
    ~TaskManager() override;

    // Starts a task of the session in state, fully prepared (registry fields
    // _f, _args and perhaps _preamble). Returns the task id (from 1, never
    // reused), or 0 when no task was started. Every "{taskId}" of the name
    // becomes the id, and the state's task.id and task.name are set. The
    // state belongs to the worker from here; when no task starts it is
    // closed before this returns. Without a worker to spare the session's
    // log says "Evaluation aborted - thread pool is empty"; once closing,
    // nothing is said.
    //
    // Tasks given the same chain (not 0) run one after another, in the order
    // given: one whose chain still has a task pending or running waits,
    // its id already given, and starts once that task has ended (or is
    // closed with its state when no worker is left for it then).
    int evaluate(Session* session, const QString& taskName, lua_State* state, quint64 attributesAndVerbosity,
                 int chain = 0);
    // A worker moved to pending, or null: closing, or none idle and 64 running.
    ScriptThread* acquireThread();

    // Asks the running task with that id to abort, or drops it while it
    // waits in its chain; an unknown id is ignored.
    void abortTask(int taskId);
    // Drops the session's tasks that wait in a chain and asks every pending
    // and running one to abort; with wait, returns once they have ended
    // (never on the GUI thread).
    void abortSession(int sessionId, bool wait);
    // Shut-down: refuses later tasks, drops the waiting ones, deletes the
    // idle workers and asks every task to abort, without waiting. Nothing
    // when closing already.
    void abortAll();
    // Set by abortAll; no task is accepted afterwards.
    bool isClosing() const { return m_closing; }
    // No task is pending or running.
    bool isIdle() const { return m_pending.isEmpty() && m_running.isEmpty() && m_waiting.isEmpty(); }
    // Task id to name of every running task of every session.
    QMap<int, QString> list() const;

    // The number of running tasks.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void taskStarted(int taskId);
    void taskFinished(int taskId, QtValue taskResult);

private slots:
    void onThreadStarted();
    void onThreadFinished();

private:
    // A task of a chain, given its id, waiting for the chain's task before it.
    struct Waiting {
        int id = 0;
        QString name;
        lua_State* state = nullptr;
        QPointer<Session> session;
        int sessionId = 0;
        quint64 attributesAndVerbosity = 0;
    };

    // Hands the task to a worker; false (the state closed, the log told)
    // when none is left.
    bool start(Session* session, int sessionId, int id, const QString& name, lua_State* state,
               quint64 attributesAndVerbosity);
    // The task with that id has ended: the next one of its chain starts.
    void chainTaskEnded(int taskId);
    // Drops the waiting tasks the predicate picks, closing their states.
    template <typename Pick>
    void dropWaiting(Pick pick);

    QList<ScriptThread*> m_idle;
    QList<ScriptThread*> m_pending;
    QList<ScriptThread*> m_running;
    int m_taskCounter = 0;
    // Per chain, the id of its task that is pending or running, and the
    // tasks that wait behind it, oldest first.
    QHash<int, int> m_chainTask;
    QHash<int, QList<Waiting>> m_waiting;
    bool m_closing = false;
};
