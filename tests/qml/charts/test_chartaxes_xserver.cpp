// Chart axis labels and the chart info box in the program, on an X server
// of its own, read as a screen reader reads them: a sine typed into the
// console of a simulated Nimb's tab and charted by the generic chart tool
// labels its axis "-1 ... 0 ... 1", the info box of a cursor and of a range
// over it keeps its text inside its frame (nothing outside the box changes
// on the screen when it shows, the cursor lines aside), and the constant
// bit field "Alarm" charted in the telemetry tool's large tile is labelled
// about zero in whole hex steps.

#include "tests/qml/console/ConsoleWindowRun.h"
#include "tests/support/AccessibleTree.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Waits until a showing node's name begins with `prefix` and is `expected`;
// the names seen last when it does not come.
::testing::AssertionResult showsName(ProgramDriver& driver, const QString& prefix, const QString& expected)
{
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(prefix));
    QElapsedTimer clock;
    clock.start();
    QStringList seen;
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        seen = tree ? tree->namesMatching(pattern) : QStringList();
        if (seen.contains(expected))
            return ::testing::AssertionSuccess();
        QThread::msleep(200);
    }
    return ::testing::AssertionFailure() << "expected '" << expected.toStdString() << "', saw '"
                                         << seen.join(QStringLiteral("', '")).toStdString() << "'";
}

// Waits until exactly one showing node is named `name`; how many there were
// last when that does not come.
::testing::AssertionResult showsOneNamed(ProgramDriver& driver, const QString& name)
{
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(name) + QLatin1Char('$'));
    QElapsedTimer clock;
    clock.start();
    qsizetype count = 0;
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        count = tree ? tree->namesMatching(pattern).size() : 0;
        if (count == 1)
            return ::testing::AssertionSuccess();
        QThread::msleep(200);
    }
    return ::testing::AssertionFailure() << count << " nodes named '" << name.toStdString() << "'";
}

// The first showing node whose name begins with `prefix`, depth first.
const AccessibleNode* nodeNamed(const AccessibleNode& node, const QString& prefix)
{
    if (node.isShowing() && node.name.startsWith(prefix))
        return &node;
    for (const AccessibleNode& child : node.children)
        if (const AccessibleNode* found = nodeNamed(child, prefix))
            return found;
    return nullptr;
}

std::optional<AccessibleNode> findNamed(ProgramDriver& driver, const QString& prefix)
{
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    if (!tree)
        return std::nullopt;
    for (const AccessibleNode& window : tree->windows())
        if (const AccessibleNode* found = nodeNamed(window, prefix))
            return *found;
    return std::nullopt;
}

