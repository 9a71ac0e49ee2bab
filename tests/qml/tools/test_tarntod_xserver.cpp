// The Tarn time-of-day tool in the program, on an X server of its own,
// connected to a simulated Tarn unit whose clock stands still between
// writes: the page counts the unit's seconds on from its reading, "Refresh"
// reads a clock moved behind the program's back, the front panel box
// switches the unit's display, and a leap second the unit has scheduled
// shows with its day count.

#include "tests/support/AccessibleTree.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The unit's day and the leap second five days later.
constexpr int kMjd = 60650;
constexpr int kLeapDays = 5;

// The unit's time of day as the page shows it ("HH:mm:ss" alone); empty
// while there is none or more than one.
QString deviceTime(ProgramDriver& driver)
{
    static const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    if (!tree)
        return QString();
    const QStringList names = tree->namesMatching(clock);
    return names.size() == 1 ? names.first() : QString();
}

// Waits until the shown device time matches.
QString waitForDeviceTime(ProgramDriver& driver, const QRegularExpression& pattern, int timeoutMs = 30000)
{
    QString shown;
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        shown = deviceTime(driver);
        if (pattern.match(shown).hasMatch())
            return shown;
        QThread::msleep(200);
    }
    return shown;
}

// The simulator's value of a key, by its "get" control line.
QString simulatorValue(SimProcess& simulator, const QString& key)
{
    if (!simulator.control({{QStringLiteral("cmd"), QStringLiteral("get")}, {QStringLiteral("key"), key}}))
        return QStringLiteral("<no answer>");
    const std::optional<QJsonObject> value =
        simulator.waitForEvent(QStringLiteral("value"), 5000, {{QStringLiteral("key"), key}});
    return value ? value->value(QStringLiteral("value")).toVariant().toString() : QStringLiteral("<no value>");
}

TEST(TarnTimeOfDayProgram, TheClockCountsRefreshesAndSwitchesTheDisplay)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    SimProcess* simulator = driver.startSimulator(
        QStringLiteral("tarn"),
        {QStringLiteral("--set"), QStringLiteral("mjd=%1").arg(kMjd), QStringLiteral("--set"),
         QStringLiteral("leap=on"), QStringLiteral("--set"), QStringLiteral("leap_mjd=%1").arg(kMjd + kLeapDays)});
    ASSERT_NE(simulator, nullptr);
    const unsigned long id =
        startOnAddressedWindow(driver, QStringLiteral(OSC_TEST_PACKS "/devtest"),
                               QStringLiteral(OSC_TARN_FIXTURES "/TarnWindow.qml"), simulator->address());
    ASSERT_NE(id, 0u);

    ASSERT_TRUE(driver.clickNode(QStringLiteral("push button"), QStringLiteral("Time of Day")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("heading"), QStringLiteral("Time of Day")));

    // The leap second the unit started with, read in its first poll.
    EXPECT_TRUE(driver.waitForNode(QStringLiteral("label"),
                                   QStringLiteral("A leap second is scheduled in %1 days").arg(kLeapDays)));

    // The unit's clock stands still at 13:05:07; the page counts on.
    const QString first = waitForDeviceTime(driver, QRegularExpression(QStringLiteral("^13:0\\d:\\d\\d$")));
    ASSERT_FALSE(first.isEmpty());
    QString moved = first;
    const QDeadlineTimer counting(waitLimitMs(30000));
    while (moved == first && !counting.hasExpired()) {
        QThread::msleep(300);
        moved = deviceTime(driver);
    }
    EXPECT_NE(moved, first) << "the device time stood still at " << first.toStdString();
    EXPECT_GT(moved, first);

    // The clock moved behind the program's back shows after "Refresh".
    const std::optional<QJsonObject> set = simulator->control({{QStringLiteral("cmd"), QStringLiteral("set")},
                                                               {QStringLiteral("key"), QStringLiteral("time")},
                                                               {QStringLiteral("value"), QStringLiteral("14,0,0")}});
    ASSERT_TRUE(set);
    ASSERT_TRUE(driver.clickNode(QStringLiteral("push button"), QStringLiteral("Refresh")));
    EXPECT_FALSE(waitForDeviceTime(driver, QRegularExpression(QStringLiteral("^14:0[0-2]:\\d\\d$"))).isEmpty())
        << deviceTime(driver).toStdString();

    // The front panel clock, on in the unit, is switched off.
    const std::optional<AccessibleNode> display =
        driver.waitForNode(QStringLiteral("check box"), QStringLiteral("Front panel clock enabled"));
    ASSERT_TRUE(display);
    EXPECT_EQ(simulatorValue(*simulator, QStringLiteral("display")), QStringLiteral("true"));
    ASSERT_TRUE(driver.click(display->centre()));
    QString shown;
    const QDeadlineTimer switching(waitLimitMs(30000));
    while ((shown = simulatorValue(*simulator, QStringLiteral("display"))) != QStringLiteral("false") &&
           !switching.hasExpired())
        QThread::msleep(200);
    EXPECT_EQ(shown, QStringLiteral("false"));

    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->unnamedControls().join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();
    driver.screenshot(QStringLiteral("tarntimeofday.png"), driver.x().geometry(id));

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
