// The text form of Lua values, string literals read back by the reference
// interpreter, the message handler and the status codes of Lua calls.
#include "LuaTestState.h"

#include "tests/core/support/LocaleTestHelpers.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kest::Value;

TEST(LuaText, ValuesAsText)
{
    LuaTestState lua;
    const struct {
        const char* code;
        const char* bare;   // quote 0
        const char* quoted; // quote "'"
    } cases[] = {
        {"return 1.0, 1, -7, math.mininteger", "1.000000,1,-7,-9223372036854775808",
         "1.000000,1,-7,-9223372036854775808"},
        {"return 2.5, 1e20, -0.0, 1/0", "2.500000,100000000000000000000.000000,-0.000000,inf",
         "2.500000,100000000000000000000.000000,-0.000000,inf"},
        {"return nil, true, false", "nil,true,false", "nil,true,false"},
        {"return \"it's\\n\"", "it's\n", "'it\\'s\\n'"},
        {"return {a = 'x'}", "{[a]=x}", "{['a']='x'}"},
        {"return {1, 2.5}", "{1,2.500000}", "{1,2.500000}"},
        {"return {{}, {1}}", "{{},{1}}", "{{},{1}}"},
        {"return {[1] = 1, [3] = 3}", "{[1]=1,[3]=3}", "{[1]=1,[3]=3}"},
        {"return setmetatable({}, {__tostring = function() return 'shown' end})", "shown", "shown"},
        {"return setmetatable({7}, {__tostring = function() return 5 end})", "{7}", "{7}"},
        {"return setmetatable({7}, {__tostring = function() error('x') end})", "{7}", "{7}"},
        {"return vector(1.5, 'mV')", "1.5[mV]", "1.5[mV]"},
        {"local t = setmetatable({}, {__len = function() return 3 end}) t[1] = 'a' return t", "{a,nil,nil}",
         "{'a',nil,nil}"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(lua.run(c.code), LUA_OK) << c.code;
        EXPECT_EQ(luaResultsToText(lua.L, 1, lua_gettop(lua.L), 0), c.bare) << c.code;
        EXPECT_EQ(luaResultsToText(lua.L, 1, lua_gettop(lua.L), '\''), c.quoted) << c.code;
    }
}

TEST(LuaText, KeysOfAMapTableInTraversalOrder)
{
    LuaTestState lua;
    ASSERT_EQ(lua.run("local t = {a = 1, b = 2} local ks = {} for k in next, t do ks[#ks + 1] = k end "
                      "return t, ks[1], ks[2]"),
              LUA_OK);
    const std::string first = lua_tostring(lua.L, 2), second = lua_tostring(lua.L, 3);
    EXPECT_EQ(luaResultsToText(lua.L, 1, 1, '"'), "{[\"" + first + "\"]=" + (first == "a" ? "1" : "2") + ",[\"" +
                                                      second + "\"]=" + (second == "a" ? "1" : "2") + "}");
}

TEST(LuaText, PointersAndVisitedTables)
{
    LuaTestState lua;
    ASSERT_EQ(lua.run("local t = {} t[1] = t return t, string.format('%p', t), print, string.format('%p', print)"),
              LUA_OK);
    const std::string table = lua_tostring(lua.L, 2), function = lua_tostring(lua.L, 4);
    EXPECT_EQ(luaResultsToText(lua.L, 1, 1, 0), "{table: " + table + "}");
    EXPECT_EQ(luaResultsToText(lua.L, 3, 1, 0), "function: " + function);
    // Every result starts with an empty visited set.
    lua_pushvalue(lua.L, 1);
    const std::string shown = "{table: " + table + "}";
    EXPECT_EQ(luaResultsToText(lua.L, 1, 5, 0),
              shown + "," + table + ",function: " + function + "," + function + "," + shown);
}

TEST(LuaText, FloatsIgnoreTheProcessLocale)
{
    LuaTestState lua;
    const bool ran = locale_test::withDecimalComma([&] {
        ASSERT_EQ(lua.run("return 2.5, {0.5}"), LUA_OK);
        EXPECT_EQ(luaResultsToText(lua.L, 1, 2, 0), "2.500000,{0.500000}");
        ASSERT_EQ(lua.run("return vector(1/3)"), LUA_OK);
        EXPECT_EQ(luaResultsToText(lua.L, 1, 1, 0), "0.333333333333333[]");
    });
    if (!ran)
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
}

// ---- the message handler -------------------------------------------------------

// The message of a chunk that fails, through the handler.
std::string handled(LuaTestState& lua, const char* code)
{
    EXPECT_EQ(lua.run(code), LUA_ERRRUN) << code;
    std::size_t length = 0;
    const char* text = lua_tolstring(lua.L, -1, &length);
    return text ? std::string(text, length) : "(no string)";
}

TEST(LuaText, TheHandlerWritesTheErrorAndATraceback)
{
    LuaTestState lua;
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"error(nil)", "An unknown error has triggered the lua error handler"},
        {"error()", "An unknown error has triggered the lua error handler"},
        {"error({code = 5})", "Error: {['code']=5}"},
        {"error(42)", "Error: 42"},
        {"error(true)", "Error: true"},
        {"error('plain', 0)", "plain"},
        {"error(setmetatable({}, {__tostring = function() return 'custom' end}))", "Error: custom"},
        {"local x = nil; return x.y", "[string \"test\"]:1: attempt to index a nil value (local 'x')"},
    };
    for (const auto& c : cases) {
        const std::string text = handled(lua, c.code);
        EXPECT_EQ(text.rfind(std::string(c.message) + "\nstack traceback:\n\t", 0), 0u) << c.code << ": " << text;
        EXPECT_NE(text.find("in main chunk"), std::string::npos) << c.code << ": " << text;
    }
    // The bytes of a message survive, NUL included.
    const std::string nul = handled(lua, "error('a\\0b', 0)");
    EXPECT_EQ(nul.substr(0, 4), std::string("a\0b\n", 4));
}

