// Lua values to kest::Value and back.
#include "LuaTestState.h"

#include "core/io/String_Stream.h"
#include "core/value/Status.h"

#include <string>

namespace {

using kest::Value;

std::string serialized(const Value& v)
{
    kest::String_Stream s(0);
    v.serialize(s);
    return std::string(s.text(), size_t(s.length()));
}

// The value the chunk's first result converts to.
Value converted(LuaTestState& lua, const std::string& code)
{
    EXPECT_EQ(lua.run(code), LUA_OK) << code << ": " << lua_tostring(lua.L, -1);
    return luaToValue(lua.L, 1);
}

// What the conversion of the second result of code reads as, with "%p" of
// the first result's address (string.format's "%p" is printf's) put in
// place of "%p".
std::string withAddress(LuaTestState& lua, const std::string& code, std::string expected)
{
    EXPECT_EQ(lua.run(code), LUA_OK) << code;
    const std::string address = lua_tostring(lua.L, 1);
    for (std::size_t at; (at = expected.find("%p")) != std::string::npos;)
        expected.replace(at, 2, address);
    return expected;
}

enum Kind { Null, Boolean, Int32, Int48, Double, String, List, Map };

Kind kindOf(const Value& v)
{
    switch (v.tag()) {
    case Value::TagInt32:
        return Int32;
    case Value::TagInt48:
        return Int48;
    case Value::TagString:
        return String;
    case Value::TagList:
        return List;
    case Value::TagMap:
        return Map;
    default:
        break;
    }
    if (!v.isBoxed())
        return Double;
    return v.type() == Value::TypeBoolean ? Boolean : Null;
}

TEST(LuaValue, EveryLuaValueConverts)
{
    LuaTestState lua;
    const struct {
        const char* code;
        Kind kind;
        std::string typed; // the typed text of the result
    } cases[] = {
        {"return nil", Null, "null"},
        {"return", Null, "null"},
        {"return true", Boolean, "true"},
        {"return 2147483647", Int32, "2147483647"},
        {"return -2147483648", Int32, "-2147483648"},
        {"return 2147483648", Int48, "2147483648"},
        {"return -140737488355328", Int48, "-140737488355328"},
        {"return 140737488355327", Int48, "140737488355327"},
        {"return 140737488355328", Double, "140737488355328"},
        {"return math.maxinteger", Double, "9.223372036854776e+18"},
        {"return 2.0", Double, "2"},
        {"return 1.5", Double, "1.5"},
        {"return 'a\\0b'", String, std::string("\"a\0b\"", 5)},
        {"return {}", Map, "{}"},
        {"return {10, 20}", List, "[10,20]"},
        {"return {10, 20, n = 2}", Map, "{\"1\":10,\"2\":20,\"n\":2}"},
        {"return {[1] = 'a', [3] = 'c'}", Map, "{\"1\":\"a\",\"3\":\"c\"}"},
        {"return setmetatable({[1] = 'a', [3] = 'c'}, {__len = function() return 3 end})", List, "[\"a\",null,\"c\"]"},
        {"return setmetatable({[1] = 'a', [3] = 'c'}, {__len = function() return 1 end})", Map,
         "{\"1\":\"a\",\"3\":\"c\"}"},
        {"return setmetatable({}, {__len = function() return 2 end})", List, "[]"},
        {"return {[1.5] = 1, [true] = 2}", Map, "{\"1.5\":1,\"true\":2}"},
        {"return {{1, {2}}, {a = {}}}", List, "[[1,[2]],{\"a\":{}}]"},
        {"return {1, nil, 3}", List, "[1,null,3]"},
        {"return {vector(1.5, 'mV')}", List, "[1.5[mV]]"},
        {"return setmetatable({}, {__tostring = function() return 'shown' end})", Map, "{}"},
    };
    for (const auto& c : cases) {
        const Value v = converted(lua, c.code);
        EXPECT_EQ(kindOf(v), c.kind) << c.code;
        EXPECT_EQ(serialized(v), c.typed) << c.code;
    }
}

TEST(LuaValue, ValuesWithoutKestFormBecomeDescriptiveStrings)
{
    LuaTestState lua;
    const struct {
        const char* code; // returns the address text, then the value
        const char* text;
    } cases[] = {
        {"local t = {} t.self = t return string.format('%p', t), t", "{\"self\":\"table: %p\"}"},
        {"local f = print return string.format('%p', f), f", "\"function: %p\""},
        {"local c = coroutine.create(print) return string.format('%p', c), c", "\"thread: %p\""},
        {"return tostring(io.stdout), io.stdout", "\"%p\""}, // its __tostring
    };
    for (const auto& c : cases) {
        const std::string expected = withAddress(lua, c.code, c.text);
        EXPECT_EQ(serialized(luaToValue(lua.L, 2)), expected) << c.code;
    }
    // A sub-table referenced twice is expanded once.
    const Value shared = converted(lua, "local s = {1} return {a = s, b = s}");
    const Value a = shared.get(Value::makeString("a")), b = shared.get(Value::makeString("b"));
    EXPECT_TRUE((a.isList() && b.isString()) || (a.isString() && b.isList())) << serialized(shared);
    // Light userdata, and a userdata whose __tostring fails: its __name.
    lua_pushlightuserdata(lua.L, &lua);
    EXPECT_EQ(serialized(luaToValue(lua.L, -1)).substr(0, 16), "\"lightuserdata: ");
    ASSERT_EQ(lua.run("local f = io.tmpfile() f:close() "
                      "debug.getmetatable(f).__tostring = function() error('no') end return f"),
              LUA_OK);
    EXPECT_EQ(serialized(luaToValue(lua.L, 1)), "\"userdata: FILE*\"");
}

TEST(LuaValue, AVectorConvertsToTheValueItHolds)
{
    LuaTestState lua;
    ASSERT_EQ(lua.run("return vector(1.5, 'mV')"), LUA_OK);
    const Value v = luaToValue(lua.L, 1);
    ASSERT_TRUE(v.isVector());
    EXPECT_EQ(serialized(v), "1.5[mV]");
    const Value again = luaToValue(lua.L, 1);
    EXPECT_EQ(again.object(), v.object()) << "the very value, shared";
    // Pushed back it is a new userdata holding the same value.
    ASSERT_EQ(pushValue(lua.L, v), 1);
    EXPECT_FALSE(lua_rawequal(lua.L, 1, -1));
    EXPECT_EQ(luaToValue(lua.L, -1).object(), v.object());
    EXPECT_EQ(luaResultsToText(lua.L, -1, 1, 0), "1.5[mV]");
}

TEST(LuaValue, ATableNestedAMillionDeepStopsAtTheDepthBound)
{
    LuaTestState lua;
    ASSERT_EQ(lua.run("local t = {} for i = 1, 1000000 do t = {t} end return t"), LUA_OK);
    const Value v = luaToValue(lua.L, 1);
    int depth = 0;
    Value inner = v;
    while (inner.isList()) {
        ++depth;
        inner = inner.at(1);
    }
    EXPECT_EQ(depth, kLuaConversionDepth);
    ASSERT_TRUE(inner.isString());
    EXPECT_EQ(std::string(inner.chars()).rfind("table: 0x", 0), 0u) << inner.chars();
    // The text form stops at the same depth.
    const std::string text = luaResultsToText(lua.L, 1, 1, '\'');
    EXPECT_EQ(text.substr(0, 3), "{{{");
    EXPECT_EQ(text.find("{table: 0x"), std::string::size_type(kLuaConversionDepth) - 1);
}

int toTyped(lua_State* L)
{
    const std::string text = serialized(luaToValue(L, 1));
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

TEST(LuaValue, ALengthThatIsNoIntegerIsAnArgumentError)
{
    LuaTestState lua;
    lua.define("toTyped", luabind::wrap<toTyped>);
    const std::string reason = luabind::kNotInteger;
    const struct {
        const char* len;
        std::string result;
    } cases[] = {
        {"1.5", "false,bad table length (" + reason + ")"}, {"2.0", "false,bad table length (" + reason + ")"},
        {"'2'", "false,bad table length (" + reason + ")"}, {"nil", "false,bad table length (" + reason + ")"},
        {"error('len failed', 0)", "false,len failed"},     {"1", "true,[[5]]"},
    };
    for (const auto& c : cases) {
        const std::string code = std::string("local t = setmetatable({5}, {__len = function() return ") + c.len +
                                 " end}) return pcall(toTyped, {t})";
        EXPECT_EQ(lua.results(code), c.result) << c.len;
    }
    // The failing table nested inside another, and the state still works.
    EXPECT_EQ(lua.results("return pcall(toTyped, {a = {b = setmetatable({}, {__len = function() return 0.5 end})}})"),
              "false,bad table length (" + reason + ")");
    EXPECT_EQ(lua.results("return toTyped({1, 2})"), "[1,2]");
}

int toText(lua_State* L)
{
    LuaVisitedSet visited;
    std::string text;
    luaValueToText(text, L, 1, visited, 0);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

TEST(LuaValue, CodeRunDuringAConversionCannotBreakTheTraversal)
{
    LuaTestState lua;
    lua.define("toTyped", luabind::wrap<toTyped>);
    lua.define("toText", luabind::wrap<toText>);
    // The metamethods clear and refill the table being walked, which makes a
    // live traversal fail with "invalid key to 'next'" at the next step.
    const char* setUp = "t = {} "
                        "local function churn() for k in pairs(t) do t[k] = nil end "
                        "  for i = 1, 64 do t['k' .. i] = i end end "
                        "local mt = {__len = function() churn() return 0 end, "
                        "            __tostring = function() churn() return 'u' end} "
                        "for i = 1, 8 do t['u' .. i] = setmetatable({}, mt) end ";
    EXPECT_EQ(lua.results(std::string(setUp) + "local ok, r = pcall(toTyped, t) return ok, #r > 0"), "true,true");
    EXPECT_EQ(lua.results(std::string(setUp) + "local ok, r = pcall(toText, t) return ok, #r > 0"), "true,true");
}

TEST(LuaValue, ValuesPushAsLuaValues)
{
    LuaTestState lua;
    Value list = Value::makeList(4);
    list.append(Value(int32_t(1)), true);
    list.append(Value::makeError(kest::StatusDivideByZero, "x"), true);
    list.append(Value::makeError(kest::StatusAborted), true);
    list.append(Value(), true);
    list.append(Value::fromDouble(2.0), true);
    // One key each: the order of a Lua table's keys is not fixed.
    Value map = Value::makeMap();
    map.set(Value::makeString("l"), list, true);
    Value map2 = Value::makeMap();
    map2.set(Value::makeString("a"), Value::makeString("b"), true);
    const struct {
        const char* name;
        Value value;
        int count;
        const char* text;
    } cases[] = {
        {"null", Value(), 1, "nil"},
        {"boolean", Value(true), 1, "true"},
        {"int32", Value(int32_t(-4)), 1, "-4"},
        {"int48", Value::fromInteger(int64_t(1) << 40), 1, "1099511627776"},
        {"integral double", Value::fromDouble(3.0), 1, "3.000000"},
        {"string", Value::makeString("a\0b", 3), 1, "'a\\000b'"},
        {"error", Value::makeError(kest::StatusDivideByZero, "x"), 3, "nil,'x',61"},
        {"code-only error", Value::makeError(kest::StatusAborted), 3, "nil,'',30"},
        {"list with errors", list, 1, "{1,'x',30,nil,2.000000}"},
        {"map", map, 1, "{['l']={1,'x',30,nil,2.000000}}"},
        {"map", map2, 1, "{['a']='b'}"},
        {"date", Value::makeDate(2017, 1, 1, 0, 0, 0, 0), 1, "1483228800"},
        {"leap second", Value::makeDate(2016, 12, 31, 23, 59, 60, 500000000), 1, "1483228799"},
        {"vector", Value::makeVector(2.5, kest::Unit{}), 1, "2.5[]"},
    };
    for (const auto& c : cases) {
        lua_settop(lua.L, 0);
        ASSERT_EQ(pushValue(lua.L, c.value), c.count) << c.name;
        ASSERT_EQ(lua_gettop(lua.L), c.count) << c.name;
        EXPECT_EQ(luaResultsToText(lua.L, 1, c.count, '\''), c.text) << c.name;
    }
    // Integers stay Lua integers, doubles floats; a date comes back a number.
    lua_settop(lua.L, 0);
    pushValue(lua.L, Value::fromInteger(int64_t(1) << 40));
    pushValue(lua.L, Value::fromDouble(3.0));
    pushValue(lua.L, Value::makeDate(2017, 1, 1, 0, 0, 0, 0));
    EXPECT_TRUE(lua_isinteger(lua.L, 1));
    EXPECT_FALSE(lua_isinteger(lua.L, 2));
    EXPECT_EQ(kindOf(luaToValue(lua.L, 3)), Int32);
}

TEST(LuaValue, AListThatHoldsItselfPushesToTheDepthBound)
{
    LuaTestState lua;
    Value list = Value::makeList(1);
    list.append(list, true);
    ASSERT_EQ(pushValue(lua.L, list), 1);
    int depth = 0;
    while (lua_type(lua.L, -1) == LUA_TTABLE) {
        ++depth;
        lua_rawgeti(lua.L, -1, 1);
    }
    EXPECT_EQ(depth, kLuaConversionDepth);
    list.setAt(1, Value(), true); // breaks the cycle so that the list is freed
}

} // namespace
