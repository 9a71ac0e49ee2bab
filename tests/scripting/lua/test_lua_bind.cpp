// The binding layer: exceptions become Lua errors without skipping a
// destructor, typed readers refuse with their reasons, userdata are used only
// when they are what they claim, protected calls report their status.
#include "LuaTestState.h"

#include <stdexcept>

namespace {

// ---- the exception barrier ---------------------------------------------------

int g_guardsMade = 0;
// The two counters are reset before each case and compared with each other, so a destructor
// skipped during unwinding or run twice shows up as a mismatch.
int g_guardsDestroyed = 0;

// Each throwing body below creates one Guard before it throws, so its destructor runs only if the
// exception unwinds normally through the wrapped frame.
struct Guard {
    Guard() { ++g_guardsMade; }
    ~Guard() { ++g_guardsDestroyed; }
};

// A std::runtime_error; the test expects its what() text behind the "lua: error: " prefix.
int throwRuntime(lua_State*)
{
    Guard g;
    throw std::runtime_error("runtime failure");
}
int throwString(lua_State*)
{
    Guard g;
    throw std::string("string failure");
}
// A string literal is thrown as const char*; its text reaches Lua with the same prefix as the
// std::string case.
int throwChars(lua_State*)
{
    Guard g;
    throw "chars failure";
}
// An int carries no message, so the test expects the generic "Caught (...) exception" text.
int throwInt(lua_State*)
{
    Guard g;
    throw 42;
}
int throwProgramError(lua_State*)
{
    Guard g;
    throw luabind::Error("Colon operator required");
}
// The test expects a LayerError's text to reach Lua exactly as given, without the "lua: error: "
// prefix that luabind::Error gets.
int throwLayerError(lua_State*)
{
    Guard g;
    throw luabind::LayerError("sol: cannot write to a readonly property");
}
// A body that runs Lua code which fails inside a nested bound function: the
// inner error stays inside the protected call, the outer body goes on.
int nestedFailure(lua_State* L)
{
    Guard g;
    // This global is the wrapped throwRuntime defined by the test, so the inner call runs a second
    // Guard. That is why this case expects two guards.
    lua_getglobal(L, "throwRuntime");
    // With Handler::None the message carries no traceback. The status is LUA_ERRRUN, which is 2,
    // giving the expected "2 lua: error: runtime failure".
    const int status = luabind::callProtected(L, 0, 0, luabind::Handler::None);
    // The error message is left on top of the stack by the failed call; it is read here before the
    // formatted result is pushed above it.
    const std::string message = lua_tostring(L, -1);
    // Only the formatted string, now on top, is returned, so the outer pcall sees success with
    // this text.
    lua_pushfstring(L, "%d %s", status, message.c_str());
    return 1;
}
// A body that fails after a Lua error came back from a protected call.
int rethrowLuaError(lua_State* L)
{
    Guard g;
    // Level 0 keeps position information out of the message, so it is exactly "inner".
    luaL_loadstring(L, "error('inner', 0)");
    // The Lua error becomes a C++ exception here. The wrapper turns it back into a Lua error,
    // giving "lua: error: inner".
    if (luabind::callProtected(L, 0, 0, luabind::Handler::None) != LUA_OK)
        throw luabind::Error(lua_tostring(L, -1));
    return 0;
}

TEST(LuaBind, ExceptionsBecomeLuaErrorsAndEveryGuardIsDestroyedOnce)
{
    LuaTestState lua;
    lua.define("throwRuntime", luabind::wrap<throwRuntime>);
    lua.define("throwString", luabind::wrap<throwString>);
    lua.define("throwChars", luabind::wrap<throwChars>);
    lua.define("throwInt", luabind::wrap<throwInt>);
    lua.define("throwProgramError", luabind::wrap<throwProgramError>);
    lua.define("throwLayerError", luabind::wrap<throwLayerError>);
    lua.define("nestedFailure", luabind::wrap<nestedFailure>);
    lua.define("rethrowLuaError", luabind::wrap<rethrowLuaError>);
    // Each case names a global to call under pcall, the text results() should give, and how many
    // Guards that call builds.
    const struct {
        const char* call;
        const char* result;
        int guards;
    } cases[] = {
        {"throwRuntime", "false,lua: error: runtime failure", 1},
        {"throwString", "false,lua: error: string failure", 1},
        {"throwChars", "false,lua: error: chars failure", 1},
        {"throwInt", "false,Caught (...) exception", 1},
        {"throwProgramError", "false,lua: error: Colon operator required", 1},
        {"throwLayerError", "false,sol: cannot write to a readonly property", 1},
        {"nestedFailure", "true,2 lua: error: runtime failure", 2},
        {"rethrowLuaError", "false,lua: error: inner", 1},
    };
    for (const auto& c : cases) {
        // Counters are reset per case so each expectation counts only that call's guards.
        g_guardsMade = g_guardsDestroyed = 0;
        // results() joins the values returned by the chunk with commas, so pcall's status and
        // message appear as "false,<message>".
        EXPECT_EQ(lua.results(std::string("return pcall(") + c.call + ")"), c.result) << c.call;
        EXPECT_EQ(g_guardsMade, c.guards) << c.call;
        EXPECT_EQ(g_guardsDestroyed, c.guards) << c.call;
        // The state goes on working after each failure.
        EXPECT_EQ(lua.results("local t = {} for i = 1, 100 do t[i] = i end return #t, 'ok'"), "100,ok") << c.call;
    }
    // A failure inside a coroutine and in a loop of many calls leaves no
    // guard behind.
    g_guardsMade = g_guardsDestroyed = 0;
    // There are 1000 failing pcalls and one failing coroutine, each building one Guard, giving
    // 1001 guards. coroutine.resume reports the error as false plus the message instead of raising
    // it.
    EXPECT_EQ(lua.results("local n = 0 for i = 1, 1000 do if not pcall(throwRuntime) then n = n + 1 end end "
                          "local co = coroutine.create(throwString) "
                          "return n, coroutine.resume(co)"),
              "1000,false,lua: error: string failure");
    EXPECT_EQ(g_guardsMade, 1001);
    EXPECT_EQ(g_guardsDestroyed, 1001);
}

TEST(LuaBind, AnErrorRaisedWithoutProtectionPanicsWithItsMessage)
{
    // The "threadsafe" death-test style runs the statement in a freshly started child process
    // rather than a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No pcall surrounds lua_error, so the state's panic function runs. The pattern is a regex,
    // hence the escaped parentheses.
    EXPECT_DEATH(
        {
            lua_State* L = luabind::newState();
            lua_pushstring(L, "nobody catches this");
            lua_error(L);
        },
        "PANIC: unprotected error in call to Lua API \\(nobody catches this\\)");
}

// ---- typed readers -----------------------------------------------------------

int appendPoint(lua_State* L)
{
    // The cases show checkNumber refusing a numeric string such as '1' and a missing argument
    // alike with "not a numeric type".
    const double x = luabind::checkNumber(L, 1);
    const double y = luabind::checkNumber(L, 2);
    lua_pushnumber(L, x + y);
    return 1;
}
int readSecond(lua_State* L)
{
    // Reads argument 2 only, so when called as a method its complaint is about the first argument
    // after self.
    lua_pushnumber(L, luabind::checkNumber(L, 2));
    return 1;
}
int readInteger(lua_State* L)
{
    // The cases show 2.0 and 2.5 refused with kNotInteger, but '2' refused as "not a numeric
    // type".
    lua_pushinteger(L, luabind::checkInteger(L, 1));
    return 1;
}
int readInt(lua_State* L)
{
    // checkInt accepts -2147483648 and refuses 2147483648 with kNotInteger, so it keeps to the
    // 32-bit int range.
    lua_pushinteger(L, luabind::checkInt(L, 1));
    return 1;
}
int readString(lua_State* L)
{
    const std::string s = luabind::checkString(L, 1);
    // The length is passed explicitly so an embedded zero byte survives the round trip, as the
    // 'a\0b' case checks.
    lua_pushlstring(L, s.data(), s.size());
    return 1;
}
int readBoolean(lua_State* L)
{
    // A number, even 0, is refused with "not a boolean"; only true and false pass.
    lua_pushboolean(L, luabind::checkBoolean(L, 1));
    return 1;
}
int readTableLike(lua_State* L)
{
    // The cases show a table and io.stdout passing, while a string is refused.
    luabind::checkTableLike(L, 1);
    lua_pushboolean(L, 1);
    return 1;
}
int readRequired(lua_State* L)
{
    // optNumber gives no value for nil, and required() then raises "Optional has no value" against
    // argument 1.
    lua_pushnumber(L, luabind::required(L, 1, luabind::optNumber(L, 1)));
    return 1;
}
int readOptional(lua_State* L)
{
    // Each opt reader turns nil or an absent argument into an empty optional but still refuses a
    // value of the wrong type, as readOptional(1.5) shows.
    const std::optional<lua_Integer> n = luabind::optInteger(L, 1);
    const std::optional<std::string> s = luabind::optString(L, 2);
    const std::optional<bool> b = luabind::optBoolean(L, 3);
    // "-" marks an empty optional, so no arguments give "- - -".
    lua_pushfstring(L, "%s %s %s", n ? std::to_string(*n).c_str() : "-", s ? s->c_str() : "-",
                    b ? (*b ? "true" : "false") : "-");
    return 1;
}

TEST(LuaBind, ReadersRefuseWrongTypesWithTheirReasons)
{
    LuaTestState lua;
    lua.define("appendPoint", luabind::wrap<appendPoint>);
    lua.define("readSecond", luabind::wrap<readSecond>);
    lua.define("readInteger", luabind::wrap<readInteger>);
    lua.define("readInt", luabind::wrap<readInt>);
    // A module in package.loaded, as the program's modules are; a closure,
    // so that it is not the global appendPoint too.
    lua_getglobal(lua.L, "package");
    lua_getfield(lua.L, -1, "loaded");
    lua_createtable(lua.L, 0, 1);
    lua_pushboolean(lua.L, 1);
    // The boolean upvalue makes this a closure, a different function value from the global
    // appendPoint, so any name found for it must come from the module path.
    lua_pushcclosure(lua.L, luabind::wrap<appendPoint>, 1);
    // Index -2 is the new module table under the closure just pushed.
    lua_setfield(lua.L, -2, "point");
    // After point is set, the module table is on top and package.loaded is at -2.
    lua_setfield(lua.L, -2, "tools");
    // Leaves an empty stack for the defines that follow.
    lua_settop(lua.L, 0);
    lua.define("readString", luabind::wrap<readString>);
    lua.define("readBoolean", luabind::wrap<readBoolean>);
    lua.define("readTableLike", luabind::wrap<readTableLike>);
    lua.define("readRequired", luabind::wrap<readRequired>);
    lua.define("readOptional", luabind::wrap<readOptional>);
    // Kept as a std::string so the expected texts can be concatenated with it.
    const std::string integerReason = luabind::kNotInteger;
    const struct {
        const char* code;
        std::string result;
    } cases[] = {
        {"appendPoint(1, 2)", "true,3.000000"},
        {"appendPoint(1, 'x')", "false,bad argument #2 to 'appendPoint' (not a numeric type)"},
        {"appendPoint('1', 2)", "false,bad argument #1 to 'appendPoint' (not a numeric type)"},
        {"appendPoint(1)", "false,bad argument #2 to 'appendPoint' (not a numeric type)"},
        {"readInteger(7)", "true,7"},
        {"readInteger(2.0)", "false,bad argument #1 to 'readInteger' (" + integerReason + ")"},
        {"readInteger(2.5)", "false,bad argument #1 to 'readInteger' (" + integerReason + ")"},
        {"readInteger('2')", "false,bad argument #1 to 'readInteger' (not a numeric type)"},
        {"readInt(-2147483648)", "true,-2147483648"},
        {"readInt(2147483648)", "false,bad argument #1 to 'readInt' (" + integerReason + ")"},
        {"readString('a\\0b') == 'a\\0b'", "true,true"},
        {"readString(5)", "false,bad argument #1 to 'readString' (not a string)"},
        {"readBoolean(false)", "true,false"},
        {"readBoolean(0)", "false,bad argument #1 to 'readBoolean' (not a boolean)"},
        {"readTableLike({})", "true,true"},
        {"readTableLike(io.stdout)", "true,true"},
        {"readTableLike('x')",
         "false,bad argument #1 to 'readTableLike' (value is not a table or a userdata that can behave like one)"},
        {"readRequired(1.5)", "true,1.500000"},
        {"readRequired(nil)", "false,bad argument #1 to 'readRequired' (Optional has no value)"},
        {"readOptional()", "true,- - -"},
        {"readOptional(3, 'x', true)", "true,3 x true"},
        {"readOptional(nil, nil, false)", "true,- - false"},
        {"readOptional(1.5)", "false,bad argument #1 to 'readOptional' (" + integerReason + ")"},
        // A method counts its arguments after self, as Lua's own errors do.
        {"(function() local o = {m = readSecond} return o:m('x') end)()",
         "false,bad argument #1 to 'm' (not a numeric type)"},
        {"(function() local o = {m = appendPoint} return o:m(2) end)()",
         "false,calling 'm' on bad self (not a numeric type)"},
        // Called through pcall it has no name at the call: its global name.
        {"select(2, pcall(appendPoint, 1, {}))", "true,bad argument #2 to 'appendPoint' (not a numeric type)"},
        {"select(2, pcall(package.loaded.tools.point, 1, {}))",
         "true,bad argument #2 to 'tools.point' (not a numeric type)"},
    };
    // Each code fragment runs inside an anonymous function under pcall, so a refusal becomes
    // "false,<message>" instead of failing the chunk.
    for (const auto& c : cases)
        EXPECT_EQ(lua.results(std::string("return pcall(function() return ") + c.code + " end)"), c.result) << c.code;
}

int readSid(lua_State* L)
{
    luabind::checkTableLike(L, 1);
    // An absent field gives an empty optional. The cases show fields read through an __index
    // function, and errors raised there reaching the caller unchanged.
    const std::optional<lua_Integer> sid = luabind::fieldInteger(L, 1, "sid");
    const std::optional<std::string> name = luabind::fieldString(L, 1, "name");
    // "-" marks an absent field, so an empty table yields "- -".
    lua_pushfstring(L, "%s %s", sid ? std::to_string(*sid).c_str() : "-", name ? name->c_str() : "-");
    return 1;
}

TEST(LuaBind, FieldsAreReadThroughIndexInProtectedMode)
{
    LuaTestState lua;
    lua.define("readSid", luabind::wrap<readSid>);
    const std::string integerReason = luabind::kNotInteger;
    const struct {
        const char* code;
        std::string result;
    } cases[] = {
        {"readSid({sid = 4, name = 'a'})", "true,4 a"},
        {"readSid({})", "true,- -"},
        {"readSid(setmetatable({}, {__index = function(t, k) return k == 'sid' and 9 or nil end}))", "true,9 -"},
        {"readSid(setmetatable({}, {__index = function() error('no fields', 0) end}))", "false,no fields"},
        {"readSid({sid = 1.5})", "false,bad field 'sid' (" + integerReason + ")"},
        {"readSid({sid = 'x'})", "false,bad field 'sid' (not a numeric type)"},
        {"readSid({sid = 1, name = 2})", "false,bad field 'name' (not a string)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lua.results(std::string("return pcall(function() return ") + c.code + " end)"), c.result) << c.code;
}

// ---- userdata types ----------------------------------------------------------

int g_probesDestroyed = 0;

// Counts destructions so the tests can see when, and how often, a userdata's destructor ran.
struct Probe {
    static constexpr const char* kTypeName = "Probe";
    // pushUserdata's extra argument, here checkInt's result, is the value this constructor
    // receives.
    explicit Probe(int v) : value(v) {}
    ~Probe() { ++g_probesDestroyed; }
    // Exposed to Lua as the read-only property "value" and doubled by the "twice" method.
    int value;
};

// Same block size as Probe, another type.
struct Decoy {
    static constexpr const char* kTypeName = "Decoy";
    int value = 0;
};

int newProbe(lua_State* L)
{
    // Argument 1 must fit an int; the Probe is built from it and pushed as a full userdata.
    luabind::pushUserdata<Probe>(L, luabind::checkInt(L, 1));
    return 1;
}
int newDecoy(lua_State* L)
{
    // Decoy takes no arguments and starts with value 0.
    luabind::pushUserdata<Decoy>(L);
    return 1;
}
int newLight(lua_State* L)
{
    // Static so the pointer handed to Lua stays valid after the call returns.
    static int somewhere = 0;
    lua_pushlightuserdata(L, &somewhere);
    return 1;
}
int probeValue(lua_State* L)
{
    // checkUserdata raises "expected Probe" for tables, other types, and userdata that only carry
    // Probe's metatable.
    lua_pushinteger(L, luabind::checkUserdata<Probe>(L, 1).value);
    return 1;
}
int probeTwice(lua_State* L)
{
    lua_pushinteger(L, 2 * luabind::checkUserdata<Probe>(L, 1).value);
    return 1;
}

const luabind::Member kProbeMethods[] = {{"twice", luabind::wrap<probeTwice>}};
const luabind::Member kProbeProperties[] = {{"value", luabind::wrap<probeValue>}};
// Probe gets one method and one read-only property; writes to either a known or an unknown key are
// refused.
const luabind::UserType kProbeType{"Probe", luabind::destroyUserdata<Probe>, kProbeMethods, kProbeProperties, {}};
const luabind::UserType kDecoyType{"Decoy", luabind::destroyUserdata<Decoy>, {}, {}, {}};

int registerProbes(lua_State* L)
{
    luabind::registerType(L, kProbeType);
    luabind::registerType(L, kDecoyType);
    luabind::registerType(L, kProbeType); // a second registration changes nothing
    return 0;
}

// Registration runs through a wrapped function under lua_pcall so its failures turn into a status.
// ASSERT_EQ returns only from this helper on failure.
void setUpProbes(LuaTestState& lua)
{
    lua_pushcfunction(lua.L, luabind::wrap<registerProbes>);
    ASSERT_EQ(lua_pcall(lua.L, 0, 0, 0), LUA_OK);
    lua.define("Probe", luabind::wrap<newProbe>);
    lua.define("Decoy", luabind::wrap<newDecoy>);
    // Light userdata in Lua share a single metatable, which is why the test that sets one clears
    // it again.
    lua.define("light", newLight);
    lua.define("probeValue", luabind::wrap<probeValue>);
}

TEST(LuaBind, UserdataHaveTheirMembersAndRefuseWrites)
{
    LuaTestState lua;
    setUpProbes(lua);
    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"local p = Probe(7) return p.value, p:twice(), p.unknown", "7,14,nil"},
        {"local mt = debug.getmetatable(Probe(1)) return mt.__name, mt.__type.name", "Probe,Probe"},
        {"return pcall(function() Probe(1).value = 2 end)", "false,sol: cannot write to a readonly property"},
        {"return pcall(function() Probe(1).other = 2 end)", "false,sol: cannot write to a readonly property"},
        {"return pcall(probeValue, {})", "false,bad argument #1 to 'probeValue' (expected Probe)"},
        {"return pcall(probeValue, Decoy())", "false,bad argument #1 to 'probeValue' (expected Probe)"},
        // A decoy of the same size given the probe's metatable is still refused.
        {"local d = Decoy() debug.setmetatable(d, debug.getmetatable(Probe(1))) return pcall(probeValue, d)",
         "false,bad argument #1 to 'probeValue' (expected Probe)"},
        {"local l = light() debug.setmetatable(l, debug.getmetatable(Probe(1))) "
         "local r = {pcall(probeValue, l)} debug.setmetatable(l, nil) return table.unpack(r)",
         "false,bad argument #1 to 'probeValue' (expected Probe)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lua.results(c.code), c.result) << c.code;
}

// Calling __gc by hand twice destroys the Probe once, and afterwards checkUserdata no longer
// accepts p.
TEST(LuaBind, TheDestructorRunsOnceAlsoWhenGcIsCalledByHand)
{
    g_probesDestroyed = 0;
    {
        LuaTestState lua;
        setUpProbes(lua);
        EXPECT_EQ(lua.results("p = Probe(3) local gc = debug.getmetatable(p).__gc gc(p) gc(p) "
                              "return pcall(probeValue, p)"),
                  "false,bad argument #1 to 'probeValue' (expected Probe)");
        EXPECT_EQ(g_probesDestroyed, 1);
        // The probe's __gc given to a decoy of the same size does nothing.
        EXPECT_EQ(lua.results("local d = Decoy() debug.getmetatable(p).__gc(d) return 'ok'"), "ok");
        EXPECT_EQ(g_probesDestroyed, 1);
        // Two full collections are run so the 50 unreachable probes are finalized, bringing the
        // count from 1 to 51.
        EXPECT_EQ(lua.results("for i = 1, 50 do Probe(i) end collectgarbage() collectgarbage() return 'ok'"), "ok");
        EXPECT_EQ(g_probesDestroyed, 51);
        EXPECT_EQ(lua.results("q = Probe(4) return q.value"), "4");
    }
    // Closing the state finalizes q (52), while p, already destroyed by hand, is not counted
    // again.
    EXPECT_EQ(g_probesDestroyed, 52); // q at close; p not again
}

// Never passed to registerType, so pushing one has no metatable to attach.
struct Unregistered {
    static constexpr const char* kTypeName = "Unregistered";
};

int pushUnregistered(lua_State* L)
{
    luabind::pushUserdata<Unregistered>(L);
    return 1;
}

TEST(LuaBind, AnUnregisteredTypeIsAProgramError)
{
    LuaTestState lua;
    lua.define("pushUnregistered", luabind::wrap<pushUnregistered>);
    // The missing registration surfaces as a luabind::Error, hence the "lua: error: " prefix.
    EXPECT_EQ(lua.results("return pcall(pushUnregistered)"),
              "false,lua: error: userdata type Unregistered is not registered");
}

TEST(LuaBind, TypesIgnoreMetamethodsOnTheRegistry)
{
    LuaTestState lua;
    // A script can reach the registry; the binding reads and writes it raw.
    ASSERT_EQ(lua.run("setmetatable(debug.getregistry(), {__index = function() error('read', 0) end, "
                      "                                   __newindex = function() error('write', 0) end})"),
              LUA_OK);
    setUpProbes(lua);
    lua.define("pushUnregistered", luabind::wrap<pushUnregistered>);
    EXPECT_EQ(lua.results("local p = Probe(5) return p.value, pcall(probeValue, Decoy())"),
              "5,false,bad argument #1 to 'probeValue' (expected Probe)");
    EXPECT_EQ(lua.results("return pcall(pushUnregistered)"),
              "false,lua: error: userdata type Unregistered is not registered");
    EXPECT_EQ(lua.results("return tostring(vector(2, 'V') * 2)"), "4[V]");
}

// ---- protected calls -------------------------------------------------------

TEST(LuaBind, ProtectedCallsUseTheHandlerGlobalAndNameTheirStatus)
{
    LuaTestState lua;
    // With the handler the message carries a traceback.
    ASSERT_EQ(lua.run("error('boom', 0)"), LUA_ERRRUN);
    // rfind with position 0 returning 0 checks that the string starts with the given prefix.
    EXPECT_EQ(std::string(lua_tostring(lua.L, -1)).rfind("boom\nstack traceback:\n\t", 0), 0u)
        << lua_tostring(lua.L, -1);
    // callErrorText prefixes the status kind, "sol: runtime error: ", to the message on top of the
    // stack.
    EXPECT_EQ(luabind::callErrorText(lua.L, LUA_ERRRUN).rfind("sol: runtime error: boom\nstack traceback:", 0), 0u);
    // Without the global (or with Handler::None) the message stays bare.
    lua.results("_G['lua.errHandler'] = nil");
    ASSERT_EQ(lua.run("error('boom', 0)"), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(lua.L, -1), "boom");
    // Reinstalls the handler so the next bare message is due to Handler::None alone.
    installErrorHandler(lua.L);
    luaL_loadstring(lua.L, "error('bare', 0)");
    ASSERT_EQ(luabind::callProtected(lua.L, 0, 0, luabind::Handler::None), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(lua.L, -1), "bare");
    // Results replace function and arguments; the handler leaves no trace.
    lua_settop(lua.L, 0);
    luaL_loadstring(lua.L, "return ..., 'x'");
    lua_pushinteger(lua.L, 5);
    // With the default handler and LUA_MULTRET, the chunk's two results take the place of the
    // function and its one argument.
    ASSERT_EQ(luabind::callProtected(lua.L, 1, LUA_MULTRET), LUA_OK);
    // Reading from index 1 to the top gives exactly "5,x", so no handler function remains below
    // the results.
    EXPECT_EQ(luaResultsToText(lua.L, 1, lua_gettop(lua.L), 0), "5,x");
    // A syntax error, and a status text for an error value that is no string.
    lua_settop(lua.L, 0);
    EXPECT_EQ(lua.run("return +"), LUA_ERRSYNTAX);
    // The chunk name "test" from lua.run shows up in the syntax error's location.
    EXPECT_EQ(luabind::callErrorText(lua.L, LUA_ERRSYNTAX).rfind("sol: syntax error: [string \"test\"]:1:", 0), 0u);
    // A boolean is pushed as the error value; for LUA_ERRMEM the text is just "sol: memory error",
    // with no message appended.
    lua_pushboolean(lua.L, 1);
    EXPECT_EQ(luabind::callErrorText(lua.L, LUA_ERRMEM), "sol: memory error");

    // Each status from 0 to 8 is checked against this table; 8, past the named kinds, maps to
    // "unknown".
    const char* names[] = {"ok", "yielded", "runtime", "syntax", "memory", "handler", "file", "gc", "unknown"};
    for (int status = 0; status <= 8; ++status)
        EXPECT_STREQ(luabind::statusName(status), names[status]) << status;
}

} // namespace
