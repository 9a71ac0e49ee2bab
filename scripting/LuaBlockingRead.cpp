#include "scripting/LuaBlockingRead.h"

#include "core/value/Status.h"
#include "device/DevicePort.h"
#include "scripting/LuaCrossing.h"
#include "scripting/ScriptThread.h"
#include "scripting/lua/LuaBind.h"
#include "session/Session.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// How often a waiting read asks whether its task must stop.
constexpr int kAbortTickMs = 1000;
constexpr const char* kExpectedArguments = "metaCmd('terminal:blockingRead'): expected (count, timeout)";

std::optional<qint64> integerArgument(const QList<QVariant>& arguments, int i)
{
    bool ok = false;
    const qint64 value = arguments.at(i).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// One read of whatever the terminal holds; null when it holds nothing.
kest::Value readOnce(Session& session, int count)
{
    kest::Value result;
    session.callPort(
        [&](DevicePort& port) { result = port.metaCommand(kBlockingReadName, QList<QVariant>{QVariant(count)}); });
    return result;
}

kest::Value waitForBytes(lua_State* L, Session& session, DevicePort& port, int count, int timeoutMs)
{
    int remaining = std::max(timeoutMs, 0);
    QTimer tick;
    tick.setSingleShot(true);
    QTimer timeout;
    timeout.setSingleShot(true);
    QEventLoop loop;
    // The port lives in its own thread: its signal arrives queued, so bytes
    // that come between a read and the wait still end the wait.
    QObject::connect(&port, &DevicePort::bytesAvailable, &loop, &QEventLoop::quit);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start(kAbortTickMs);
    timeout.start(remaining);
    QElapsedTimer elapsed;
    for (;;) {
        elapsed.start();
        kest::Value got = readOnce(session, count);
        if (!got.isNull())
            return got;
        if (!timeout.isActive() || remaining <= 0)
            return {};
        timeout.start(remaining);
        loop.exec();
        remaining = int(std::max<qint64>(remaining - elapsed.elapsed(), 0));
        if (!tick.isActive()) {
            ScriptThread::checkScriptAborted(L);
            tick.start(kAbortTickMs);
        }
    }
}

} // namespace

kest::Value blockingRead(lua_State* L, qint64 sessionId, const QList<QVariant>& arguments)
{
    ScriptThread::checkScriptAborted(L);
    const std::optional<qint64> count = arguments.size() >= 2 ? integerArgument(arguments, 0) : std::nullopt;
    const std::optional<qint64> timeoutMs = arguments.size() >= 2 ? integerArgument(arguments, 1) : std::nullopt;
    if (!count || !timeoutMs)
        throw luabind::Error(kExpectedArguments);
    if (*count <= 0)
        return {};
    kest::Value result = kest::Value::makeError(kest::StatusNotConnected, "No port available");
    const bool found = luamodule::withAcquiredSession(sessionId, [&](Session& session) {
        if (DevicePort* port = session.device()->port())
            result = waitForBytes(L, session, *port, clampToInt(*count), clampToInt(*timeoutMs));
    });
    if (!found)
        luamodule::throwInvalidSession(sessionId);
    return result;
}
