// The modules task, globals, os and string.

#include "StateFixture.h"

#include "platform/FileBrowser.h"
#include "platform/UrlOpener.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using BaseModules = SessionState;

TEST_F(BaseModules, TheTaskKnowsItsIdNameAndSession)
{
    const int id =
        api->execute(QStringLiteral("probe {taskId}"),
                     QStringLiteral("return task.id .. '|' .. task.name .. '|' .. task.sid"), {}, 0x10000004, 1);
    ASSERT_GT(id, 0);
    EXPECT_EQ(textOf(finish(id)), std::to_string(id) + "|probe " + std::to_string(id) + "|1");
}

TEST_F(BaseModules, TasksOfTwoSessionsAreListedAndAKilledSleepEndsSoon)
{
    SessionLuaAPI* other = addSession(2);
    QSignalSpy started(&manager, &TaskManager::taskStarted);
    const int sleeper = other->execute(QStringLiteral("sleeper"), QStringLiteral("sleep(60000)"), {}, 0x10000004, 1);
    ASSERT_GT(sleeper, 0);
    ASSERT_TRUE(waitUntil([&] { return started.count() == 1; }));

    const int lister = api->execute(
        QStringLiteral("lister"),
        QStringLiteral("local l = task.list(); local ids = {} for id, name in pairs(l) do "
                       "ids[#ids + 1] = id .. '=' .. name end table.sort(ids) return table.concat(ids, ',')"),
        {}, 0x10000004, 1);
    ASSERT_GT(lister, 0);
    EXPECT_EQ(textOf(finish(lister)), std::to_string(sleeper) + "=sleeper," + std::to_string(lister) + "=lister");

    QElapsedTimer clock;
    clock.start();
    const int killer =
        api->execute(QStringLiteral("killer"), QStringLiteral("task.kill(...)"), {kest::Value(int32_t(sleeper))}, 0, 1);
    ASSERT_GT(killer, 0);
    const kest::Value result = finish(sleeper);
    // A sleep notices the abort between its slices of a second.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(result.errorCode(), 41);
}

TEST_F(BaseModules, KillAllEndsTheCallerToo)
{
    const int id = api->execute(QStringLiteral("t"), QStringLiteral("task.killAll(task.sid) while true do end"), {},
                                0x10000004, 1);
    ASSERT_GT(id, 0);
    const kest::Value result = finish(id);
    EXPECT_EQ(result.errorCode(), 41);
    EXPECT_EQ(lines().last().text, QStringLiteral("Task [%1] aborted").arg(id));
    // And with the session object's sid.
    const int second =
        api->execute(QStringLiteral("t"), QStringLiteral("task.killAll(console) while true do end"), {}, 0x10000004, 1);
    EXPECT_EQ(finish(second).errorCode(), 41);
}

TEST_F(BaseModules, WrongArgumentsRaiseTheirTexts)
{
    const struct {
        const char* code;
        const char* text;
    } cases[] = {
        {"task.killAll('x')", "lua: error: Expected Session or id"},
        {"task.killAll()", "lua: error: Expected Session or id"},
        {"task.killAll(true)", "lua: error: Expected Session or id"},
        {"task.kill('x')", "bad argument #1"},
        {"type()", "expected value"},
        {"isVector()", "expected value"},
        {"string.split(1)", "bad argument #1"},
    };
    for (const auto& c : cases) {
        const std::string message = run(QString::fromUtf8(c.code)).errorMessage();
        EXPECT_NE(message.find(c.text), std::string::npos) << c.code << ": " << message;
    }
}

TEST_F(BaseModules, TypesAndSleep)
{
    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"return type(vector(1))", "OsVector"},
        {"return type(5)", "number"},
        {"return type(nil)", "nil"},
        {"return type({})", "table"},
        {"return type(io.tmpfile())", "userdata"},
        {"return tostring(isVector(5))", "false"},
        {"return tostring(isVector(vector(1)))", "true"},
        {"local t = os.counter(); sleep(0.9); sleep(-5); return tostring(os.counter() - t < 500)", "true"},
        {"return math.type(os.counter())", "integer"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(run(QString::fromUtf8(c.code))), c.result) << c.code;
}

