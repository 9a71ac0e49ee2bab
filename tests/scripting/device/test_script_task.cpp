// The script task element: one task at a time on a session, its state and
// result as properties, and parameter writes typed as text.

#include "../state/StateFixture.h"

#include "core/units/Unit.h"
#include "scripting/ScriptTask.h"
#include "session/SessionLog.h"
#include "session/Telemetry.h"

#include <QSignalSpy>

#include <cstring>

namespace {

// Every signal of an element, by name, in the order emitted.
class TaskSignals : public QObject
{
public:
    explicit TaskSignals(ScriptTask& task)
    {
        const auto record = [this, &task](auto signal, const char* name) {
            connect(&task, signal, this, [this, name] { events.append(QString::fromLatin1(name)); });
        };
        record(&ScriptTask::sessionChanged, "sessionChanged");
        record(&ScriptTask::runningChanged, "runningChanged");
        record(&ScriptTask::taskIdChanged, "taskIdChanged");
        record(&ScriptTask::readyChanged, "readyChanged");
        record(&ScriptTask::resultChanged, "resultChanged");
        record(&ScriptTask::verbosityChanged, "verbosityChanged");
        record(&ScriptTask::started, "started");
        record(&ScriptTask::finished, "finished");
    }
    // The events from index first on; clears them.
    QStringList take()
    {
        const QStringList taken = events;
        events.clear();
        return taken;
    }
    QStringList events;
};

kest::Value quantity(double magnitude, const char* unit)
{
    kest::Unit parsed;
    EXPECT_TRUE(kest::Unit::parse(unit, int(std::strlen(unit)), parsed)) << unit;
    return kest::Value::makeVector(magnitude, parsed);
}

class ScriptTaskElement : public SessionState
{
protected:
    ScriptTaskElement() : recorder(task) {}

    // Waits for the element's task to finish.
    bool waitFinished()
    {
        return waitUntil([&] { return task.taskId() == 0; });
    }

