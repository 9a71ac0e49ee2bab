// Tasks on the worker pool: what a task's outcome becomes (result value and
// log line), the order in which the GUI thread hears of it, aborts that no
// script can escape, and the pool's limit.

#include "TaskTestSupport.h"

#include "core/value/Status.h"
#include "device/LogEntry.h"
#include "scripting/ScriptThread.h"
#include "scripting/lua/LuaBind.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/ModelTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// This is the log attribute for a device task. With it, a string result is logged bare (abc),
// where a console task logs 'abc'.
constexpr quint32 kDeviceTask = 0x08;

struct Tasks : ::testing::Test {
    MessageCapture capture; // the session log's echo into the application log
    RecordingScriptHost host;
    TaskManager manager;
    // Session 1 is the one the tests run tasks in unless they name another.
    Session* session = host.addSession(1);

    Tasks()
    {
        QtValue::registerMetaTypes();
        host.manager = &manager;
        drainHeld();
    }
    ~Tasks() override
    {
        // Every worker must be idle before the manager deletes them.
        manager.abortAll();
        EXPECT_TRUE(waitUntil([&] { return manager.rowCount() == 0; }));
    }

    // Comparing entries() before and after a run tells how many lines the run added; entry(i)
    // reads one of them.
    int entries() const { return int(session->log()->entries().size()); }
    const LogEntry& entry(int i) const { return session->log()->entries().at(i); }

    // Starts code as a task of the session (the fixture's by default) and
    // waits for its start.
    int start(const TaskSetup& setup, quint64 word = logWord(kConsoleTask, 1), const QString& name = "test",
              Session* of = nullptr)
    {
        // The spy exists before evaluate is called, so a start heard as soon as the event loop
        // turns is not missed. evaluate returns 0 for a refused task, which fails the check.
        QSignalSpy started(&manager, &TaskManager::taskStarted);
        const int id = manager.evaluate(of ? of : session, name, prepareTask(setup), word);
        EXPECT_NE(id, 0);
        EXPECT_TRUE(waitUntil([&] { return started.count() > 0; }));
        return id;
    }
    // Waits for the end of task id; its result.
    kest::Value finish(int id)
    {
        // The spy is made when waiting begins, and the end is taken from the first finished
        // signal. An empty value stands for a wait that heard no end.
        QSignalSpy finished(&manager, &TaskManager::taskFinished);
        EXPECT_TRUE(waitUntil([&] { return finished.count() > 0; }));
        if (finished.isEmpty())
            return {};
        EXPECT_EQ(finished.first().at(0).toInt(), id);
        // The second signal argument wraps the task's kest::Value in a QtValue.
        return finished.first().at(1).value<QtValue>().value();
    }
};

std::string text(const kest::Value& v)
{
    // Non-strings give a marker, so a wrong type shows up in the failure instead of being read
    // through chars().
    return v.isString() ? std::string(v.chars(), std::size_t(v.size())) : std::string("<not a string>");
}

std::string message(const kest::Value& v) { return std::string(v.errorMessage(), std::size_t(v.errorMessageLength())); }

