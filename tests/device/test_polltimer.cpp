// The poll timer over the device test pack, with its preferences in a
// temporary settings folder. Timings run at a tenth of a real device's and
// are checked by their order and generous bounds, so that a loaded machine
// or a sanitizer build only makes them slower, never wrong.

#include "DeviceTestValues.h"
#include "DevtestEnvironment.h"

#include "device/DeviceServices.h"
#include "device/PollTimer.h"
#include "device/ValueTable.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace devtest;

namespace {

const QString Interval = QStringLiteral("connection.pollInterval");
const QString Minimum = QStringLiteral("connection.pollIntervalMin");
const QString Maximum = QStringLiteral("connection.pollIntervalMax");

// Waiting for one poll never takes this long, however loaded the machine.
constexpr int kPollWaitMs = 10000;

class PollTimerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(environment.isValid()); }

    int variable(const QString& name) const { return values->value(name).toInt(-1); }
    // What the timer remembered under the key; invalid when nothing.
    static QVariant remembered(const QString& key) { return DeviceServices::current().preference(key); }
    // The three variables and the timer's own figures agree.
    void expectLimits(const PollTimer& timer, int minimum, int maximum, int interval, const std::string& label)
    {
        EXPECT_EQ(timer.minimum(), minimum) << label;
        EXPECT_EQ(timer.maximum(), maximum) << label;
        EXPECT_EQ(timer.interval(), interval) << label;
        EXPECT_EQ(variable(Minimum), minimum) << label;
        EXPECT_EQ(variable(Maximum), maximum) << label;
        EXPECT_EQ(variable(Interval), interval) << label;
    }

    DevtestEnvironment environment;
    QSharedPointer<ValueTable> values = QSharedPointer<ValueTable>::create();
};

// The times of a timer's polls, taken inside the signal (ms on one clock).
class PollLog
{
public:
    explicit PollLog(PollTimer& timer)
    {
        m_clock.start();
        QObject::connect(&timer, &PollTimer::triggered, &m_receiver, [this] { m_times.push_back(m_clock.elapsed()); });
    }

    qsizetype count() const { return qsizetype(m_times.size()); }
    // The time between the n-th poll and the one before it (n from 1).
    qint64 gap(qsizetype n) const { return m_times.at(size_t(n)) - m_times.at(size_t(n - 1)); }
    qint64 sinceLast() const { return m_clock.elapsed() - m_times.back(); }
    qint64 now() const { return m_clock.elapsed(); }

    // Waits until there have been n polls.
    bool waitFor(qsizetype n)
    {
        return QTest::qWaitFor([&] { return count() >= n; }, kPollWaitMs);
    }
    // Waits for the next poll, then ms more without another in between (a
    // loaded machine may need a second try).
    bool waitAfterNextPoll(int ms)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!waitFor(count() + 1))
                return false;
            const qsizetype seen = count();
            QTest::qWait(ms);
            if (count() == seen)
                return true;
        }
        return false;
    }

private:
    QObject m_receiver;
    QElapsedTimer m_clock;
    std::vector<qint64> m_times;
};

struct StartCase {
    const char* type;
    const char* app;
    int baud;
    std::optional<QVariant> remembered; // the preference before the start
    int minimum;
    int maximum;
    int interval;
};

