// Telemetry.Params: the current values of a session's telemetry parameters
// by name. A parameters object is {sid = id} with the sub-module's mt;
// calling it lists the names, indexing reads a value, pairs walks them one
// GUI step per parameter.

#include "qtvalue/QtValue.h"
#include "scripting/LuaCrossing.h"
#include "scripting/LuaModule.h"
#include "scripting/LuaTelemetryParts.h"
#include "scripting/ScriptHost.h"
#include "scripting/lua/LuaAbortGuard.h"
#include "scripting/lua/LuaBind.h"
#include "scripting/lua/LuaValue.h"
#include "session/Session.h"
#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"

#include <QByteArray>
#include <QList>

#include <string>

namespace {

using luatelemetry::pushBytes;

// The session id of a parameters object. The table's own field is read raw:
// the mt's __index is the parameter lookup, which would otherwise be asked
// for "sid" when a script has removed the field.
lua_Integer paramsSessionId(lua_State* L)
{
    luabind::checkTableLike(L, 1);
    if (lua_type(L, 1) != LUA_TTABLE)
        return luamodule::methodSessionId(L);
    luabind::needStack(L, 2);
    lua_pushstring(L, "sid");
    const bool integer = lua_rawget(L, 1) == LUA_TNUMBER && lua_isinteger(L, -1);
    const lua_Integer id = integer ? lua_tointeger(L, -1) : 0;
    lua_pop(L, 1);
    return id;
}

// A parameter's current value as scripts see it; null before its first.
kest::Value currentValueOf(const TelemetryParameter& parameter)
{
    const QVariant value = parameter.currentValue();
    return value.isValid() ? QtValue::fromVariant(value) : kest::Value();
}

// Runs read on the GUI thread with the session's telemetry (null when it
// holds none); false when no session has the id, which is not asked for at
// all when the id is 0 or less.
template <class Read>
bool readTelemetry(lua_Integer sessionId, Read read)
{
    if (sessionId <= 0)
        return false;
    bool found = false;
    luamodule::runOnGui([&](ScriptHost& host) {
        Session* session = luatelemetry::sessionById(host, sessionId);
        found = session != nullptr;
        if (session)
            read(session->telemetry());
    });
    return found;
}

// __call: the names in ascending order of parameter id.
int listNames(lua_State* L)
{
    const lua_Integer sessionId = paramsSessionId(L);
    QList<QByteArray> names;
    const bool found = readTelemetry(sessionId, [&](Telemetry* t) {
        if (!t)
            return;
        for (int id : t->parameterIds()) {
            if (const TelemetryParameter* p = t->findParameter(id))
                names.append(p->name());
        }
    });
    if (!found)
        luamodule::throwInvalidSession(sessionId);
    luatelemetry::pushNameArray(L, names);
    return 1;
}

// __index: the current value of the parameter of that exact name.
int readValue(lua_State* L)
{
    const lua_Integer sessionId = paramsSessionId(L);
    if (lua_type(L, 2) != LUA_TSTRING) {
        lua_pushnil(L);
        return 1;
    }
    std::size_t length = 0;
    const char* text = lua_tolstring(L, 2, &length);
    const QByteArray name(text, qsizetype(length));
    kest::Value value;
    const bool found = readTelemetry(sessionId, [&](Telemetry* t) {
        if (const TelemetryParameter* p = t ? t->findParameterByName(name) : nullptr)
            value = currentValueOf(*p);
    });
    if (!found)
        luamodule::throwInvalidSession(sessionId);
    if (value.isNull()) {
        lua_pushnil(L);
        return 1;
    }
    return pushValue(L, value);
}

// The iteration function of pairs, a closure whose upvalue is the id of the
// parameter it gave last (0 before the first). The key is the name, so a
// step finds its place by the previous name; when two parameters share a
// name, the name alone would lead back to the first of them and the loop
// would never end. The kept id tells them apart.
int nextParameter(lua_State* L)
{
    const lua_Integer sessionId = paramsSessionId(L);
    QByteArray previous;
    if (lua_type(L, 2) == LUA_TSTRING) {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, 2, &length);
        previous = QByteArray(text, qsizetype(length));
    }
    const lua_Integer lastId = lua_tointeger(L, lua_upvalueindex(1));

