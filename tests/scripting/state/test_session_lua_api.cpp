// A session's entry points into Lua: console lines, device commands, script
// files, the escapes of device commands and the data post box.

#include "StateFixture.h"

#include "session/SessionLog.h"
#include "tests/support/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

constexpr quint32 kEcho = 0x10000006;
constexpr quint32 kConsoleTask = 0x10000004;

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

using EntryPoints = SessionState;

TEST_F(EntryPoints, AConsoleExpressionShowsItsValueAndAStatementNothing)
{
    const int id = api->runLua(QStringLiteral("1+1"));
    ASSERT_GT(id, 0);
    EXPECT_EQ(finish(id).toInt(0), 2);
    EXPECT_EQ(lines(), (QList<LogLine>{{"1+1", kEcho, 1}, {"2", kConsoleTask, 1}}));

    const int first = int(lines().size());
    const int statement = api->runLua(QStringLiteral("x=1;"));
    ASSERT_GT(statement, 0);
    EXPECT_TRUE(finish(statement).isNull());
    EXPECT_EQ(lines(first), (QList<LogLine>{{"x=1;", kEcho, 1}}));
    const int spaced = api->runLua(QStringLiteral("y=2; "));
    ASSERT_GT(spaced, 0);
    EXPECT_TRUE(finish(spaced).isNull());
}

