/*
 * Runs prepared Lua states as tasks on a pool of ScriptThread workers and shows the running ones
 * as rows of a list model. evaluate gives each task the next id, writes it into the state's task
 * table, and either hands the state to a worker through a queued call (start) or parks it behind
 * its chain's current task. The workers' queued started and finished signals move a worker from
 * pending to running to idle, emit taskStarted and taskFinished, and let the finished slot start
 * the chain's next waiting task. The abort functions close waiting states picked by a predicate
 * and ask workers to abort. abortAll sets m_closing, after which evaluate closes every state it is
 * given.
 */
#include "scripting/TaskManager.h"

#include "device/LogEntry.h"
#include "scripting/ScriptThread.h"
#include "scripting/lua/LuaBind.h"
#include "session/Session.h"

#include <QMetaObject>
#include <QtDebug>

#include <lua.hpp>

#include <iterator>

namespace {

// Lives on setTaskFields' stack and reaches the protected body as light userdata, so it must
// outlast that call.
struct TaskFields {
    int id;
    QByteArray name;
};

// Sets task.id and task.name when the state has a global table task (raw
// writes: the module table drops new keys).
int setTaskFieldsBody(lua_State* L)
{
    // The reference stays valid after the argument is cleared, because the struct belongs to the
    // caller, which is still running.
    const TaskFields& fields = *static_cast<const TaskFields*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    luabind::needStack(L, 4);
    // Globals and task are read with raw access, so no metamethod runs; when task is missing or no
    // table, the state is left as it was. Index 1 is the globals and index 2 the task table.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, "task");
    if (lua_rawget(L, 1) != LUA_TTABLE)
        return 0;
    lua_pushstring(L, "id");
    lua_pushinteger(L, fields.id);
    lua_rawset(L, 2);
    lua_pushstring(L, "name");
    // The byte length is passed, so a name with a zero byte is kept whole.
    lua_pushlstring(L, fields.name.constData(), std::size_t(fields.name.size()));
    lua_rawset(L, 2);
    return 0;
}

// The status of the protected call is ignored: a failure while writing leaves task.id and
// task.name unset, but the task still runs.
void setTaskFields(lua_State* L, int id, const QString& name)
{
    TaskFields fields{id, name.toUtf8()};
    // The chunk and its arguments live in the registry (_f, _args), so emptying the stack loses
    // nothing.
    lua_settop(L, 0);
    if (!lua_checkstack(L, 2))
        return;
    lua_pushcfunction(L, luabind::wrap<setTaskFieldsBody>);
    lua_pushlightuserdata(L, &fields);
    luabind::callProtected(L, 1, 0, luabind::Handler::None);
    lua_settop(L, 0);
}

} // namespace

TaskManager::TaskManager(QObject* parent) : QAbstractListModel(parent) {}

TaskManager::~TaskManager() { qDeleteAll(m_idle); }

int TaskManager::evaluate(Session* session, const QString& taskName, lua_State* state, quint64 attributesAndVerbosity,
                          int chain)
{
    if (!state)
        return 0;
    // The state already belongs to evaluate, so it is closed here rather than leaked.
    if (m_closing) {
        lua_close(state);
        return 0;
    }
    const int sessionId = session ? session->sessionId() : 0;
    // The task's id is the next one, taken only when the task starts or
    // waits.
    const int id = m_taskCounter + 1;
    // With m_taskCounter 4, the name "Log {taskId}" becomes "Log 5".
    QString name = taskName;
    name.replace(QStringLiteral("{taskId}"), QString::number(id));
    // The id is taken now, so a later evaluate gets a higher one even though this task starts
    // later.
    if (chain != 0 && m_chainTask.contains(chain)) {
        m_taskCounter = id;
        setTaskFields(state, id, name);
        m_waiting[chain].append(Waiting{id, name, state, session, sessionId, attributesAndVerbosity});
        return id;
    }
    // A failed start takes no id: with the counter at 4, this returns 0 and the next evaluate
    // again gives 5.
    if (!start(session, sessionId, id, name, state, attributesAndVerbosity))
        return 0;
    m_taskCounter = id;
    // Chain 0 is never recorded, so tasks without a chain never wait.
    if (chain != 0)
        m_chainTask.insert(chain, id);
    return id;
}

