#include "scripting/LuaTelemetry.h"

#include "scripting/LuaCrossing.h"
#include "scripting/LuaModule.h"
#include "scripting/LuaTelemetryParts.h"
#include "scripting/ScriptHost.h"
#include "scripting/lua/LuaBind.h"
#include "session/Session.h"
#include "session/Telemetry.h"
#include "session/TelemetrySeries.h"

#include <QStringList>

#include <limits>
#include <string>

namespace luatelemetry {

Session* sessionById(ScriptHost& host, lua_Integer id)
{
    if (id <= 0 || id > std::numeric_limits<int>::max())
        return nullptr;
    return host.getSession(int(id));
}

void pushBytes(lua_State* L, const QByteArray& bytes)
{
    lua_pushlstring(L, bytes.constData(), std::size_t(bytes.size()));
}

void pushUtf8(lua_State* L, const QString& text) { pushBytes(L, text.toUtf8()); }

void pushTelemetryTable(lua_State* L)
{
    luabind::needStack(L, 3);
    lua_pushstring(L, LUA_LOADED_TABLE);
    const bool loaded = lua_rawget(L, LUA_REGISTRYINDEX) == LUA_TTABLE;
    if (loaded) {
        lua_pushstring(L, "Telemetry");
        const bool module = lua_rawget(L, -2) == LUA_TTABLE;
        lua_remove(L, -2);
        if (module)
            return;
    }
    throw luabind::Error(luamodule::notLoadedText("Telemetry"));
}

} // namespace luatelemetry

namespace {

using luatelemetry::pushUtf8;

// Runs read on the GUI thread with the current telemetry of the method's
// session (null when the session holds none); the "Invalid session id"
// error, without any GUI step for an id of 0 or less, when there is no
// such session.
template <class Read>
void withTelemetry(lua_State* L, Read read)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    if (sessionId <= 0)
        luamodule::throwInvalidSession(sessionId);
    luamodule::withSession(sessionId, [&](Session& session) { read(session.telemetry()); });
}

int getLength(lua_State* L)
{
    double seconds = 0;
    withTelemetry(L, [&](Telemetry* t) { seconds = t ? t->captureLength() : 0; });
    // A float, although it holds whole seconds.
    lua_pushnumber(L, lua_Number(seconds));
    return 1;
}

int getStart(lua_State* L)
{
    qint64 seconds = 0;
    withTelemetry(L, [&](Telemetry* t) {
        if (t && t->startTime().isValid())
            seconds = t->startTime().toSecsSinceEpoch();
    });
    lua_pushinteger(L, lua_Integer(seconds));
    return 1;
}

int getPath(lua_State* L)
{
    QString path;
    withTelemetry(L, [&](Telemetry* t) {
        if (t)
            path = t->path();
    });
    pushUtf8(L, path);
    return 1;
}

int getNotes(lua_State* L)
{
    QString notes;
    withTelemetry(L, [&](Telemetry* t) {
        if (t)
            notes = t->notes();
    });
    pushUtf8(L, notes);
    return 1;
}

int setNotes(lua_State* L)
{
    luamodule::methodSessionId(L); // the colon check comes first
    const std::string text = luabind::checkString(L, 2);
    const QString notes = QString::fromUtf8(text.data(), qsizetype(text.size()));
    withTelemetry(L, [&](Telemetry* t) {
        if (t)
            t->setNotes(notes);
    });
    return 0;
}

int series(lua_State* L)
{
    QStringList names;
    withTelemetry(L, [&](Telemetry* t) {
        if (!t)
            return;
        for (int id : t->seriesIds()) {
            if (const TelemetrySeries* s = t->findSeries(id))
                names.append(s->name());
        }
    });
    luabind::needStack(L, 2);
    lua_createtable(L, int(names.size()), 0);
    lua_Integer index = 0;
    for (const QString& name : std::as_const(names)) {
        pushUtf8(L, name);
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}

// Stores Params.new(sessionId) as the field params of the object on top;
// when the sub-module is missing or its constructor fails the object goes
// without.
void addParams(lua_State* L, lua_Integer sessionId)
{
    luabind::needStack(L, 4);
    const int object = lua_gettop(L);
    lua_pushstring(L, LUA_LOADED_TABLE);
    if (lua_rawget(L, LUA_REGISTRYINDEX) == LUA_TTABLE) {
        lua_pushstring(L, "Telemetry");
        if (lua_rawget(L, -2) == LUA_TTABLE) {
            lua_pushstring(L, "Params");
            if (lua_rawget(L, -2) == LUA_TTABLE) {
                lua_pushstring(L, "new");
                lua_rawget(L, -2);
                lua_pushinteger(L, sessionId);
                if (luabind::callProtected(L, 1, 1, luabind::Handler::None) == LUA_OK && lua_istable(L, -1)) {
                    lua_pushstring(L, "params");
                    lua_insert(L, -2);
                    lua_rawset(L, object);
                }
            }
        }
    }
    lua_settop(L, object);
}

int telemetryNew(lua_State* L)
{
    int next = 0;
    const lua_Integer sessionId = luamodule::beginConstruction(L, "Telemetry", nullptr, next);
    luamodule::pushObject(L, sessionId);
    addParams(L, sessionId);
    return 1;
}

constexpr luabind::Member kMethods[] = {
    {"getLength", luabind::wrap<getLength>}, {"getNotes", luabind::wrap<getNotes>},
    {"getPath", luabind::wrap<getPath>},     {"getSeries", luabind::wrap<luatelemetry::getSeries>},
    {"getStart", luabind::wrap<getStart>},   {"series", luabind::wrap<series>},
    {"setNotes", luabind::wrap<setNotes>},
};

} // namespace

void pushTelemetryModule(lua_State* L)
{
    luamodule::pushObjectModule(L, luabind::wrap<telemetryNew>, kMethods);
    luabind::needStack(L, 3);
    lua_pushstring(L, "Params");
    luatelemetry::pushParamsModule(L);
    lua_rawset(L, -3);
    lua_pushstring(L, "Series");
    luatelemetry::pushSeriesModule(L);
    lua_rawset(L, -3);
}
