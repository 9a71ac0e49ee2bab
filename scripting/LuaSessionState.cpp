#include "scripting/LuaSessionState.h"

#include "scripting/LuaAppModule.h"
#include "scripting/LuaConsoleModule.h"
#include "scripting/LuaDataSeries.h"
#include "scripting/LuaDevice.h"
#include "scripting/LuaGlobalsModule.h"
#include "scripting/LuaLmfitModule.h"
#include "scripting/LuaModule.h"
#include "scripting/LuaOsModule.h"
#include "scripting/LuaPackSearcher.h"
#include "scripting/LuaSession.h"
#include "scripting/LuaStringModule.h"
#include "scripting/LuaTaskModule.h"
#include "scripting/LuaTdbModule.h"
#include "scripting/LuaTelemetry.h"
#include "scripting/lua/LuaBind.h"
#include "scripting/lua/LuaValue.h"
#include "scripting/lua/LuaVector.h"

#include <atomic>

namespace {

std::atomic<std::size_t> memoryLimit{kDefaultLuaMemoryLimit};

// Builds a module and pushes its value (nil for one that yields nothing).
using ModuleBuilder = void (*)(lua_State* L);

// The value types register themselves; everything else goes through
// registerModule.
enum class Kind { Module, ValueType };

struct ModuleSlot {
    const char* name;
    ModuleBuilder build; // null: not part of the program yet
    Kind kind;
};

// The package module registers itself, with the global require.
void installPackage(lua_State* L)
{
    installPackSearcher(L);
    lua_pushnil(L);
}

void pushVectorType(lua_State* L)
{
    lua_pushcfunction(L, registerVector);
    lua_call(L, 0, 0);
    lua_pushnil(L);
}

void pushDataSeriesType(lua_State* L)
{
    lua_pushcfunction(L, registerDataSeries);
    lua_call(L, 0, 0);
    lua_pushnil(L);
}

// In this order: a later module may rely on an earlier one (the globals on
// os and string, the objects of step 7 on their modules). One slot a line,
// whatever the formatter would make of it.
// clang-format off
constexpr ModuleSlot kModules[] = {
    {"os", pushOsModule, Kind::Module},
    {"string", pushStringModule, Kind::Module},
    {"vector", pushVectorType, Kind::ValueType},
    {"DataSeries", pushDataSeriesType, Kind::ValueType},
    {"package", installPackage, Kind::ValueType},
    {"globals", pushGlobalsModule, Kind::Module},
    {"app", pushAppModule, Kind::Module},
    {"Console", pushConsoleModule, Kind::Module},
    {"Device", pushDeviceModule, Kind::Module},
    {"lmfit", pushLmfitModule, Kind::Module},
    {"task", pushTaskModule, Kind::Module},
    {"tdb", pushTdbModule, Kind::Module},
    {"Telemetry", pushTelemetryModule, Kind::Module},
    {"Session", pushSessionModule, Kind::Module},
};
// clang-format on

struct StandardLibrary {
    const char* name;
    lua_CFunction open;
};

constexpr StandardLibrary kLibraries[] = {
    {"base", luaopen_base}, {"coroutine", luaopen_coroutine}, {"string", luaopen_string},
    {"math", luaopen_math}, {"table", luaopen_table},         {"io", luaopen_io},
    {"os", luaopen_os},     {"utf8", luaopen_utf8},
};

// The global objects of the own session, made by calling their modules.
constexpr const char* kSessionObjects[][2] = {
    {"device", "Device"}, {"console", "Console"}, {"session", "Session"}, {"telemetry", "Telemetry"}};

// Pops the value on top into field key of the table at index (raw).
void rawSet(lua_State* L, int index, const char* key)
{
    index = lua_absindex(L, index);
    lua_pushstring(L, key);
    lua_insert(L, -2);
    lua_rawset(L, index);
}

// Sets field key of the global table name to nil (raw).
void removeField(lua_State* L, const char* table, const char* key)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, table);
    if (lua_rawget(L, -2) == LUA_TTABLE) {
        lua_pushnil(L);
        rawSet(L, -2, key);
    }
    lua_pop(L, 2);
}

void removeGlobal(lua_State* L, const char* name)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushnil(L);
    rawSet(L, -2, name);
    lua_pop(L, 1);
}

// load, loadfile and dofile take text chunks only: a binary chunk is not
// checked by Lua's loader and can crash the program. The mode is argument
// modeArg; an argument after it keeps its presence (an explicit nil
// environment differs from none).
int callWithTextMode(lua_State* L, int modeArg)
{
    if (lua_gettop(L) < modeArg)
        lua_settop(L, modeArg);
    lua_pushstring(L, "t");
    lua_replace(L, modeArg);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int textLoad(lua_State* L) { return callWithTextMode(L, 3); }

int textLoadFile(lua_State* L) { return callWithTextMode(L, 2); }

int doFileResults(lua_State* L, int, lua_KContext) { return lua_gettop(L) - 1; }

int textDoFile(lua_State* L)
{
    const char* name = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (luaL_loadfilex(L, name, "t") != LUA_OK)
        return lua_error(L);
    lua_callk(L, 0, LUA_MULTRET, 0, doFileResults);
    return doFileResults(L, 0, 0);
}

// Replaces the global function name by fn, which keeps the original as its
// upvalue.
void replaceGlobal(lua_State* L, const char* name, lua_CFunction fn)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    lua_pushcclosure(L, fn, 1);
    rawSet(L, -2, name);
    lua_pop(L, 1);
}