TEST_F(Tasks, OutcomeBecomesOneResultAndOneLine)
{
    const QString unknown = QString::fromUtf8(kest::errorText(kest::StatusUnknownError));
    // Each case runs with verbosity 2. A nil, message, number triple becomes an error: 81 shows a
    // name, 99 shows only its number, and 81.9 and -99.9 lose their fractions to become 81 and
    // -99. 3000000000, above the 32-bit signed maximum, becomes code 20 with the unknown-error
    // text. A string code, as in '5', leaves a plain list of three values. return and return nil
    // log nothing.
    const struct {
        const char* code;
        quint32 attributes;
        const char* line; // null: no line at all
        bool error;
        std::function<void(const kest::Value&)> check;
    } cases[] = {
        {"return", kConsoleTask, nullptr, false, [](const kest::Value& v) { EXPECT_TRUE(v.isNull()); }},
        {"return nil", kConsoleTask, nullptr, false, [](const kest::Value& v) { EXPECT_TRUE(v.isNull()); }},
        {"return true", kConsoleTask, "true", false, [](const kest::Value& v) { EXPECT_TRUE(v.toBool(false)); }},
        {"return 'abc'", kConsoleTask, "'abc'", false, [](const kest::Value& v) { EXPECT_EQ(text(v), "abc"); }},
        {"return 'abc'", kDeviceTask, "abc", false, [](const kest::Value& v) { EXPECT_EQ(text(v), "abc"); }},
        {"return 1, 2", kConsoleTask, "1,2", false,
         [](const kest::Value& v) {
             ASSERT_EQ(v.type(), kest::Value::TypeList);
             EXPECT_EQ(v.size(), 2);
         }},
        {"return nil, 'bad', 81", kConsoleTask, "Error: bad, Code: Not connected (81)", true,
         [](const kest::Value& v) {
             EXPECT_EQ(v.errorCode(), 81);
             EXPECT_EQ(message(v), "bad");
         }},
        {"return nil, 'x', 99", kConsoleTask, "Error: x, Code: 99", true,
         [](const kest::Value& v) { EXPECT_EQ(v.errorCode(), 99); }},
        {"return nil, 'x', 3000000000", kConsoleTask, nullptr, true,
         [](const kest::Value& v) { EXPECT_EQ(v.errorCode(), 20); }},
        {"return nil, 'x', 81.9", kConsoleTask, "Error: x, Code: Not connected (81)", true,
         [](const kest::Value& v) { EXPECT_EQ(v.errorCode(), 81); }},
        {"return nil, 'x', -99.9", kConsoleTask, "Error: x, Code: -99", true,
         [](const kest::Value& v) { EXPECT_EQ(v.errorCode(), -99); }},
        {"return nil, 'x', '5'", kConsoleTask, "nil,'x','5'", false,
         [](const kest::Value& v) {
             ASSERT_EQ(v.type(), kest::Value::TypeList);
             EXPECT_EQ(v.size(), 3);
         }},
        // The runner's own conversion fails: the exception's text, code 0.
        {"return setmetatable({}, {__len = function() return 1.5 end})", kConsoleTask,
         "bad table length (not a numeric type that fits exactly an integer (number maybe has significant decimals))",
         true, [](const kest::Value& v) { EXPECT_EQ(v.errorCode(), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const int before = entries();
        // {c.code} builds a TaskSetup from the code alone, with no extra setup step.
        const kest::Value result = runToEnd(manager, session, {c.code}, logWord(c.attributes, 2));
        c.check(result);
        EXPECT_EQ(result.isError(), c.error);
        if (!c.line && !c.error) {
            EXPECT_EQ(entries(), before);
            continue;
        }
        ASSERT_EQ(entries(), before + 1);
        const LogEntry& line = entry(before);
        if (c.line)
            EXPECT_EQ(line.text, QString::fromUtf8(c.line));
        else
            EXPECT_EQ(line.text, "Error: x, Code: " + unknown + " (20)");
        // Error lines add the Error attribute and drop to verbosity 1 from the requested 2; other
        // lines keep both.
        EXPECT_EQ(line.attributes, c.error ? c.attributes | LogAttributes::Error : c.attributes);
        EXPECT_EQ(line.verbosity, c.error ? 1 : 2);
    }
}

TEST_F(Tasks, ARaisedErrorHasCode41AndItsTracebackWithoutTabs)
{
    const int before = entries();
    const kest::Value result = runToEnd(manager, session, {"error('boom')"}, logWord(kConsoleTask, 2));
    EXPECT_EQ(result.errorCode(), kest::StatusRuntimeError);
    // The traceback's tabs come out as four spaces. The message is split into one log line per
    // text line: first the position and 'boom', then 'stack traceback:', then the frames.
    const std::string text = message(result);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_NE(text.find("boom\nstack traceback:\n    [C]: in function 'error'"), std::string::npos) << text;
    const QStringList lines = logTexts(*session, before);
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.first().endsWith(": boom")) << lines.first().toStdString();
    EXPECT_EQ(lines.at(2), "    [C]: in function 'error'");
    // Every line of the traceback, not only the first, carries the error attribute and verbosity
    // 1.
    for (int i = before; i < entries(); ++i) {
        EXPECT_EQ(entry(i).attributes, kConsoleTask | LogAttributes::Error);
        EXPECT_EQ(entry(i).verbosity, 1);
    }
}

TEST_F(Tasks, ArgumentsReachTheChunkAndAFailingLengthIsTheRunnersError)
{
    TaskSetup setup{"local a, b = ... return a + b"};
    // The arguments reach the chunk as ..., so 40 + 2 gives 42.
    setup.arguments = {kest::Value::fromInteger(40), kest::Value::fromInteger(2)};
    EXPECT_EQ(runToEnd(manager, session, setup, logWord(kConsoleTask, 1)).toInt64(0), 42);

    // The length of _args fails: the runner's own step. (No script reaches
    // the registry; the setup puts the metatable there.)
    setup.more = [](lua_State* L) {
        luaL_loadstring(L, "setmetatable(..., {__len = function() error('no length', 0) end})");
        lua_getfield(L, LUA_REGISTRYINDEX, "_args");
        ASSERT_EQ(luabind::callProtected(L, 1, 0, luabind::Handler::None), LUA_OK);
    };
    const kest::Value result = runToEnd(manager, session, setup, logWord(kConsoleTask, 1));
    // Code 0 marks a failure in the runner's own step, not in the script.
    EXPECT_EQ(result.errorCode(), 0);
    EXPECT_EQ(message(result), "no length");
}

TEST_F(Tasks, StartLineAndEndReachTheGuiThreadInThatOrder)
{
    // The model tester watches the manager's row changes for consistency throughout the test.
    auto tester = modeltest::watch(&manager);
    QStringList events;
    // Each handler notes the row count at the moment its signal is heard.
    QObject::connect(&manager, &TaskManager::taskStarted,
                     [&](int id) { events << QStringLiteral("started %1 rows %2").arg(id).arg(manager.rowCount()); });
    QObject::connect(session->log(), &QAbstractItemModel::rowsInserted, [&] { events << QStringLiteral("line"); });
    QObject::connect(&manager, &TaskManager::taskFinished,
                     [&](int id) { events << QStringLiteral("finished %1 rows %2").arg(id).arg(manager.rowCount()); });
    runToEnd(manager, session, {"return 7"}, logWord(kConsoleTask, 1));
    ASSERT_EQ(events.size(), 3);
    EXPECT_TRUE(events.at(0).startsWith("started ")) << events.join(" | ").toStdString();
    EXPECT_TRUE(events.at(0).endsWith(" rows 0")); // the row comes right after the signal
    EXPECT_EQ(events.at(1), "line");
    // By the time finished is heard, the row has already been removed.
    EXPECT_TRUE(events.at(2).endsWith(" rows 0")) << events.join(" | ").toStdString();
    EXPECT_EQ(logTexts(*session).last(), "7");
}

TEST_F(Tasks, ARunningTaskIsListedUnderItsNameWithItsId)
{
    auto tester = modeltest::watch(&manager);
    // The {taskId} placeholder is replaced by the id in both places. hold() keeps the task running
    // while its row is read.
    const int id = start({"hold() return task.id, task.name"}, logWord(kConsoleTask, 1), "Lua [{taskId}] of {taskId}");
    const QString name = QStringLiteral("Lua [%1] of %1").arg(id);
    EXPECT_EQ(manager.list(), (QMap<int, QString>{{id, name}}));
    ASSERT_EQ(manager.rowCount(), 1);
    const QModelIndex row = manager.index(0);
    EXPECT_EQ(manager.data(row, TaskManager::TaskIdRole).toInt(), id);
    EXPECT_EQ(manager.data(row, Qt::DisplayRole).toInt(), id);
    EXPECT_EQ(manager.data(row, TaskManager::TaskNameRole).toString(), name);
    EXPECT_EQ(manager.data(row, TaskManager::SessionIdRole).toInt(), 1);
    EXPECT_TRUE(manager.data(row, TaskManager::StartTimeRole).toDateTime().isValid());
    EXPECT_EQ(manager.data(row, TaskManager::ProgressRole).toDouble(), 0.0);
    // Column 1 is outside the list, so no role gives data there.
    EXPECT_FALSE(manager.data(manager.index(0, 1), TaskManager::TaskIdRole).isValid());

    // Clearing first makes the count below cover only this one call. An unknown role gives an
    // invalid value and exactly one warning.
    capture.clear();
    EXPECT_FALSE(manager.data(row, Qt::ToolTipRole).isValid());
    EXPECT_EQ(capture.count(QtWarningMsg, "TaskManager::data(): unrecognized role"), 1);

    manager.abortTask(id + 1000); // not running: nothing happens
    // This lets the one held task return its id and name.
    releaseHeld(1);
    const kest::Value result = finish(id);
    EXPECT_EQ(logTexts(*session).last(), QStringLiteral("%1,'%2'").arg(id).arg(name));
    EXPECT_FALSE(result.isError());
    EXPECT_TRUE(manager.list().isEmpty());
}

TEST_F(Tasks, AnAbortEndsTheTaskWhateverItDoes)
{
    // The scripts try to keep running through a coroutine, through loops inside pcall that would
    // catch an ordinary error, through a hold inside pcall, and through finalisers that loop
    // during a collection or when the state is closed. Each must still end with the same single
    // notice.
    const char* const scripts[] = {
        "while true do end",
        "coroutine.wrap(function() while true do end end)()",
        "while true do pcall(function() while true do end end) end",
        "while true do local ok, e = pcall(hold) end",
        // finalisers loop when the state is closed, or while the task runs
        "setmetatable({}, {__gc = function() while true do end end}) while true do end",
        "setmetatable({}, {__gc = function() while true do end end}) collectgarbage() while true do end",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const int before = entries();
        // Verbosity 3 is requested, yet the abort notice is logged at verbosity 1 with the error
        // attribute.
        const int id = start({script}, logWord(kConsoleTask, 3));
        manager.abortTask(id);
        const kest::Value result = finish(id);
        EXPECT_EQ(result.errorCode(), kest::StatusRuntimeError);
        const QString aborted = QStringLiteral("Task [%1] aborted").arg(id);
        EXPECT_EQ(message(result), aborted.toStdString());
        ASSERT_EQ(entries(), before + 1);
        EXPECT_EQ(entry(before).text, aborted);
        EXPECT_EQ(entry(before).attributes, kConsoleTask | LogAttributes::Error);
        EXPECT_EQ(entry(before).verbosity, 1);
    }
}

TEST_F(Tasks, AnEndlessPreambleEndsLikeAnyTask)
{
    // Both the preamble and the code loop forever. The abort ends the task while it is still in
    // the preamble, whose first logged line is 'runtime error: Aborted'.
    TaskSetup setup{"while true do end"};
    setup.preamble = "while true do end";
    const int before = entries();
    const int id = start(setup);
    // abortSession aborts the tasks of session 1, which here is the only task.
    manager.abortSession(1, false);
    const kest::Value result = finish(id);
    EXPECT_EQ(message(result), QStringLiteral("Task [%1] aborted").arg(id).toStdString());
    const QStringList lines = logTexts(*session, before);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "runtime error: Aborted");
    EXPECT_EQ(entry(before).attributes, kConsoleTask | LogAttributes::Error);
}

TEST_F(Tasks, APreambleThatDoesNotCompileIsReportedAndTheTaskStillRuns)
{
    // greeting stays unset after the failed preamble, so greeting or 5 gives 5. The syntax error
    // is logged first as its own error line, named after the app.preLua chunk.
    TaskSetup setup{"return greeting or 5"};
    setup.preamble = "greeting = = 1";
    const int before = entries();
    EXPECT_EQ(runToEnd(manager, session, setup, logWord(kConsoleTask, 2)).toInt64(0), 5);
    const QStringList lines = logTexts(*session, before);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0), "syntax error: [string \"app.preLua\"]:1: unexpected symbol near '='");
    EXPECT_EQ(entry(before).attributes, kConsoleTask | LogAttributes::Error);
    EXPECT_EQ(entry(before).verbosity, 1);
    EXPECT_EQ(lines.at(1), "5");

    // A preamble that compiles runs in the same state before the code, so the code sees greeting.
    setup.preamble = "greeting = 'hello'";
    EXPECT_EQ(text(runToEnd(manager, session, setup, logWord(kConsoleTask, 2))), "hello");
}

