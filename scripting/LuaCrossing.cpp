#include "scripting/LuaCrossing.h"

#include "core/value/Status.h"
#include "scripting/ScriptHost.h"
#include "scripting/lua/LuaBind.h"
#include "session/Session.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QtDebug>

#include <exception>
#include <limits>

namespace luamodule {

namespace {

// Session ids are ints; a script may name any integer.
Session* findSession(ScriptHost& host, qint64 sessionId)
{
    if (sessionId <= 0 || sessionId > std::numeric_limits<int>::max())
        return nullptr;
    return host.getSession(int(sessionId));
}

// Releases an acquired session's read lock when it goes out of scope.
class SessionHold
{
public:
    explicit SessionHold(Session* session) : m_session(session) {}
    ~SessionHold() { m_session->lifetimeLock().unlock(); }
    SessionHold(const SessionHold&) = delete;
    SessionHold& operator=(const SessionHold&) = delete;

private:
    Session* m_session;
};

} // namespace

std::string invalidSessionText(qint64 sessionId) { return "Invalid session id: " + std::to_string(sessionId); }

void throwInvalidSession(qint64 sessionId) { throw luabind::Error(invalidSessionText(sessionId)); }

bool runOnGui(const std::function<void(ScriptHost& host)>& work)
{
    ScriptHost* host = ScriptHost::current();
    QObject* context = host ? host->guiContext() : nullptr;
    if (!context)
        return false;
    if (context->thread() == QThread::currentThread()) {
        work(*host);
        return true;
    }
    bool ran = false;
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        context,
        [&] {
            ran = true;
            try {
                work(*host);
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
    return ran;
}

void postToGui(std::function<void(ScriptHost& host)> work)
{
    ScriptHost* host = ScriptHost::current();
    QObject* context = host ? host->guiContext() : nullptr;
    if (!context)
        return;
    QMetaObject::invokeMethod(
        context,
        [host, work = std::move(work)] {
            try {
                work(*host);
            } catch (const std::exception& e) {
                qWarning("Lua: a queued call failed: %s", e.what());
            } catch (...) {
                qWarning("Lua: a queued call failed");
            }
        },
        Qt::QueuedConnection);
}

void withSession(qint64 sessionId, const std::function<void(Session& session)>& work)
{
    bool found = false;
    runOnGui([&](ScriptHost& host) {
        Session* session = findSession(host, sessionId);
        found = session != nullptr;
        if (session)
            work(*session);
    });
    if (!found)
        throwInvalidSession(sessionId);
}

void postToSession(qint64 sessionId, std::function<void(Session& session)> work)
{
    postToGui([sessionId, work = std::move(work)](ScriptHost& host) {
        if (Session* session = findSession(host, sessionId))
            work(*session);
    });
}

kest::Value callPort(qint64 sessionId, const std::function<kest::Value(DevicePort& port)>& call)
{
    kest::Value result = kest::Value::makeError(kest::StatusNotConnected, "No port available");
    const bool found = withAcquiredSession(
        sessionId, [&](Session& session) { session.callPort([&](DevicePort& port) { result = call(port); }); });
    if (!found)
        throwInvalidSession(sessionId);
    return result;
}

bool withAcquiredSession(qint64 sessionId, const std::function<void(Session& session)>& work)
{
    ScriptHost* host = ScriptHost::current();
    Session* session = nullptr;
    if (host && sessionId > 0 && sessionId <= std::numeric_limits<int>::max())
        session = host->acquireSession(int(sessionId));
    if (!session)
        return false;
    const SessionHold hold(session);
    work(*session);
    return true;
}

} // namespace luamodule
