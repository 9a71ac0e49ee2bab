#include "scripting/LuaTaskModule.h"

#include "scripting/LuaCrossing.h"
#include "scripting/LuaModule.h"
#include "scripting/ScriptHost.h"
#include "scripting/TaskManager.h"
#include "scripting/lua/LuaBind.h"

#include <QMap>
#include <QString>

#include <limits>

namespace {

constexpr const char* kExpectedSessionOrId = "Expected Session or id";

int kill(lua_State* L)
{
    const lua_Integer taskId = luabind::checkInteger(L, 1);
    if (taskId <= 0 || taskId > std::numeric_limits<int>::max())
        return 0;
    luamodule::postToGui([taskId](ScriptHost& host) {
        if (TaskManager* manager = host.taskManager())
            manager->abortTask(int(taskId));
    });
    return 0;
}

int killAll(lua_State* L)
{
    lua_Integer sessionId = 0;
    const int type = lua_type(L, 1);
    if (type == LUA_TNUMBER && lua_isinteger(L, 1))
        sessionId = lua_tointeger(L, 1);
    else if (type == LUA_TTABLE || type == LUA_TUSERDATA) {
        if (luabind::getField(L, 1, "sid") == LUA_TNUMBER && lua_isinteger(L, -1))
            sessionId = lua_tointeger(L, -1);
        lua_pop(L, 1);
    } else
        throw luabind::Error(kExpectedSessionOrId);
    if (sessionId <= 0 || sessionId > std::numeric_limits<int>::max())
        return 0;
    luamodule::postToGui([sessionId](ScriptHost& host) {
        if (TaskManager* manager = host.taskManager())
            manager->abortSession(int(sessionId), false);
    });
    return 0;
}

int list(lua_State* L)
{
    QMap<int, QString> tasks;
    luamodule::runOnGui([&](ScriptHost& host) {
        if (TaskManager* manager = host.taskManager())
            tasks = manager->list();
    });
    luabind::needStack(L, 2);
    lua_createtable(L, 0, int(tasks.size()));
    for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
        const QByteArray name = it.value().toUtf8();
        lua_pushlstring(L, name.constData(), std::size_t(name.size()));
        lua_rawseti(L, -2, it.key());
    }
    return 1;
}

constexpr luabind::Member kFunctions[] = {
    {"kill", luabind::wrap<kill>},
    {"killAll", luabind::wrap<killAll>},
    {"list", luabind::wrap<list>},
};

} // namespace

void pushTaskModule(lua_State* L)
{
    const lua_Integer sessionId = luamodule::ownSessionId(L);
    luamodule::pushFunctionModule(L, kFunctions);
    luabind::needStack(L, 2);
    lua_pushstring(L, "id");
    lua_pushinteger(L, 0);
    lua_rawset(L, -3);
    lua_pushstring(L, "name");
    lua_pushstring(L, "");
    lua_rawset(L, -3);
    lua_pushstring(L, "sid");
    lua_pushinteger(L, sessionId);
    lua_rawset(L, -3);
}
