// The generic chart tool in the program, on an X server of its own: the
// tab of a simulated Nimb whose tool list names the tool first, and a Lua
// line typed into the tab's console that posts a growing series under
// "chart" and another under "chartr". The chart's title joins the two
// names; the screenshots show the two curves in their colours and the left
// axis's range menu open at its button.

#include "tests/qml/console/ConsoleWindowRun.h"
#include "tests/support/AccessibleTree.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(GenericChartProgram, AScriptTypedInTheConsoleIsCharted)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const unsigned long window = startOnGenericChart(driver);
    ASSERT_NE(window, 0u);

    const QString script = QStringLiteral(
        "a = DataSeries{name = 'Ramp', units = vector(1, 'V')} b = DataSeries{name = 'Wave', units = vector(1, 'A')} "
        "for i = 0, 80 do b:appendPoint(i, math.sin(i / 4)) end for i = 0, 40 do a:appendPoint(i, i) end "
        "session:plot('chart', a) session:plot('chartr', b) "
        "for i = 41, 80 do a:appendPoint(i, i) sleep(20) end;");
    ASSERT_TRUE(runLuaLine(driver, window, script));

    ASSERT_TRUE(driver.waitForNode(QStringLiteral("chart"), QStringLiteral("Ramp vs. Wave")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("Ramp")));
    // The ramp's last point, 80, tops the left axis once it is charted.
    ASSERT_FALSE(driver.waitForName(QRegularExpression(QStringLiteral("^Left axis: .*, 80$"))).isEmpty());
    const QRect frame = driver.x().geometry(window);
    const QString shown = driver.screenshot(QStringLiteral("two-series.png"), frame);

    // The left axis's range menu, open at its button: the picture differs
    // from the one before.
    const std::optional<AccessibleNode> rangeButton =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Select left axis vertical range mode"));
    ASSERT_TRUE(rangeButton);
    const QStringList before = driver.shownWindows();
    ASSERT_TRUE(driver.click(rangeButton->centre()));
    // The menu is a window of its own: it shows, then it is drawn.
    ASSERT_FALSE(driver.waitForNewWindow(before).isEmpty());
    QString menu;
    long differing = 0;
    QElapsedTimer clock;
    clock.start();
    while (differing <= 0 && clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        menu = driver.screenshot(QStringLiteral("range-menu.png"), frame);
        differing = differingPixels(shown, menu);
        if (differing <= 0)
            QThread::msleep(200);
    }
    EXPECT_GT(differing, 0) << menu.toStdString();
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