TEST(PollTimerStart, StartDecidesLimitsAndInterval)
{
    const StartCase cases[] = {
        // Nothing in the database, nothing remembered.
        {"pollnone", "main", 0, std::nullopt, 100, 100000, 1000},
        {"unknown", "main", 0, std::nullopt, 100, 100000, 1000}, // a type no pack serves
        // A minimum above what is remembered wins.
        {"pollmin2000", "main", 0, std::nullopt, 2000, 100000, 2000},
        {"pollmin2000", "main", 0, QVariant(500), 2000, 100000, 2000},
        // Minimums never go below 10.
        {"pollmin5", "main", 0, std::nullopt, 10, 100000, 1000},
        {"pollmin5", "main", 0, QVariant(3), 10, 100000, 10},
        // A maximum below the minimum is raised to it.
        {"pollmax50", "main", 0, std::nullopt, 100, 100, 100},
        {"pollmax50", "main", 0, QVariant(5000), 100, 100, 100},
        // Limits by application and baud rate, the database's interval.
        {"pollbaud", "main", 9600, std::nullopt, 200, 2000, 700},
        {"pollbaud", "main", 300, std::nullopt, 1500, 1500, 1500},
        {"pollbaud", "main", 9600, QVariant(1200), 200, 2000, 1200},
        {"pollbaud", "main", 9600, QVariant(QStringLiteral("450")), 200, 2000, 450}, // the variant converts
        {"pollbaud", "main", 9600, QVariant(QStringLiteral("soon")), 200, 2000, 700},
        // Entries of the wrong kind give the built-in values.
        {"pollbaud", "alt", 9600, std::nullopt, 100, 2000, 1000},
        {"pollfast", "main", 0, std::nullopt, 10, 600, 300},
    };
    for (const StartCase& c : cases) {
        const std::string label = std::string(c.type) + " " + c.app + " " + std::to_string(c.baud);
        DevtestEnvironment fresh; // a settings store of its own for each case
        ASSERT_TRUE(fresh.isValid());
        auto values = QSharedPointer<ValueTable>::create();
        PollTimer timer(values);
        const QString key = QStringLiteral("app.pollInterval.d_%1.a_%2%3")
                                .arg(QString::fromLatin1(c.type), QString::fromLatin1(c.app),
                                     c.baud > 0 ? QStringLiteral(".baud_%1").arg(c.baud) : QString());
        if (c.remembered)
            fresh.preferences().set(key, *c.remembered);
        timer.start(QString::fromLatin1(c.type), QString::fromLatin1(c.app), QString(), c.baud);
        EXPECT_TRUE(timer.isActive()) << label;
        EXPECT_EQ(timer.period(), c.interval) << label;
        EXPECT_EQ(timer.preferenceKey(), key) << label;
        EXPECT_EQ(fresh.preferences().get(key), QVariant(qint64(c.interval))) << label;
        EXPECT_EQ(timer.minimum(), c.minimum) << label;
        EXPECT_EQ(timer.maximum(), c.maximum) << label;
        EXPECT_EQ(timer.interval(), c.interval) << label;
        EXPECT_EQ(values->value(Minimum).toInt(-1), c.minimum) << label;
        EXPECT_EQ(values->value(Maximum).toInt(-1), c.maximum) << label;
        EXPECT_EQ(values->value(Interval).toInt(-1), c.interval) << label;
        timer.stop();
    }
}

TEST_F(PollTimerTest, TheRememberedIntervalIsWrittenToTheSettingsFile)
{
    PollTimer timer(values);
    timer.start(QStringLiteral("pollnone"), QStringLiteral("main"), QString(), 0);
    timer.stop();
    const QByteArray saved = environment.savedSettings();
    EXPECT_TRUE(saved.contains("app.pollInterval.d_pollnone.a_main := 1000")) << saved.toStdString();
}

TEST(PollTimerStart, TheKeyNamesWhatIsKnownOfTheDevice)
{
    struct Case {
        QString type;
        QString app;
        QString serial;
        int baud;
        QString key;
    };
    const Case cases[] = {
        {"x", "x.y", "SN 12/34", 0, "app.pollInterval.sn_SN_12_34.a_x_y"},
        {"x", "x.y", "SN 12/34", 9600, "app.pollInterval.sn_SN_12_34.a_x_y"}, // the serial number is enough
        {"ab-1", "main", "", 9600, "app.pollInterval.d_ab_1.a_main.baud_9600"},
        {"ab-1", "main", "", 0, "app.pollInterval.d_ab_1.a_main"},
        {"ab-1", "main", "", -5, "app.pollInterval.d_ab_1.a_main"},
        {"t\u00e9", "", "", 0, "app.pollInterval.d_t__.a_"}, // UTF-8 bytes, one "_" each
        {QString(70, 'd'), "main", "", 0, "app.pollInterval.d_" + QString(64, 'd') + ".a_main"},
    };
    for (const Case& c : cases) {
        DevtestEnvironment fresh;
        ASSERT_TRUE(fresh.isValid());
        PollTimer timer(QSharedPointer<ValueTable>::create());
        timer.start(c.type, c.app, c.serial, c.baud);
        EXPECT_EQ(timer.preferenceKey(), c.key);
        EXPECT_EQ(fresh.preferences().get(c.key), QVariant(qint64(1000))) << c.key.toStdString();
        timer.stop();
    }
}

