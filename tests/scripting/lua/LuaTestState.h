#pragma once
// A Lua state for the binding tests: the standard libraries, the message
// handler global and the vector type, set up in protected mode; closed at
// the end of the test.

#include "scripting/lua/LuaBind.h"
#include "scripting/lua/LuaValue.h"
#include "scripting/lua/LuaVector.h"

#include <gtest/gtest.h>

#include <string>

class LuaTestState
{
public:
    LuaTestState() : L(luabind::newState())
    {
        lua_pushcfunction(L, setUp);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK)
            ADD_FAILURE() << "state setup failed: " << lua_tostring(L, -1);
        lua_settop(L, 0);
    }
    ~LuaTestState() { lua_close(L); }
    LuaTestState(const LuaTestState&) = delete;
    LuaTestState& operator=(const LuaTestState&) = delete;

    // Loads and runs code in protected mode with the message handler; its
    // results (or the error value) stay on the stack from index 1.
    int run(const std::string& code)
    {
        lua_settop(L, 0);
        const int status = luaL_loadbuffer(L, code.data(), code.size(), "test");
        if (status != LUA_OK)
            return status;
        return luabind::callProtected(L, 0, LUA_MULTRET);
    }

    // The results of code as text (quote 0), or "error: " and its message.
    std::string results(const std::string& code)
    {
        const int status = run(code);
        if (status != LUA_OK)
            return std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        return luaResultsToText(L, 1, lua_gettop(L), 0);
    }

    // A global C function.
    void define(const char* name, lua_CFunction function)
    {
        lua_pushcfunction(L, function);
        lua_setglobal(L, name);
    }

    lua_State* const L;

private:
    static int setUp(lua_State* L)
    {
        luaL_openlibs(L);
        installErrorHandler(L);
        lua_pushcfunction(L, registerVector);
        lua_call(L, 0, 0);
        return 0;
    }
};
