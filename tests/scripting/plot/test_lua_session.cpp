// The Lua module Session and its variables: constructors, the methods on
// live, unknown and closed sessions, and Session.Vars over the session's
// variable table, whose secret entries scripts cannot read.

#include "PlotScene.h"

#include "app/Application.h"
#include "app/settings/Preferences.h"
#include "core/nvdb/NVDB.h"
#include "scripting/LuaModule.h"
#include "scripting/LuaSession.h"

#include <QSignalSpy>

namespace {

using SessionModule = PlotScene;

TEST_F(SessionModule, ConstructorsTakeIntegersOnly)
{
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return Session().sid .. ' ' .. session.sid .. ' ' .. Session.new().sid", "1 1 1"},
        {"return Session(5).sid .. ' ' .. Session.new(6).sid .. ' ' .. Session:new(7).sid", "5 6 7"},
        {"local s = Session(5) return tostring(getmetatable(s) == Session.mt and getmetatable(s.vars) == "
         "Session.Vars.mt) .. ' ' .. s.vars.sid",
         "true 5"},
        {"return Session.Vars(4).sid .. ' ' .. Session.Vars:new(3).sid .. ' ' .. Session.Vars.new().sid", "4 3 1"},
        {"local v = Session.Vars(4) local n = 0 for k in pairs(v) do n = n + 1 end return tostring(n)", "1"},
        // Without Session.Vars an object has no vars.
        {"Session.Vars = nil return tostring(Session(2).vars)", "nil"},
        {"getmetatable(Session.Vars).__call = function() error('no') end return tostring(Session(2).vars == nil)",
         "false"},
        {"Session.Vars.new = function() error('no') end return tostring(Session(2).vars)", "nil"},
        // Writes to the module tables and new keys of objects are dropped.
        {"Session.other = 1 Session.Vars.other = 1 local s = Session(2) s.extra = 1 "
         "return tostring(rawget(Session, 'other')) .. tostring(rawget(Session.Vars, 'other')) .. tostring(s.extra)",
         "nilnilnil"},
        {"local s = Session(2) s.sid = 3 return tostring(s.sid)", "3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(run(QString::fromUtf8(c.code))), c.expected) << c.code;

    const struct {
        const char* code;
        const char* message;
    } failing[] = {
        {"Session(2.0)", "lua: error: Expected integer"},
        {"Session('x')", "lua: error: Expected integer"},
        {"Session(Session())", "lua: error: Expected integer"},
        {"Session(nil)", "lua: error: Expected integer"},
        {"Session.new(2.5)", "lua: error: Expected integer"},
        {"Session.Vars('3')", "lua: error: Expected integer"},
        {"Session.Vars(1.0)", "lua: error: Expected integer"},
        {"package.loaded.Session = nil Session()", "lua: error: Session library not loaded"},
        {"Session.mt = nil Session()", "lua: error: Session library not loaded"},
        {"local V = Session.Vars Session.Vars = nil V.new(1)", "lua: error: Session.Vars library not loaded"},
        {"Session.Vars.mt = nil Session.Vars(1)", "lua: error: Session.Vars library not loaded"},
        {"package.loaded.Session = nil Session.Vars(1)", "lua: error: Session library not loaded"},
    };
    for (const auto& c : failing)
        EXPECT_EQ(errorOf(run(QString::fromUtf8(c.code))), c.message) << c.code;
}

TEST_F(SessionModule, MethodsOnTheSessionAndOnIdsWithoutOne)
{
    session->setTitle(QStringLiteral("Bench unit"));
    QSignalSpy titles(session, &Session::titleChanged);
    EXPECT_EQ(textOf(run(QStringLiteral(
                  "local t = session:getTitle() session:setTitle('Renamed \u00e9') session:setTitle('Renamed \u00e9') "
                  "session:setVisible(false) return t .. '|' .. tostring(session:isValid())"))),
              "Bench unit|true");
    EXPECT_EQ(session->title(), QStringLiteral("Renamed \u00e9"));
    EXPECT_EQ(titles.count(), 1);
    EXPECT_FALSE(session->visible());

    const struct {
        const char* code;
        const char* message;
    } failing[] = {
        {"Session(5):getTitle()", "lua: error: Invalid session id: 5"},
        {"Session(5):setTitle('x')", "lua: error: Invalid session id: 5"},
        {"Session(5):setVisible(true)", "lua: error: Invalid session id: 5"},
        {"Session(0):getTitle()", "lua: error: Invalid session id: 0"},
        {"local s = Session(1) s.sid = 1.5 s:getTitle()", "lua: error: Invalid session id: 0"},
        {"local s = Session(1) s.sid = nil s:setTitle('x')", "lua: error: Invalid session id: 0"},
        {"session.getTitle()", "lua: error: Colon operator required"},
        {"session.isValid(5)", "lua: error: Colon operator required"},
        {"session.close()", "lua: error: Colon operator required"},
    };
    for (const auto& c : failing)
        EXPECT_EQ(errorOf(run(QString::fromUtf8(c.code))), c.message) << c.code;
    for (const char* code : {"session:setTitle(5)", "session:setVisible(1)", "session:setVisible()"}) {
        const std::string message = errorOf(run(QString::fromUtf8(code)));
        EXPECT_NE(message.find("bad argument #1"), std::string::npos) << code << ": " << message;
    }
    EXPECT_EQ(session->title(), QStringLiteral("Renamed \u00e9"));

    // A task's own lookups (its result line) are counted apart.
    int before = host.lookups;
    run(QStringLiteral("return 'x'"));
    const int taskLookups = host.lookups - before;
    before = host.lookups;
    EXPECT_EQ(textOf(run(QStringLiteral("local s = Session(1) s.sid = 1.5 return tostring(s:isValid()) .. "
                                        "tostring(Session(0):isValid()) .. tostring(Session(-2):isValid())"))),
              "falsefalsefalse");
    EXPECT_EQ(host.lookups - before, taskLookups) << "no GUI step for an id of 0 or less";
    EXPECT_EQ(textOf(run(QStringLiteral("return tostring(Session(5):isValid())"))), "false");
}

TEST_F(SessionModule, AClosedSessionIsInvalidButQuietToCloseFocusAndHighlight)
{
    addSession(3);
    ASSERT_TRUE(run(QStringLiteral("return Session(3):isValid()")).toBool(false));
    host.removeSession(3);
    EXPECT_EQ(textOf(run(QStringLiteral("local s = Session(3) s:close() s:focus() s:highlight() "
                                        "return tostring(s:isValid())"))),
              "false");
    EXPECT_EQ(errorOf(run(QStringLiteral("Session(3):getTitle()"))), "lua: error: Invalid session id: 3");
    EXPECT_TRUE(host.sessionHost.aborted.isEmpty());
}

TEST_F(SessionModule, CloseOnlyWhenClosable)
{
    Session* pinned = host.addSession(2);
    new SessionLuaAPI(pinned);
    pinned->setClosable(false);
    Session* plain = host.addSession(3);
    new SessionLuaAPI(plain);
    QSignalSpy pinnedClosed(pinned, &Session::closed);
    QSignalSpy plainClosed(plain, &Session::closed);
    EXPECT_TRUE(
        run(QStringLiteral("Session(2):close() Session(3):close() Session(0):close() return true")).toBool(false));
    EXPECT_TRUE(waitUntil([&] { return plainClosed.count() == 1; }));
    EXPECT_EQ(pinnedClosed.count(), 0);
    EXPECT_EQ(host.sessionHost.aborted, QList<int>{3});
}

TEST_F(SessionModule, VariablesReadAndWriteTheSessionsTable)
{
    const QSharedPointer<ValueTable> vars = session->vars();
    QSignalSpy changes(vars.data(), &ValueTable::valueChanged);
    EXPECT_EQ(
        textOf(run(QStringLiteral("local v = session.vars v.speed = 12 v.mode = 'fast' v.list = {1, 2} "
                                  "return v.speed .. ' ' .. v.mode .. ' ' .. v.list[2] .. ' ' .. tostring(v.never)"))),
        "12 fast 2 nil");
    EXPECT_EQ(vars->value(QStringLiteral("speed")).toInt(0), 12);
    EXPECT_EQ(textOf(vars->value(QStringLiteral("mode"))), "fast");
    EXPECT_EQ(speed->property("value").toInt(), 12) << "the page's variable element sees it";
    EXPECT_EQ(changes.count(), 3);

    // Names that are no strings are neither read nor written; nil adds nothing.
    changes.clear();
    EXPECT_EQ(textOf(run(QStringLiteral("local v = session.vars v[1] = 5 v[true] = 1 v.unset = nil "
                                        "return tostring(v[1]) .. tostring(v[2.5]) .. tostring(v.unset)"))),
              "nilnilnil");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(vars->value(QStringLiteral("1")).isNull());

    // Clearing a set variable replaces it by null.
    EXPECT_EQ(textOf(run(QStringLiteral("session.vars.mode = nil return tostring(session.vars.mode)"))), "nil");
    EXPECT_TRUE(vars->value(QStringLiteral("mode")).isNull());
    EXPECT_EQ(changes.count(), 1);

    // sid is the object's own field, and retargets it.
    Session* other = addSession(2)->session();
    EXPECT_EQ(textOf(run(QStringLiteral("local v = Session.Vars(1) local before = v.sid v.sid = 2 v.speed = 7 "
                                        "return before .. ' ' .. v.sid"))),
              "1 2");
    EXPECT_EQ(other->vars()->value(QStringLiteral("speed")).toInt(0), 7);
    EXPECT_TRUE(other->vars()->value(QStringLiteral("sid")).isNull());
    EXPECT_EQ(vars->value(QStringLiteral("speed")).toInt(0), 12);

    const struct {
        const char* code;
        const char* message;
    } failing[] = {
        {"return Session.Vars(9).speed", "lua: error: Invalid session id: 9"},
        {"Session.Vars(9).speed = 1", "lua: error: Invalid session id: 9"},
        {"Session.Vars(0).speed = 1", "lua: error: Invalid session id: 0"},
        {"local v = Session.Vars(1) v.sid = nil return v.speed", "lua: error: Invalid session id: 0"},
    };
    for (const auto& c : failing)
        EXPECT_EQ(errorOf(run(QString::fromUtf8(c.code))), c.message) << c.code;
}

TEST_F(SessionModule, TheDevicePasswordIsWriteOnly)
{
    EXPECT_EQ(textOf(run(QStringLiteral("session.vars['connection.password'] = '314159' "
                                        "return tostring(session.vars['connection.password']) .. ' ' .. "
                                        "tostring(Session.Vars(1)['connection.password'])"))),
              "nil nil");
    EXPECT_EQ(textOf(session->vars()->value(QStringLiteral("connection.password"))), "314159")
        << "the connection still reads it";
    EXPECT_EQ(errorOf(run(QStringLiteral("return Session.Vars(9)['connection.password']"))),
              "lua: error: Invalid session id: 9");
}

// Focus and highlight reach the main window through the application's
// signals, for any id above 0.
struct SessionInApplication : ::testing::Test {
    kest::NVDB store{nullptr};
    Preferences preferences{nullptr, &store};
    struct TestApplication : Application {
        using Application::setPreferences;
    } app;
    TaskManager manager;

    SessionInApplication()
    {
        QtValue::registerMetaTypes();
        app.setPreferences(&preferences);
    }
    ~SessionInApplication() override
    {
        manager.abortAll();
        EXPECT_TRUE(waitUntil([&] { return manager.rowCount() == 0; }));
    }
};

TEST_F(SessionInApplication, FocusAndHighlightEmitTheApplicationsSignals)
{
    Session* session = app.addSession(app.createSession(QStringLiteral("COM7"), QStringLiteral("TabDevice.qml"), true));
    QSignalSpy focused(&app, &Application::focusSession);
    QSignalSpy highlighted(&app, &Application::highlightSession);
    TaskSetup setup{"Session(42):focus() Session():highlight() Session(0):focus() Session(-1):highlight() "
                    "local s = Session(1) s.sid = 'x' s:focus() return true"};
    setup.sessionId = session->sessionId();
    setup.more = [](lua_State* L) {
        pushSessionModule(L);
        luamodule::registerModule(L, "Session");
    };
    EXPECT_TRUE(runToEnd(manager, session, setup, logWord(0x10000004, 1)).toBool(false));
    EXPECT_TRUE(waitUntil([&] { return focused.count() == 1 && highlighted.count() == 1; }));
    ASSERT_EQ(focused.count(), 1);
    EXPECT_EQ(focused.first().first().toInt(), 42);
    ASSERT_EQ(highlighted.count(), 1);
    EXPECT_EQ(highlighted.first().first().toInt(), session->sessionId());
}

} // namespace
