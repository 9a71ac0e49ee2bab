/*
 * Test support for scripting tasks. RecordingScriptHost installs itself as the ScriptHost for as
 * long as it lives and keeps its sessions in a mutex-guarded list. It counts lookups and
 * successful acquisitions. acquireSession read-locks a session's lifetime lock, and removeSession
 * write-locks it before deleting, so a session being used by a script outlives its removal until
 * released. prepareTask builds a fresh Lua state by running setupBody in protected mode, which
 * installs the test globals and the registry fields _sid, _preamble, _args and _f. hold() waits on
 * one shared semaphore; witness() anchors a userdata whose destructor bumps a counter. waitUntil
 * and runToEnd pump the event loop until a condition holds or a task reports its end.
 */
#include "TaskTestSupport.h"

#include "scripting/ScriptThread.h"
#include "scripting/lua/LuaBind.h"
#include "scripting/lua/LuaValue.h"
#include "tests/support/WaitLimit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QSemaphore>
#include <QSignalSpy>

#include <gtest/gtest.h>

// ---- the door ----------------------------------------------------------------

RecordingScriptHost::RecordingScriptHost() { ScriptHost::install(this); }

// The host is withdrawn first, then the sessions still listed are deleted directly, without taking
// their lifetime locks.
RecordingScriptHost::~RecordingScriptHost()
{
    ScriptHost::withdraw(this);
    qDeleteAll(m_sessions);
}

// The session is built outside the lock; only the list append needs the mutex.
Session* RecordingScriptHost::addSession(int id)
{
    auto* session = new Session(id, &sessionHost);
    QMutexLocker lock(&m_mutex);
    m_sessions.append(session);
    return session;
}

// If several sessions share the id, the last one found is the one unlisted and deleted. The
// deletion happens after the mutex is released, so waiting for readers never blocks other lookups.
void RecordingScriptHost::removeSession(int id)
{
    Session* session = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        for (Session* s : std::as_const(m_sessions)) {
            if (s->sessionId() == id)
                session = s;
        }
        m_sessions.removeOne(session);
    }
    if (!session)
        return;
    // lockForWrite blocks until every read lock taken by acquireSession has been released; the
    // session is then deleted while still write-locked.
    session->lifetimeLock().lockForWrite();
    delete session;
}

// Every call counts, including misses, and the count is taken before the mutex.
Session* RecordingScriptHost::getSession(int id)
{
    ++lookups;
    QMutexLocker lock(&m_mutex);
    for (Session* session : std::as_const(m_sessions)) {
        if (session->sessionId() == id)
            return session;
    }
    return nullptr;
}

// The read lock is taken while m_mutex is held, so removeSession cannot unlist and delete the
// session in between. Either acquire misses it, or the remover's write lock waits for this reader.
// The caller must unlock. Only hits are counted.
Session* RecordingScriptHost::acquireSession(int id)
{
    QMutexLocker lock(&m_mutex);
    for (Session* session : std::as_const(m_sessions)) {
        if (session->sessionId() == id) {
            session->lifetimeLock().lockForRead();
            ++acquisitions;
            return session;
        }
    }
    return nullptr;
}

// ---- test functions ----------------------------------------------------------