    int nextId = 0;
    QByteArray name;
    kest::Value value;
    readTelemetry(sessionId, [&](Telemetry* t) {
        if (!t)
            return;
        const QList<int> ids = t->parameterIds();
        qsizetype next = -1;
        if (previous.isEmpty()) {
            next = 0;
        } else {
            // The parameter given last when it still carries the name the
            // loop hands back; else the first of that name.
            const TelemetryParameter* last = lastId > 0 ? t->findParameter(int(lastId)) : nullptr;
            for (qsizetype i = 0; i < ids.size(); ++i) {
                const TelemetryParameter* p = t->findParameter(ids.at(i));
                const bool match = last && last->name() == previous ? p == last : p && p->name() == previous;
                if (match) {
                    next = i + 1;
                    break;
                }
            }
        }
        if (next < 0 || next >= ids.size())
            return;
        const TelemetryParameter* p = t->findParameter(ids.at(next));
        if (!p)
            return;
        nextId = p->id();
        name = p->name();
        value = currentValueOf(*p);
    });
    if (nextId == 0)
        return 0;
    lua_pushinteger(L, nextId);
    lua_replace(L, lua_upvalueindex(1));
    luabind::needStack(L, 4);
    pushBytes(L, name);
    if (value.isNull()) {
        lua_pushnil(L);
        return 2;
    }
    const int pushed = pushValue(L, value);
    if (pushed == 0) {
        lua_pushnil(L);
        return 2;
    }
    // An error value is the three results nil, message, code; the loop takes
    // the first only.
    lua_pop(L, pushed - 1);
    return 2;
}

// __pairs: a fresh iteration function, the object and nil.
int pairsOf(lua_State* L)
{
    luabind::checkTableLike(L, 1);
    luabind::needStack(L, 3);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, luabind::wrap<nextParameter>, 1);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

// Telemetry.Params.new([id]), also by calling Telemetry.Params.
int paramsNew(lua_State* L)
{
    const int top = lua_gettop(L);
    luatelemetry::pushTelemetryTable(L);
    const std::string name = luamodule::notLoadedText("Telemetry.Params");
    luabind::needStack(L, 3);
    lua_pushstring(L, "Params");
    if (lua_rawget(L, -2) != LUA_TTABLE)
        throw luabind::Error(name);
    const int module = lua_gettop(L);
    lua_pushstring(L, "mt");
    if (lua_rawget(L, module) != LUA_TTABLE)
        throw luabind::Error(name);
    const int mt = lua_gettop(L);

    int arg = 1;
    if (arg <= top && lua_rawequal(L, arg, module))
        ++arg;
    lua_Integer sessionId = 0;
    if (arg <= top) {
        if (lua_type(L, arg) != LUA_TNUMBER || !lua_isinteger(L, arg))
            throw luabind::Error("Expected integer");
        sessionId = lua_tointeger(L, arg);
    } else {
        sessionId = luamodule::ownSessionId(L);
    }
    lua_createtable(L, 0, 1);
    lua_pushstring(L, "sid");
    lua_pushinteger(L, sessionId);
    lua_rawset(L, -3);
    lua_pushvalue(L, mt);
    luabind::setMetatable(L, -2);
    return 1;
}

void rawSetFunction(lua_State* L, const char* key, lua_CFunction function)
{
    lua_pushstring(L, key);
    lua_pushcfunction(L, function);
    lua_rawset(L, -3);
}

} // namespace

namespace luatelemetry {

void pushParamsModule(lua_State* L)
{
    luabind::needStack(L, 5);
    lua_createtable(L, 0, 2);
    rawSetFunction(L, "new", luabind::wrap<paramsNew>);

    lua_pushstring(L, "mt");
    lua_createtable(L, 0, 4);
    rawSetFunction(L, "__call", luabind::wrap<listNames>);
    rawSetFunction(L, "__index", luabind::wrap<readValue>);
    rawSetFunction(L, "__newindex", luamodule::ignoreWrites);
    rawSetFunction(L, "__pairs", luabind::wrap<pairsOf>);
    lua_rawset(L, -3);

    lua_createtable(L, 0, 2);
    rawSetFunction(L, "__call", luabind::wrap<paramsNew>);
    rawSetFunction(L, "__newindex", luamodule::ignoreWrites);
    luabind::setMetatable(L, -2);
}

} // namespace luatelemetry
