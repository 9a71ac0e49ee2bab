#include "scripting/LuaGlobalsModule.h"

#include "device/LogEntry.h"
#include "scripting/LuaConsoleModule.h"
#include "scripting/LuaCrossing.h"
#include "scripting/LuaModule.h"
#include "scripting/ScriptThread.h"
#include "scripting/SessionLuaAPI.h"
#include "scripting/lua/LuaBind.h"
#include "scripting/lua/LuaValue.h"
#include "session/Session.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr const char* kExpectedValue = "expected value";
constexpr const char* kVectorTypeName = "OsVector";
// sleep waits in slices of this many milliseconds, checking for an abort
// between them.
constexpr lua_Integer kSleepSliceMs = 1000;
constexpr quint32 kLaunchAttributes = LogAttributes::NotStored | LogAttributes::Script;

// Pushes the name in the __type table of the userdata's metatable, or
// nothing (false).
bool pushTypeName(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA)
        return false;
    luabind::needStack(L, 3);
    if (!lua_getmetatable(L, index))
        return false;
    lua_pushstring(L, "__type");
    if (lua_rawget(L, -2) == LUA_TTABLE) {
        lua_pushstring(L, "name");
        if (lua_rawget(L, -2) == LUA_TSTRING) {
            lua_replace(L, -3);
            lua_pop(L, 1);
            return true;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return false;
}

void checkValue(lua_State* L)
{
    if (lua_isnone(L, 1))
        luabind::argumentError(L, 1, kExpectedValue);
}

int isVector(lua_State* L)
{
    checkValue(L);
    bool vector = false;
    if (pushTypeName(L, 1)) {
        vector = std::string(lua_tostring(L, -1)) == kVectorTypeName;
        lua_pop(L, 1);
    }
    lua_pushboolean(L, vector);
    return 1;
}

int type(lua_State* L)
{
    checkValue(L);
    if (!pushTypeName(L, 1))
        lua_pushstring(L, luaL_typename(L, 1));
    return 1;
}

int launch(lua_State* L)
{
    const QString path = QString::fromStdString(luabind::checkString(L, 1));
    QList<kest::Value> args;
    for (int i = 2, top = lua_gettop(L); i <= top; ++i)
        args.append(luaToValue(L, i));
    const lua_Integer sessionId = luamodule::ownSessionId(L);
    int taskId = 0;
    luamodule::withSession(sessionId, [&](Session& session) {
        if (SessionLuaAPI* api = SessionLuaAPI::of(&session))
            taskId = api->runScriptFile(path, args, kLaunchAttributes, LogVerbosity::Error);
    });
    lua_pushinteger(L, taskId);
    return 1;
}

// log (attributes 0, journaled) and print (not stored) for the own session.
template <quint32 Attributes>
int append(lua_State* L)
{
    appendConsoleText(L, luamodule::ownSessionId(L), 1, Attributes);
    return 0;
}

int sleep(lua_State* L)
{
    const double number = luabind::checkNumber(L, 1);
    // Saturated: a script may ask for any number.
    lua_Integer remaining = std::isnan(number) ? 0 : lua_Integer(std::clamp(number, -1e15, 1e15));
    while (remaining > 0) {
        const lua_Integer slice = std::min(remaining, kSleepSliceMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        ScriptThread::checkScriptAborted(L);
        remaining -= slice;
    }
    return 0;
}

constexpr luabind::Member kFunctions[] = {
    {"isVector", luabind::wrap<isVector>},
    {"type", luabind::wrap<type>},
    {"launch", luabind::wrap<launch>},
    {"log", luabind::wrap<append<0>>},
    {"print", luabind::wrap<append<LogAttributes::NotStored>>},
    {"sleep", luabind::wrap<sleep>},
};

} // namespace

void pushGlobalsModule(lua_State* L)
{
    luabind::needStack(L, 3);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    for (const luabind::Member& member : kFunctions) {
        lua_pushstring(L, member.name);
        lua_pushcfunction(L, member.function);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    lua_pushnil(L);
}
