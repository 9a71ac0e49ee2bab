// Scripts that try to outlive an abort in a session's task: each prepares a
// way to run code with hooks off (a finaliser in a metatable it was handed,
// the originals of the guard's functions, a message handler that is a C
// function), says "ready" and loops. The abort comes from the GUI thread;
// the task ends as aborted and its worker takes the next task.

#include "StateFixture.h"

#include "session/SessionLog.h"
#include "tests/support/HangGuard.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

using AbortEscapes = SessionState;

constexpr char kLoop[] = "function() while true do end end";

TEST_F(AbortEscapes, NoScriptKeepsItsWorkerAfterAnAbort)
{
    const struct {
        const char* prepare;
        const char* loop; // the body of the endless loop
    } cases[] = {
        // finalisers put into the metatables of the program's objects
        {"getmetatable(vector(1)).__gc = %1", "local v = vector(2) collectgarbage()"},
        {"debug.getmetatable(vector(1)).__gc = %1", "local v = vector(2) collectgarbage()"},
        {"getmetatable(DataSeries({1, 2})).__gc = %1", "local s = DataSeries({3}) collectgarbage()"},
        {"getmetatable(io.output()).__gc = %1", "local f = io.tmpfile() collectgarbage()"},
        {"pcall(debug.setmetatable, io.tmpfile(), {__gc = %1})", "collectgarbage()"},
        {"DataSeries.points_mt.__gc = %1", "local p = DataSeries({1}).points collectgarbage()"},
        {"Console.mt.__gc = %1", "local c = Console() collectgarbage()"},
        {"local r = debug.getregistry and debug.getregistry() if r then r['FILE*'].__gc = %1 end",
         "local f = io.tmpfile() collectgarbage()"},
        // the originals of the functions the guard replaces
        {"x = debug.getupvalue(xpcall, 1) or xpcall", "x(%1, %1)"},
        {"local set = debug.getupvalue(setmetatable, 1) or setmetatable set({}, {__gc = %1})", "collectgarbage()"},
        // C functions as message handlers, reaching a string's metamethods
        {"_G['lua.errHandler'] = tostring", "getmetatable('').__tostring = %1"},
        {"getmetatable('').__call = %1", "xpcall(%1, pcall)"},
    };
    for (const auto& c : cases) {
        const QString prepare = QString::fromUtf8(c.prepare).replace(QStringLiteral("%1"), QLatin1String(kLoop));
        const QString loop = QString::fromUtf8(c.loop).replace(QStringLiteral("%1"), QLatin1String(kLoop));
        const QString script = prepare + QStringLiteral("\nprint('ready')\nwhile true do ") + loop + " end";
        SCOPED_TRACE(script.toStdString());
        const HangGuard hang(script.toStdString());
        const int first = int(session->log()->entries().size());
        const int id = api->execute(QStringLiteral("escape"), script, {}, 0x10000004, 1);
        ASSERT_NE(id, 0);
        ASSERT_TRUE(waitUntil([&] {
            const QList<LogLine> printed = lines(first);
            return !printed.isEmpty() && printed.first().text == "ready";
        })) << "the script did not get ready";

        QElapsedTimer sinceRequest;
        sinceRequest.start();
        manager.abortTask(id);
        const kest::Value result = finish(id);
        std::printf("aborted after %lld ms: %s\n", static_cast<long long>(sinceRequest.elapsed()), qPrintable(prepare));
        EXPECT_EQ(std::string(result.errorMessage(), std::size_t(result.errorMessageLength())),
                  QStringLiteral("Task [%1] aborted").arg(id).toStdString());
        EXPECT_EQ(manager.rowCount(), 0);
    }
    // The workers are back: the next task runs.
    EXPECT_EQ(run(QStringLiteral("return 6 * 7")).toInt64(0), 42);
}

} // namespace
