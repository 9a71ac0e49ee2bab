// The console's toolbar in the running program, in the tab of a simulated
// Nimb unit: the time-stamp box written to the settings on exit and ticked
// again at the next start, and a copy with time stamps read back from the
// X clipboard.

#include "tests/qml/console/ConsoleWindowRun.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(ConsoleToolbarUnderX, TimeStampsAreKeptAndCopied)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const SimProcess* nimb = driver.startSimulator(QStringLiteral("nimb"));
    ASSERT_NE(nimb, nullptr);
    const QString program = driver.stageWith(consoleDeviceSetting(*nimb));
    ASSERT_FALSE(program.isEmpty());

    {
        const unsigned long window = startOnConsoleWindow(driver, program);
        ASSERT_NE(window, 0u);
        const std::optional<AccessibleNode> line = openConsole(driver, window);
        ASSERT_TRUE(line);
        // The unit's telemetry has time series: the highlight button shows.
        ASSERT_TRUE(
            driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Highlight selection in telemetry")));
        const std::optional<AccessibleNode> box =
            driver.waitForNode(QStringLiteral("check box"), QStringLiteral("Timestamps"));
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->states.contains(QStringLiteral("checked")));
        ASSERT_TRUE(driver.click(box->centre()));

        ASSERT_TRUE(typeLuaLine(driver, *line, QStringLiteral("6*7")));
        const QPoint inLog(line->extents.center().x(), line->extents.top() - 30);
        const QRegularExpression stamped(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\| "));
        QString copied;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
            ASSERT_TRUE(driver.click(inLog));
            ASSERT_TRUE(key(driver, QStringLiteral("ctrl+a")));
            ASSERT_TRUE(key(driver, QStringLiteral("ctrl+c")));
            copied = driver.clipboardText();
            if (copied.contains(QStringLiteral(" | 42\r\n")) || copied.endsWith(QStringLiteral(" | 42")))
                break;
            QThread::msleep(300);
        }
        // The unit's own traffic comes in between.
        const QStringList lines = copied.split(QStringLiteral("\r\n"));
        const qsizetype typed = lines.indexOf(QRegularExpression(QStringLiteral(".* \\| 6\\*7$")));
        ASSERT_GE(typed, 0) << copied.toStdString();
        EXPECT_GT(lines.indexOf(QRegularExpression(QStringLiteral(".* \\| 42$")), typed), typed)
            << copied.toStdString();
        for (const QString& copiedLine : lines)
            EXPECT_TRUE(stamped.match(copiedLine).hasMatch()) << copiedLine.toStdString();
        driver.screenshot(QStringLiteral("console-toolbar.png"), driver.x().geometry(window));
        // Every control of the console has a name a screen reader can say
        // (the tab frame's page is named by the main window's tab bar).
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        ASSERT_TRUE(tree);
        QStringList unnamed = tree->unnamedControls();
        unnamed.removeIf([](const QString& path) { return path.endsWith(QStringLiteral("page tab ''")); });
        EXPECT_EQ(unnamed.join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();
        EXPECT_TRUE(tree->find(QStringLiteral("list"), QStringLiteral("Console log"))) << tree->text().toStdString();

        ASSERT_TRUE(driver.closeWindow(window));
        const ProgramRun run = driver.waitForEnd();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_EQ(run.settings.value(QStringLiteral("app.consoleTimestamps")), QVariant(true));
    }

    // The next start shows the box ticked.
    {
        const unsigned long window = startOnConsoleWindow(driver, program);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(openConsole(driver, window));
        const std::optional<AccessibleNode> box =
            driver.waitForNode(QStringLiteral("check box"), QStringLiteral("Timestamps"));
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->states.contains(QStringLiteral("checked")))
            << box->states.join(QLatin1Char(' ')).toStdString();
        ASSERT_TRUE(driver.closeWindow(window));
        const ProgramRun run = driver.waitForEnd();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    }
}

} // namespace
