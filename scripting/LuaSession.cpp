#include "scripting/LuaSession.h"

#include "scripting/LuaCrossing.h"
#include "scripting/LuaModule.h"
#include "scripting/LuaSessionPlot.h"
#include "scripting/ScriptHost.h"
#include "scripting/lua/LuaAbortGuard.h"
#include "scripting/lua/LuaBind.h"
#include "scripting/lua/LuaValue.h"
#include "session/SecretVariables.h"
#include "session/Session.h"

#include <QSharedPointer>
#include <QString>

#include <limits>
#include <string>

namespace {

constexpr const char* kModuleName = "Session";
constexpr const char* kVarsName = "Vars";
constexpr const char* kExpectedInteger = "Expected integer";

using luabind::wrap;

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::string toUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Pushes the table field key of the table at index (raw), or throws the
// not-loaded message of name when it holds no table.
void pushTableField(lua_State* L, int table, const char* key, const std::string& name)
{
    luabind::needStack(L, 2);
    table = lua_absindex(L, table);
    lua_pushstring(L, key);
    if (lua_rawget(L, table) != LUA_TTABLE)
        throw luabind::Error(luamodule::notLoadedText(name));
}

// Pushes _LOADED.Session, or throws "Session library not loaded".
void pushLoadedModule(lua_State* L)
{
    luabind::needStack(L, 2);
    lua_pushstring(L, LUA_LOADED_TABLE);
    if (lua_rawget(L, LUA_REGISTRYINDEX) != LUA_TTABLE)
        throw luabind::Error(luamodule::notLoadedText(kModuleName));
    pushTableField(L, -1, kModuleName, kModuleName);
    lua_remove(L, -2);
}

// The id argument of a constructor whose module table is at moduleIndex:
// the module itself as first argument is skipped (the __call form and
// new with the colon); what remains must be a Lua integer; without it the
// state's own session.
lua_Integer constructorId(lua_State* L, int top, int moduleIndex)
{
    int arg = 1;
    if (arg <= top && lua_rawequal(L, arg, moduleIndex))
        ++arg;
    if (arg > top)
        return luamodule::ownSessionId(L);
    if (lua_type(L, arg) != LUA_TNUMBER || !lua_isinteger(L, arg))
        throw luabind::Error(kExpectedInteger);
    return lua_tointeger(L, arg);
}

// Pushes {sid = id} with the metatable at mtIndex.
void pushIdTable(lua_State* L, lua_Integer sessionId, int mtIndex)
{
    luabind::needStack(L, 3);
    mtIndex = lua_absindex(L, mtIndex);
    lua_createtable(L, 0, 2);
    lua_pushstring(L, "sid");
    lua_pushinteger(L, sessionId);
    lua_rawset(L, -3);
    lua_pushvalue(L, mtIndex);
    luabind::setMetatable(L, -2);
}

int varsNew(lua_State* L)
{
    const int top = lua_gettop(L);
    const std::string varsName = std::string(kModuleName) + "." + kVarsName;
    pushLoadedModule(L);
    pushTableField(L, -1, kVarsName, varsName);
    const int vars = lua_gettop(L);
    pushTableField(L, vars, "mt", varsName);
    const lua_Integer sessionId = constructorId(L, top, vars);
    pushIdTable(L, sessionId, -1);
    return 1;
}

int sessionNew(lua_State* L)
{
    const int top = lua_gettop(L);
    pushLoadedModule(L);
    const int module = lua_gettop(L);
    pushTableField(L, module, "mt", kModuleName);
    const int mt = lua_gettop(L);
    const lua_Integer sessionId = constructorId(L, top, module);

    luabind::needStack(L, 4);
    lua_createtable(L, 0, 2);
    const int object = lua_gettop(L);
    lua_pushstring(L, "sid");
    lua_pushinteger(L, sessionId);
    lua_rawset(L, object);
    // The variables object comes from Session.Vars when that is there; its
    // failure leaves the object without one.
    lua_pushstring(L, kVarsName);
    if (lua_rawget(L, module) == LUA_TTABLE) {
        lua_pushstring(L, "new");
        lua_rawget(L, -2);
        lua_pushinteger(L, sessionId);
        if (luabind::callProtected(L, 1, 1, luabind::Handler::None) == LUA_OK && lua_type(L, -1) == LUA_TTABLE) {
            lua_pushstring(L, "vars");
            lua_insert(L, -2);
            lua_rawset(L, object);
        }
    }
    lua_settop(L, object);
    lua_pushvalue(L, mt);
    luabind::setMetatable(L, object);
    return 1;
}

// The session id of the method's object, which must be above 0.
lua_Integer requireSessionId(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    if (sessionId <= 0)
        luamodule::throwInvalidSession(sessionId);
    return sessionId;
}

int getTitle(lua_State* L)
{
    const lua_Integer sessionId = requireSessionId(L);
    QString title;
    luamodule::withSession(sessionId, [&](Session& session) { title = session.title(); });
    const std::string text = toUtf8(title);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int setTitle(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    const QString title = fromUtf8(luabind::checkString(L, 2));
    if (sessionId <= 0)
        luamodule::throwInvalidSession(sessionId);
    luamodule::withSession(sessionId, [&](Session& session) { session.setTitle(title); });
    return 0;
}

int setVisible(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    const bool visible = luabind::checkBoolean(L, 2);
    if (sessionId <= 0)
        luamodule::throwInvalidSession(sessionId);
    luamodule::withSession(sessionId, [&](Session& session) { session.setVisible(visible); });
    return 0;
}

int isValid(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    bool valid = false;
    if (sessionId > 0 && sessionId <= std::numeric_limits<int>::max())
        luamodule::runOnGui([&](ScriptHost& host) { valid = host.getSession(int(sessionId)) != nullptr; });
    lua_pushboolean(L, valid);
    return 1;
}

// focus and highlight: the main window's signal for any id above 0 (one
// that is no int can be no session's either).
template <void (ScriptHost::*Request)(int)>
int askMainWindow(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    if (sessionId > 0 && sessionId <= std::numeric_limits<int>::max())
        luamodule::postToGui([id = int(sessionId)](ScriptHost& host) { (host.*Request)(id); });
    return 0;
}

int close(lua_State* L)
{
    const lua_Integer sessionId = luamodule::methodSessionId(L);
    if (sessionId > 0) {
        luamodule::postToSession(sessionId, [](Session& session) {
            if (session.closable())
                session.close();
        });
    }
    return 0;
}

// ---- Session.Vars --------------------------------------------------------------

bool nameArgument(lua_State* L, QString& out)
{
    if (lua_type(L, 2) != LUA_TSTRING)
        return false;
    std::size_t length = 0;
    const char* text = lua_tolstring(L, 2, &length);
    out = QString::fromUtf8(text, qsizetype(length));
    return true;
}

// The id of a variables object, read raw: its __index is the variable
// lookup itself, which must not run for a removed sid.
lua_Integer variablesSessionId(lua_State* L)
{
    luabind::needStack(L, 2);
    lua_Integer sessionId = 0;
    if (lua_type(L, 1) == LUA_TTABLE) {
        lua_pushstring(L, "sid");
        if (lua_rawget(L, 1) == LUA_TNUMBER && lua_isinteger(L, -1))
            sessionId = lua_tointeger(L, -1);
        lua_pop(L, 1);
    }
    if (sessionId <= 0)
        luamodule::throwInvalidSession(sessionId);
    return sessionId;
}

int readVariable(lua_State* L)
{
    QString name;
    if (!nameArgument(L, name)) {
        lua_pushnil(L);
        return 1;
    }
    const lua_Integer sessionId = variablesSessionId(L);
    kest::Value value;
    luamodule::withSession(sessionId, [&](Session& session) {
        // Held for the read: the table must not go while it is read.
        const QSharedPointer<ValueTable> vars = session.vars();
        if (vars && !isSecretVariable(name))
            value = vars->value(name);
    });
    const int pushed = pushValue(L, value);
    if (pushed == 0)
        lua_pushnil(L);
    else
        lua_pop(L, pushed - 1); // an error value reads as its first result, nil
    return 1;
}

int writeVariable(lua_State* L)
{
    QString name;
    if (!nameArgument(L, name))
        return 0;
    const kest::Value value = luaToValue(L, 3);
    const lua_Integer sessionId = variablesSessionId(L);
    luamodule::withSession(sessionId, [&](Session& session) {
        const QSharedPointer<ValueTable> vars = session.vars();
        if (vars)
            vars->setValue(name, value);
    });
    return 0;
}

void rawSetField(lua_State* L, int table, const char* key)
{
    table = lua_absindex(L, table);
    lua_pushstring(L, key);
    lua_insert(L, -2);
    lua_rawset(L, table);
}

// {new, mt = {__index = read, __newindex = write}} with its own metatable
// {__call = new, __newindex = ignoreWrites}.
void pushVarsModule(lua_State* L)
{
    luabind::needStack(L, 4);
    lua_createtable(L, 0, 2);
    const int module = lua_gettop(L);
    lua_pushcfunction(L, wrap<varsNew>);
    rawSetField(L, module, "new");
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, wrap<readVariable>);
    rawSetField(L, -2, "__index");
    lua_pushcfunction(L, wrap<writeVariable>);
    rawSetField(L, -2, "__newindex");
    rawSetField(L, module, "mt");
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, wrap<varsNew>);
    rawSetField(L, -2, "__call");
    lua_pushcfunction(L, luamodule::ignoreWrites);
    rawSetField(L, -2, "__newindex");
    luabind::setMetatable(L, module);
}

constexpr luabind::Member kMethods[] = {
    {"clearPlot", wrap<clearPlotBody>},
    {"close", wrap<close>},
    {"focus", wrap<askMainWindow<&ScriptHost::focusSessionTab>>},
    {"getTitle", wrap<getTitle>},
    {"highlight", wrap<askMainWindow<&ScriptHost::highlightSessionTab>>},
    {"isValid", wrap<isValid>},
    {"plot", wrap<plotBody>},
    {"setTitle", wrap<setTitle>},
    {"setVisible", wrap<setVisible>},
};

} // namespace

void pushSessionModule(lua_State* L)
{
    luamodule::pushObjectModule(L, wrap<sessionNew>, kMethods);
    pushVarsModule(L);
    rawSetField(L, -2, kVarsName);
}