bool TaskManager::start(Session* session, int sessionId, int id, const QString& name, lua_State* state,
                        quint64 attributesAndVerbosity)
{
    // The worker is already in m_pending; start does not need to move it.
    ScriptThread* worker = acquireThread();
    if (!worker) {
        if (session)
            session->log()->append(QStringLiteral("Evaluation aborted - thread pool is empty"),
                                   uint(attributesAndVerbosity) | LogAttributes::Error, LogVerbosity::Error);
        lua_close(state);
        return false;
    }
    worker->assign(sessionId, attributesAndVerbosity);
    setTaskFields(state, id, name);
    // A queued call, so run happens in a later turn of the event loop of worker's thread. From
    // here the state is the worker's.
    QMetaObject::invokeMethod(
        worker, [worker, id, name, state] { worker->run(id, name, state); }, Qt::QueuedConnection);
    return true;
}

// Called for every ended worker, but only a task at the head of a chain matches. The waiting tasks
// are tried in order. One whose start fails has already had its state closed and its failure
// logged, and the next one is tried. When none starts, the chain is left without an entry.
void TaskManager::chainTaskEnded(int taskId)
{
    for (auto it = m_chainTask.begin(); it != m_chainTask.end(); ++it) {
        if (it.value() != taskId)
            continue;
        const int chain = it.key();
        m_chainTask.erase(it);
        QList<Waiting> waiting = m_waiting.take(chain);
        while (!waiting.isEmpty()) {
            const Waiting next = waiting.takeFirst();
            if (start(next.session, next.sessionId, next.id, next.name, next.state, next.attributesAndVerbosity)) {
                m_chainTask.insert(chain, next.id);
                // Only the tasks behind the one just started go back.
                if (!waiting.isEmpty())
                    m_waiting.insert(chain, waiting);
                return;
            }
        }
        return;
    }
}

// Walks each list backwards, so removeAt does not shift entries not yet visited. Empty lists are
// erased so isIdle sees m_waiting empty. m_chainTask is not touched.
template <typename Pick>
void TaskManager::dropWaiting(Pick pick)
{
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        QList<Waiting>& list = it.value();
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            if (pick(list.at(i))) {
                lua_close(list.at(i).state);
                list.removeAt(i);
            }
        }
        it = list.isEmpty() ? m_waiting.erase(it) : std::next(it);
    }
}

ScriptThread* TaskManager::acquireThread()
{
    if (m_closing)
        return nullptr;
    if (!m_idle.isEmpty()) {
        // takeFirst reuses the oldest idle worker.
        ScriptThread* worker = m_idle.takeFirst();
        m_pending.append(worker);
        return worker;
    }
    // A worker handed a task is busy before its start has been heard: tasks
    // started in one turn of the event loop are all still pending.
    if (m_running.size() + m_pending.size() >= kMaxRunningWorkers)
        return nullptr;
    // Example: 60 running plus 4 pending reach kMaxRunningWorkers, so null comes back before a new
    // worker is made.
    auto* worker = new ScriptThread;
    // The queued connections deliver the worker's signals to the manager's thread.
    connect(worker, &ScriptThread::started, this, &TaskManager::onThreadStarted, Qt::QueuedConnection);
    connect(worker, &ScriptThread::finished, this, &TaskManager::onThreadFinished, Qt::QueuedConnection);
    m_pending.append(worker);
    return worker;
}

// Only running workers are searched; a task still waiting in a chain is dropped and its state
// closed.
void TaskManager::abortTask(int taskId)
{
    dropWaiting([taskId](const Waiting& w) { return w.id == taskId; });
    for (ScriptThread* worker : std::as_const(m_running)) {
        if (worker->taskId() == taskId) {
            worker->abort(false);
            return;
        }
    }
}

void TaskManager::abortSession(int sessionId, bool wait)
{
    dropWaiting([sessionId](const Waiting& w) { return w.sessionId == sessionId; });
    // Copies: a wait lets the lists change.
    const QList<ScriptThread*> workers = m_pending + m_running;
    for (ScriptThread* worker : workers) {
        if (worker->sessionId() == sessionId)
            worker->abort(wait);
    }
}