TEST_F(Tasks, The65thTaskWhile64RunIsRefusedAndItsStateClosed)
{
    QSignalSpy started(&manager, &TaskManager::taskStarted);
    QSignalSpy finished(&manager, &TaskManager::taskFinished);
    // kMaxRunningWorkers tasks wait in hold() until all have started, filling the pool.
    for (int i = 0; i < TaskManager::kMaxRunningWorkers; ++i)
        ASSERT_NE(manager.evaluate(session, "held", prepareTask({"hold()"}), logWord(kConsoleTask, 1)), 0);
    ASSERT_TRUE(waitUntil([&] { return started.count() == TaskManager::kMaxRunningWorkers; }));
    EXPECT_EQ(manager.rowCount(), TaskManager::kMaxRunningWorkers);

    const int before = entries();
    const int closed = closedWitnesses();
    // The witness from addWitness raises closedWitnesses() by one when its state is closed. This
    // shows the refused task's state is closed even though it never ran.
    TaskSetup refused{"return 1"};
    refused.more = addWitness;
    EXPECT_EQ(manager.evaluate(session, "one too many", prepareTask(refused), logWord(kConsoleTask, 2)), 0);
    EXPECT_EQ(closedWitnesses(), closed + 1);
    ASSERT_EQ(entries(), before + 1);
    EXPECT_EQ(entry(before).text, "Evaluation aborted - thread pool is empty");
    EXPECT_EQ(entry(before).attributes, kConsoleTask | LogAttributes::Error);
    EXPECT_EQ(entry(before).verbosity, 1);

    // Releasing every held task lets them all finish and frees their rows.
    releaseHeld(TaskManager::kMaxRunningWorkers);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == TaskManager::kMaxRunningWorkers; }));
    EXPECT_EQ(manager.rowCount(), 0);
    // The idle workers take the next tasks.
    EXPECT_EQ(runToEnd(manager, session, {"return 3"}, logWord(kConsoleTask, 1)).toInt64(0), 3);
}

