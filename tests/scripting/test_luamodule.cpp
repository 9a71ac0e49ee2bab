// The module frame as a module built with it meets scripts: shapes,
// constructor and method rules with their messages, and the thread
// crossings, run as tasks on the pool.

#include "ProbeModule.h"
#include "TaskTestSupport.h"

#include "scripting/LuaModule.h"
#include "tests/support/MessageCapture.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Two sessions are set up: id 1, which line() runs in, and id 3, titled "three". No session has id
// 5 or 9, so the cases use those as unknown ids.
struct Frame : ::testing::Test {
    MessageCapture capture;
    RecordingScriptHost host;
    TaskManager manager;
    Session* own = host.addSession(1);
    Session* other = host.addSession(3);

    Frame()
    {
        // This is done before any task runs, because task results are carried in signals as
        // QtValue.
        QtValue::registerMetaTypes();
        host.manager = &manager;
        other->setTitle(QStringLiteral("three"));
    }
    ~Frame() override
    {
        // Members are destroyed in reverse order, so the manager goes before the host and its
        // sessions. Aborting and waiting for zero rows first means no worker is still running a
        // script against them at that point.
        manager.abortAll();
        EXPECT_TRUE(waitUntil([&] { return manager.rowCount() == 0; }));
    }

    // Each task gets registerProbeModules as its extra setup step; without it, the scripts would
    // find neither Probe nor probe.
    static TaskSetup task(const char* code)
    {
        TaskSetup setup{code};
        setup.more = registerProbeModules;
        return setup;
    }

    // The result line of code as a console task of the own session.
    QString line(const char* code)
    {
        // Lines already in the log are counted first, so only the lines this run adds are read.
        // Several lines are joined with newlines, and "<no line>" makes a silent run fail visibly
        // against any expected text.
        const int before = int(own->log()->entries().size());
        // The console attribute makes string results appear quoted, for example 'three' rather
        // than three.
        runToEnd(manager, own, task(code), logWord(kConsoleTask, 1));
        const QStringList lines = logTexts(*own, before);
        return lines.isEmpty() ? QStringLiteral("<no line>") : lines.join('\n');
    }
};

TEST_F(Frame, ScriptsMeetTheRulesAndMessagesOfEveryModule)
{
    // Each case runs as its own task with a fresh state, so removing package.loaded.Probe or
    // Probe.mt in one case does not affect later cases. select(2, pcall(...)) keeps only the error
    // message. 1 << 40 is 1099511627776, and the message shows it in full.
    const struct {
        const char* code;
        const char* line;
    } cases[] = {
        // methods
        {"local p = Probe() return select(2, pcall(p.log, 'x'))", "'lua: error: Colon operator required'"},
        {"return select(2, pcall(function() Probe(5):log('x') end))", "'lua: error: Invalid session id: 5'"},
        {"return select(2, pcall(function() Probe(1 << 40):title() end))",
         "'lua: error: Invalid session id: 1099511627776'"},
        {"return Probe(3):title(), Probe({sid = 3}):title()", "'three','three'"},
        // constructors
        {"return select(2, pcall(Probe, 'abc'))", "'lua: error: Expected Session'"},
        {"return select(2, pcall(Probe, {}))", "'lua: error: Expected Session'"},
        {"return select(2, pcall(Probe, 2.5))", "'lua: error: Expected Session'"},
        {"return select(2, pcall(Probe, {sid = '3'}))", "'lua: error: Expected Session'"},
        {"return Probe().sid, Probe.new().sid, Probe(3).sid, Probe({sid = 3}).sid, Probe:new(3).sid", "1,1,3,3,3"},
        {"package.loaded.Probe = nil return select(2, pcall(Probe))", "'lua: error: Probe library not loaded'"},
        {"Probe.mt = nil return select(2, pcall(Probe.new))", "'lua: error: Probe library not loaded'"},
        // shapes: new keys are dropped, existing ones replaced
        {"Probe.extra = 1 local p = Probe() p.extra = 2 return Probe.extra, p.extra", "nil,nil"},
        {"local p = Probe(5) p.sid = 3 return p:title()", "'three'"},
        {"return getmetatable(Probe()) == Probe.mt, Probe.mt.__index == Probe.api, Probe.new == "
         "getmetatable(Probe).__call",
         "true,true,true"},
        {"probe.extra = 1 return probe.extra, type(probe.gui)", "nil,'function'"},
        {"return package.loaded.nothing, nothing, package.loaded.probe == probe", "true,nil,true"},
        // crossings
        {"probe.post(77, 'to nobody') return 'went on'", "'went on'"},
        {"return select(2, pcall(probe.fail))", "'lua: error: thrown on the GUI thread'"},
        {"return probe.port(1)", "Error: No port available, Code: Not connected (81)"},
        {"return select(2, pcall(probe.port, 9))", "'lua: error: Invalid session id: 9'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line(c.code), QString::fromUtf8(c.line)) << c.code;
    EXPECT_EQ(host.acquisitions.load(), 1); // only the port call of the session that exists
}

// Probe(5) names no session, but replacing its sid with 3 makes its log call reach session 3. The
// posted line follows it in that session's log, in call order.
TEST_F(Frame, MethodsAndPostsReachTheSessionTheirObjectNames)
{
    // This count is taken on session 3's log, not on the own session's log that line() reads.
    const int before = int(other->log()->entries().size());
    EXPECT_EQ(line("local p = Probe(5) p.sid = 3 p:log('retargeted') probe.post(3, 'posted') return 'done'"), "'done'");
    // The posted line was queued before the task's end.
    EXPECT_EQ(logTexts(*other, before), (QStringList{"retargeted", "posted"}));
}

TEST_F(Frame, AWorkerWaitingForTheGuiThreadNeverHoldsItUp)
{
    int ticks = 0;
    // The ticker counts turns of the GUI event loop every 2 ms. Reaching 20 ticks while the worker
    // has made 20 probe.gui() steps shows the loop kept turning between the worker's calls to the
    // GUI thread.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(2);
    QSignalSpy started(&manager, &TaskManager::taskStarted);
    QSignalSpy finished(&manager, &TaskManager::taskFinished);
    // probeGuiSteps is shared between tests, so it is reset before this test counts.
    probeGuiSteps = 0;
    // evaluate is called directly instead of runToEnd because the script loops forever and only
    // the abort can end it.
    const int id =
        manager.evaluate(own, "gui", prepareTask(task("while true do probe.gui() end")), logWord(kConsoleTask, 1));
    ASSERT_TRUE(waitUntil([&] { return started.count() == 1 && ticks >= 20 && probeGuiSteps >= 20; }));
    // Aborting only sets a flag: this returns while the worker still runs.
    manager.abortSession(1, false);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(logTexts(*own).last(), QStringLiteral("Task [%1] aborted").arg(id));
}

} // namespace