TEST_F(EntryPoints, ALineThatDoesNotLoadIsReportedOnceAndStartsNoTask)
{
    QProcess lua;
    lua.start(QStringLiteral(OSC_LUA_INTERPRETER),
              {QStringLiteral("-e"), QStringLiteral("print(select(2, load(\"return 1+\", \"return 1+\")))")});
    ASSERT_TRUE(lua.waitForFinished(10000));
    const QString expected = QString::fromUtf8(lua.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(expected.isEmpty());

    QSignalSpy started(&manager, &TaskManager::taskStarted);
    EXPECT_EQ(api->runLua(QStringLiteral("1+")), 0);
    EXPECT_EQ(lines(), (QList<LogLine>{{"1+", kEcho, 1}, {expected, kConsoleTask | 0x10, 1}}));
    QCoreApplication::processEvents();
    EXPECT_EQ(started.count(), 0);
}

TEST_F(EntryPoints, AChunkIsNamedAfterItsCode)
{
    const QString code = QStringLiteral("return debug.getinfo(1, 'S').source --");
    EXPECT_EQ(textOf(run(code)), code.toStdString());
    const QString longCode = code + QString(600, QLatin1Char('a'));
    EXPECT_EQ(textOf(run(longCode)), longCode.left(508).toStdString() + "...");
}

TEST_F(EntryPoints, TheArgumentsOfATaskWithoutItsNils)
{
    const kest::Value result =
        run(QStringLiteral("local a, b, c = ...; return select('#', ...) .. ':' .. a .. ',' .. b"),
            {kest::Value(int32_t(4)), kest::Value(), kest::Value(int32_t(6))});
    EXPECT_EQ(textOf(result), "2:4,6");
}

TEST_F(EntryPoints, ThePreambleRunsFirst)
{
    host.preferences.insert(QStringLiteral("app.preLua"), QStringLiteral("pre = 5"));
    EXPECT_EQ(run(QStringLiteral("return pre")).toInt(0), 5);
    host.preferences.insert(QStringLiteral("app.preLua"), 7); // not a text: no preamble
    EXPECT_TRUE(run(QStringLiteral("return pre")).isNull());
}

TEST_F(EntryPoints, ADeviceCommandWithoutAConnectedPortIsNotSent)
{
    QSignalSpy started(&manager, &TaskManager::taskStarted);
    EXPECT_EQ(api->runDeviceCommand(QStringLiteral("*IDN?")), 0);
    EXPECT_EQ(lines(), (QList<LogLine>{{"*IDN?", 0x1000000A, 1}, {"Not connected to device.", 0x10000010, 1}}));
    QCoreApplication::processEvents();
    EXPECT_EQ(started.count(), 0);
}

TEST_F(EntryPoints, ADeviceCommandGoesToTheDeviceModuleEscaped)
{
    // Until the Device module is part of every state, the preamble stands in
    // for it: its cmd hands back what it was given and the task's name.
    host.preferences.insert(
        QStringLiteral("app.preLua"),
        QStringLiteral("Device = function() return {cmd = function(self, s) return s .. '|' .. task.name end} end"));
    host.capabilities.insert(QStringLiteral("console.deviceCommandEscapeChars"), QStringLiteral("n"));
    session->device()->setConnected(true);
    const int id = api->runDeviceCommand(QStringLiteral("say\\nhi"));
    ASSERT_GT(id, 0);
    EXPECT_EQ(textOf(finish(id)), "say\nhi|device: say\\nhi");
    // The result of a device task is shown without quotes.
    EXPECT_EQ(lines(), (QList<LogLine>{{"say\\nhi", 0x0A, 1}, {"say", 0x08, 1}, {"hi|device: say\\nhi", 0x08, 1}}));
    session->device()->setConnected(false);
}

// Each command is a task of its own; the second must not overtake a first
// that takes long, or a device gets a user's lines in a different order.
TEST_F(EntryPoints, DeviceCommandsEndInTheOrderTheyWereGiven)
{
    host.preferences.insert(
        QStringLiteral("app.preLua"),
        QStringLiteral("Device = function() return {cmd = function(self, s)"
                       " if s == 'slow' then local t = os.clock() while os.clock() - t < 0.3 do end end"
                       " return s end} end"));
    session->device()->setConnected(true);
    QList<int> ended;
    QObject::connect(&manager, &TaskManager::taskFinished, &manager, [&](int id, const QtValue&) { ended.append(id); });
    const int slow = api->runDeviceCommand(QStringLiteral("slow"));
    const int fast = api->runDeviceCommand(QStringLiteral("fast"));
    const int last = api->runDeviceCommand(QStringLiteral("last"));
    ASSERT_GT(slow, 0);
    ASSERT_GT(fast, slow);
    ASSERT_GT(last, fast);
    EXPECT_EQ(textOf(finish(last)), "last");
    EXPECT_EQ(ended, (QList<int>{slow, fast, last}));
    const QList<LogLine> results = lines(3);
    EXPECT_EQ(results, (QList<LogLine>{{"slow", 0x08, 1}, {"fast", 0x08, 1}, {"last", 0x08, 1}}));
    session->device()->setConnected(false);
}

TEST_F(EntryPoints, AbortingTheSessionDropsTheCommandsThatWait)
{
    host.preferences.insert(QStringLiteral("app.preLua"),
                            QStringLiteral("Device = function() return {cmd = function(self, s)"
                                           " if s == 'endless' then while true do end end return s end} end"));
    session->device()->setConnected(true);
    QSignalSpy started(&manager, &TaskManager::taskStarted);
    const int endless = api->runDeviceCommand(QStringLiteral("endless"));
    const int waiting = api->runDeviceCommand(QStringLiteral("waiting"));
    ASSERT_GT(waiting, endless);
    EXPECT_TRUE(waitUntil([&] { return started.count() == 1; }));
    EXPECT_FALSE(manager.isIdle());
    manager.abortSession(session->sessionId(), false);
    finish(endless);
    EXPECT_TRUE(waitUntil([&] { return manager.isIdle(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(0).toInt(), endless);
    EXPECT_FALSE(finished.contains(waiting));
    session->device()->setConnected(false);
}

TEST_F(EntryPoints, ADeviceCommandWithACharacterBeyondLatin1IsRefused)
{
    host.preferences.insert(QStringLiteral("app.preLua"),
                            QStringLiteral("Device = function() return {cmd = function(self, s) return #s end} end"));
    session->device()->setConnected(true);
    const struct {
        QString command;
        const char* refusal; // empty: sent
    } cases[] = {
        {QStringLiteral("\u20AC"), "Invalid character in device command: U+20AC"},
        {QStringLiteral("ab\u0100\u20AC"), "Invalid character in device command: U+0100"},
        {QString::fromUtf8("x\xF0\x9F\x98\x80"), "Invalid character in device command: U+1F600"},
        {QStringLiteral("\u00FF\u00E9a"), ""},
    };
    for (const auto& c : cases) {
        QSignalSpy started(&manager, &TaskManager::taskStarted);
        const int logged = int(lines().size());
        const int id = api->runDeviceCommand(c.command);
        if (*c.refusal) {
            EXPECT_EQ(id, 0) << c.refusal;
            EXPECT_EQ(lines(logged),
                      (QList<LogLine>{{c.command, 0x0A, 1}, {QString::fromUtf8(c.refusal), 0x10000010, 1}}));
            QCoreApplication::processEvents();
            EXPECT_EQ(started.count(), 0) << c.refusal;
        } else {
            ASSERT_GT(id, 0);
            EXPECT_EQ(finish(id).toInt(0), 3) << "one Latin-1 byte each";
        }
    }
    session->device()->setConnected(false);
}

TEST(DeviceCommandEscapes, EnabledEscapesBecomeTheirBytes)
{
    const struct {
        const char* enabled;
        const char* command;
        QByteArray bytes;
    } cases[] = {
        {"", "a\\nb", "a\\nb"},
        {"n", "a\\nb", "a\nb"},
        {"n", "a\\tb", "a\\tb"},
        {"bfnrt\\", "\\b\\f\\n\\r\\t\\\\", QByteArray("\x08\x0C\x0A\x0D\x09\x5C")},
        {"0x", "\\x41", "A"},
        {"0x", "\\x4a2", "J2"},
        {"0x", "\\065", "A"},
        {"0x", "\\300", QByteArray("\x2C")},
        {"0x", "\\0", QByteArray(1, '\0')},
        {"0x", "\\0659", "A9"},
        {"0x", "a\\x", "a"},
        {"0x", "\\xg", "g"},
        {"x", "\\065", "\\065"},
        {"5", "\\5\\9", QByteArray("\x05\\9")},
        {"q", "\\q", "\\q"},
        {"q", "\\qq\\", "\\qq\\"},
        {"n", "\\\\\\n", "\\\\\n"},
        {"n", "ab\\", "ab\\"},
        {"n", "\\\\n", "\\\\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionLuaAPI::escapeDeviceCommand(QString::fromUtf8(c.command), QString::fromUtf8(c.enabled)),
                  c.bytes)
            << c.command << " with " << c.enabled;
}

TEST_F(EntryPoints, TheEscapesComeFromTheDevicesCapability)
{
    EXPECT_EQ(api->escapeDeviceCommand(QStringLiteral("a\\n")), QByteArray("a\\n"));
    host.capabilities.insert(QStringLiteral("console.deviceCommandEscapeChars"), QStringLiteral("n"));
    EXPECT_EQ(api->escapeDeviceCommand(QStringLiteral("a\\n")), QByteArray("a\n"));
}

TEST_F(EntryPoints, ScriptFilesAreFoundInTheScriptsFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    host.scriptsPath = folder.path();
    writeFile(folder.filePath(QStringLiteral("hello.lua")), "return task.name .. ':' .. select('#', ...)");
    writeFile(folder.filePath(QStringLiteral("broken.lua")), "return +");
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    writeFile(folder.filePath(QStringLiteral("sub/deep.lua")), "return 'deep'");

    const struct {
        QString path;
        std::string result; // empty: no task
    } cases[] = {
        {QStringLiteral("hello"), "hello:1"},
        {QStringLiteral("hello.lua"), "hello.lua:1"},
        {QStringLiteral("sub/deep"), "deep"},
        {folder.filePath(QStringLiteral("hello")), (folder.filePath(QStringLiteral("hello")) + ":1").toStdString()},
        {QStringLiteral("nothing"), ""},
        {QStringLiteral(":/scripts/hello.lua"), ""},
        {folder.filePath(QStringLiteral("nothing")), ""},
    };
    for (const auto& c : cases) {
        const int logged = int(lines().size());
        const int id = api->runScriptFile(c.path, {kest::Value(int32_t(1))}, kConsoleTask, 1);
        if (c.result.empty()) {
            EXPECT_EQ(id, 0) << c.path.toStdString();
            EXPECT_EQ(lines().size(), logged) << c.path.toStdString();
        } else {
            ASSERT_GT(id, 0) << c.path.toStdString();
            EXPECT_EQ(textOf(finish(id)), c.result) << c.path.toStdString();
        }
    }

    const int logged = int(lines().size());
    EXPECT_EQ(api->runScriptFile(QStringLiteral("broken"), {}, kConsoleTask, 3), 0);
    ASSERT_EQ(lines(logged).size(), 1);
    EXPECT_TRUE(lines(logged).first().text.contains(QStringLiteral("broken.lua:1:")));
    EXPECT_EQ(lines(logged).first().attributes, kConsoleTask | 0x10);
    EXPECT_EQ(lines(logged).first().verbosity, 1);
}

// A script file is read as Lua's own loadfile reads it: named "@" and its
// path, a byte order mark dropped, a first line that begins with "#" (a
// Unix interpreter line) read as an empty one, so that the lines keep
// their numbers.
TEST_F(EntryPoints, AScriptFileIsReadAsLuaReadsIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    host.scriptsPath = folder.path();
    const QByteArray where = "return debug.getinfo(1, 'S').source .. ':' .. debug.getinfo(1, 'l').currentline";
    const struct {
        const char* name;
        QByteArray text;
        QString result; // "%1": the file's path; null: no result; empty: the load fails at line 1
    } cases[] = {
        {"plain.lua", where, QStringLiteral("@%1:1")},
        {"marked.lua", "\xEF\xBB\xBF" + where, QStringLiteral("@%1:1")},
        {"interpreter.lua", "#!/usr/bin/env lua\n" + where, QStringLiteral("@%1:2")},
        {"marked-interpreter.lua", "\xEF\xBB\xBF#!lua\n\n" + where, QStringLiteral("@%1:3")},
        {"only-a-comment.lua", "# nothing else", QString()},
        // Half a mark is kept, and no Lua.
        {"half-a-mark.lua", "\xEF\xBBreturn 1", QStringLiteral("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        writeFile(path, c.text);
        const int logged = int(lines().size());
        const int id = api->runScriptFile(QString::fromLatin1(c.name), {}, kConsoleTask, 1);
        if (!c.result.isNull() && c.result.isEmpty()) {
            EXPECT_EQ(id, 0);
            ASSERT_EQ(lines(logged).size(), 1);
            EXPECT_TRUE(lines(logged).first().text.startsWith(path + QStringLiteral(":1:")))
                << lines(logged).first().text.toStdString();
            continue;
        }
        ASSERT_GT(id, 0);
        const kest::Value result = finish(id);
        if (c.result.isNull())
            EXPECT_TRUE(result.isNull());
        else
            EXPECT_EQ(textOf(result), c.result.arg(path).toStdString());
    }
}

// A script file picked that is no regular file (a FIFO, a device, a folder)
// is refused at once, with the reason in the session's log: opened for
// reading, a FIFO would hold the GUI thread until a writer came.
TEST_F(EntryPoints, AScriptFileThatIsNoRegularFileIsRefusedAtOnce)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    host.scriptsPath = folder.path();
    const QList<SpecialFile> picked = makeSpecialFiles(folder.path(), QStringLiteral("script.lua"));
    ASSERT_EQ(picked.size(), 3);
    QSignalSpy started(&manager, &TaskManager::taskStarted);
    for (const SpecialFile& file : picked) {
        SCOPED_TRACE(file.kind);
        const int logged = int(lines().size());
        FifoRelease release(file.isFifo() ? file.path : QString());
        EXPECT_EQ(api->runScriptFile(QFileInfo(file.path).fileName(), {}, kConsoleTask, 1), 0);
        EXPECT_FALSE(release.stop()) << "the script's open waited in the FIFO for a writer";
        EXPECT_EQ(lines(logged), (QList<LogLine>{{QStringLiteral("cannot open %1: Not a regular file").arg(file.path),
                                                  kConsoleTask | 0x10, 1}}));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(started.count(), 0);
}

TEST_F(EntryPoints, APostIsTakenByOneListenerOnly)
{
    QObject data;
    EXPECT_FALSE(api->postData(QStringLiteral("chart"), &data)) << "no listener";

    QObject* taken = nullptr;
    QObject* second = &data;
    QStringList tags;
    bool secondTook = true;
    bool nested = true;
    QObject::connect(api, &SessionLuaAPI::dataAvailable, api, [&](const QString& tag) {
        tags << tag;
        EXPECT_TRUE(api->takeData(taken));
        nested = api->postData(QStringLiteral("other"), nullptr);
    });
    QObject::connect(api, &SessionLuaAPI::dataAvailable, api,
                     [&](const QString&) { secondTook = api->takeData(second); });

    auto* owned = new QObject(api);
    EXPECT_TRUE(api->postData(QStringLiteral("chart"), owned));
    EXPECT_EQ(tags, QStringList{QStringLiteral("chart")});
    EXPECT_EQ(taken, owned);
    EXPECT_EQ(owned->parent(), nullptr) << "the taker owns it";
    EXPECT_FALSE(secondTook);
    EXPECT_EQ(second, &data) << "untouched";
    EXPECT_FALSE(nested) << "a post inside a post";
    delete owned;

    QObject* outside = nullptr;
    EXPECT_FALSE(api->takeData(outside));
    EXPECT_EQ(outside, nullptr);
}

TEST_F(EntryPoints, TheGatewayIsTheSessionsChild)
{
    EXPECT_EQ(api->parent(), session);
    EXPECT_EQ(SessionLuaAPI::of(session), api);
    EXPECT_EQ(SessionLuaAPI::of(nullptr), nullptr);
}

} // namespace