TEST_F(PollTimerTest, ALongerIntervalWaitsTheRestOfItsPeriod)
{
    PollTimer timer(values);
    PollLog polls(timer);
    timer.start(QStringLiteral("pollfast"), QStringLiteral("main"), QString(), 0); // every 300 ms
    ASSERT_TRUE(polls.waitAfterNextPoll(40));

    const qint64 since = polls.sinceLast();
    values->setValue(Interval, num(500));
    // The period now ends 500 ms after the last poll, not 500 ms from now
    // (give or take the millisecond of two clocks).
    EXPECT_LE(timer.period(), 500 - since + 1);
    EXPECT_GT(timer.period(), 0);
    EXPECT_EQ(timer.interval(), 300) << "follows at the next poll";
    EXPECT_EQ(remembered(timer.preferenceKey()), QVariant(qint64(500)));

    const qsizetype last = polls.count();
    ASSERT_TRUE(polls.waitFor(last + 1));
    EXPECT_GE(polls.gap(last), 450) << "no earlier than the new interval after the last poll";
    EXPECT_EQ(timer.interval(), 500);
    EXPECT_EQ(timer.period(), 500);
    EXPECT_EQ(variable(Interval), 500);
}

TEST_F(PollTimerTest, AShorterIntervalThanTheTimeSincePollsAtOnce)
{
    PollTimer timer(values);
    PollLog polls(timer);
    timer.start(QStringLiteral("pollfast"), QStringLiteral("main"), QString(), 0);
    ASSERT_TRUE(polls.waitAfterNextPoll(40));

    const qsizetype seen = polls.count();
    values->setValue(Interval, num(20));
    ASSERT_EQ(polls.count(), seen + 1) << "the poll happens inside the change";
    EXPECT_GE(polls.gap(seen), 39);
    EXPECT_EQ(timer.interval(), 20);
    EXPECT_EQ(timer.period(), 20);
    EXPECT_EQ(variable(Interval), 20);
    EXPECT_EQ(remembered(timer.preferenceKey()), QVariant(qint64(20)));

    // And every 20 ms from then on: five more polls take about 100 ms.
    ASSERT_TRUE(polls.waitFor(seen + 6));
    const qint64 five =
        polls.gap(seen + 1) + polls.gap(seen + 2) + polls.gap(seen + 3) + polls.gap(seen + 4) + polls.gap(seen + 5);
    EXPECT_GE(five, 90);
}

struct VariableCase {
    const char* what;
    kest::Value value;
    int interval; // in force after the next poll, and written back
};

TEST(PollTimerRunning, WantedIntervalsAreClampedAndWrittenBackAtTheNextPoll)
{
    const VariableCase cases[] = {
        {"above the maximum", num(999999), 600},
        {"a huge double", kest::Value::fromDouble(1e12), 600},
        {"a 48-bit integer", kest::Value::fromInteger(int64_t(1) << 40), 600},
        {"no number", str("soon"), 300},
        {"a quantity", quantity(500, "[ms]"), 300},
    };
    for (const VariableCase& c : cases) {
        DevtestEnvironment environment; // nothing remembered from the case before
        ASSERT_TRUE(environment.isValid());
        auto values = QSharedPointer<ValueTable>::create();
        PollTimer timer(values);
        PollLog polls(timer);
        timer.start(QStringLiteral("pollfast"), QStringLiteral("main"), QString(), 0); // 300 ms, at most 600
        ASSERT_TRUE(polls.waitAfterNextPoll(40)) << c.what;

        values->setValue(Interval, c.value);
        EXPECT_GT(timer.period(), 0) << c.what;
        EXPECT_LE(timer.period(), c.interval) << c.what;
        EXPECT_TRUE(same(values->value(Interval), c.value)) << c.what << ": untouched until the poll";

        const qsizetype last = polls.count();
        ASSERT_TRUE(polls.waitFor(last + 1)) << c.what;
        EXPECT_GE(polls.gap(last), c.interval - c.interval / 10) << c.what;
        EXPECT_EQ(timer.interval(), c.interval) << c.what;
        // Writing the variable back restarts the period once more, a
        // millisecond or so after the poll.
        EXPECT_LE(timer.period(), c.interval) << c.what;
        EXPECT_GE(timer.period(), c.interval - 50) << c.what;
        EXPECT_TRUE(same(values->value(Interval), num(c.interval))) << c.what << ": " << text(values->value(Interval));
        EXPECT_EQ(DeviceServices::current().preference(timer.preferenceKey()), QVariant(qint64(c.interval))) << c.what;
        timer.stop();
    }
}