void openLibraries(lua_State* L)
{
    for (const StandardLibrary& library : kLibraries) {
        luaL_requiref(L, library.name, library.open, 1);
        lua_pop(L, 1);
    }
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_pushnil(L);
    rawSet(L, -2, "base");
    lua_pop(L, 1);
    removeGlobal(L, "base");
    removeGlobal(L, "warn");
    for (const char* name : {"exit", "getenv", "remove", "setlocale"})
        removeField(L, "os", name);
    for (const char* name : {"stderr", "stdin", "stdout"})
        removeField(L, "io", name);
    removeField(L, "string", "dump");
    replaceGlobal(L, "load", textLoad);
    replaceGlobal(L, "loadfile", textLoadFile);
    lua_pushcfunction(L, textDoFile);
    lua_setglobal(L, "dofile");

    luaL_requiref(L, LUA_DBLIBNAME, luaopen_debug, 1);
    lua_pop(L, 1);
    removeField(L, "debug", "sethook");
}

void registerModules(lua_State* L)
{
    for (const ModuleSlot& slot : kModules) {
        if (!slot.build)
            continue;
        slot.build(L);
        if (slot.kind == Kind::ValueType)
            lua_pop(L, 1);
        else
            luamodule::registerModule(L, slot.name);
    }
}

// Calls the global module without arguments; its result, or nil when that
// fails, becomes the global name.
void makeSessionObject(lua_State* L, const char* name, const char* module)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    const int globals = lua_gettop(L);
    lua_pushstring(L, module);
    lua_rawget(L, globals);
    if (lua_isnil(L, -1) || luabind::callProtected(L, 0, 1, luabind::Handler::None) != LUA_OK) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    rawSet(L, globals, name);
    lua_pop(L, 1);
}

int setupBody(lua_State* L)
{
    const auto sessionId = lua_Integer(reinterpret_cast<intptr_t>(lua_touserdata(L, 1)));
    lua_settop(L, 0);
    luabind::needStack(L, 16);
    lua_gc(L, LUA_GCSTOP);
    openLibraries(L);
    // The session id goes in before the modules: the task module and the
    // constructors read it from here.
    lua_pushinteger(L, sessionId);
    lua_setfield(L, LUA_REGISTRYINDEX, "_sid");
    registerModules(L);
    for (const auto& object : kSessionObjects)
        makeSessionObject(L, object[0], object[1]);
    lua_gc(L, LUA_GCRESTART);
    // As Lua's own interpreter runs its scripts: a script that builds many
    // small tables spends about a sixth less time collecting.
    lua_gc(L, LUA_GCGEN, 0, 0);
    return 0;
}

struct TaskFill {
    const QList<kest::Value>* args;
    const QByteArray* preamble;
};

int fillBody(lua_State* L)
{
    const TaskFill& fill = *static_cast<const TaskFill*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    luabind::needStack(L, 8);
    lua_setfield(L, LUA_REGISTRYINDEX, "_f");
    if (!fill.preamble->isEmpty()) {
        lua_pushlstring(L, fill.preamble->constData(), std::size_t(fill.preamble->size()));
        lua_setfield(L, LUA_REGISTRYINDEX, "_preamble");
    }
    lua_createtable(L, int(fill.args->size()), 0);
    const int args = lua_gettop(L);
    for (const kest::Value& value : *fill.args) {
        const int pushed = pushValue(L, value);
        if (pushed == 0)
            continue;
        lua_pop(L, pushed - 1);
        lua_rawseti(L, args, lua_Integer(lua_rawlen(L, args)) + 1);
    }
    lua_setfield(L, LUA_REGISTRYINDEX, "_args");
    return 0;
}

} // namespace

std::size_t luaMemoryLimit() { return memoryLimit.load(); }

void setLuaMemoryLimit(std::size_t bytes) { memoryLimit.store(bytes); }

lua_State* newTaskState() { return luabind::newState(luaMemoryLimit()); }

bool setupSessionState(lua_State* L, int sessionId)
{
    if (!lua_checkstack(L, 2))
        return false;
    lua_pushcfunction(L, luabind::wrap<setupBody>);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(intptr_t(sessionId)));
    const bool ok = luabind::callProtected(L, 1, 0, luabind::Handler::None) == LUA_OK;
    lua_settop(L, 0);
    return ok;
}

bool fillTaskState(lua_State* L, const QList<kest::Value>& args, const QByteArray& preamble)
{
    if (!lua_checkstack(L, 3))
        return false;
    TaskFill fill{&args, &preamble};
    lua_pushcfunction(L, luabind::wrap<fillBody>);
    lua_insert(L, -2);
    lua_pushlightuserdata(L, &fill);
    const bool ok = luabind::callProtected(L, 2, 0, luabind::Handler::None) == LUA_OK;
    lua_settop(L, 0);
    return ok;
}
