// require over device-support packs, the program's scripts folder and
// package.path, and the device database module tdb, in bare states set up
// with just these modules and a door to the program that knows two packs:
// "p" and "d", the latter registered for the device type "dtype1".

#include "TaskTestSupport.h"

#include "scripting/LuaPackSearcher.h"
#include "scripting/LuaTdbModule.h"
#include "scripting/LuaModule.h"
#include "session/DeviceInfo.h"
#include "tagdb/TagDB.h"
#include "tests/scripting/lua/LuaTestState.h"
#include "tests/support/MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

const QString kPacks = QStringLiteral(OSC_PACK_FIXTURES);
const QString kFolders = QStringLiteral(OSC_SCRIPT_FOLDERS);

class PackHost : public RecordingScriptHost
{
public:
    PackHost()
    {
        packs = {{QStringLiteral("p"), kPacks + QStringLiteral("/p")},
                 {QStringLiteral("d"), kPacks + QStringLiteral("/d")}};
        database.loadFile("", (kPacks + QStringLiteral("/d/firmware/connect.tdb")).toStdString());
        database.loadFile("d", (kPacks + QStringLiteral("/d/db/d.tdb")).toStdString());
    }

    ScriptPack packByName(const QString& name) const override
    {
        ++packLookups;
        const auto found = packs.find(name);
        return found == packs.end() ? ScriptPack{} : ScriptPack{found.key(), found.value()};
    }
    ScriptPack packForDevice(const QString& deviceType) const override
    {
        ++packLookups;
        return deviceType == QStringLiteral("dtype1") ? packByName(QStringLiteral("d")) : ScriptPack{};
    }
    const TagDB* tagDatabase() const override { return &database; }
    QString scriptFolder() override { return kFolders + QStringLiteral("/user"); }

    QMap<QString, QString> packs;
    TagDB database;
    mutable int packLookups = 0;
};

// A session whose device has the type.
Session* addTypedSession(PackHost& host, int id, const char* type)
{
    Session* session = host.addSession(id);
    kest::Value record = kest::Value::makeMap();
    record.set(kest::Value::fromStatic("type"), kest::Value::fromStatic(type), false);
    session->deviceInfo()->update(QStringLiteral("COM3"), record);
    return session;
}

int setUpModules(lua_State* L)
{
    installPackSearcher(L);
    pushTdbModule(L);
    luamodule::registerModule(L, "tdb");
    return 0;
}

// A bare state with require and tdb, owned by session sessionId (no _sid
// for 0), and the globals PACKS and FOLDERS naming the fixture folders.
struct ModuleState : LuaTestState {
    explicit ModuleState(lua_Integer sessionId)
    {
        if (sessionId) {
            lua_pushinteger(L, sessionId);
            lua_setfield(L, LUA_REGISTRYINDEX, "_sid");
        }
        lua_pushcfunction(L, luabind::wrap<setUpModules>);
        EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK) << lua_tostring(L, -1);
        setGlobal("PACKS", kPacks);
        setGlobal("FOLDERS", kFolders);
    }
    void setGlobal(const char* name, const QString& value)
    {
        lua_pushstring(L, value.toUtf8().constData());
        lua_setglobal(L, name);
    }
};

struct Require : ::testing::Test {
    Require()
    {
        addTypedSession(host, 1, "ptype-unregistered");
        addTypedSession(host, 2, "dtype1");
    }
    PackHost host;
};

// The session of each case: 1 has a device type without pack, 2 one with
// pack d, 0 is a state that belongs to no session.
struct Case {
    int session;
    const char* code;
    const char* results;
};

