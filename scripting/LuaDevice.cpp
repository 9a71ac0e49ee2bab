#include "scripting/LuaDevice.h"

#include "core/value/Status.h"
#include "device/DevicePort.h"
#include "qtvalue/QtValue.h"
#include "scripting/LuaBlockingRead.h"
#include "scripting/LuaCrossing.h"
#include "scripting/LuaDeviceArguments.h"
#include "scripting/LuaModule.h"
#include "scripting/ScriptHost.h"
#include "scripting/ScriptThread.h"
#include "scripting/lua/LuaBind.h"
#include "scripting/lua/LuaValue.h"
#include "session/DeviceInfo.h"
#include "session/DevicePortController.h"
#include "session/Session.h"
#include "session/SessionLog.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QVariant>

#include <cmath>
#include <limits>

namespace {

constexpr const char* kModuleName = "Device";

// The object's logId as the sequence number it names; 0 when it is missing
// or no number.
quint64 logIdOf(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TTABLE)
        return 0;
    luabind::needStack(L, 2);
    lua_pushstring(L, "logId");
    lua_rawget(L, 1);
    quint64 id = 0;
    if (lua_isinteger(L, -1)) {
        id = quint64(lua_tointeger(L, -1));
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
        const double number = lua_tonumber(L, -1);
        if (number >= 18446744073709551616.0) // 2^64
            id = std::numeric_limits<quint64>::max();
        else if (number > 0)
            id = quint64(number);
    }
    lua_pop(L, 1);
    return id;
}

// Moves the object's logId; written as a float, as scripts have always
// read it.
void setLogId(lua_State* L, quint64 id)
{
    if (lua_type(L, 1) != LUA_TTABLE)
        return;
    luabind::needStack(L, 2);
    lua_pushstring(L, "logId");
    lua_pushnumber(L, lua_Number(id));
    lua_rawset(L, 1);
}

void pushTexts(lua_State* L, const QList<QByteArray>& texts)
{
    luabind::needStack(L, 2);
    lua_createtable(L, int(texts.size()), 0);
    lua_Integer i = 0;
    for (const QByteArray& text : texts) {
        lua_pushlstring(L, text.constData(), std::size_t(text.size()));
        lua_rawseti(L, -2, ++i);
    }
}

// The further arguments from first on as the variants a meta command takes.
QList<QVariant> metaArguments(lua_State* L, int first)
{
    QList<QVariant> arguments;
    for (int i = first, top = lua_gettop(L); i <= top; ++i)
        arguments.append(QtValue::toVariant(luaToValue(L, i)));
    return arguments;
}

// What every port method does first: the object, then the abort check.
lua_Integer beginPortMethod(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    ScriptThread::checkScriptAborted(L);
    return sessionId;
}

int pushResult(lua_State* L, const kest::Value& value)
{
    const int pushed = pushValue(L, value);
    if (pushed > 0)
        return pushed;
    lua_pushnil(L);
    return 1;
}

int cmd(lua_State* L)
{
    const lua_Integer sessionId = beginPortMethod(L);
    const std::string nameText = luabind::checkString(L, 2);
    const QByteArray name(nameText.data(), qsizetype(nameText.size()));
    QList<QByteArray> arguments;
    for (int i = 3, top = lua_gettop(L); i <= top; ++i) {
        if (std::optional<QByteArray> text = commandArgumentText(L, i))
            arguments.append(*text);
    }
    return pushResult(L,
                      luamodule::callPort(sessionId, [&](DevicePort& port) { return port.command(name, arguments); }));
}

int metaCmd(lua_State* L)
{
    const lua_Integer sessionId = beginPortMethod(L);
    const QByteArray name = QByteArray::fromStdString(luabind::checkString(L, 2));
    const QList<QVariant> arguments = metaArguments(L, 3);
    if (name == kBlockingReadName)
        return pushResult(L, blockingRead(L, sessionId, arguments));
    return pushResult(
        L, luamodule::callPort(sessionId, [&](DevicePort& port) { return port.metaCommand(name, arguments); }));
}

int metaCmdAsync(lua_State* L)
{
    const lua_Integer sessionId = beginPortMethod(L);
    const QByteArray name = QByteArray::fromStdString(luabind::checkString(L, 2));
    const QList<QVariant> arguments = metaArguments(L, 3);
    bool queued = false;
    const bool found = luamodule::withAcquiredSession(sessionId, [&](Session& session) {
        DevicePort* port = session.device()->port();
        if (!port)
            return;
        // The port is the call's context: a port that goes first drops it.
        QMetaObject::invokeMethod(
            port, [port, name, arguments] { port->metaCommand(name, arguments); }, Qt::QueuedConnection);
        queued = true;
    });
    if (!found)
        luamodule::throwInvalidSession(sessionId);
    if (!queued)
        return pushResult(L, kest::Value::makeError(kest::StatusNotConnected, "No port available"));
    lua_pushboolean(L, 1);
    return 1;
}

int setParam(lua_State* L)
{
    const lua_Integer sessionId = beginPortMethod(L);
    const QString name = QString::fromStdString(luabind::checkString(L, 2));
    const kest::Value value = luaToValue(L, 3);
    return pushResult(L,
                      luamodule::callPort(sessionId, [&](DevicePort& port) { return port.setParameter(name, value); }));
}

