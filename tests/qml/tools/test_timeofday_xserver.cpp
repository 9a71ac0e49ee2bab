// The time-of-day tool in the program, tried as a new user would, on an X
// server of its own: connected to a simulated Nimb (whose "TOD" column
// counts up with each poll) of a firmware for which the device test pack
// lists the tool, its tool button shows the page, and two screenshots a
// second apart differ where the clocks run; the chart test tool beside it
// charts what it finds of its parameters.

#include "tests/support/AccessibleTree.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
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
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString folder = QFileInfo(program).absolutePath();
    ASSERT_TRUE(copyTree(QStringLiteral(OSC_TEST_PACKS "/devtest"), folder + QStringLiteral("/packs/devtest")));
    QTemporaryDir windowFolder;
    ASSERT_TRUE(windowFolder.isValid());
    const QString window =
        writeAddressedWindow(QStringLiteral(OSC_WORKSPACE_FIXTURES "/WorkspaceWindow.qml"),
                             windowFolder.path() + QStringLiteral("/WorkspaceWindow.qml"), simulator->address());
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(driver.start(program, {}, {{QStringLiteral("OSCILLARIUM_TEST_MAIN_WINDOW"), window}}));
    const unsigned long id = driver.waitForWindow();
    ASSERT_NE(id, 0u);

    const std::optional<AccessibleNode> button =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Time of Day"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(driver.click(button->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("heading"), QStringLiteral("Time of Day")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Increment one second")));

    const QRect frame = driver.x().geometry(id);
    std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    const QStringList before = utcTexts(*tree);
    const QString first = driver.screenshot(QStringLiteral("timeofday-1.png"), frame);
    QThread::msleep(1100);
    const QString second = driver.screenshot(QStringLiteral("timeofday-2.png"), frame);
    tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    const QStringList after = utcTexts(*tree);

    // The computer's and the device's time, each a second or more on.
    EXPECT_EQ(before.size(), 2) << before.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(after.size(), 2) << after.join(QLatin1Char('\n')).toStdString();
    for (qsizetype i = 0; i < std::min(before.size(), after.size()); ++i)
        EXPECT_NE(before[i], after[i]) << before[i].toStdString();
    EXPECT_GT(differingPixels(first, second), 0);
    EXPECT_EQ(tree->unnamedControls().join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();

    // The chart test tool beside it: the device test pack names the Nimb's
    // laser current "LaserCurrent", so only "Sig" is charted (the picture
    // shows it on the right axis, under an icon-only title).
    const std::optional<AccessibleNode> chartButton =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Chart Test"));
    ASSERT_TRUE(chartButton);
    ASSERT_TRUE(driver.click(chartButton->centre()));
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