TEST(LuaText, StatusCodesOfLuaCalls)
{
    const int codes[] = {0, 0, 41, 40, 32, 30, 26, 32, 20};
    for (int status = 0; status <= 8; ++status)
        EXPECT_EQ(luaStatusToStatusCode(status), codes[status]) << status;
    EXPECT_EQ(luaStatusToStatusCode(-1), 20);
}

TEST(LuaText, RoundToInteger)
{
    const struct {
        Value value;
        int64_t integer;
    } cases[] = {
        {Value::fromDouble(2.5), 3},
        {Value::fromDouble(-2.5), -3},
        {Value::fromDouble(2.4999), 2},
        {Value::fromDouble(-0.5), -1},
        {Value::fromDouble(1e15 + 0.5), 1000000000000001},
        {Value::fromDouble(1e300), INT64_MIN},
        {Value(int32_t(-7)), -7},
        {Value(int32_t(INT32_MIN)), INT32_MIN},
        {Value::fromInteger((int64_t(1) << 47) - 1), (int64_t(1) << 47) - 1},
        {Value::fromInteger(-(int64_t(1) << 47)), -(int64_t(1) << 47)},
        {Value::fromInteger(-(int64_t(1) << 40) - 3), -(int64_t(1) << 40) - 3},
        {Value(true), 0x000200000001}, // any other boxed word: its low 48 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(Value::roundToInteger(c.value), c.integer) << std::hex << c.value.word();
}

// ---- string literals -----------------------------------------------------------

TEST(LuaText, QuotedStrings)
{
    EXPECT_EQ(quoteLuaString(std::string("a'b\\c\n"), '\''), "a\\'b\\\\c\\n");
    EXPECT_EQ(quoteLuaString(std::string("a'b\\c\n"), '"'), "a'b\\\\c\\n");
    EXPECT_EQ(quoteLuaString(std::string("a'\"\n", 4), 0), std::string("a'\"\n"));
    EXPECT_EQ(quoteLuaString(std::string("\x00\x07\x0d\x0e\x7f\xe9", 6), '\''), "\\000\\a\\r\\014\\127\\233");
}

// Every byte alone, all of them in one string, and the six-character
// example, quoted in both quotes and loaded back by the reference
// interpreter through load: the same bytes come out.
TEST(LuaText, QuotedStringsLoadBackInTheReferenceInterpreter)
{
    std::vector<std::string> strings;
    for (int b = 0; b < 256; ++b)
        strings.push_back(std::string(1, char(b)));
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    strings.push_back(all);
    strings.push_back("a'b\\c\n");

    std::ostringstream script, expected;
    script << "local cases = {\n";
    for (const char quote : {'\'', '"'}) {
        for (const std::string& s : strings) {
            const std::string literal = quote + quoteLuaString(s, quote) + quote;
            ASSERT_EQ(literal.find("]=]"), std::string::npos);
            for (const char c : literal)
                ASSERT_TRUE(c >= 0x20 && c <= 0x7e) << "only printable characters in a literal";
            script << "[=[" << literal << "]=],\n";
            for (std::size_t i = 0; i < s.size(); ++i)
                expected << (i ? " " : "") << int(static_cast<unsigned char>(s[i]));
            expected << "\n";
        }
    }
    script << "}\n"
              "for _, literal in ipairs(cases) do\n"
              "  local s = assert(load('return ' .. literal))()\n"
              "  local bytes = {}\n"
              "  for i = 1, #s do bytes[i] = s:byte(i) end\n"
              "  io.write(table.concat(bytes, ' '), '\\n')\n"
              "end\n";
    const std::string path = testing::TempDir() + "quoted_strings.lua";
    std::ofstream(path, std::ios::binary) << script.str();

    FILE* pipe = popen((std::string(OSC_LUA_INTERPRETER) + " " + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    std::remove(path.c_str());
    EXPECT_EQ(output, expected.str());
}

} // namespace
