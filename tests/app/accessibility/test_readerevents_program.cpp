// The program while a screen reader listens to it: the reader's events
// from the bridge must not bring the program down, and what the program
// tells the user must reach the reader. A listener for "showing" changes
// makes the bridge ask about every item whose visibility changes, also
// while the item is being destroyed at the program's end (a combo box's
// list rows, made once its list has been open); it quits cleanly, by the
// File menu and by the window's close button. A lost device's report is
// an alert that the reader hears as it shows.

#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <gtest/gtest.h>

namespace {

const QString kShowing = QStringLiteral("object:state-changed:showing");

// The program on a simulated clock, connected from the start page as a
// user connects, with a reader listening for "showing" changes from its
// start; the window's id, or 0 after a reported failure.
unsigned long startConnected(ProgramDriver& driver, SimProcess*& clock)
{
    if (!driver.listenForEvents({kShowing}))
        return 0;
    clock = driver.startSimulator(QStringLiteral("nimb"));
    if (!clock)
        return 0;
    // The test pack gives the clock its tools.
    const QString program =
        driver.stageWith("app.windowWidth := 1600\napp.windowHeight := 1000\n", {QStringLiteral("devtest")});
    if (program.isEmpty() || !driver.start(program))
        return 0;
    const unsigned long window = driver.waitForWindow();
    if (window == 0 || !driver.connectFromStartPage(clock->address()) ||
        !driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Disconnect")))
        return 0;
    return window;
}

enum class Quit { FileMenu, CloseButton };

class QuitWhileAReaderListens : public ::testing::TestWithParam<Quit>
{};

TEST_P(QuitWhileAReaderListens, TheProgramEndsCleanly)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    SimProcess* clock = nullptr;
    const unsigned long window = startConnected(driver, clock);
    ASSERT_NE(window, 0u);

    // A combo box's list opened and closed: its rows stay made until the
    // box goes, and the reader heard them show.
    ASSERT_TRUE(driver.clickNode(QStringLiteral("push button"), QStringLiteral("Disciplining")));
    ASSERT_TRUE(driver.clickNode(QStringLiteral("combo box"), QStringLiteral("Disciplining mode")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("list item"), QStringLiteral("Measurement Only")));
    EXPECT_TRUE(driver.waitForEvent(kShowing, QStringLiteral("list item"), QStringLiteral("Measurement Only"), 1));
    driver.screenshot(QStringLiteral("list-open.png"), driver.x().geometry(window));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(driver.waitForNodeGone(QStringLiteral("list item"), QStringLiteral("Measurement Only")));
    // Another tool with combo boxes of its own.
    ASSERT_TRUE(driver.clickNode(QStringLiteral("push button"), QStringLiteral("Telemetry")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("combo box"), QStringLiteral("Select X-axis units")));
    driver.screenshot(QStringLiteral("telemetry.png"), driver.x().geometry(window));

    if (GetParam() == Quit::FileMenu) {
        ASSERT_TRUE(driver.clickNode(QStringLiteral("menu bar"), QStringLiteral("File")));
        ASSERT_TRUE(driver.clickNode(QStringLiteral("menu item"), QStringLiteral("Quit")));
    } else {
        ASSERT_TRUE(driver.closeWindow(window));
    }
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(ReaderEvents, QuitWhileAReaderListens, ::testing::Values(Quit::FileMenu, Quit::CloseButton),
                         [](const ::testing::TestParamInfo<Quit>& quit) {
                             return quit.param == Quit::FileMenu ? "FileMenu" : "CloseButton";
                         });

// The device goes away: its page reports "Lost device" as an alert, which
// a reader that has read the page before (and keeps the roles it read)
// hears as it shows.
TEST(ReaderEvents, ALostDeviceReachesTheReaderAsAnAlert)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    SimProcess* clock = nullptr;
    const unsigned long window = startConnected(driver, clock);
    ASSERT_NE(window, 0u);

    ASSERT_TRUE(clock->stop());
    EXPECT_TRUE(driver.waitForEvent(kShowing, QStringLiteral("alert"), QStringLiteral("Lost device"), 1));
    driver.screenshot(QStringLiteral("lost-device.png"), driver.x().geometry(window));

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