TEST_F(Tasks, The65thTaskStartedInTheSameTurnIsRefused)
{
    QSignalSpy started(&manager, &TaskManager::taskStarted);
    QSignalSpy finished(&manager, &TaskManager::taskFinished);
    // No start has been heard yet when the last one comes.
    for (int i = 0; i < TaskManager::kMaxRunningWorkers; ++i)
        ASSERT_NE(manager.evaluate(session, "held", prepareTask({"hold()"}), logWord(kConsoleTask, 1)), 0);
    const int before = entries();
    EXPECT_EQ(manager.evaluate(session, "one too many", prepareTask({"return 1"}), logWord(kConsoleTask, 2)), 0);
    ASSERT_EQ(entries(), before + 1);
    EXPECT_EQ(entry(before).text, "Evaluation aborted - thread pool is empty");

    ASSERT_TRUE(waitUntil([&] { return started.count() == TaskManager::kMaxRunningWorkers; }));
    EXPECT_EQ(manager.rowCount(), TaskManager::kMaxRunningWorkers);
    releaseHeld(TaskManager::kMaxRunningWorkers);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == TaskManager::kMaxRunningWorkers; }));
    EXPECT_EQ(manager.rowCount(), 0);
}

TEST_F(Tasks, AfterAbortAllNothingStartsAndNothingIsSaid)
{
    // After abortAll, the manager reports that it is closing. A later evaluate returns 0, logs
    // nothing, and still closes the state it was given.
    manager.abortAll();
    EXPECT_TRUE(manager.isClosing());
    const int before = entries();
    const int closed = closedWitnesses();
    TaskSetup setup{"return 1"};
    setup.more = addWitness;
    EXPECT_EQ(manager.evaluate(session, "late", prepareTask(setup), logWord(kConsoleTask, 1)), 0);
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(closedWitnesses(), closed + 1);
}