TEST_F(BaseModules, TemporaryNamesAreMadeWithTheirSuffix)
{
    const struct {
        const char* suffix;
        const char* ending;
    } cases[] = {{"'txt'", ".txt"}, {"'.txt'", ".txt"}, {"'a/b'", ".ab"}, {"'a\\\\b'", ".ab"}, {"", ""}};
    for (const auto& c : cases) {
        const QString path =
            QString::fromStdString(textOf(run(QStringLiteral("return os.tmpname(%1)").arg(QLatin1String(c.suffix)))));
        const QString name = QFileInfo(path).fileName();
        EXPECT_TRUE(name.startsWith(QStringLiteral("oscillarium-"))) << path.toStdString();
        EXPECT_EQ(name.size(), 12 + 8 + qsizetype(strlen(c.ending))) << path.toStdString();
        EXPECT_TRUE(name.endsWith(QLatin1String(c.ending))) << path.toStdString();
        EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).size(), 0);
        EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
        QFile::remove(path);
    }
}

TEST_F(BaseModules, SplitKeepsOrDropsEmptyParts)
{
    const struct {
        const char* call;
        const char* parts; // count:parts joined by |
    } cases[] = {
        {"string.split('a,,b', ',')", "3:a||b"}, {"string.split('a,,b', ',', false)", "2:a|b"},
        {"string.split('a.b', '.')", "2:a|b"},   {"string.split('aXbxc', 'x')", "2:aXb|c"},
        {"string.split('', ',')", "1:"},         {"('h=1;w=2'):split(';')", "2:h=1|w=2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            textOf(run(
                QStringLiteral("local p = %1; return #p .. ':' .. table.concat(p, '|')").arg(QLatin1String(c.call)))),
            c.parts)
            << c.call;
}

TEST_F(BaseModules, LogAndPrintWriteToTheOwnSession)
{
    EXPECT_TRUE(run(QStringLiteral("log('a', 1) print('b')")).isNull());
    EXPECT_EQ(lines(), (QList<LogLine>{{"a", 0, 2}, {"1", 0, 2}, {"b", 0x10000000, 2}}));
}

TEST_F(BaseModules, LaunchStartsAScriptFileOfTheSession)
{
    QTemporaryDir folder;
    host.scriptsPath = folder.path();
    QFile file(folder.filePath(QStringLiteral("child.lua")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("return 'child ' .. select(1, ...)");
    file.close();
    const kest::Value launched = run(QStringLiteral("return launch('child', 'x') .. ',' .. launch('missing')"));
    const std::string text = textOf(launched);
    ASSERT_EQ(text.substr(text.find(',')), ",0");
    const int child = std::stoi(text);
    ASSERT_GT(child, 0);
    EXPECT_EQ(textOf(finish(child)), "child x");
    // The two tasks end in either order.
    EXPECT_TRUE(lines().contains(LogLine{"'child x'", 0x10000004, 1}));
}

TEST_F(BaseModules, OpenfileAndRevealGoThroughTheDesktopOpeners)
{
    QList<QUrl> urls;
    QStringList revealed;
    const platform::UrlOpener savedOpener = platform::setUrlOpener([&](const QUrl& url) {
        urls << url;
        return url.path().endsWith(QLatin1String(".txt"));
    });
    const platform::FileBrowserOpener savedBrowser =
        platform::setFileBrowserOpener([&](const QString& path, bool select) {
            revealed << path + (select ? QStringLiteral(" selected") : QString());
        });
    EXPECT_EQ(textOf(run(
                  QStringLiteral("return tostring(os.openfile('/tmp/a.txt')) .. tostring(os.openfile('/tmp/b.bin'))"))),
              "truefalse");
    run(QStringLiteral("os.reveal('/tmp')"));
    platform::setUrlOpener(savedOpener);
    platform::setFileBrowserOpener(savedBrowser);
    EXPECT_EQ(urls, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")),
                                 QUrl::fromLocalFile(QStringLiteral("/tmp/b.bin"))}));
    EXPECT_EQ(revealed, QStringList{QStringLiteral("/tmp")});
}

} // namespace
