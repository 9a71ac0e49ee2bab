// The accessibility bus of one test stays reachable whatever the buses of
// other tests do: X display numbers are used again as servers come and go,
// and a bus that ends removes its socket file. A second bus on the same
// display, started and ended while the program runs, must leave the first
// bus's tree readable by a new reader.

#include "tests/support/AccessibilityBus.h"
#include "tests/support/ProgramDriver.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(AccessibilityBusTest, AnotherBusOnTheSameDisplayLeavesTheTreeReadable)
{
    ProgramDriver driver({.accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("menu bar"), QStringLiteral("Help")));

    {
        // As the bus of a test that had this display before, ending late.
        AccessibilityBus other(driver.display());
        ASSERT_TRUE(other.isRunning()) << other.errorString().toStdString();
    }

    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    EXPECT_TRUE(tree) << driver.accessibilityReport().toStdString();
    EXPECT_TRUE(driver.waitForNode(QStringLiteral("menu bar"), QStringLiteral("Help")));

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