TEST_F(PollTimerTest, ChangesFromAnotherThreadArriveQueued)
{
    PollTimer timer(values);
    timer.start(QStringLiteral("pollnone"), QStringLiteral("main"), QString(), 0); // 1000 ms
    std::unique_ptr<QThread> writer(QThread::create([this] { values->setValue(Interval, num(5000)); }));
    writer->start();
    ASSERT_TRUE(writer->wait(kPollWaitMs));
    EXPECT_EQ(timer.period(), 1000) << "nothing happens on the writer's thread";
    QTRY_VERIFY_WITH_TIMEOUT(timer.period() > 1000, kPollWaitMs);
    EXPECT_LE(timer.period(), 5000);
    EXPECT_EQ(remembered(timer.preferenceKey()), QVariant(qint64(5000)));
}

TEST_F(PollTimerTest, ABaudChangeNeverRaisesTheMaximum)
{
    PollTimer timer(values);
    timer.start(QStringLiteral("pollbaud"), QStringLiteral("main"), QString(), 9600);
    expectLimits(timer, 200, 2000, 700, "9600");

    // 115200 allows 50000: the maximum stays.
    timer.setBaud(115200);
    expectLimits(timer, 200, 2000, 700, "115200");
    EXPECT_EQ(timer.preferenceKey(), QStringLiteral("app.pollInterval.d_pollbaud.a_main.baud_115200"));

    // 300 wants at least 1500 and at most 1000: the interval rises to the
    // minimum and is remembered for the new rate; the maximum may not stay
    // below the minimum.
    timer.setBaud(300);
    expectLimits(timer, 1500, 1500, 1500, "300");
    EXPECT_EQ(remembered(QStringLiteral("app.pollInterval.d_pollbaud.a_main.baud_300")), QVariant(qint64(1500)));
    // Writing the interval variable restarts the period from the last poll,
    // as any change of the variable does.
    EXPECT_GT(timer.period(), 700);
    EXPECT_LE(timer.period(), 1500);

    // The same rate again changes nothing.
    values->setValue(Minimum, num(1));
    timer.setBaud(300);
    EXPECT_EQ(variable(Minimum), 1);
    EXPECT_EQ(timer.baud(), 300);

    // A rate without its own maximum keeps the one in force.
    timer.setBaud(0);
    EXPECT_EQ(timer.minimum(), 200);
    EXPECT_EQ(timer.maximum(), 1500);
    EXPECT_EQ(timer.interval(), 1500);
    EXPECT_EQ(timer.preferenceKey(), QStringLiteral("app.pollInterval.d_pollbaud.a_main"));
}

TEST_F(PollTimerTest, ASecondStartChangesNothing)
{
    PollTimer timer(values);
    timer.start(QStringLiteral("pollbaud"), QStringLiteral("main"), QString(), 9600);
    const QString key = timer.preferenceKey();
    timer.start(QStringLiteral("pollfast"), QStringLiteral("other"), QStringLiteral("SN1"), 0);
    expectLimits(timer, 200, 2000, 700, "second start");
    EXPECT_EQ(timer.preferenceKey(), key);
    EXPECT_EQ(timer.period(), 700);
    EXPECT_FALSE(remembered(QStringLiteral("app.pollInterval.sn_SN1.a_other")).isValid());
}

TEST_F(PollTimerTest, SetMaxIntervalLowersTheIntervalButNotBelowTheMinimum)
{
    PollTimer timer(values);
    timer.start(QStringLiteral("pollnone"), QStringLiteral("main"), QString(), 0);
    timer.setMaxInterval(500);
    expectLimits(timer, 100, 500, 500, "500");
    timer.setMaxInterval(50);
    expectLimits(timer, 100, 100, 100, "50");
    // The lowered interval variable has cut the running period short.
    EXPECT_LE(timer.period(), 100);
    timer.setMaxInterval(14000);
    expectLimits(timer, 100, 14000, 100, "14000");
}

TEST_F(PollTimerTest, AStoppedTimerNeitherPollsNorFollows)
{
    PollTimer timer(values);
    PollLog polls(timer);
    timer.start(QStringLiteral("pollfast"), QStringLiteral("main"), QString(), 0);
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    values->setValue(Interval, num(20));
    EXPECT_EQ(timer.interval(), 300);
    EXPECT_EQ(timer.period(), 300);
    QTest::qWait(400);
    EXPECT_EQ(polls.count(), 0);
}

} // namespace