int poll(lua_State* L)
{
    const lua_Integer sessionId = beginPortMethod(L);
    const QString group = QString::fromStdString(luabind::checkString(L, 2));
    luamodule::callPort(sessionId, [&](DevicePort& port) {
        port.poll(group);
        return kest::Value();
    });
    return 0;
}

int getLog(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    const quint64 from = logIdOf(L);
    QList<QByteArray> texts;
    luamodule::withSession(sessionId, [&](Session& session) { session.log()->getAnnouncements(texts, from); });
    pushTexts(L, texts);
    return 1;
}

int takeLog(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    const quint64 from = logIdOf(L);
    QList<QByteArray> texts;
    quint64 next = 0;
    luamodule::withSession(sessionId, [&](Session& session) {
        session.log()->getAnnouncements(texts, from);
        next = session.log()->nextAnnouncementId();
    });
    setLogId(L, next);
    pushTexts(L, texts);
    return 1;
}

int getLogLen(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    const quint64 from = logIdOf(L);
    qint64 count = 0;
    luamodule::withSession(sessionId, [&](Session& session) { count = session.log()->countAnnouncements(from); });
    lua_pushinteger(L, lua_Integer(int(std::min<qint64>(count, std::numeric_limits<int>::max()))));
    return 1;
}

int clearLog(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    quint64 next = 0;
    luamodule::withSession(sessionId, [&](Session& session) { next = session.log()->nextAnnouncementId(); });
    setLogId(L, next);
    return 0;
}

int info(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    kest::Value record = kest::Value::makeMap();
    luamodule::withSession(sessionId, [&](Session& session) {
        if (session.deviceInfo()->available())
            record = session.deviceInfo()->record();
    });
    return pushResult(L, record);
}

// The methods that read one flag of the session's port controller.
template <bool (DevicePortController::*Flag)() const>
int controllerFlag(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    bool on = false;
    luamodule::withSession(sessionId, [&](Session& session) { on = (session.device()->*Flag)(); });
    lua_pushboolean(L, on);
    return 1;
}

int connectPort(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    bool started = false;
    luamodule::withSession(sessionId, [&](Session& session) { started = session.reconnectPort(); });
    lua_pushboolean(L, started);
    return 1;
}

int disconnectPort(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    bool stopping = false;
    luamodule::withSession(sessionId, [&](Session& session) { stopping = session.device()->disconnectPort(); });
    lua_pushboolean(L, stopping);
    return 1;
}

// What a new object takes from its session.
struct Snapshot {
    quint64 nextAnnouncement = 1;
    bool connectable = false;
    QString address;
};

int deviceNew(lua_State* L)
{
    int next = 0;
    const lua_Integer sessionId = luamodule::beginConstruction(L, kModuleName, nullptr, next);
    Snapshot snapshot;
    bool taken = false;
    // The session's fields belong to the GUI thread: a worker reads them in
    // one step there (at set-up the state is built on the GUI thread, and
    // the step runs at once).
    const bool found = luamodule::withAcquiredSession(sessionId, [&](Session& session) {
        taken = luamodule::runOnGui([&](ScriptHost&) {
            snapshot.nextAnnouncement = session.log()->nextAnnouncementId();
            snapshot.connectable = session.device()->connectable();
            snapshot.address = session.device()->address();
        });
    });
    if (!found || !taken) {
        lua_pushnil(L);
        return 1;
    }
    luamodule::pushObject(L, sessionId);
    luabind::needStack(L, 3);
    lua_pushstring(L, "logId");
    lua_pushinteger(L, lua_Integer(snapshot.nextAnnouncement));
    lua_rawset(L, -3);
    lua_pushstring(L, "isConnectable");
    lua_pushboolean(L, snapshot.connectable);
    lua_rawset(L, -3);
    if (snapshot.connectable) {
        const QByteArray address = snapshot.address.toUtf8();
        lua_pushstring(L, "address");
        lua_pushlstring(L, address.constData(), std::size_t(address.size()));
        lua_rawset(L, -3);
    }
    return 1;
}

constexpr luabind::Member kMethods[] = {
    {"clearLog", luabind::wrap<clearLog>},
    {"cmd", luabind::wrap<cmd>},
    {"connect", luabind::wrap<connectPort>},
    {"disconnect", luabind::wrap<disconnectPort>},
    {"getLog", luabind::wrap<getLog>},
    {"getLogLen", luabind::wrap<getLogLen>},
    {"info", luabind::wrap<info>},
    {"isBusy", luabind::wrap<controllerFlag<&DevicePortController::busy>>},
    {"isConnected", luabind::wrap<controllerFlag<&DevicePortController::isConnected>>},
    {"isConnecting", luabind::wrap<controllerFlag<&DevicePortController::isConnecting>>},
    {"metaCmd", luabind::wrap<metaCmd>},
    {"metaCmdAsync", luabind::wrap<metaCmdAsync>},
    {"poll", luabind::wrap<poll>},
    {"setParam", luabind::wrap<setParam>},
    {"takeLog", luabind::wrap<takeLog>},
};

} // namespace

void pushDeviceModule(lua_State* L)
{
    luamodule::pushObjectModule(L, luabind::wrap<deviceNew>, kMethods);
    // Calling an object is calling its cmd.
    luabind::needStack(L, 3);
    lua_pushstring(L, "mt");
    lua_rawget(L, -2);
    lua_pushstring(L, "__call");
    lua_pushcfunction(L, luabind::wrap<cmd>);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}