    ScriptTask task;
    TaskSignals recorder;
};

TEST_F(ScriptTaskElement, FollowsItsTaskFromStartToEnd)
{
    EXPECT_FALSE(task.ready());
    EXPECT_EQ(task.verbosity(), 4);
    EXPECT_FALSE(task.runScript(QStringLiteral("t"), QStringLiteral("return 1"))) << "no session";
    task.setSession(session);
    task.setSession(session);
    EXPECT_EQ(recorder.take(), (QStringList{"sessionChanged", "readyChanged"}));
    EXPECT_TRUE(task.ready());

    session->log()->setVerbosity(4); // keeps the echo line
    const int lines = int(session->log()->entries().size());
    ASSERT_TRUE(task.runScript(QStringLiteral("adding"), QStringLiteral("return 40 + ...")));
    const int id = task.taskId();
    EXPECT_NE(id, 0);
    EXPECT_FALSE(task.ready());
    EXPECT_EQ(recorder.take(), (QStringList{"readyChanged", "taskIdChanged"}));
    EXPECT_FALSE(task.runScript(QStringLiteral("again"), QStringLiteral("return 2"))) << "one task at a time";
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(recorder.take(), (QStringList{"runningChanged", "started", "resultChanged", "finished", "runningChanged",
                                            "taskIdChanged", "readyChanged"}));
    EXPECT_FALSE(task.running());
    EXPECT_TRUE(task.ready());
    // No argument: 40 + nil fails, and the error is the result.
    EXPECT_TRUE(task.resultValue().isError());
    ASSERT_GT(session->log()->entries().size(), lines);
    const LogEntry& echoLine = session->log()->entries().at(lines);
    EXPECT_EQ(echoLine.text, QStringLiteral("adding"));
    EXPECT_EQ(echoLine.attributes, 0x10000004u);
    EXPECT_EQ(echoLine.verbosity, 4);

    ASSERT_TRUE(task.runScript(QStringLiteral("adding"), QStringLiteral("return 40 + ..."), 2));
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(task.result(), QVariant(qlonglong(42)));
}

TEST_F(ScriptTaskElement, ArgumentsStopAtTheFirstInvalidOne)
{
    task.setSession(session);
    ASSERT_TRUE(task.runScript(QStringLiteral("t"), QStringLiteral("return select('#', ...) .. ':' .. tostring(...)"),
                               1, QVariant(), 3));
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(task.result(), QVariant(QStringLiteral("1:1")));

    ASSERT_TRUE(task.runScript(QStringLiteral("t"), QStringLiteral("return select('#', ...) .. ':' .. select(16, ...)"),
                               1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, QStringLiteral("last")));
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(task.result(), QVariant(QStringLiteral("16:last")));
}

TEST_F(ScriptTaskElement, AnEmptyCodeClearsTheResultAndRunsNothing)
{
    task.setSession(session);
    ASSERT_TRUE(task.runScript(QStringLiteral("t"), QStringLiteral("return 'kept'")));
    ASSERT_TRUE(waitFinished());
    recorder.take();
    EXPECT_FALSE(task.runScript(QStringLiteral("t"), QString()));
    EXPECT_EQ(recorder.take(), QStringList{"resultChanged"});
    EXPECT_TRUE(task.resultValue().isNull());
    EXPECT_TRUE(manager.isIdle());
    // An empty code on an empty result says nothing.
    EXPECT_FALSE(task.runScript(QStringLiteral("t"), QString()));
    EXPECT_EQ(recorder.take(), QStringList());
}

TEST_F(ScriptTaskElement, AnEqualResultIsNotAChange)
{
    task.setSession(session);
    ASSERT_TRUE(task.runScript(QStringLiteral("t"), QStringLiteral("local x = 1")));
    ASSERT_TRUE(waitFinished());
    EXPECT_FALSE(recorder.take().contains(QStringLiteral("resultChanged")));

    task.setVerbosity(2);
    task.setVerbosity(2);
    EXPECT_EQ(recorder.take(), QStringList{"verbosityChanged"});
    task.setSession(nullptr);
    EXPECT_EQ(recorder.take(), (QStringList{"sessionChanged", "readyChanged"}));
    EXPECT_FALSE(task.ready());
}

TEST_F(ScriptTaskElement, ARefusedTaskLeavesTheElementReady)
{
    task.setSession(session);
    recorder.take();
    EXPECT_FALSE(task.runScript(QStringLiteral("t"), QStringLiteral("return (")));
    EXPECT_TRUE(task.ready());
    EXPECT_EQ(task.taskId(), 0);
    EXPECT_EQ(recorder.take(), QStringList());
}

TEST(ParameterText, ParsesTheTypedValue)
{
    const struct {
        const char* text;
        kest::Value value;
    } cases[] = {
        {"true", kest::Value(true)},
        {"ON", kest::Value(true)},
        {"Off", kest::Value(false)},
        {"FALSE", kest::Value(false)},
        {"0x1F", kest::Value::fromInteger(31)},
        {"0Xff", kest::Value::fromInteger(255)},
        {"0xZZ", kest::Value::makeString("0xZZ")},
        {"'abc'", kest::Value::makeString("abc")},
        {"\"a b\"", kest::Value::makeString("a b")},
        {"''", kest::Value::makeString("")},
        {"'", kest::Value::makeString("'")},
        {"'mixed\"", kest::Value::makeString("'mixed\"")},
        {"", kest::Value::makeString("")},
        {"10[kHz]", quantity(10, "[kHz]")},
        {"-2.5[mV]", quantity(-2.5, "[mV]")},
        {"10[nothing]", kest::Value::makeString("10[nothing]")},
        {"1.5e3", kest::Value::fromDouble(1500.0)},
        {"+.5", kest::Value::fromDouble(0.5)},
        {"-1E-3", kest::Value::fromDouble(-0.001)},
        {"12", kest::Value::fromInteger(12)},
        {"-9000000000", kest::Value::fromInteger(-9000000000LL)},
        {"12abc", kest::Value::makeString("12abc")},
        {"1.2.3", kest::Value::makeString("1.2.3")},
        {"hello", kest::Value::makeString("hello")},
        {"ON[Hz]", kest::Value::makeString("ON[Hz]")},
    };
    for (const auto& c : cases) {
        const kest::Value parsed = ScriptTask::parseParameterText(QString::fromUtf8(c.text));
        EXPECT_EQ(kest::Value::compare(parsed, c.value), 0)
            << c.text << " -> " << QtValue::toDisplayString(parsed).toStdString();
        EXPECT_EQ(parsed.type(), c.value.type()) << c.text;
    }
}

class ParameterWrites : public ScriptTaskElement
{
protected:
    ParameterWrites()
    {
        // The device stand-in notes what the element's tasks write.
        host.preferences.insert(QStringLiteral("app.preLua"),
                                QStringLiteral("device = {setParam = function(self, n, v) "
                                               "print('set ' .. n .. '=' .. tostring(v) .. ':' .. type(v)) end}"));
        auto* telemetry = new Telemetry;
        kest::Unit hertz;
        kest::Unit::parse("[Hz]", 4, hertz);
        telemetry->addParameter(1, "Freq", 0, false, 1.0, hertz, QString());
        telemetry->addParameter(2, "Mode", 0, false, 1.0, kest::Unit(), QString());
        telemetry->addParameter(3, "Level", 0, true, 1.0, kest::Unit(), QString());
        session->setTelemetry(telemetry);
        task.setSession(session);
    }