// The pixels of `rect` that differ between two screenshots.
int changedPixels(const QString& a, const QString& b, const QRect& rect)
{
    const QImage first(a);
    const QImage second(b);
    if (first.isNull() || first.size() != second.size())
        return -1;
    int changed = 0;
    const QRect r = rect.intersected(first.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            changed += first.pixel(x, y) != second.pixel(x, y) ? 1 : 0;
    return changed;
}

// Shows the info box by a right-button drag from x1 to x2 across the plot
// (a click where x1 == x2: a cursor), screenshots it, clears it with Escape
// and screenshots the chart without it. Beside the box, in its rows, only
// the cursor lines at x1 and x2 may differ: a character drawn past the
// frame would.
void checkBoxFrame(ProgramDriver& driver, const QRect& plot, int x1, int x2, const QString& boxName,
                   const QString& picture, const QRect& frame)
{
    const int y = plot.center().y();
    ASSERT_TRUE(
        driver.xdotool({QStringLiteral("mousemove"), QString::number(x1), QString::number(y),
                        QStringLiteral("mousedown"), QStringLiteral("3"), QStringLiteral("mousemove"),
                        QString::number(x2), QString::number(y), QStringLiteral("mouseup"), QStringLiteral("3")}));
    const std::optional<AccessibleNode> box = driver.waitForNode(QStringLiteral("panel"), boxName);
    ASSERT_TRUE(box);
    // Away from the box, so that it shows without its buttons.
    ASSERT_TRUE(driver.xdotool(
        {QStringLiteral("mousemove"), QString::number(plot.left() + 2), QString::number(plot.bottom() - 2)}));
    ASSERT_TRUE(driver.waitForNodeGone(QStringLiteral("push button"), QStringLiteral("Clear selection")));
    const QString shown = driver.screenshot(picture, frame);
    ASSERT_TRUE(key(driver, QStringLiteral("Escape")));
    ASSERT_TRUE(driver.waitForNodeGone(QStringLiteral("panel"), boxName)) << "the box stays after Escape";
    const QString cleared = driver.screenshot(QStringLiteral("cleared-") + picture, frame);

    const QRect r = box->extents;
    EXPECT_TRUE(plot.contains(r)) << "box " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    const QRect rightOfBox(r.right() + 1, r.top(), plot.right() - r.right(), r.height());
    const int leftEnd = std::min(x1, x2) - 3;
    const QRect leftOfCursor(plot.left(), r.top(), leftEnd - plot.left(), r.height());
    EXPECT_EQ(changedPixels(shown, cleared, rightOfBox), 0) << shown.toStdString();
    EXPECT_EQ(changedPixels(shown, cleared, leftOfCursor), 0) << shown.toStdString();
    // The box itself does change the picture.
    EXPECT_GT(changedPixels(shown, cleared, r), 100) << shown.toStdString();
}

TEST(ChartAxesProgram, ASineIsLabelledFromMinusOneToOneAndItsInfoBoxKeepsItsText)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const unsigned long window = startOnGenericChart(driver);
    ASSERT_NE(window, 0u);

    // A sine of long values on the left (-0.001681682 and the like), one
    // from -1 to 1 on the right.
    const QString script = QStringLiteral(
        "a = DataSeries{name = 'Small', units = vector(1, 'V')} b = DataSeries{name = 'Wave', units = vector(1, 'A')} "
        "for i = 0, 80 do a:appendPoint(i, -0.0012345678 + 0.0004567891 * math.sin(i * math.pi / 20)) "
        "b:appendPoint(i, math.sin(i * math.pi / 20)) end session:plot('chart', a) session:plot('chartr', b);");
    ASSERT_TRUE(runLuaLine(driver, window, script));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("chart"), QStringLiteral("Small vs. Wave")));

    EXPECT_TRUE(showsName(driver, QStringLiteral("Right axis: "),
                          QStringLiteral("Right axis: -1, -0.8, -0.6, -0.4, -0.2, 0, 0.2, 0.4, 0.6, 0.8, 1")));
    EXPECT_TRUE(showsName(driver, QStringLiteral("Left axis: "),
                          QStringLiteral("Left axis: -0.0016, -0.0015, -0.0014, -0.0013, -0.0012, -0.0011, -0.001, "
                                         "-0.0009, -0.0008")));
    const QRect frame = driver.x().geometry(window);
    driver.screenshot(QStringLiteral("sine.png"), frame);

    // The plot area lies between the two axes' label strips.
    const std::optional<AccessibleNode> left = findNamed(driver, QStringLiteral("Left axis: "));
    const std::optional<AccessibleNode> right = findNamed(driver, QStringLiteral("Right axis: "));
    ASSERT_TRUE(left && right);
    const QRect plot(QPoint(left->extents.right() + 1, left->extents.top()),
                     QPoint(right->extents.left() - 1, right->extents.bottom()));
    ASSERT_GT(plot.width(), 300);
    ASSERT_GT(plot.height(), 150);
    const int x = plot.left() + plot.width() / 4;
    checkBoxFrame(driver, plot, x, x, QStringLiteral("Cursor"), QStringLiteral("cursor-box.png"), frame);
    checkBoxFrame(driver, plot, x, x + 20, QStringLiteral("Selected range"), QStringLiteral("range-box.png"), frame);

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

TEST(ChartAxesProgram, AConstantBitFieldInALargeTileIsLabelledAboutZero)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const SimProcess* simulator = driver.startSimulator(QStringLiteral("nimb"));
    ASSERT_NE(simulator, nullptr);
    // The test pack, with the alarm word read in hex as a unit's own pack
    // reads it (which gives it the display format "0x%X").
    QTemporaryDir packs;
    ASSERT_TRUE(packs.isValid());
    const QString pack = packs.filePath(QStringLiteral("devtest"));
    ASSERT_TRUE(copyTree(QStringLiteral(OSC_TEST_PACKS "/devtest"), pack));
    QFile columns(pack + QStringLiteral("/db/nimb.tdb"));
    ASSERT_TRUE(columns.open(QIODevice::Append | QIODevice::Text));
    const QByteArray hex = "\nnimb.header.Alarm {\"dev\": \"nimb\"} := {\"base\": 16, \"timeSeries\": true}\n";
    ASSERT_EQ(columns.write(hex), hex.size());
    columns.close();
    const unsigned long id = startOnAddressedWindow(
        driver, pack, QStringLiteral(OSC_WORKSPACE_FIXTURES "/DeviceTabWindow.qml"), simulator->address());
    ASSERT_NE(id, 0u);
    const QRect frame = driver.x().geometry(id);
    const std::optional<AccessibleNode> search =
        driver.waitForNode(QStringLiteral("text"), QStringLiteral("Search..."));
    ASSERT_TRUE(search);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(id)}));
    ASSERT_TRUE(driver.click(search->centre()));
    ASSERT_TRUE(driver.xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("Alarm")}));
    // Return searches at once rather than after a pause in typing; the
    // list then holds the alarm word's row alone, and its chart button is
    // the one shown.
    ASSERT_TRUE(key(driver, QStringLiteral("Return")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("Alarm")));
    ASSERT_TRUE(showsOneNamed(driver, QStringLiteral("Show chart")));
    const std::optional<AccessibleNode> show =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Show chart"));
    ASSERT_TRUE(show);
    ASSERT_TRUE(driver.click(show->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Close chart")));

    // The simulated unit reports no alarm: 0 on every poll, which the
    // tile shows from -1 to 1 in whole steps, the one below zero with a
    // minus sign rather than as a 64-bit pattern.
    EXPECT_TRUE(showsName(driver, QStringLiteral("Left axis: "), QStringLiteral("Left axis: -0x1, 0x0, 0x1")));
    driver.screenshot(QStringLiteral("bitfield.png"), frame);

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
