// The time-of-day tool in the program, tried as a new user would, on an X
// server of its own: connected to a simulated Nimb (whose "TOD" column
// counts up with each poll) of a firmware for which the device test pack
// lists the tool, its tool button shows the page, both shown times move on
// and the screenshots before and after differ; the chart test tool beside it
// charts what it finds of its parameters.

#include "tests/support/AccessibleTree.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The texts of the tree's nodes that read as a UTC date and time.
QStringList utcTexts(const AccessibleTree& tree)
{
    static const QRegularExpression utc(QStringLiteral("\\d\\d:\\d\\d:\\d\\d UTC"));
    return tree.namesMatching(utc);
}

TEST(TimeOfDayProgram, ThePageShowsBothClocksRunning)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const SimProcess* simulator =
        driver.startSimulator(QStringLiteral("nimb"), {QStringLiteral("--version"), QStringLiteral("7.8.0")});
    ASSERT_NE(simulator, nullptr);
    const unsigned long id =
        startOnAddressedWindow(driver, QStringLiteral(OSC_TEST_PACKS "/devtest"),
                               QStringLiteral(OSC_WORKSPACE_FIXTURES "/WorkspaceWindow.qml"), simulator->address());
    ASSERT_NE(id, 0u);

    ASSERT_TRUE(driver.clickNode(QStringLiteral("push button"), QStringLiteral("Time of Day")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("heading"), QStringLiteral("Time of Day")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Increment one second")));

    const QRect frame = driver.x().geometry(id);
    std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    const QStringList before = utcTexts(*tree);
    const QString first = driver.screenshot(QStringLiteral("timeofday-1.png"), frame);
    ASSERT_EQ(before.size(), 2) << before.join(QLatin1Char('\n')).toStdString();

    // The computer's and the device's time: both texts move on, and the
    // picture changes with them.
    QStringList after;
    QString second;
    long differing = 0;
    const auto bothChanged = [&before](const QStringList& now) {
        return now.size() == 2 && now[0] != before[0] && now[1] != before[1];
    };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        tree = driver.accessibleTree();
        after = tree ? utcTexts(*tree) : QStringList();
        if (bothChanged(after)) {
            second = driver.screenshot(QStringLiteral("timeofday-2.png"), frame);
            differing = differingPixels(first, second);
            if (differing > 0)
                break;
        }
        QThread::msleep(200);
    }
    EXPECT_TRUE(bothChanged(after)) << before.join(QLatin1Char('\n')).toStdString() << "\nthen\n"
                                    << after.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(differing, 0) << second.toStdString();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->unnamedControls().join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();

    // The chart test tool beside it: the device test pack names the Nimb's
    // laser current "LaserCurrent", so only "Sig" is charted (the picture
    // shows it on the right axis, under an icon-only title).
    ASSERT_TRUE(driver.clickNode(QStringLiteral("push button"), QStringLiteral("Chart Test")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("To beginning")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("chart"), QStringLiteral("My Chart Title")));
    tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->unnamedControls().join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();
    driver.screenshot(QStringLiteral("charttest.png"), frame);

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