TEST_F(Require, FindsModulesInPacksTheProgramFolderAndThePath)
{
    const Case cases[] = {
        // cached: the file runs once
        {1, "local a = require('counted') local b = require('counted') return _G.loads, a == b", "1,true"},
        // a pack named in the name
        {1, "return require('p/util'), package.loaded['p/util']", "p util,p util"},
        {1, "return select(2, pcall(function() return require('nosuchpack/x') end))",
         "lua: error: Device support pack not found"},
        {1, "return select(2, pcall(function() return require('p/a/b') end))", "lua: error: Module not found: p/a/b"},
        {1, "local m = require('p/a.b') return m.name, m.args[1], m.args[2]:sub(-#'/p/scripts/a/b.lua')",
         "p a/b,a.b,/p/scripts/a/b.lua"},
        {1, "return require('p/a').name", "p a/init"},
        // dots are folders, below the program folder too; a folder's init
        {1, "return require('dotted.name'), require('nested.deep')", "dotted/name,nested/deep/init"},
        {1, "return require('nothing'), package.loaded.nothing", "true,true"},
        // a module of pack p looks in p first; its key names the pack
        {1, "local m = require('p/user') return m.util, package.loaded['p/util'], package.loaded.util, m.pack",
         "p util,p util,nil,p"},
        // the session's device type has pack d: plain names look there first
        {2, "return require('foo'), package.loaded['d/foo'], package.loaded.foo", "d foo,d foo,nil"},
        {1, "return select(2, pcall(function() return require('foo') end))", "lua: error: Module not found: foo"},
        {0, "return select(2, pcall(function() return require('foo') end))", "lua: error: Module not found: foo"},
        // a module of the program folder uses no pack, even in a pack's session
        {2,
         "local m = require('appmod') return m.pack == '', m.path == '', m.util, package.loaded.util, "
         "package.loaded['d/util'], m.name, _G.leaked, package.loaded['d/appmod'] == m",
         "true,true,program util,program util,nil,appmod,nil,true"},
        // the module sees the file it was found in
        {1, "return require('appmod').file:sub(-#'/scripts/appmod.lua')", "/scripts/appmod.lua"},
        // package.path: the user folder, and what the script puts there
        {1, "local m = require('userthing') return m.pack, m.path", "nil,nil"},
        {1, "return select(2, pcall(function() return require('moved') end))", "lua: error: Module not found: moved"},
        {1, "package.path = FOLDERS .. '/elsewhere/?.lua' return require('moved')", "elsewhere"},
        {1, "package.path = 5 return select(2, pcall(function() return require('moved') end))",
         "lua: error: Module not found: moved"},
        {1, "package.extra = 1 return package.extra, package.loaded == package.loaded, type(package.path)",
         "nil,true,string"},
        // a module found along the path from a pack's module keeps the pack
        {1,
         "package.path = FOLDERS .. '/user/?.lua' local env = setmetatable({['_REQUIRE.PACK'] = 'p', "
         "['_REQUIRE.PACKPATH'] = 'nowhere/?.lua'}, {__index = _G}) "
         "local m = load('return require(\"userthing\")', 'x', 't', env)() "
         "return m.pack, m.path, package.loaded['p/userthing'] == m",
         "p,nowhere/?.lua,true"},
        // the global of require(name, true)
        {1, "require('m', true) return m.name", "m"},
        {1, "require('m', 1, true) return m.name", "m"},
        {1, "require('m', true, 1) return m", "nil"},
        {1, "require('m') require('m', true) return m", "nil"},
        {2, "require('util', true) return _G['d/util']", "d util"},
        // the caller's environment
        {1, "return select(2, pcall(require, 'm'))", "Optional has no value"},
        {1, "return pcall(function() return require('m') end)", "true,{[name]=m}"},
        // bad names: nothing is searched, nothing cached
        {1, "return select(2, pcall(function() return require(5) end))", "bad argument #1 to 'require' (not a string)"},
        {1,
         "local out = {} for _, n in ipairs{'a:b', 'a;b', 'a?b', 'a\\\\b', 'p/a?b'} do "
         "out[#out + 1] = select(2, pcall(function() return require(n) end)) end "
         "return table.concat(out, '|'), package.loaded['a:b'], package.loaded['p/a?b']",
         "lua: error: Module not found: a:b|lua: error: Module not found: a;b|lua: error: Module not found: "
         "a?b|lua: error: Module not found: a\\b|lua: error: Module not found: p/a?b,nil,nil"},
    };
    for (const Case& c : cases) {
        ModuleState state(c.session);
        EXPECT_EQ(state.results(c.code), c.results) << c.code;
    }
}

TEST_F(Require, AModuleThatFailsIsLoggedAndNotCached)
{
    MessageCapture capture;
    ModuleState state(1);
    const std::string message = state.results("return select(2, pcall(function() return require('raises') end))");
    EXPECT_NE(message.find("module failed"), std::string::npos) << message;
    EXPECT_NE(message.find("stack traceback:"), std::string::npos) << message;
    const QStringList warnings = capture.texts(QtWarningMsg);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("require('raises'): Lua error: "))) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("module failed")));
    EXPECT_EQ(state.results("return package.loaded.raises"), "nil");
    // A second try runs the module again, as nothing was cached.
    state.results("pcall(function() return require('raises') end)");
    EXPECT_EQ(capture.texts(QtWarningMsg).size(), 2);
}

TEST_F(Require, PrecompiledModulesAreRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("source.lua"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("return 'compiled'\n");
    file.close();
    QProcess compiler;
    compiler.start(QStringLiteral(OSC_LUA_COMPILER),
                   {QStringLiteral("-o"), folder.filePath(QStringLiteral("compiled.lua")), source});
    ASSERT_TRUE(compiler.waitForFinished(30000));
    ASSERT_EQ(compiler.exitCode(), 0);

    ModuleState state(1);
    state.setGlobal("TEMP", folder.path());
    EXPECT_EQ(state.results("package.path = TEMP .. '/?.lua' return require('source')"), "compiled");
    const std::string message =
        state.results("return select(2, pcall(function() return require('compiled') end)), package.loaded.compiled");
    EXPECT_NE(message.find("attempt to load a binary chunk"), std::string::npos) << message;
    EXPECT_EQ(message.substr(message.size() - 4), ",nil");
}

TEST_F(Require, ACachedModuleNeedsNoPackLookup)
{
    ModuleState state(2);
    EXPECT_EQ(state.results("return require('p/util')"), "p util");
    const int lookups = host.packLookups;
    EXPECT_EQ(state.results("return require('p/util')"), "p util");
    EXPECT_EQ(host.packLookups, lookups + 1); // the name's pack only: no search, no device pack
}

struct Tdb : ::testing::Test {
    PackHost host;
    ModuleState state{1};
};

TEST_F(Tdb, ReadsNamesTagsAndValuesByArgumentType)
{
    const struct {
        const char* code;
        const char* results;
    } cases[] = {
        // keys: sorted, each once, the default segment's names too
        {"return table.concat(tdb.keys('connectMode.*'), ' ')", "connectMode.serial connectMode.tcp connectMode.usb"},
        {"return table.concat(tdb.keys('connect'), ' ')", "connect"},
        {"return #tdb.keys('connect?')", "0"},
        {"return table.concat(tdb.keys('d', '*'), ' ')",
         "connect connectMode.serial connectMode.tcp connectMode.usb connectModeX d.only firmware.rate limits "
         "shared.entry"},
        {"return table.concat(tdb.keys('nosuchsegment', 'connectMode.t*'), ' ')", "connectMode.tcp"},
        {"return table.concat(tdb.keys('connectMode.t*', 5), ' ')", "connectMode.tcp"},
        {"return select(2, pcall(tdb.keys, 5))", "bad argument #1 to 'tdb.keys' (not a string)"},
        {"return select(2, pcall(tdb.keys))", "bad argument #1 to 'tdb.keys' (not a string)"},
        // tags: the named segment only
        {"return tdb.tags('d', 'connect')", "nil"},
        {"return #tdb.tags('connect')", "0"},
        {"return table.concat(tdb.tags('d', 'shared.entry'), ' ')", "dev mode"},
        {"return table.concat(tdb.tags('limits', {}), ' ')", "dev"},
        {"return tdb.tags('nosuchentry')", "nil"},
        {"return select(2, pcall(tdb.tags, {}))", "bad argument #1 to 'tdb.tags' (not a string)"},
        // query: the tag table decides the form
        {"return tdb.query('connect')", "nil"},
        {"return tdb.query('connect', 'x')", "nil"},
        {"return tdb.query('connect', {})", "exact"},
        {"return tdb.query('connectMode.usb', {})", "nil"},
        {"return tdb.query('connectMode.usb', {dev = 'dtype2'})", "usb"},
        {"return tdb.query('d', 'shared.entry', {dev = 'dtype1'})", "d dtype1"},
        {"return tdb.query('d', 'shared.entry', {dev = 'dtype2', mode = 'factory'})", "d factory"},
        {"return tdb.query('d', 'shared.entry', {dev = 'dtype2'})", "default shared"},
        {"return tdb.query('d', 'connect', {})", "exact"},
        {"return tdb.query('d', 5, {})", "nil"},
        {"return select(2, pcall(tdb.query, 5, {}))", "bad argument #1 to 'tdb.query' (not a string)"},
        // tag values: strings only
        {"return tdb.query('firmware.rate', {fw = 1})", "nil"},
        {"return getmetatable(tdb.query('firmware.rate', {fw = '1'})).__name", "OsVector"},
        {"return tdb.query('firmware.rate', {[1] = '1', fw = {}})", "nil"},
        // value kinds
        {"local m = tdb.query('connectMode.serial', {}) return type(m), m.baud, m.frame", "table,57600,8N1"},
        {"return getmetatable(tdb.query('limits', {dev = 'dtype1'})).__name, tostring(tdb.query('limits', {dev = "
         "'dtype1'}))",
         "OsVector,10[mA]"},
        {"return tostring(tdb.query('d', 'limits', {}))", "0[mA]"},
        // the module table takes no new keys
        {"tdb.extra = 1 return tdb.extra", "nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(state.results(c.code), c.results) << c.code;
}

TEST_F(Tdb, WithoutADatabaseNothingIsFound)
{
    ScriptHost* previous = ScriptHost::install(nullptr);
    EXPECT_EQ(state.results("return #tdb.keys('*'), tdb.tags('connect'), tdb.query('connect', {})"), "0,nil,nil");
    ScriptHost::install(previous);
}

} // namespace
