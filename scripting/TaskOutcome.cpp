/*
 * Runs the three stages of a task inside its Lua state: preparation, the "app.preLua" preamble and
 * the main chunk. runProtected runs each stage as a C body in protected mode, so a failure becomes
 * a status instead of escaping. prepareTaskState installs the error handler, stores the worker
 * pointer under registry "_script" and installs the abort guard. runTaskPreamble runs and then
 * removes registry "_preamble". runTaskChunk calls registry "_f" with the converted elements of
 * "_args" and turns the results, or the raised error, into a TaskOutcome of value, text and error
 * flag.
 */
#include "scripting/TaskOutcome.h"

#include "core/value/Status.h"
#include "scripting/lua/LuaAbortGuard.h"
#include "scripting/lua/LuaBind.h"
#include "scripting/lua/LuaValue.h"
#include "scripting/lua/LuaValueTables.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

namespace {

constexpr char kSolPrefix[] = "sol: ";

// Only a leading prefix is removed: "sol: bad" becomes "bad".
std::string withoutSolPrefix(std::string text)
{
    if (text.rfind(kSolPrefix, 0) == 0)
        text.erase(0, sizeof kSolPrefix - 1);
    return text;
}

kest::Value errorValue(int code, const std::string& message)
{
    return kest::Value::makeError(code, message.data(), int(message.size()));
}

// The same text serves as the error value's message and as the shown text.
TaskOutcome failed(int code, const std::string& text) { return {errorValue(code, text), text, true}; }

// ---- preparation -------------------------------------------------------------

struct Preparation {
    luabind::AbortSource* source;
    void* worker;
};

int prepareBody(lua_State* L)
{
    // Copied before settop removes the light userdata argument.
    const Preparation preparation = *static_cast<Preparation*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    installErrorHandler(L);
    luabind::needStack(L, 2);
    lua_pushstring(L, "_script");
    lua_pushlightuserdata(L, preparation.worker);
    lua_rawset(L, LUA_REGISTRYINDEX);
    luabind::installAbortGuard(L, preparation.source);
    return 0;
}

// ---- the preamble ----------------------------------------------------------

int preambleBody(lua_State* L)
{
    auto* error = static_cast<std::string*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    luabind::needStack(L, 4);
    lua_pushstring(L, "_preamble");
    std::size_t length = 0;
    // A missing or non-string _preamble, like an empty one, leaves length 0, and nothing runs.
    const char* text = lua_rawget(L, LUA_REGISTRYINDEX) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : nullptr;
    if (length > 0) {
        // Mode "t" refuses binary chunks; the chunk name shows up in error messages.
        int status = luaL_loadbufferx(L, text, length, "app.preLua", "t");
        if (status == LUA_OK)
            status = luabind::callProtected(L, 0, 0);
        if (status != LUA_OK)
            *error = withoutSolPrefix(luabind::callErrorText(L, status));
    }
    // Removing the entry means a second call runs nothing.
    lua_pushstring(L, "_preamble");
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

// ---- the main chunk --------------------------------------------------------

struct ChunkCall {
    TaskOutcome* outcome;
    int taskId;
    char quote;
};

// The elements of _args, the length taken again before every element.
std::vector<kest::Value> taskArguments(lua_State* L)
{
    std::vector<kest::Value> arguments;
    luabind::needStack(L, 2);
    for (lua_Integer i = 1;; ++i) {
        lua_pushstring(L, "_args");
        // Stops at the first index past the length; when _args is no table, the vector is empty.
        if (lua_rawget(L, LUA_REGISTRYINDEX) != LUA_TTABLE || i > luavalue::tableLength(L, lua_gettop(L))) {
            lua_pop(L, 1);
            return arguments;
        }
        lua_rawgeti(L, -1, i);
        arguments.push_back(luaToValue(L, -1));
        // Pops the element and the _args table, keeping the stack balanced.
        lua_pop(L, 2);
    }
}

// The code of the nil, message, code form: the number truncated toward zero
// when it lies strictly inside the int range, else 20.
int returnedCode(lua_State* L, int index)
{
    // Examples: 5.9 gives 5, -5.9 gives -5, 2^40 gives kest::StatusUnknownError. A NaN fails both
    // comparisons and gives StatusUnknownError too.
    if (lua_isinteger(L, index)) {
        const lua_Integer code = lua_tointeger(L, index);
        return code > INT32_MIN && code < INT32_MAX ? int(code) : kest::StatusUnknownError;
    }
    const double code = lua_tonumber(L, index);
    return code > double(INT32_MIN) && code < double(INT32_MAX) ? int(std::trunc(code)) : kest::StatusUnknownError;
}

TaskOutcome returnedError(lua_State* L)
{
    std::size_t length = 0;
    const char* text = lua_tolstring(L, 2, &length);
    const std::string message(text, length);
    const int code = returnedCode(L, 3);
    // Example: message "bad" and code 7 with no status text give "Error: bad, Code: 7".
    std::string line = "Error: " + message + ", Code: ";
    if (const char* status = kest::errorText(code))
        line += std::string(status) + " (" + std::to_string(code) + ")";
    else
        line += std::to_string(code);
    return {errorValue(code, message), line, true};
}

// No results give a default outcome. Only exactly nil, string, number is read as an error. One
// result sets the error flag from the value itself; several become a list.
TaskOutcome returned(lua_State* L, int count, char quote)
{
    TaskOutcome outcome;
    if (count == 0)
        return outcome;
    if (count == 3 && lua_isnil(L, 1) && lua_type(L, 2) == LUA_TSTRING && lua_type(L, 3) == LUA_TNUMBER)
        return returnedError(L);
    if (count == 1) {
        outcome.result = luaToValue(L, 1);
        outcome.error = outcome.result.isError();
    } else {
        outcome.result = kest::Value::makeList(count);
        for (int i = 1; i <= count; ++i)
            outcome.result.append(luaToValue(L, i), true);
    }
    outcome.text = luaResultsToText(L, 1, count, quote);
    return outcome;
}

// A non-string error object is rendered as text with single quotes. After an abort request the
// text is replaced, e.g. "Task [5] aborted". Tabs become four spaces.
TaskOutcome raised(lua_State* L, int status, int taskId)
{
    std::string text;
    if (lua_type(L, -1) == LUA_TSTRING) {
        std::size_t length = 0;
        const char* message = lua_tolstring(L, -1, &length);
        text.assign(message, length);
    } else {
        LuaVisitedSet visited;
        luaValueToText(text, L, -1, visited, '\'');
    }
    text = withoutSolPrefix(std::move(text));
    if (luabind::abortRequested(L))
        text = "Task [" + std::to_string(taskId) + "] aborted";
    std::string spaced;
    spaced.reserve(text.size());
    for (const char c : text) {
        if (c == '\t')
            spaced += "    ";
        else
            spaced += c;
    }
    return failed(luaStatusToStatusCode(status), spaced);
}

// Runs in a body; every failure of its own steps becomes the outcome.
int chunkBody(lua_State* L)
{
    // Copied before settop clears the argument.
    const ChunkCall call = *static_cast<ChunkCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    bool called = false;
    int status = LUA_OK;
    try {
        const std::vector<kest::Value> arguments = taskArguments(L);
        luabind::needStack(L, int(arguments.size()) * 3 + 2);
        lua_pushstring(L, "_f");
        lua_rawget(L, LUA_REGISTRYINDEX);
        int count = 0;
        for (const kest::Value& argument : arguments)
            count += pushValue(L, argument);
        // The stack was emptied at the start and taskArguments leaves it balanced, so after the
        // call lua_gettop counts only the results.
        status = luabind::callProtected(L, count, LUA_MULTRET);
        // Marks whether the call ran: an exception before it gets code 0, one after it gets the
        // call's status code.
        called = true;
        *call.outcome = status == LUA_OK ? returned(L, lua_gettop(L), call.quote) : raised(L, status, call.taskId);
    } catch (const std::exception& e) {
        *call.outcome = failed(called ? luaStatusToStatusCode(status) : 0, withoutSolPrefix(e.what()));
    } catch (const std::string& text) {
        *call.outcome = failed(called ? luaStatusToStatusCode(status) : 0, withoutSolPrefix(text));
    } catch (const char* text) {
        *call.outcome = failed(called ? luaStatusToStatusCode(status) : 0, withoutSolPrefix(text ? text : ""));
    } catch (...) {
        *call.outcome = failed(kest::StatusUnknownError, luabind::kUnknownException);
    }
    // No results stay on the stack when the body returns.
    lua_settop(L, 0);
    return 0;
}

// Runs body(L, data) in protected mode; the status of that call.
int runProtected(lua_State* L, lua_CFunction body, void* data)
{
    // On failure the error object is left on top for the caller to read.
    lua_settop(L, 0);
    if (!lua_checkstack(L, 2))
        return LUA_ERRMEM;
    lua_pushcfunction(L, body);
    lua_pushlightuserdata(L, data);
    return luabind::callProtected(L, 1, 0, luabind::Handler::None);
}

} // namespace

// On success failure is left untouched; on failure it is filled and false comes back.
bool prepareTaskState(lua_State* L, luabind::AbortSource* source, void* worker, TaskOutcome& failure)
{
    Preparation preparation{source, worker};
    const int status = runProtected(L, luabind::wrap<prepareBody>, &preparation);
    if (status != LUA_OK) {
        // A non-string error object gives an empty message.
        const std::string text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
        failure = failed(luaStatusToStatusCode(status), withoutSolPrefix(text));
    }
    lua_settop(L, 0);
    return status == LUA_OK;
}

std::string runTaskPreamble(lua_State* L)
{
    std::string error;
    const int status = runProtected(L, luabind::wrap<preambleBody>, &error);
    // An empty result means success, or that there was no preamble to run.
    if (status != LUA_OK && error.empty())
        error = withoutSolPrefix(luabind::callErrorText(L, status));
    lua_settop(L, 0);
    return error;
}

TaskOutcome runTaskChunk(lua_State* L, int taskId, bool quoteStrings)
{
    TaskOutcome outcome;
    const ChunkCall call{&outcome, taskId, quoteStrings ? '\'' : '\0'};
    // The body only reads call and writes through its outcome pointer.
    const int status = runProtected(L, luabind::wrap<chunkBody>, const_cast<ChunkCall*>(&call));
    if (status != LUA_OK) {
        // Only a failure outside the chunk's own protected call gets here.
        const std::string text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
        outcome = failed(luaStatusToStatusCode(status), withoutSolPrefix(text));
    }
    lua_settop(L, 0);
    return outcome;
}
