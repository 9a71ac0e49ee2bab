// The device overview in the program itself, on an X server of its own,
// with simulated devices beside it: addresses typed into the connect row
// give rows with the devices' identities and no tabs, and a Lua line typed
// into the bulk actions pane runs in every selected session; a row follows
// its device as it goes away, comes back, is disconnected and reconnected.

#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

namespace {

// Every showing node of the tree that the test accepts, depth first.
void collect(const AccessibleNode& node, const std::function<bool(const AccessibleNode&)>& accept,
             QList<const AccessibleNode*>& out)
{
    if (node.isShowing() && accept(node))
        out.append(&node);
    for (const AccessibleNode& child : node.children)
        collect(child, accept, out);
}

QList<const AccessibleNode*> nodes(const AccessibleTree& tree, const QString& role)
{
    QList<const AccessibleNode*> found;
    for (const AccessibleNode& window : tree.windows())
        collect(
            window, [&role](const AccessibleNode& node) { return node.role == role; }, found);
    return found;
}

// The names of the showing nodes of that role whose centre lies within the
// vertical extent of the row node: what one list row shows.
QStringList namesInRow(const AccessibleTree& tree, const AccessibleNode& row, const QString& role)
{
    QStringList names;
    for (const AccessibleNode* node : nodes(tree, role)) {
        const int y = node->centre().y();
        if (y >= row.extents.top() && y <= row.extents.bottom())
            names.append(node->name);
    }
    return names;
}

// Waits until the tree satisfies the condition; the last tree read.
std::optional<AccessibleTree> waitForTree(ProgramDriver& driver,
                                          const std::function<bool(const AccessibleTree&)>& condition)
{
    QElapsedTimer clock;
    clock.start();
    std::optional<AccessibleTree> tree;
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        tree = driver.accessibleTree();
        if (tree && condition(*tree))
            return tree;
        QThread::msleep(200);
    }
    return tree;
}

// Starts the staged program and brings the overview up through the
// "Factory" menu (its shortcut works in the factory test mode only).
unsigned long startOnTheOverview(ProgramDriver& driver)
{
    const QString program = driver.stage();
    if (program.isEmpty() || !driver.start(program))
        return 0;
    const unsigned long window = driver.waitForWindow();
    if (window == 0)
        return 0;
    const std::optional<AccessibleNode> factory =
        driver.waitForNode(QStringLiteral("menu bar"), QStringLiteral("Factory"));
    if (!factory || !driver.click(factory->centre()))
        return 0;
    const std::optional<AccessibleNode> item =
        driver.waitForNode(QStringLiteral("menu item"), QStringLiteral("Device Overview"));
    if (!item || !driver.click(item->centre()))
        return 0;
    return driver.waitForNode(QStringLiteral("text"), QStringLiteral("COM / Hostname")) ? window : 0;
}

// Types the address into the connect row's field and enters it.
void connectTo(ProgramDriver& driver, const QString& address)
{
    const std::optional<AccessibleNode> field =
        driver.waitForNode(QStringLiteral("text"), QStringLiteral("COM / Hostname"));
    ASSERT_TRUE(field);
    ASSERT_TRUE(driver.click(field->centre()));
    // The field keeps the last address: Esc empties it.
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), address}));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
}

struct Device {
    const char* personality;
    const char* serial;
    const char* typeAndApp; // as the row shows them
};

