// The event-log tools in the program, on an X server of its own, beside
// simulated Tarn and Tessel3 units with the device test pack installed:
// each tool, the first of its workspace, shows the log text that the pack's
// stand-in module leaves in the session (the simulators know no event-log
// commands), copied out of the page with the keyboard.

#include "device/DeviceKind.h"
#include "tests/support/AccessibleTree.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The stand-in's log; its first line is enough to know it.
const QString kFirstEntry = QStringLiteral("60000 00:00:00 Power on");

using Device = WindowDevice;

// The fixture window for these devices, written into folder.
QString writeWindow(const QString& folder, const QList<Device>& devices)
{
    return writeDevicesWindow(QStringLiteral(OSC_EVENTLOG_FIXTURES "/LogWindow.qml"),
                              folder + QStringLiteral("/LogWindow.qml"), devices);
}

// The showing nodes of that role and name, left to right.
std::vector<AccessibleNode> nodes(const AccessibleTree& tree, const QString& role, const QString& name)
{
    std::vector<AccessibleNode> found;
    const std::function<void(const AccessibleNode&)> visit = [&](const AccessibleNode& node) {
        if (node.isShowing() && node.role == role && node.name == name)
            found.push_back(node);
        for (const AccessibleNode& child : node.children)
            visit(child);
    };
    for (const AccessibleNode& window : tree.windows())
        visit(window);
    std::sort(found.begin(), found.end(),
              [](const AccessibleNode& a, const AccessibleNode& b) { return a.extents.x() < b.extents.x(); });
    return found;
}

// Waits until `count` showing nodes of that role and name are there.
std::vector<AccessibleNode> waitForNodes(ProgramDriver& driver, const QString& role, const QString& name, size_t count)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<AccessibleNode> found;
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        if (tree) {
            found = nodes(*tree, role, name);
            if (found.size() >= count)
                return found;
        }
        QThread::msleep(250);
    }
    return found;
}

// The text of the log view at that point, as Ctrl+A and Ctrl+C copy it.
QString copiedLog(ProgramDriver& driver, const QPoint& at)
{
    QElapsedTimer clock;
    clock.start();
    QString text;
    // The refresh ends in the background: try again until the text came.
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        if (!driver.click(at) || !driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}) ||
            !driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}))
            return QString();
        text = driver.clipboardText();
        if (text.contains(kFirstEntry))
            return text;
        QThread::msleep(250);
    }
    return text;
}

TEST(EventLogProgram, BothToolsShowTheLogOfTheirSession)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    // Firmware versions for which the device test pack lists the event
    // log first: each workspace opens it.
    SimProcess* tarn =
        driver.startSimulator(QStringLiteral("tarn"), {QStringLiteral("--version"), QStringLiteral("1.50")});
    ASSERT_NE(tarn, nullptr);
    SimProcess* tessel3 =
        driver.startSimulator(QStringLiteral("tessel3"), {QStringLiteral("--version"), QStringLiteral("2.5")});
    ASSERT_NE(tessel3, nullptr);
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString folder = QFileInfo(program).absolutePath();
    ASSERT_TRUE(copyTree(QStringLiteral(OSC_TEST_PACKS "/devtest"), folder + QStringLiteral("/packs/devtest")));
    const QString window = writeWindow(folder, {{tarn, DeviceKind::Tarn}, {tessel3, DeviceKind::Tessel3}});
    ASSERT_FALSE(window.isEmpty());

    ASSERT_TRUE(driver.start(program, {}, {{QStringLiteral("OSCILLARIUM_TEST_MAIN_WINDOW"), window}}));
    const unsigned long id = driver.waitForWindow();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(id)}));

    // A workspace selects its first tool by itself only when the tool can
    // be used as the list forms; the Tarn's needs the connection.
    const std::vector<AccessibleNode> toolButtons =
        waitForNodes(driver, QStringLiteral("push button"), QStringLiteral("Event Log"), 2);
    ASSERT_EQ(toolButtons.size(), 2u);
    for (const AccessibleNode& button : toolButtons)
        ASSERT_TRUE(driver.click(button.centre()));
    const std::vector<AccessibleNode> headings =
        waitForNodes(driver, QStringLiteral("heading"), QStringLiteral("Event Log"), 2);
    ASSERT_EQ(headings.size(), 2u) << driver.accessibleTree()->text().toStdString();
    const std::vector<AccessibleNode> views =
        waitForNodes(driver, QStringLiteral("text"), QStringLiteral("Event log"), 2);
    ASSERT_EQ(views.size(), 2u);

    const QRect frame = driver.x().geometry(id);
    for (const AccessibleNode& view : views) {
        const QString text = copiedLog(driver, view.centre());
        EXPECT_TRUE(text.startsWith(kFirstEntry)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Leap second scheduled"))) << text.toStdString();
    }
    // The Tessel3 is connected: its clock row shows.
    EXPECT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Set from PC")));
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->unnamedControls().join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();
    driver.screenshot(QStringLiteral("eventlog.png"), frame);

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