void TaskManager::abortAll()
{
    if (m_closing)
        return;
    m_closing = true;
    dropWaiting([](const Waiting&) { return true; });
    // Idle workers have no task, so they can be deleted at once.
    while (!m_idle.isEmpty())
        delete m_idle.takeFirst();
    // The pending tasks count as running from here, so that shut-down waits
    // for them too; the views hear of the rows like of any other.
    if (!m_pending.isEmpty()) {
        // The former pending workers become rows after the existing ones, e.g. 3 running and 2
        // pending insert rows 3 to 4.
        const int first = int(m_running.size());
        beginInsertRows(QModelIndex(), first, first + int(m_pending.size()) - 1);
        m_running.append(m_pending);
        m_pending.clear();
        endInsertRows();
    }
    for (ScriptThread* worker : std::as_const(m_running))
        worker->abort(false);
}

QMap<int, QString> TaskManager::list() const
{
    QMap<int, QString> tasks;
    for (const ScriptThread* worker : m_running)
        tasks.insert(worker->taskId(), worker->name());
    return tasks;
}

// A worker that is no longer pending, e.g. one moved into m_running by abortAll, is ignored, so it
// never gets a second row.
void TaskManager::onThreadStarted()
{
    auto* worker = qobject_cast<ScriptThread*>(sender());
    if (!worker || !m_pending.contains(worker))
        return;
    // The signal goes out before the row is inserted.
    emit taskStarted(worker->taskId());
    const int row = int(m_running.size());
    beginInsertRows(QModelIndex(), row, row);
    m_pending.removeOne(worker);
    m_running.append(worker);
    endInsertRows();
}

void TaskManager::onThreadFinished()
{
    auto* worker = qobject_cast<ScriptThread*>(sender());
    if (!worker)
        return;
    // The ended task's id is read before the worker is reset, so the chain step below still finds
    // it.
    const int endedTask = worker->taskId();
    if (const int row = int(m_running.indexOf(worker)); row >= 0) {
        const int taskId = worker->taskId();
        // The result is copied before reset, then sent with taskFinished after the row is gone.
        const kest::Value result = worker->result();
        beginRemoveRows(QModelIndex(), row, row);
        m_running.removeAt(row);
        worker->reset(0);
        // Appended at the end, which keeps m_idle oldest first.
        m_idle.append(worker);
        endRemoveRows();
        emit taskFinished(taskId, QtValue(result));
    } else if (m_pending.removeOne(worker)) {
        worker->reset(0);
        m_idle.append(worker);
    }
    // The chain advances in every case, even for a worker in neither list.
    chainTaskEnded(endedTask);
}

int TaskManager::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_running.size());
}

QVariant TaskManager::data(const QModelIndex& index, int role) const
{
    // isValid excludes negative rows; the upper bound is checked here.
    if (!index.isValid() || index.column() != 0 || index.row() >= m_running.size())
        return {};
    const ScriptThread* worker = m_running.at(index.row());
    switch (role) {
    case TaskIdRole:
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The display and edit roles show the task id too.
        return worker->taskId();
    case TaskNameRole:
        return worker->name();
    case SessionIdRole:
        return worker->sessionId();
    case StartTimeRole:
        return worker->startTime();
    case ProgressRole:
        return worker->progress();
    default:
        qWarning("TaskManager::data(): unrecognized role");
        return {};
    }
}

QVariant TaskManager::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section != 0 || orientation != Qt::Horizontal)
        return {};
    switch (role) {
    case TaskIdRole:
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QStringLiteral("Task Id");
    case TaskNameRole:
        return QStringLiteral("Task Name");
    case SessionIdRole:
        return QStringLiteral("Session Id");
    case StartTimeRole:
        return QStringLiteral("Start Time");
    case ProgressRole:
        return QStringLiteral("Progress");
    default:
        return {};
    }
}

QHash<int, QByteArray> TaskManager::roleNames() const
{
    return {
        {TaskIdRole, "taskId"},       {TaskNameRole, "taskName"}, {SessionIdRole, "sessionId"},
        {StartTimeRole, "startTime"}, {ProgressRole, "progress"},
    };
}