TEST(OverviewProgram, AddressesTypedIntoTheConnectRowGiveRowsAndNoTabs)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const Device devices[] = {{"nimb", "OVN-1", "nimb clock"},
                              {"nimb", "OVN-2", "nimb clock"},
                              {"nimb", "OVN-3", "nimb clock"},
                              {"t3", "OVT-1", "t3 clock"},
                              {"t3", "OVT-2", "t3 clock"}};
    QList<SimProcess*> simulators;
    for (const Device& device : devices) {
        // The Nimb units answer the bulk pane's request with their serial.
        QStringList options = {QStringLiteral("--serial"), QString::fromLatin1(device.serial)};
        if (QLatin1String(device.personality) == QLatin1String("nimb"))
            options << QStringLiteral("--set") << QStringLiteral("answer.T?=%1").arg(QLatin1String(device.serial));
        SimProcess* simulator = driver.startSimulator(QString::fromLatin1(device.personality), options);
        ASSERT_NE(simulator, nullptr);
        simulators.append(simulator);
    }
    const unsigned long window = startOnTheOverview(driver);
    ASSERT_NE(window, 0u);

    for (SimProcess* simulator : simulators)
        connectTo(driver, simulator->address());

    // Each address a row, each row the device's serial, type and
    // application, and firmware, once connected.
    const std::optional<AccessibleTree> tree = waitForTree(driver, [&](const AccessibleTree& t) {
        for (const Device& device : devices) {
            if (!t.find(QStringLiteral("label"), QString::fromLatin1(device.serial)))
                return false;
        }
        return true;
    });
    ASSERT_TRUE(tree);
    for (int k = 0; k < simulators.size(); ++k) {
        SCOPED_TRACE(devices[k].serial);
        const AccessibleNode* link = tree->find(QStringLiteral("link"), simulators[k]->address());
        ASSERT_NE(link, nullptr) << tree->text().toStdString();
        const QStringList labels = namesInRow(*tree, *link, QStringLiteral("label"));
        EXPECT_TRUE(labels.contains(QString::fromLatin1(devices[k].serial))) << labels.join(" | ").toStdString() << "\n"
                                                                             << tree->text().toStdString();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const QString& label) {
            return label.startsWith(QString::fromLatin1(devices[k].typeAndApp));
        })) << labels.join(" | ").toStdString();
        // The firmware: one more text beside serial and type.
        EXPECT_GE(labels.size(), 3) << labels.join(" | ").toStdString();
    }
    driver.screenshot(QStringLiteral("five-rows.png"), driver.x().geometry(window));

    // No tab for any of them: the start page's and the overview's only.
    QStringList tabs;
    const AccessibleNode* tabList = tree->find(QStringLiteral("page tab list"), QString());
    ASSERT_NE(tabList, nullptr) << tree->text().toStdString();
    for (const AccessibleNode& tab : tabList->children)
        tabs.append(tab.name);
    EXPECT_EQ(tabs.size(), 2) << tabs.join(" | ").toStdString();

    // Every control of the page has a name a screen reader can say.
    EXPECT_EQ(tree->unnamedControls().join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();

    // All rows selected, a Lua line typed into the bulk actions pane runs
    // in every session.
    const std::optional<AccessibleNode> selectAll =
        driver.waitForNode(QStringLiteral("check box"), QStringLiteral("Select all"));
    ASSERT_TRUE(selectAll);
    ASSERT_TRUE(driver.click(selectAll->centre()));
    const std::optional<AccessibleNode> field =
        driver.waitForNode(QStringLiteral("text"), QStringLiteral("Bulk command"));
    ASSERT_TRUE(field);
    QThread::msleep(500); // the end of the opening animation is no state of the tree
    const std::optional<AccessibleTree> open = driver.accessibleTree();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->unnamedControls().join(QLatin1Char('\n')).toStdString(), "") << open->text().toStdString();
    ASSERT_TRUE(driver.click(field->centre()));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                QStringLiteral("Device():cmd('T')")}));
    driver.screenshot(QStringLiteral("bulk-pane.png"), driver.x().geometry(window));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));

    // Each Nimb unit gets the request, and its session's log shows the line
    // and that unit's answer.
    const QString logPath = driver.configFolder() + QStringLiteral("/logs/oscillarium.log");
    QStringList expected;
    for (int k = 0; k < simulators.size(); ++k) {
        if (QLatin1String(devices[k].personality) != QLatin1String("nimb"))
            continue;
        SCOPED_TRACE(devices[k].serial);
        EXPECT_TRUE(simulators[k]->waitForEvent(QStringLiteral("request"), ProgramDriver::kNodeTimeoutMs,
                                                {{QStringLiteral("body"), QStringLiteral("T?")}}));
        const QString session = QStringLiteral("Session[%1] Log: ").arg(simulators[k]->address());
        expected << session + QStringLiteral("Device():cmd('T')")
                 << session + QStringLiteral("'%1'").arg(QLatin1String(devices[k].serial));
    }
    QString log;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        QFile file(logPath);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            log = QString::fromUtf8(file.readAll());
        if (std::all_of(expected.begin(), expected.end(), [&](const QString& line) { return log.contains(line); }))
            break;
        QThread::msleep(200);
    }
    for (const QString& line : expected)
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// The push buttons of the address's row, by name, once the tree shows the
// row with a button of that name.
std::optional<AccessibleNode> waitForRowButton(ProgramDriver& driver, const QString& address, const QString& button)
{
    std::optional<AccessibleNode> found;
    waitForTree(driver, [&](const AccessibleTree& tree) {
        const AccessibleNode* link = tree.find(QStringLiteral("link"), address);
        if (!link)
            return false;
        for (const AccessibleNode* node : nodes(tree, QStringLiteral("push button"))) {
            const int y = node->centre().y();
            if (node->name == button && y >= link->extents.top() && y <= link->extents.bottom()) {
                found = *node;
                return true;
            }
        }
        return false;
    });
    return found;
}

