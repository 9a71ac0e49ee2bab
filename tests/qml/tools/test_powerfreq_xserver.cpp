// The power-management and frequency adjustment pages in the program, tried
// as a new user would, on an X server of its own: connected to a simulated
// Nimb of a firmware for which the device test pack lists both pages (its
// heater limit, sleep and wake times given as canned replies), each page
// shows once its button is clicked, with the live values and the chart of
// its parameter, every control named; screenshots of both are kept.

#include "tests/support/AccessibleTree.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Waits until a showing node of any role has a name that matches: a
// chart's title (its drag handle, named by the header text) or a value.
bool waitForShowingName(ProgramDriver& driver, const QRegularExpression& name, QString* seen)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        if (!tree)
            return false;
        if (!tree->namesMatching(name).isEmpty())
            return true;
        *seen = tree->text();
        QThread::msleep(200);
    }
    return false;
}

// Waits until the unit has been polled for its telemetry ("!^", once a
// second) `more` times since it had been `since` times; the count then.
// A poll is sent once the one before has been answered, so each but the
// last has reached the charts.
qsizetype waitForPolls(SimProcess& unit, qsizetype since, qsizetype more)
{
    QElapsedTimer clock;
    clock.start();
    qsizetype polls = unit.receivedByDevice().count("!^\r\n");
    while (polls < since + more && clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        QThread::msleep(200);
        polls = unit.receivedByDevice().count("!^\r\n");
    }
    EXPECT_GE(polls, since + more) << "the unit was polled " << polls << " times";
    return polls;
}

TEST(PowerFrequencyProgram, BothPagesShowLiveValuesAndCharts)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    SimProcess* simulator =
        driver.startSimulator(QStringLiteral("nimb"), {QStringLiteral("--version"), QStringLiteral("7.9.0"),
                                                       QStringLiteral("--set"), QStringLiteral("answer.HL?=HL=120"),
                                                       QStringLiteral("--set"), QStringLiteral("answer.US?=US=1800"),
                                                       QStringLiteral("--set"), QStringLiteral("answer.UW?=UW=60")});
    ASSERT_NE(simulator, nullptr);
    const unsigned long id =
        startOnAddressedWindow(driver, QStringLiteral(OSC_TEST_PACKS "/devtest"),
                               QStringLiteral(OSC_WORKSPACE_FIXTURES "/WorkspaceWindow.qml"), simulator->address());
    ASSERT_NE(id, 0u);
    const QRect frame = driver.x().geometry(id);

    // The power page: the clock's rows once its values have arrived.
    qsizetype polls = waitForPolls(*simulator, 0, 0);
    ASSERT_TRUE(driver.clickNode(QStringLiteral("push button"), QStringLiteral("Power Management")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("heading"), QStringLiteral("Power Management")));
    for (const char* box : {"Ultra-Low Power Mode", "Heater Boost"})
        ASSERT_TRUE(driver.waitForNode(QStringLiteral("check box"), QString::fromLatin1(box))) << box;
    for (const char* field : {"Sleep time before reacquiring a lock", "Time to stay locked before returning to sleep",
                              "Maximum allowed heater power"})
        ASSERT_TRUE(driver.waitForNode(QStringLiteral("text"), QString::fromLatin1(field))) << field;
    for (const char* button : {"Discard", "Apply"})
        ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QString::fromLatin1(button))) << button;
    // The simulator reports status 0 and a heater power of 0.91.
    QString seen;
    EXPECT_TRUE(waitForShowingName(driver, QRegularExpression(QStringLiteral("^Physics Locked \\(0\\)$")), &seen))
        << seen.toStdString();
    EXPECT_TRUE(waitForShowingName(driver, QRegularExpression(QStringLiteral("^0\\.91")), &seen)) << seen.toStdString();
    EXPECT_TRUE(waitForShowingName(driver, QRegularExpression(QStringLiteral("^HeatP\\b")), &seen))
        << seen.toStdString();
    // Some polls later, so that the page's chart has a line.
    polls = waitForPolls(*simulator, polls, 3);
    std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->unnamedControls().join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();
    driver.screenshot(QStringLiteral("power.png"), frame);

    // The frequency page: the Nimb's rows, no current digital tune.
    ASSERT_TRUE(driver.clickNode(QStringLiteral("push button"), QStringLiteral("Frequency Adjustment")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("heading"), QStringLiteral("Frequency Adjustment")));
    EXPECT_TRUE(waitForShowingName(driver, QRegularExpression(QStringLiteral("^Physics Locked$")), &seen))
        << seen.toStdString();
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("text"), QStringLiteral("Enter a digital tune in Parts-per 10^15")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("check box"), QStringLiteral("Analog tuning")));
    for (const char* button : {"Apply", "Latch"})
        ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QString::fromLatin1(button))) << button;
    EXPECT_TRUE(waitForShowingName(driver, QRegularExpression(QStringLiteral("^Steer\\b")), &seen))
        << seen.toStdString();
    // Some polls later, so that the chart has a line.
    waitForPolls(*simulator, polls, 3);
    tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->find(QStringLiteral("heading"), QStringLiteral("Power Management")), nullptr)
        << tree->text().toStdString();
    EXPECT_EQ(tree->unnamedControls().join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();
    driver.screenshot(QStringLiteral("frequency.png"), frame);

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
