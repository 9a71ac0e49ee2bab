// The chart info box in the program's own window, on an X server of its
// own, while a screen reader listens for value changes as one does: a
// cursor placed again and again along the live chart of a simulated Nimb's
// temperature reads out changing values, and the log gains none of the
// accessibility bridge's complaints about the box's bits button, which
// follows the value at the cursor.

#include "tests/support/AccessibleTree.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

namespace {

bool key(ProgramDriver& driver, const QString& keys) { return driver.xdotool({QStringLiteral("key"), keys}); }

bool clickAt(ProgramDriver& driver, const QPoint& at, int button)
{
    return driver.xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                           QString::number(at.y()), QStringLiteral("click"), QString::number(button)});
}

bool typeInto(ProgramDriver& driver, const QString& field, const QString& text)
{
    return driver.clickNode(QStringLiteral("text"), field) &&
           driver.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}) &&
           key(driver, QStringLiteral("Return"));
}

// The value the cursor's box reads out after "Y:"; empty while none shows.
QString cursorY(const AccessibleNode& box)
{
    for (std::size_t k = 0; k + 1 < box.children.size(); ++k) {
        if (box.children[k].role == QLatin1String("label") && box.children[k].name == QLatin1String("Y:"))
            return box.children[k + 1].name;
    }
    return {};
}

TEST(ChartLogProgram, ACursorMovedAlongALiveChartLeavesTheLogQuiet)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    ASSERT_TRUE(driver.listenForEvents(
        {QStringLiteral("object:value-changed"), QStringLiteral("object:property-change:accessible-value")}));
    const SimProcess* nimb = driver.startSimulator(QStringLiteral("nimb"));
    ASSERT_NE(nimb, nullptr);
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString folder = QFileInfo(program).absolutePath();
    ASSERT_TRUE(copyTree(QStringLiteral(OSC_TEST_PACKS "/devtest"), folder + QStringLiteral("/packs/devtest")));
    ASSERT_TRUE(driver.start(program));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);

    // The unit connected from the start page; its temperature, found in the
    // telemetry tool, charted.
    ASSERT_TRUE(driver.connectFromStartPage(nimb->address()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Disconnect")));
    ASSERT_TRUE(driver.clickNode(QStringLiteral("push button"), QStringLiteral("Telemetry")));
    ASSERT_TRUE(typeInto(driver, QStringLiteral("Search..."), QStringLiteral("Temp")));
    ASSERT_TRUE(driver.waitForNodeGone(QStringLiteral("label"), QStringLiteral("Alarm")));
    ASSERT_TRUE(driver.clickNode(QStringLiteral("push button"), QStringLiteral("Show chart")));
    const std::optional<AccessibleNode> chart = driver.waitForNode(QStringLiteral("chart"), QStringLiteral("Temp"));
    ASSERT_TRUE(chart);

    // The cursor placed at one point after another (a right click places
    // it, Escape clears it) until the box has read out three different
    // temperatures: the simulated unit's steps along the chart.
    QSet<QString> readOuts;
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; readOuts.size() < 3 && clock.elapsed() < ProgramDriver::kNodeTimeoutMs; ++k) {
        const QRect& area = chart->extents;
        const QPoint at(area.left() + area.width() * (1 + k % 7) / 8, area.center().y());
        ASSERT_TRUE(clickAt(driver, at, 3));
        ASSERT_TRUE(driver.waitForNode(QStringLiteral("panel"), QStringLiteral("Cursor")));
        // The node a wait gives comes without its children.
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        const AccessibleNode* box = tree ? tree->find(QStringLiteral("panel"), QStringLiteral("Cursor")) : nullptr;
        if (box && !cursorY(*box).isEmpty())
            readOuts.insert(cursorY(*box));
        if (readOuts.size() == 3)
            driver.screenshot(QStringLiteral("cursor.png"), driver.x().geometry(window));
        ASSERT_TRUE(key(driver, QStringLiteral("Escape")));
        ASSERT_TRUE(driver.waitForNodeGone(QStringLiteral("panel"), QStringLiteral("Cursor")));
    }
    ASSERT_EQ(readOuts.size(), 3)
        << QStringList(readOuts.begin(), readOuts.end()).join(QStringLiteral(", ")).toStdString();

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Not one line of the bridge about the bits button, in the log or on
    // the program's own output.
    const QString complaint = QStringLiteral("ValueChanged event and no ValueInterface");
    const QStringList lines = (run.log + run.output.split(QLatin1Char('\n'))).filter(complaint);
    EXPECT_EQ(lines.filter(QStringLiteral("Show active bits")).join(QLatin1Char('\n')).toStdString(), "");
}

} // namespace
