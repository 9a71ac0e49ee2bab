#include "scripting/ScriptThread.h"

#include "device/LogEntry.h"
#include "scripting/LuaCrossing.h"
#include "scripting/TaskOutcome.h"
#include "scripting/lua/LuaBind.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

namespace {

constexpr int kIdleVerbosity = 100;

} // namespace

ScriptThread::ScriptThread() : m_thread(new QThread), m_startTime(QDateTime::currentDateTimeUtc())
{
    m_thread->setObjectName(QStringLiteral("ScriptThread"));
    moveToThread(m_thread);
    m_thread->start(QThread::InheritPriority);
}

ScriptThread::~ScriptThread()
{
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void ScriptThread::run(int taskId, const QString& name, lua_State* state)
{
    {
        QMutexLocker lock(&m_mutex);
        m_running = true;
        m_taskId = taskId;
        m_name = name;
        m_startTime = QDateTime::currentDateTimeUtc();
    }
    emit started();

    const quint64 word = attributesAndVerbosity();
    const uint attributes = uint(word);
    const int verbosity = int(word >> 32);
    const uint errorAttributes = attributes | LogAttributes::Error;
    const int errorVerbosity = std::min(verbosity, LogVerbosity::Error);

    lua_atpanic(state, luabind::panic);
    TaskOutcome outcome;
    if (prepareTaskState(state, this, this, outcome)) {
        // The abort hook is in place: an endless preamble ends like any task.
        const std::string preambleError = runTaskPreamble(state);
        if (!preambleError.empty())
            postLine(preambleError, errorAttributes, errorVerbosity);
        outcome = runTaskChunk(state, taskId, (attributes & LogAttributes::Device) == 0);
    }
    if (!outcome.result.isNull()) {
        if (outcome.error)
            postLine(outcome.text, errorAttributes, errorVerbosity);
        else
            postLine(outcome.text, attributes, verbosity);
    }
    // Finalisers that the close runs are watched by their own hook: those of
    // an aborted task end too.
    luabind::detachAbortGuard(state);
    lua_close(state);

    QMutexLocker lock(&m_mutex);
    m_running = false;
    m_assigned = false;
    m_abortRequested = false;
    m_result = outcome.result;
    emit finished();
    m_runEnded.wakeAll();
}

void ScriptThread::postLine(const std::string& text, uint attributes, int verbosity) const
{
    // Queued before finished(): the line is in the log before the manager
    // hears that the task has ended.
    luamodule::postToSession(sessionId(),
                             [line = QString::fromStdString(text), attributes, verbosity](Session& session) {
                                 if (!session.isClosing())
                                     session.log()->append(line, attributes, verbosity);
                             });
}

void ScriptThread::assign(int sessionId, quint64 attributesAndVerbosity)
{
    QMutexLocker lock(&m_mutex);
    m_sessionId = sessionId;
    m_taskId = 0;
    m_name.clear();
    m_attributes = uint(attributesAndVerbosity);
    m_verbosity = int(attributesAndVerbosity >> 32);
    m_assigned = true;
}

void ScriptThread::reset(int sessionId)
{
    QMutexLocker lock(&m_mutex);
    m_sessionId = sessionId;
    m_taskId = 0;
    m_name.clear();
    m_attributes = 0;
    m_verbosity = kIdleVerbosity;
    m_assigned = false;
}

void ScriptThread::abort(bool wait)
{
    Q_ASSERT_X(!wait || !QCoreApplication::instance() ||
                   QThread::currentThread() != QCoreApplication::instance()->thread(),
               "ScriptThread::abort", "the GUI thread never waits for a worker");
    QMutexLocker lock(&m_mutex);
    if (!m_running && !m_assigned)
        return;
    m_abortRequested = true;
    // Under the mutex, as the run takes it to read the flag: a run either
    // sees the flag when it starts or is interrupted here.
    interruptScript();
    while (wait && (m_running || m_assigned))
        m_runEnded.wait(&m_mutex);
}

bool ScriptThread::isAborted() const
{
    QMutexLocker lock(&m_mutex);
    return m_abortRequested;
}

void ScriptThread::checkScriptAborted(lua_State* state) { luabind::checkAborted(state); }

int ScriptThread::sessionId() const
{
    QMutexLocker lock(&m_mutex);
    return m_sessionId;
}

int ScriptThread::taskId() const
{
    QMutexLocker lock(&m_mutex);
    return m_taskId;
}

QString ScriptThread::name() const
{
    QMutexLocker lock(&m_mutex);
    return m_name;
}

quint64 ScriptThread::attributesAndVerbosity() const
{
    QMutexLocker lock(&m_mutex);
    return quint64(m_attributes) | (quint64(uint(m_verbosity)) << 32);
}

QDateTime ScriptThread::startTime() const
{
    QMutexLocker lock(&m_mutex);
    return m_startTime;
}

double ScriptThread::progress() const
{
    QMutexLocker lock(&m_mutex);
    return m_progress;
}

kest::Value ScriptThread::result() const
{
    QMutexLocker lock(&m_mutex);
    return m_result.clone();
}
