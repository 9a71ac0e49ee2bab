// The generic chart tool in the program, on an X server of its own: the
// tab of a simulated Nimb whose tool list names the tool first, and a Lua
// line typed into the tab's console that posts a growing series under
// "chart" and another under "chartr". The chart's title joins the two
// names; the screenshots show the two curves in their colours and the left
// axis's range menu open at its button.

#include "tests/support/AccessibleTree.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

bool key(ProgramDriver& driver, const QString& keys) { return driver.xdotool({QStringLiteral("key"), keys}); }

TEST(GenericChartProgram, AScriptTypedInTheConsoleIsCharted)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const SimProcess* nimb =
        driver.startSimulator(QStringLiteral("nimb"), {QStringLiteral("--version"), QStringLiteral("7.9.0")});
    ASSERT_NE(nimb, nullptr);
    QTemporaryDir settingsDir;
    ASSERT_TRUE(settingsDir.isValid());
    const QString settings = settingsDir.filePath(QStringLiteral("app.nvd"));
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("test.consoleDevice := \"" + nimb->address().toUtf8() + "\"\n");
    }
    const QString program = driver.stage(settings);
    ASSERT_FALSE(program.isEmpty());
    const QString folder = QFileInfo(program).absolutePath();
    ASSERT_TRUE(copyTree(QStringLiteral(OSC_TEST_PACKS "/devtest"), folder + QStringLiteral("/packs/devtest")));

    ASSERT_TRUE(driver.start(program, {},
                             {{QStringLiteral("OSCILLARIUM_TEST_MAIN_WINDOW"), QStringLiteral(OSC_CONSOLE_WINDOW)}}));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    // The tool is the first of the list: its bar is there once connected.
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Track live data stream")));

    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    ASSERT_TRUE(key(driver, QStringLiteral("ctrl+grave")));
    const std::optional<AccessibleNode> line =
        driver.waitForNode(QStringLiteral("text"), QStringLiteral("Command line"));
    ASSERT_TRUE(line);
    QThread::msleep(500); // the end of the opening animation is no state of the tree
    ASSERT_TRUE(driver.click(line->centre()));
    // A device tab's console opens on the Device kind; Ctrl+Up picks Lua,
    // where a line that ends in ";" runs as statements.
    ASSERT_TRUE(key(driver, QStringLiteral("ctrl+Up")));
    const QString script = QStringLiteral(
        "a = DataSeries{name = 'Ramp', units = vector(1, 'V')} b = DataSeries{name = 'Wave', units = vector(1, 'A')} "
        "for i = 0, 80 do b:appendPoint(i, math.sin(i / 4)) end for i = 0, 40 do a:appendPoint(i, i) end "
        "session:plot('chart', a) session:plot('chartr', b) "
        "for i = 41, 80 do a:appendPoint(i, i) sleep(20) end;");
    ASSERT_TRUE(driver.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), script}));
    ASSERT_TRUE(key(driver, QStringLiteral("Return")));

    ASSERT_TRUE(driver.waitForNode(QStringLiteral("chart"), QStringLiteral("Ramp vs. Wave")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("Ramp")));
    QThread::msleep(2000); // the growing series' last points
    const QRect frame = driver.x().geometry(window);
    const QString shown = driver.screenshot(QStringLiteral("two-series.png"), frame);

    // The left axis's range menu, open at its button: the picture differs
    // from the one before.
    const std::optional<AccessibleNode> rangeButton =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Select left axis vertical range mode"));
    ASSERT_TRUE(rangeButton);
    ASSERT_TRUE(driver.click(rangeButton->centre()));
    QThread::msleep(1000); // a popup window is no node of the tree
    const QString menu = driver.screenshot(QStringLiteral("range-menu.png"), frame);
    EXPECT_GT(differingPixels(shown, menu), 0);
    std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    QStringList unnamed = tree->unnamedControls();
    unnamed.removeIf([](const QString& path) { return path.endsWith(QStringLiteral("page tab ''")); });
    EXPECT_EQ(unnamed.join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();
    ASSERT_TRUE(key(driver, QStringLiteral("Escape")));

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