TEST_F(Tasks, EveryFinishedStateIsClosed)
{
    // One task returns and one raises; each closes its state, so the count rises by 2.
    const int closed = closedWitnesses();
    TaskSetup setup{"return 1"};
    setup.more = addWitness;
    runToEnd(manager, session, setup, logWord(kConsoleTask, 1));
    setup.code = "error('x')";
    runToEnd(manager, session, setup, logWord(kConsoleTask, 1));
    EXPECT_EQ(closedWitnesses(), closed + 2);
}

TEST_F(Tasks, AbortAllCountsPendingTasksAsRunningAndAbortsThem)
{
    auto tester = modeltest::watch(&manager);
    QSignalSpy inserted(&manager, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&manager, &QAbstractItemModel::rowsRemoved);
    QSignalSpy started(&manager, &TaskManager::taskStarted);
    QSignalSpy finished(&manager, &TaskManager::taskFinished);
    // The task is evaluated and then aborted before the event loop turns, so it is aborted while
    // still pending.
    const int id = manager.evaluate(session, "pending", prepareTask({"hold()"}), logWord(kConsoleTask, 1));
    ASSERT_NE(id, 0);
    // No event has been handled: the task is still pending here.
    manager.abortAll();
    // The pending task already has its row, and the views were told of it, so it counts as running
    // when aborted.
    EXPECT_EQ(manager.rowCount(), 1);
    EXPECT_EQ(inserted.count(), 1); // the views hear of the row
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    // It ends without a start signal and with its row removed once. Its abort code and notice are
    // the same as for a running task.
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(manager.rowCount(), 0);
    EXPECT_EQ(finished.first().at(1).value<QtValue>().value().errorCode(), kest::StatusRuntimeError);
    EXPECT_EQ(logTexts(*session).last(), QStringLiteral("Task [%1] aborted").arg(id));
}

