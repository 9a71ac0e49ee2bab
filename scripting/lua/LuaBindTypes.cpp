// Userdata types, protected calls and states.
#include "scripting/lua/LuaBind.h"

#include "scripting/lua/LuaAbortGuard.h"
#include "scripting/lua/LuaBindState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace luabind {
namespace detail {

thread_local bool tl_inBody = false;

namespace {

// The registry entry of a type's metatable, read raw: a script can reach the
// registry through debug.getregistry and give it metamethods.
int pushRegistered(lua_State* L, const char* typeName)
{
    lua_pushstring(L, typeName);
    return lua_rawget(L, LUA_REGISTRYINDEX);
}

// Whether the value at index has the metatable registered under typeName.
bool hasTypeMetatable(lua_State* L, int index, const char* typeName)
{
    if (!lua_checkstack(L, 2) || !lua_getmetatable(L, index))
        return false;
    pushRegistered(L, typeName);
    const bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same;
}

} // namespace

void* liveBlock(lua_State* L, int index, const char* typeName, const void* type, std::size_t size)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) != size)
        return nullptr;
    if (typeName && !hasTypeMetatable(L, index, typeName))
        return nullptr;
    void* block = lua_touserdata(L, index);
    const auto* header = static_cast<const UserdataHeader*>(block);
    return header->type == type && header->alive ? block : nullptr;
}

void pushTypeMetatable(lua_State* L, const char* typeName)
{
    if (pushRegistered(L, typeName) != LUA_TTABLE)
        throw Error(std::string("userdata type ") + typeName + " is not registered");
}

} // namespace detail

namespace {

// __index: a method, else a property's getter called with the object, else
// nil. Upvalues: the methods table and the getters table.
int indexMember(lua_State* L)
{
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL)
        return 1;
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TNIL)
        return 1;
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1); // a plain C frame: the getter's error may pass it
    return 1;
}

int refuseWrite(lua_State* L)
{
    lua_pushstring(L, kReadonly);
    return lua_error(L);
}

void pushMembers(lua_State* L, std::span<const Member> members)
{
    lua_createtable(L, 0, int(members.size()));
    for (const Member& m : members) {
        lua_pushcfunction(L, m.function);
        lua_setfield(L, -2, m.name);
    }
}

} // namespace

void registerType(lua_State* L, const UserType& type)
{
    needStack(L, 7);
    if (detail::pushRegistered(L, type.name) != LUA_TNIL) {
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    lua_createtable(L, 0, 8);
    lua_pushstring(L, type.name);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX); // as luaL_newmetatable does, but raw
    lua_pushstring(L, type.name);
    lua_setfield(L, -2, "__name");
    lua_createtable(L, 0, 1);
    lua_pushstring(L, type.name);
    lua_setfield(L, -2, "name");
    lua_setfield(L, -2, "__type");
    lua_pushcfunction(L, type.destroy);
    lua_setfield(L, -2, "__gc");
    pushMembers(L, type.methods);
    pushMembers(L, type.properties);
    lua_pushcclosure(L, indexMember, 2);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, refuseWrite);
    lua_setfield(L, -2, "__newindex");
    for (const Member& m : type.metamethods) {
        lua_pushcfunction(L, m.function);
        lua_setfield(L, -2, m.name);
    }
    // Lua finalises these objects itself, with hooks off: in a guarded
    // state no script may reach the metatable.
    sealMetatable(L, -1);
    lua_pop(L, 1);
}

// ---- protected calls -------------------------------------------------------