namespace {

// A function-local static shared by every state and thread. It starts with no permits, so hold()
// waits until releaseHeld is called.
QSemaphore& gate()
{
    static QSemaphore semaphore;
    return semaphore;
}

std::atomic<int> witnessesClosed{0};

// Not copyable, so a single object lives in each userdata, and its one destruction is counted
// once.
struct Witness {
    static constexpr const char* kTypeName = "TestWitness";
    Witness() = default;
    Witness(const Witness&) = delete;
    Witness& operator=(const Witness&) = delete;
    ~Witness() { ++witnessesClosed; }
};

int holdBody(lua_State* L)
{
    // The 5 ms timed attempts let checkScriptAborted raise an abort between tries. Each hold()
    // consumes exactly one permit.
    while (!gate().tryAcquire(1, 5))
        ScriptThread::checkScriptAborted(L);
    return 0;
}

int witnessBody(lua_State* L)
{
    addWitness(L);
    return 0;
}

int setupBody(lua_State* L)
{
    // The setup arrives as light userdata in argument 1. It stays valid because prepareTask's
    // caller keeps it alive across the protected call. Clearing the stack drops it before the
    // libraries are opened.
    const TaskSetup& setup = *static_cast<const TaskSetup*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    luaL_openlibs(L);
    lua_createtable(L, 0, 2);
    lua_pushinteger(L, 0);
    lua_setfield(L, -2, "id");
    lua_pushstring(L, "");
    lua_setfield(L, -2, "name");
    lua_setglobal(L, "task");
    lua_pushcfunction(L, luabind::wrap<holdBody>);
    lua_setglobal(L, "hold");
    lua_pushcfunction(L, luabind::wrap<witnessBody>);
    lua_setglobal(L, "witness");
    lua_pushinteger(L, setup.sessionId);
    lua_setfield(L, LUA_REGISTRYINDEX, "_sid");
    // An empty preamble leaves _preamble unset, so it reads as nil.
    if (!setup.preamble.empty()) {
        lua_pushlstring(L, setup.preamble.data(), setup.preamble.size());
        lua_setfield(L, LUA_REGISTRYINDEX, "_preamble");
    }
    // Only a value that pushes exactly one slot is stored, at rawlen + 1, so the list stays
    // without holes. For example, with arguments {1, X, 3} where X pushes nothing, _args is {1,
    // 3}.
    lua_createtable(L, int(setup.arguments.size()), 0);
    for (const kest::Value& argument : setup.arguments) {
        if (pushValue(L, argument) == 1)
            lua_rawseti(L, -2, lua_Integer(lua_rawlen(L, -2)) + 1);
    }
    lua_setfield(L, LUA_REGISTRYINDEX, "_args");
    // The extra setup runs inside the same protected call, so its errors end up in the failure
    // report too.
    if (setup.more)
        setup.more(L);
    // Mode "t" accepts source text only, and the code doubles as the chunk name. A load error is
    // rethrown so callProtected returns a failure carrying the message.
    if (luaL_loadbufferx(L, setup.code.data(), setup.code.size(), setup.code.c_str(), "t") != LUA_OK)
        throw luabind::Error(lua_tostring(L, -1));
    lua_setfield(L, LUA_REGISTRYINDEX, "_f");
    return 0;
}

} // namespace

// A setup failure is recorded without stopping the test. The state is still returned, with an
// empty stack.
lua_State* prepareTask(const TaskSetup& setup)
{
    lua_State* L = luabind::newState();
    lua_pushcfunction(L, luabind::wrap<setupBody>);
    // The cast is needed because light userdata is a plain void pointer; setupBody only reads
    // through it.
    lua_pushlightuserdata(L, const_cast<TaskSetup*>(&setup));
    if (luabind::callProtected(L, 1, 0, luabind::Handler::None) != LUA_OK)
        ADD_FAILURE() << "task setup failed: " << lua_tostring(L, -1);
    lua_settop(L, 0);
    return L;
}

void releaseHeld(int count) { gate().release(count); }

// Takes back exactly the permits still available, so leftovers from one test cannot let a later
// hold() through.
void drainHeld() { gate().tryAcquire(gate().available()); }

void addWitness(lua_State* L)
{
    // The type description is built once, but registerType runs on every call because each state
    // needs it. luaL_ref anchors the userdata in the registry until the state is closed.
    static const luabind::UserType type{Witness::kTypeName, luabind::destroyUserdata<Witness>, {}, {}, {}};
    luabind::registerType(L, type);
    luabind::pushUserdata<Witness>(L);
    luaL_ref(L, LUA_REGISTRYINDEX);
}

int closedWitnesses() { return witnessesClosed.load(); }

// ---- running -----------------------------------------------------------------

bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    // waitLimitMs turns the requested limit into the actual wait budget.
    QDeadlineTimer deadline(waitLimitMs(limitMs));
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // A removed session goes by deleteLater, which processEvents leaves.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

QStringList logTexts(const Session& session, int first)
{
    QStringList texts;
    const LogEntryVector& entries = session.log()->entries();
    for (int i = first; i < entries.size(); ++i)
        texts << entries.at(i).text;
    return texts;
}

// The spy is created before evaluate, so a task that finishes at once is still seen. An id of 0
// means the task never started and yields a null value. The result is argument 1 of the first
// taskFinished emission.
kest::Value runToEnd(TaskManager& manager, Session* session, const TaskSetup& setup, quint64 attributesAndVerbosity)
{
    QSignalSpy finished(&manager, &TaskManager::taskFinished);
    const int id = manager.evaluate(session, QStringLiteral("test"), prepareTask(setup), attributesAndVerbosity);
    if (id == 0)
        return {};
    EXPECT_TRUE(waitUntil([&] { return finished.count() > 0; })) << setup.code;
    if (finished.isEmpty())
        return {};
    EXPECT_EQ(finished.first().at(0).toInt(), id);
    return finished.first().at(1).value<QtValue>().value();
}