    TelemetryParameter* parameter(const char* name) { return session->telemetry()->findParameterByName(name); }

    // What the element's next task wrote, or "" when none ran.
    QString written(const std::function<bool()>& write)
    {
        const int first = int(session->log()->entries().size());
        if (!write())
            return {};
        EXPECT_TRUE(waitFinished());
        QCoreApplication::processEvents();
        for (const LogLine& line : lines(first)) {
            if (line.text.startsWith(QLatin1String("set ")))
                return line.text;
        }
        return QStringLiteral("(nothing)");
    }
};

TEST_F(ParameterWrites, TextGetsTheParametersUnitsAndIsParsed)
{
    const struct {
        const char* parameter;
        const char* text;
        const char* written;
    } cases[] = {
        {"Freq", " 10 ", "set Freq=10[Hz]:OsVector"}, {"Freq", "10[kHz]", "set Freq=10[kHz]:OsVector"},
        {"Freq", "ON", "set Freq=ON[Hz]:string"},     {"Freq", "0x1F", "set Freq=0x1F[Hz]:string"},
        {"Mode", "ON", "set Mode=true:boolean"},      {"Mode", "0x1F", "set Mode=31:number"},
        {"Mode", "'abc'", "set Mode=abc:string"},     {"Mode", "1.5e3", "set Mode=1500.0:number"},
        {"Mode", "hello", "set Mode=hello:string"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(written([&] { return task.setParameterFromText(parameter(c.parameter), QString::fromUtf8(c.text)); }),
                  QString::fromUtf8(c.written))
            << c.parameter << " " << c.text;
    }
}

TEST_F(ParameterWrites, ReadOnlyAndUnknownParametersRunNothing)
{
    EXPECT_EQ(written([&] { return task.setParameter(QStringLiteral("Mode"), 5); }),
              QStringLiteral("set Mode=5:number"));
    const int lineCount = int(session->log()->entries().size());
    EXPECT_FALSE(task.setParameter(parameter("Level"), 5));
    EXPECT_FALSE(task.setParameter(QStringLiteral("Level"), 5));
    EXPECT_FALSE(task.setParameter(QStringLiteral("Nope"), 5));
    EXPECT_FALSE(task.setParameter(static_cast<TelemetryParameter*>(nullptr), 5));
    EXPECT_FALSE(task.setParameterFromText(parameter("Level"), QStringLiteral("5")));
    EXPECT_TRUE(manager.isIdle());
    EXPECT_EQ(session->log()->entries().size(), lineCount);
}

} // namespace