int callProtected(lua_State* L, int nargs, int nresults, Handler handler)
{
    const int function = lua_gettop(L) - nargs;
    if (!lua_checkstack(L, 2)) {
        lua_settop(L, function - 1); // frees at least one slot
        lua_pushstring(L, kStackFull);
        return LUA_ERRERR;
    }
    int handlerIndex = 0;
    if (handler == Handler::Global) {
        // Raw reads: a metatable on the globals must not run here.
        lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lua_pushstring(L, kErrorHandlerGlobal);
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (lua_type(L, -1) == LUA_TFUNCTION) {
            shieldMessageHandler(L); // a script may have put a Lua function there
            lua_insert(L, function);
            handlerIndex = function;
        } else {
            lua_pop(L, 1);
        }
    }
    int status;
    {
        const detail::LuaCodeScope scope;
        status = lua_pcall(L, nargs, nresults, handlerIndex);
    }
    if (handlerIndex)
        lua_remove(L, handlerIndex);
    return status;
}

const char* statusName(int status)
{
    switch (status) {
    case LUA_OK:
        return "ok";
    case LUA_YIELD:
        return "yielded";
    case LUA_ERRRUN:
        return "runtime";
    case LUA_ERRSYNTAX:
        return "syntax";
    case LUA_ERRMEM:
        return "memory";
    case LUA_ERRERR:
        return "handler";
    case LUA_ERRFILE:
        return "file";
    case LUA_ERRFILE + 1: // the status the binding keeps for errors of the garbage collector
        return "gc";
    default:
        return "unknown";
    }
}

std::string callErrorText(lua_State* L, int status)
{
    std::string text = std::string("sol: ") + statusName(status) + " error";
    if (lua_type(L, -1) == LUA_TSTRING) {
        std::size_t length = 0;
        const char* message = lua_tolstring(L, -1, &length);
        text.append(": ").append(message, length);
    }
    return text;
}

// ---- states ----------------------------------------------------------------

namespace {

void* allocate(void*, void* block, std::size_t, std::size_t size)
{
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    void* grown = std::realloc(block, size);
    if (!grown && detail::tl_inBody) {
        std::fputs("Lua: out of memory inside a bound function\n", stderr);
        std::abort();
    }
    return grown;
}

// The bookkeeping of a limited state: what it holds and what it may hold.
struct MemoryAccount {
    std::size_t used = 0;
    std::size_t limit = 0;
};

void* allocateLimited(void* userData, void* block, std::size_t oldSize, std::size_t size)
{
    auto* account = static_cast<MemoryAccount*>(userData);
    // For a new block Lua passes the kind of object in oldSize, not a size.
    const std::size_t held = block ? oldSize : 0;
    if (size == 0) {
        std::free(block);
        account->used -= held;
        // The state's own block is freed last, by lua_close.
        if (account->used == 0)
            delete account;
        return nullptr;
    }
    if (size > held && account->used - held + size > account->limit && !detail::tl_inBody)
        return nullptr;
    void* grown = std::realloc(block, size);
    if (!grown) {
        if (detail::tl_inBody) {
            std::fputs("Lua: out of memory inside a bound function\n", stderr);
            std::abort();
        }
        return nullptr;
    }
    account->used = account->used - held + size;
    return grown;
}

} // namespace

lua_State* newState(std::size_t limit)
{
    auto* account = new MemoryAccount{0, limit};
    lua_State* L = lua_newstate(allocateLimited, account);
    // A failed lua_newstate has freed what it made, and the account with it
    // when it had made anything; the few bytes of the other case stay.
    if (!L)
        return nullptr;
    std::memset(lua_getextraspace(L), 0, LUA_EXTRASPACE);
    lua_atpanic(L, panic);
    return L;
}

lua_State* newState()
{
    // luaL_newstate's allocator is realloc and free too, so the blocks it
    // made before the switch are ours to resize and free.
    lua_State* L = luaL_newstate();
    if (L) {
        // Lua leaves the extra space as the allocator gave it; the abort
        // guard reads it as "no source yet" until it is installed.
        std::memset(lua_getextraspace(L), 0, LUA_EXTRASPACE);
        lua_setallocf(L, allocate, nullptr);
        lua_atpanic(L, panic);
    }
    return L;
}

int panic(lua_State* L)
{
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "error object is not a string";
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message);
    std::fflush(stderr);
    std::abort();
}

} // namespace luabind
