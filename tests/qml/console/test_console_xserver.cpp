// The start tab's console in the program's main window, worked as a user
// works it: opened with its shortcut, a Lua line typed and run, the log copied
// with the keyboard and read back from the X clipboard.

#include "tests/support/ProgramDriver.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(ConsoleUnderX, ALuaLineTypedRunsAndTheLogIsCopied)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));

    // The tab's frame is there once its status bar offers the console.
    ASSERT_TRUE(
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Click to open console window (Ctrl+`)")));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+grave")}));
    // The opened console gives its command line the focus; what is typed
    // goes there once the console has slid into place.
    const std::optional<AccessibleNode> line =
        driver.waitForNodeAtRest(QStringLiteral("text"), QStringLiteral("Command line"));
    ASSERT_TRUE(line);
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("check box"), QStringLiteral("Timestamps")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Open script file")));
    ASSERT_TRUE(driver.xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("6*7")}));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));

    // Into the log above the command line, then select all and copy, until
    // the result has arrived.
    const QPoint inLog(line->extents.center().x(), line->extents.top() - 30);
    const QString expected = QStringLiteral("6*7\r\n42");
    QString copied;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        ASSERT_TRUE(driver.click(inLog));
        ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}));
        copied = driver.clipboardText();
        if (copied.endsWith(expected))
            break;
        QThread::msleep(300);
    }
    EXPECT_TRUE(copied.endsWith(expected)) << copied.toStdString();
    // The typed command is copied without the mark the log draws.
    EXPECT_FALSE(copied.contains(QStringLiteral("> 6*7"))) << copied.toStdString();
    driver.screenshot(QStringLiteral("console.png"), driver.x().geometry(window));

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