TEST(OverviewProgram, ARowFollowsItsDeviceAwayBackDisconnectedAndReconnected)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    QList<SimProcess*> simulators;
    for (const char* personality : {"nimb", "nimb", "t3", "t3"}) {
        SimProcess* simulator = driver.startSimulator(QString::fromLatin1(personality));
        ASSERT_NE(simulator, nullptr);
        simulators.append(simulator);
    }
    const unsigned long window = startOnTheOverview(driver);
    ASSERT_NE(window, 0u);
    const QRect frame = driver.x().geometry(window);
    for (SimProcess* simulator : simulators)
        connectTo(driver, simulator->address());
    for (SimProcess* simulator : simulators)
        ASSERT_TRUE(waitForRowButton(driver, simulator->address(), QStringLiteral("Disconnect")));
    driver.screenshot(QStringLiteral("connected.png"), frame);

    // The first device goes away: its row retries, the others stay.
    const QString address = simulators[0]->address();
    const quint16 port = simulators[0]->port();
    ASSERT_EQ(::kill(pid_t(simulators[0]->processId()), SIGTERM), 0);
    ASSERT_TRUE(waitForRowButton(driver, address, QStringLiteral("Pause Reconnecting")));
    ASSERT_TRUE(waitForRowButton(driver, simulators[1]->address(), QStringLiteral("Disconnect")));
    driver.screenshot(QStringLiteral("retrying.png"), frame);

    // Back on the same port: connected again.
    SimProcess* back = driver.startSimulator(QStringLiteral("nimb"),
                                             {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(port)});
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->address(), address);
    const std::optional<AccessibleNode> disconnect = waitForRowButton(driver, address, QStringLiteral("Disconnect"));
    ASSERT_TRUE(disconnect);
    driver.screenshot(QStringLiteral("back.png"), frame);

    // Disconnected by the user: idle, no further attempt.
    ASSERT_TRUE(driver.click(disconnect->centre()));
    ASSERT_TRUE(waitForRowButton(driver, address, QStringLiteral("Reconnect")));
    ASSERT_TRUE(back->waitForEvent(QStringLiteral("disconnected"), ProgramDriver::kNodeTimeoutMs));
    driver.screenshot(QStringLiteral("idle.png"), frame);

    // Every row selected, the idle one reconnected by the bulk button.
    const std::optional<AccessibleNode> selectAll =
        driver.waitForNode(QStringLiteral("check box"), QStringLiteral("Select all"));
    ASSERT_TRUE(selectAll);
    ASSERT_TRUE(driver.click(selectAll->centre()));
    const std::optional<AccessibleNode> reconnect =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Reconnect selection"));
    ASSERT_TRUE(reconnect);
    ASSERT_TRUE(driver.click(reconnect->centre()));
    ASSERT_TRUE(waitForRowButton(driver, address, QStringLiteral("Disconnect")));
    ASSERT_TRUE(back->waitForEvent(QStringLiteral("connected"), ProgramDriver::kNodeTimeoutMs));
    driver.screenshot(QStringLiteral("reconnected.png"), frame);

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