TEST_F(Tasks, AnAbortOfASessionBeforeItsTaskBeganIsKept)
{
    QSignalSpy finished(&manager, &TaskManager::taskFinished);
    Session* other = host.addSession(2);
    // Both tasks are evaluated and session 1 is aborted before any event is handled. The abort
    // must still reach session 1's task and leave session 2's task alone.
    const int id = manager.evaluate(session, "mine", prepareTask({"hold()"}), logWord(kConsoleTask, 1));
    const int otherId =
        manager.evaluate(other, "other", prepareTask({"hold() return 'other'"}), logWord(kConsoleTask, 1));
    manager.abortSession(1, false);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished.first().at(0).toInt(), id);
    // Only session 2's task is still held, so one release lets it return 'other'.
    releaseHeld(1);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    EXPECT_EQ(finished.at(1).at(0).toInt(), otherId);
    EXPECT_EQ(logTexts(*other).last(), "'other'");
}

TEST_F(Tasks, ALineForASessionThatIsGoneIsDropped)
{
    // Session 4 is removed from the host while its task is held. The task still returns its value,
    // but no line reaches that session's log.
    Session* gone = host.addSession(4);
    TaskSetup setup{"hold() return 'unheard'"};
    setup.sessionId = 4;
    const int id = start(setup, logWord(kConsoleTask, 1), "test", gone);
    QSignalSpy lines(gone->log(), &QAbstractItemModel::rowsInserted);
    host.removeSession(4);
    releaseHeld(1);
    EXPECT_EQ(text(finish(id)), "unheard");
    EXPECT_EQ(lines.count(), 0);
}

} // namespace
