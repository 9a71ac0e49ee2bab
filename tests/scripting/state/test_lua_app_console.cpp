// The modules app and Console.

#include "StateFixture.h"

#include "scripting/LuaAppModule.h"

#include <QSignalSpy>

namespace {

// Until the Session module is part of every state, the scripts make their
// session objects with this one; new fails for the id 13.
constexpr char kSessionStub[] =
    "Session = {new = function(id) if id == 13 then error('no') end return {sid = id} end}\n";

QString withStub(const char* code) { return QString::fromUtf8(kSessionStub) + QString::fromUtf8(code); }

using AppModule = SessionState;

TEST_F(AppModule, FindAllGivesTheMatchingSessionsInOrder)
{
    host.matches = {3, 13, 1};
    EXPECT_EQ(textOf(run(withStub("local s = app.findAll{} local ids = {} for i, o in ipairs(s) do ids[i] = o.sid end "
                                  "return #s .. ':' .. table.concat(ids, ',')"))),
              "2:3,1");
    EXPECT_TRUE(host.lastCriteria.isMap());
    EXPECT_EQ(run(withStub("return app.find{title = 'x'}.sid")).toInt(0), 3);
    EXPECT_EQ(textOf(host.lastCriteria.get(kest::Value::makeString("title"))), "x");

    host.matches = {};
    EXPECT_EQ(textOf(run(withStub("return #app.findAll{title = 'none'} .. tostring(app.find{})"))), "0nil");
    EXPECT_EQ(textOf(run(withStub("return tostring(app.findAll{1, 2}) .. tostring(app.find{1, 2})"))), "nilnil");
    // Without a Session module no objects are made.
    host.matches = {1};
    EXPECT_EQ(run(QStringLiteral("Session = nil return #app.findAll{}")).toInt(-1), 0);
}

TEST_F(AppModule, CriteriaMustBeTables)
{
    for (const char* code :
         {"app.findAll('x')", "app.find('x')", "app.findAll()", "app.openFile({})", "app.openPort(5)"}) {
        const std::string message = run(withStub(code)).errorMessage();
        EXPECT_NE(message.find("bad argument #1"), std::string::npos) << code << ": " << message;
    }
    const std::string message = run(withStub("app.findAll('x')")).errorMessage();
    EXPECT_NE(message.find("value is not a table or a userdata that can behave like one"), std::string::npos);
}

TEST_F(AppModule, OpenFileGivesTheSessionOfTheFile)
{
    host.openFileResult = 4;
    EXPECT_EQ(run(withStub("return app.openFile('/data/run.otdb').sid")).toInt(0), 4);
    EXPECT_EQ(host.openedFiles, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/data/run.otdb"))});
    host.openFileResult = 0;
    EXPECT_EQ(textOf(run(withStub("return tostring(app.openFile('/nothing'))"))), "nil");
}

TEST_F(AppModule, OpenPortNormalisesSerialAddressesAndReadsItsOptions)
{
    host.openDeviceResult = 6;
    host.detectHints = {{"nimb", 1}, {"nimb|t3", 5}};
    const struct {
        const char* call;
        std::optional<bool> baudAccepted;
        const char* address; // nullptr: nothing opened
        uint hint;
        bool factory;
        bool visible;
    } cases[] = {
        {"app.openPort('com3:9600')", false, "COM3", 47, true, true},
        {"app.openPort('com3:9600')", true, "COM3:9600", 47, true, true},
        {"app.openPort('com3:9600')", std::nullopt, "COM3:9600", 47, true, true},
        {"app.openPort('  10.0.0.5:4000 ')", false, "10.0.0.5:4000", 47, true, true},
        {"app.openPort('comx:1')", false, "comx:1", 47, true, true},
        {"app.openPort('com3.example:1')", false, "com3.example:1", 47, true, true},
        {"app.openPort('COM4', {detect = 'nimb'})", false, "COM4", 1, true, true},
        {"app.openPort('COM4', {detect = 'nimb|t3'})", false, "COM4", 5, true, true},
        {"app.openPort('COM4', {detect = 'bogus'})", false, nullptr, 0, false, false},
        {"app.openPort('COM4', {factory = false, visible = false})", false, "COM4", 47, false, false},
        {"app.openPort('COM4', {factory = 'no', visible = 0})", false, "COM4", 47, true, true},
        {"app.openPort('COM4', 'options')", false, "COM4", 47, true, true},
    };
    for (const auto& c : cases) {
        host.openedDevices.clear();
        host.baudAccepted = c.baudAccepted;
        const std::string result =
            textOf(run(withStub("local s = %1 return s and tostring(s.sid) or 'nil'").arg(QLatin1String(c.call))));
        if (!c.address) {
            EXPECT_EQ(result, "nil") << c.call;
            EXPECT_TRUE(host.openedDevices.isEmpty()) << c.call;
            continue;
        }
        EXPECT_EQ(result, "6") << c.call;
        ASSERT_EQ(host.openedDevices.size(), 1) << c.call;
        const StateHost::OpenedDevice& opened = host.openedDevices.first();
        EXPECT_EQ(opened.address, QString::fromUtf8(c.address)) << c.call;
        EXPECT_EQ(opened.hint, c.hint) << c.call;
        EXPECT_EQ(opened.factory, c.factory) << c.call;
        EXPECT_EQ(opened.visible, c.visible) << c.call;
    }
    EXPECT_EQ(host.lastModeHint, 47);
    host.openDeviceResult = 0;
    EXPECT_EQ(textOf(run(withStub("return tostring(app.openPort('COM1'))"))), "nil");
}

TEST_F(AppModule, TheFoldersAreSnapshots)
{
    host.dataPath = QStringLiteral("/home/u/data");
    host.scriptsPath = QStringLiteral("/home/u/scripts");
    EXPECT_EQ(textOf(run(QStringLiteral("return app.dataPath .. '|' .. app.scriptsPath"))),
              "/home/u/data|/home/u/scripts");
    EXPECT_EQ(
        textOf(run(QStringLiteral("app.dataPath = 'x' app.other = 1 return app.dataPath .. tostring(app.other)"))),
        "xnil");
}

using ConsoleModule = SessionState;

TEST_F(ConsoleModule, LogAndPrintJoinTheirArguments)
{
    run(QStringLiteral("console:log('s', 1, nil, true)"));
    EXPECT_EQ(lines(), (QList<LogLine>{{"s", 0, 2}, {"1", 0, 2}, {"nil", 0, 2}, {"true", 0, 2}}));
    const int printed = int(lines().size());
    run(QStringLiteral("Console():print('p', 2.5)"));
    EXPECT_EQ(lines(printed), (QList<LogLine>{{"p", 0x10000000, 2}, {"2.5", 0x10000000, 2}}));
}

TEST_F(ConsoleModule, ArgumentsWithoutTextAreLeftOut)
{
    run(QStringLiteral("local bad = setmetatable({}, {__tostring = function() error('no') end})\n"
                       "local odd = setmetatable({}, {__tostring = function() return {} end})\n"
                       "console:log('a', bad, odd, 'b') console:log() console:log(bad)"));
    EXPECT_EQ(lines(), (QList<LogLine>{{"a", 0, 2}, {"b", 0, 2}}));
    EXPECT_TRUE(run(QStringLiteral("tostring = function() return 'mine' end console:log({})")).isNull());
    EXPECT_EQ(lines().last().text, QStringLiteral("mine"));
}

TEST_F(ConsoleModule, ClearAndRestoreKeepTheOrder)
{
    run(QStringLiteral("console:log('one') console:log('two') console:clear()"));
    EXPECT_TRUE(lines().isEmpty());
    run(QStringLiteral("console:log('three') console:restore()"));
    QStringList texts;
    for (const LogLine& line : lines())
        texts << line.text;
    EXPECT_EQ(texts, (QStringList{"one", "two", "three"}));
}

TEST_F(ConsoleModule, MisuseRaisesTheFramesTexts)
{
    const struct {
        const char* code;
        const char* text;
    } cases[] = {
        {"console.clear()", "lua: error: Colon operator required"},
        {"Console(5):log('x')", "lua: error: Invalid session id: 5"},
        {"Console(5):clear()", "lua: error: Invalid session id: 5"},
        {"Console(0):log()", "lua: error: Invalid session id: 0"},
        {"Console('x')", "lua: error: Expected Session"},
        {"package.loaded.Console = nil Console()", "lua: error: Console library not loaded"},
    };
    for (const auto& c : cases) {
        const std::string message = run(QString::fromUtf8(c.code)).errorMessage();
        EXPECT_NE(message.find(c.text), std::string::npos) << c.code << ": " << message;
    }
    EXPECT_TRUE(run(QStringLiteral("Console(5):log()")).isNull()) << "nothing to write: no lookup";
}

} // namespace
