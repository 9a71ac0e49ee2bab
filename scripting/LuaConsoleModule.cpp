#include "scripting/LuaConsoleModule.h"

#include "device/LogEntry.h"
#include "scripting/LuaCrossing.h"
#include "scripting/LuaModule.h"
#include "scripting/lua/LuaBind.h"
#include "session/Session.h"
#include "session/SessionLog.h"

#include <QString>

#include <string>

namespace {

// The text of the argument at index, or false when it gives none.
bool argumentText(lua_State* L, int index, std::string& out)
{
    if (lua_type(L, index) == LUA_TSTRING) {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        out.assign(text, length);
        return true;
    }
    luabind::needStack(L, 3);
    // Raw: reading the globals may not run a script's metamethod here.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, "tostring");
    lua_rawget(L, -2);
    lua_remove(L, -2);
    lua_pushvalue(L, index);
    const bool ok = luabind::callProtected(L, 1, 1, luabind::Handler::None) == LUA_OK && lua_type(L, -1) == LUA_TSTRING;
    if (ok) {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        out.assign(text, length);
    }
    lua_pop(L, 1);
    return ok;
}

int consoleNew(lua_State* L)
{
    int next = 0;
    const lua_Integer sessionId = luamodule::beginConstruction(L, "Console", nullptr, next);
    luamodule::pushObject(L, sessionId);
    return 1;
}

// Console:log (attributes 0, journaled) and Console:print (not stored).
template <quint32 Attributes>
int append(lua_State* L)
{
    appendConsoleText(L, luamodule::methodSessionId(L), 2, Attributes);
    return 0;
}

int clear(lua_State* L)
{
    luamodule::withSession(luamodule::methodSessionId(L), [](Session& session) { session.log()->archiveAll(); });
    return 0;
}

int restore(lua_State* L)
{
    luamodule::withSession(luamodule::methodSessionId(L), [](Session& session) { session.log()->unarchiveAll(); });
    return 0;
}

constexpr luabind::Member kMethods[] = {
    {"clear", luabind::wrap<clear>},
    {"log", luabind::wrap<append<0>>},
    {"print", luabind::wrap<append<LogAttributes::NotStored>>},
    {"restore", luabind::wrap<restore>},
};

} // namespace

void appendConsoleText(lua_State* L, qint64 sessionId, int firstArg, quint32 attributes)
{
    std::string text;
    bool any = false;
    std::string piece;
    for (int i = firstArg, top = lua_gettop(L); i <= top; ++i) {
        if (!argumentText(L, i, piece))
            continue;
        if (any)
            text += '\n';
        text += piece;
        any = true;
    }
    if (!any) {
        if (sessionId <= 0)
            luamodule::throwInvalidSession(sessionId);
        return;
    }
    const QString line = QString::fromUtf8(text.data(), qsizetype(text.size()));
    luamodule::withSession(sessionId,
                           [&](Session& session) { session.log()->append(line, attributes, LogVerbosity::Message); });
}

void pushConsoleModule(lua_State* L) { luamodule::pushObjectModule(L, luabind::wrap<consoleNew>, kMethods); }
