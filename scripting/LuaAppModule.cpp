#include "scripting/LuaAppModule.h"

#include "scripting/LuaCrossing.h"
#include "scripting/LuaModule.h"
#include "scripting/ScriptHost.h"
#include "scripting/lua/LuaBind.h"
#include "scripting/lua/LuaValue.h"

#include <QList>
#include <QUrl>

namespace {

// The detect hint of "any" device, and what openPort opens without options.
constexpr int kAnyDeviceHint = 47;

void pushUtf8(lua_State* L, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    lua_pushlstring(L, bytes.constData(), std::size_t(bytes.size()));
}

// Pushes the Session object of that id made by the global Session's new,
// and returns true; nothing, and false, when none could be made.
bool pushSessionObject(lua_State* L, int sessionId)
{
    luabind::needStack(L, 4);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, "Session");
    const bool module = lua_rawget(L, -2) == LUA_TTABLE;
    lua_remove(L, -2);
    if (!module) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushstring(L, "new");
    lua_rawget(L, -2);
    lua_remove(L, -2);
    lua_pushinteger(L, sessionId);
    if (luabind::callProtected(L, 1, 1, luabind::Handler::None) == LUA_OK &&
        (lua_type(L, -1) == LUA_TTABLE || lua_type(L, -1) == LUA_TUSERDATA))
        return true;
    lua_pop(L, 1);
    return false;
}

// Pushes the Session object of the id, or nil.
int pushSessionOrNil(lua_State* L, int sessionId)
{
    if (sessionId <= 0 || !pushSessionObject(L, sessionId))
        lua_pushnil(L);
    return 1;
}

// The array of Session objects of the sessions matching the criteria, or
// nil when the criteria are not a map.
int pushMatches(lua_State* L)
{
    luabind::checkTableLike(L, 1);
    const kest::Value criteria = luaToValue(L, 1);
    if (!criteria.isMap()) {
        lua_pushnil(L);
        return 1;
    }
    QList<int> ids;
    luamodule::runOnGui([&](ScriptHost& host) { host.findSessions(criteria, ids); });
    luabind::needStack(L, 2);
    lua_createtable(L, int(ids.size()), 0);
    lua_Integer count = 0;
    for (int id : ids) {
        if (pushSessionObject(L, id))
            lua_rawseti(L, -2, ++count);
    }
    return 1;
}

int findAll(lua_State* L) { return pushMatches(L); }

int find(lua_State* L)
{
    pushMatches(L);
    if (lua_type(L, -1) == LUA_TTABLE) {
        lua_rawgeti(L, -1, 1);
        if (lua_type(L, -1) == LUA_TTABLE || lua_type(L, -1) == LUA_TUSERDATA)
            return 1;
    }
    lua_pushnil(L);
    return 1;
}

int openFile(lua_State* L)
{
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(luabind::checkString(L, 1)));
    int sessionId = 0;
    luamodule::runOnGui([&](ScriptHost& host) { sessionId = host.openFile(url); });
    return pushSessionOrNil(L, sessionId);
}

int openPort(lua_State* L)
{
    QString address = QString::fromStdString(luabind::checkString(L, 1));
    ScriptHost* host = ScriptHost::current();
    int hint = kAnyDeviceHint;
    bool factory = true;
    bool visible = true;
    if (lua_type(L, 2) == LUA_TTABLE) {
        luabind::needStack(L, 2);
        lua_pushstring(L, "detect");
        if (lua_rawget(L, 2) == LUA_TSTRING) {
            std::size_t length = 0;
            const char* names = lua_tolstring(L, -1, &length);
            hint = host ? host->parseDetectHints(QByteArray(names, qsizetype(length))) : 0;
            if (hint == 0) {
                lua_pushnil(L);
                return 1;
            }
        }
        lua_pop(L, 1);
        lua_pushstring(L, "factory");
        if (lua_rawget(L, 2) == LUA_TBOOLEAN)
            factory = lua_toboolean(L, -1);
        lua_pop(L, 1);
        lua_pushstring(L, "visible");
        if (lua_rawget(L, 2) == LUA_TBOOLEAN)
            visible = lua_toboolean(L, -1);
        lua_pop(L, 1);
    }
    const bool acceptsBaud = !host || host->connectModeAcceptsBaud(hint).value_or(true);
    address = normalizePortAddress(address, acceptsBaud);
    int sessionId = 0;
    luamodule::runOnGui([&](ScriptHost& gui) { sessionId = gui.openDevice(address, uint(hint), factory, visible); });
    return pushSessionOrNil(L, sessionId);
}

constexpr luabind::Member kFunctions[] = {
    {"find", luabind::wrap<find>},
    {"findAll", luabind::wrap<findAll>},
    {"openFile", luabind::wrap<openFile>},
    {"openPort", luabind::wrap<openPort>},
};

} // namespace

QString normalizePortAddress(const QString& address, bool acceptsBaud)
{
    QString result = address.trimmed();
    const bool serial = result.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) && result.size() > 3 &&
                        result.at(3).isDigit() && !result.contains(QLatin1Char('.'));
    if (!serial)
        return result;
    result = result.toUpper();
    if (!acceptsBaud) {
        const qsizetype colon = result.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            result.truncate(colon);
    }
    return result;
}

void pushAppModule(lua_State* L)
{
    ScriptHost* host = ScriptHost::current();
    luamodule::pushFunctionModule(L, kFunctions);
    luabind::needStack(L, 2);
    lua_pushstring(L, "dataPath");
    pushUtf8(L, host ? host->dataFolder() : QString());
    lua_rawset(L, -3);
    lua_pushstring(L, "scriptsPath");
    pushUtf8(L, host ? host->scriptFolder() : QString());
    lua_rawset(L, -3);
}
