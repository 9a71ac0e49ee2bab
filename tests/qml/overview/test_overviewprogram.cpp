// The device overview in the program itself, on an X server of its own,
// with simulated devices beside it: addresses typed into the connect row
// give rows with the devices' identities and no tabs, and a Lua line typed
// into the bulk actions pane runs in every selected session; a row follows
// its device as it goes away, comes back, is disconnected and reconnected,
// also a Tessel3 unit killed under it; the rows of Nimb units show the
// family's status columns; in the window at its narrowest a row keeps its
// controls within reach in every state.

#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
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
// "Factory" menu (its shortcut works in the factory test mode only). With
// the device test pack beside the program, the rows show the columns that
// the pack names.
unsigned long startOnTheOverview(ProgramDriver& driver, bool withTestPack = false)
{
    const QString program = driver.stage();
    if (program.isEmpty())
        return 0;
    const QString packs = QFileInfo(program).absolutePath() + QStringLiteral("/packs");
    if (withTestPack && (!QDir().mkpath(packs) || !QFile::link(QStringLiteral(OSC_TEST_DATA "/packs/devtest"),
                                                               packs + QStringLiteral("/devtest"))))
        return 0;
    if (!driver.start(program))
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
    // The pane slides open: it is clicked once at rest.
    const std::optional<AccessibleNode> field =
        driver.waitForNodeAtRest(QStringLiteral("text"), QStringLiteral("Bulk command"));
    ASSERT_TRUE(field);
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

// Picks a connect mode in the connect row's list, as a user does.
void pickConnectMode(ProgramDriver& driver, const QString& shown, const QString& mode)
{
    const std::optional<AccessibleNode> box = driver.waitForNode(QStringLiteral("combo box"), shown);
    ASSERT_TRUE(box);
    ASSERT_TRUE(driver.click(box->centre()));
    const std::optional<AccessibleNode> row = driver.waitForNode(QStringLiteral("list item"), mode);
    ASSERT_TRUE(row);
    ASSERT_TRUE(driver.click(row->centre()));
    ASSERT_TRUE(driver.waitForNodeGone(QStringLiteral("list item"), mode)) << "the list stayed open";
}

// What one row shows between its address and its buttons at the right end
// (the columns, then serial, type and firmware), left to right; empty
// until the row shows its serial.
QList<const AccessibleNode*> rowContents(const AccessibleTree& tree, const QString& address, const QString& serial)
{
    const AccessibleNode* link = tree.find(QStringLiteral("link"), address);
    if (!link)
        return {};
    QList<const AccessibleNode*> shown;
    bool hasSerial = false;
    for (const QString& role : {QStringLiteral("label"), QStringLiteral("push button"), QStringLiteral("spin button"),
                                QStringLiteral("check box"), QStringLiteral("combo box")}) {
        for (const AccessibleNode* node : nodes(tree, role)) {
            const int y = node->centre().y();
            if (y < link->extents.top() - link->extents.height() ||
                y > link->extents.bottom() + link->extents.height() || node->extents.left() <= link->extents.right() ||
                node->extents.width() <= 0)
                continue;
            // The select box, and the buttons at the right end.
            if (role == QLatin1String("check box") || node->name == QLatin1String("Disconnect") ||
                node->name == QLatin1String("Close"))
                continue;
            hasSerial = hasSerial || node->name == serial;
            shown.append(node);
        }
    }
    if (!hasSerial)
        return {};
    std::sort(shown.begin(), shown.end(),
              [](const AccessibleNode* a, const AccessibleNode* b) { return a->extents.left() < b->extents.left(); });
    return shown;
}

// Each start: three Tarn units, then two Nimb units, typed into the connect
// row one after another, so that rows are made, their columns load and
// their units connect while the page builds the rows before them. Every
// row must then show its columns and its identity side by side, each
// where the one before it ends, in every start.
TEST(OverviewProgram, ColumnsAndIdentityStaySideBySideInEveryStart)
{
    constexpr int kStarts = 4;
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    struct Unit {
        const char* personality;
        const char* mode;
        QString serial; // as the row shows it
        SimProcess* simulator = nullptr;
    };
    QList<Unit> units = {{"tarn", "Tarn", QStringLiteral("SIM-TUBE-1")},
                         {"tarn", "Tarn", QStringLiteral("SIM-TUBE-1")},
                         {"tarn", "Tarn", QStringLiteral("SIM-TUBE-1")},
                         {"nimb", "Nimb", QStringLiteral("OVN-4")},
                         {"nimb", "Nimb", QStringLiteral("OVN-5")}};
    for (Unit& unit : units) {
        QStringList options;
        if (QLatin1String(unit.personality) == QLatin1String("nimb"))
            options << QStringLiteral("--serial") << unit.serial;
        unit.simulator = driver.startSimulator(QString::fromLatin1(unit.personality), options);
        ASSERT_NE(unit.simulator, nullptr);
    }
    for (int start = 1; start <= kStarts; ++start) {
        SCOPED_TRACE(start);
        const unsigned long window = startOnTheOverview(driver, true);
        ASSERT_NE(window, 0u);
        QString shownMode = QStringLiteral("Auto Detect");
        for (const Unit& unit : units) {
            const QString mode = QString::fromLatin1(unit.mode);
            if (mode != shownMode) {
                pickConnectMode(driver, shownMode, mode);
                shownMode = mode;
            }
            connectTo(driver, unit.simulator->address());
        }
        QList<const AccessibleNode*> rows[5];
        const std::optional<AccessibleTree> tree = waitForTree(driver, [&](const AccessibleTree& t) {
            for (int k = 0; k < units.size(); ++k) {
                rows[k] = rowContents(t, units[k].simulator->address(), units[k].serial);
                if (rows[k].isEmpty())
                    return false;
            }
            return true;
        });
        ASSERT_TRUE(tree);
        driver.screenshot(QStringLiteral("start-%1.png").arg(start), driver.x().geometry(window));
        for (int k = 0; k < units.size(); ++k) {
            SCOPED_TRACE(units[k].simulator->address().toStdString());
            ASSERT_FALSE(rows[k].isEmpty()) << tree->text().toStdString();
            // The Tarn rows' four columns, the Nimb rows' eight, and the three texts.
            EXPECT_GE(rows[k].size(), 6);
            for (int c = 1; c < rows[k].size(); ++c)
                EXPECT_GE(rows[k][c]->extents.left(), rows[k][c - 1]->extents.right())
                    << rows[k][c - 1]->label().toStdString() << " runs into " << rows[k][c]->label().toStdString();
        }
        ASSERT_TRUE(driver.closeWindow(window));
        const ProgramRun run = driver.waitForEnd();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    }
}

// The rows of two simulated Nimb units in customer mode, whose telemetry
// reports the values that the family columns show: status, alarm bits, mode
// word and temperature in place of the template's own.
TEST(OverviewProgram, NimbRowsShowTheFamilyColumnsAndTheAlarmBits)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    struct Unit {
        const char* values; // Status, Alarm, SN, Mode, ... Temp, ...
        QStringList buttons;
    };
    const Unit units[] = {
        {"0,34,{serial},19,0.52,1.25,0.48,0.91,0.73,44.5,0,0,0,1,{tod},0,{version},{type},3301",
         {QStringLiteral("Customer Mode"), QStringLiteral("Fault alarms 2"),
          QStringLiteral("1PPS Disciplining Enabled"), QStringLiteral("Physics Locked"),
          QStringLiteral("Temperature 45\u00B0C")}},
        {"15,8,{serial},15,0.52,1.25,0.48,0.91,0.73,-2.5,0,0,0,1,{tod},0,{version},{type},3301",
         {QStringLiteral("Customer Mode"), QStringLiteral("Warning alarms 1"),
          QStringLiteral("1PPS Disciplining Disabled"), QStringLiteral("Clock State 15"),
          QStringLiteral("Temperature -2\u00B0C")}},
    };
    QList<SimProcess*> simulators;
    for (const Unit& unit : units) {
        // The unit refuses factory mode: its values come from the template.
        SimProcess* simulator = driver.startSimulator(QStringLiteral("nimb"),
                                                      {QStringLiteral("--set"), QStringLiteral("factory_reply=No")});
        ASSERT_NE(simulator, nullptr);
        const std::optional<QJsonObject> answer =
            simulator->control({{QStringLiteral("cmd"), QStringLiteral("set")},
                                {QStringLiteral("key"), QStringLiteral("telemetry")},
                                {QStringLiteral("value"), QString::fromLatin1(unit.values)}});
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->value(QStringLiteral("event")).toString(), QStringLiteral("ok"));
        simulators.append(simulator);
    }
    const unsigned long window = startOnTheOverview(driver, true);
    ASSERT_NE(window, 0u);
    const QRect frame = driver.x().geometry(window);
    for (SimProcess* simulator : simulators)
        connectTo(driver, simulator->address());

    const auto rowButtons = [&](const AccessibleTree& tree, int k) {
        const AccessibleNode* link = tree.find(QStringLiteral("link"), simulators[k]->address());
        return link ? namesInRow(tree, *link, QStringLiteral("push button")) : QStringList();
    };
    const std::optional<AccessibleTree> tree = waitForTree(driver, [&](const AccessibleTree& t) {
        for (int k = 0; k < simulators.size(); ++k) {
            const QStringList buttons = rowButtons(t, k);
            for (const QString& name : units[k].buttons) {
                if (!buttons.contains(name))
                    return false;
            }
        }
        return true;
    });
    ASSERT_TRUE(tree);
    for (int k = 0; k < simulators.size(); ++k) {
        SCOPED_TRACE(k);
        const QStringList buttons = rowButtons(*tree, k);
        for (const QString& name : units[k].buttons)
            EXPECT_TRUE(buttons.contains(name)) << buttons.join(" | ").toStdString();
        // Laid out side by side, before the serial number.
        const AccessibleNode* link = tree->find(QStringLiteral("link"), simulators[k]->address());
        ASSERT_NE(link, nullptr);
        QList<QRect> columns;
        for (const AccessibleNode* node : nodes(*tree, QStringLiteral("push button"))) {
            const int y = node->centre().y();
            if (units[k].buttons.contains(node->name) && y >= link->extents.top() && y <= link->extents.bottom())
                columns.append(node->extents);
        }
        ASSERT_EQ(columns.size(), units[k].buttons.size());
        std::sort(columns.begin(), columns.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
        for (int c = 1; c < columns.size(); ++c)
            EXPECT_GE(columns[c].left(), columns[c - 1].right()) << c;
        for (const AccessibleNode* label : nodes(*tree, QStringLiteral("label"))) {
            const int y = label->centre().y();
            if (label->name == QStringLiteral("SIM000001") && y >= link->extents.top() && y <= link->extents.bottom()) {
                EXPECT_GT(label->extents.left(), columns.last().right());
            }
        }
        // No column of the Orle state for a Nimb.
        EXPECT_FALSE(buttons.contains(QStringLiteral("Acquiring Lock..."))) << buttons.join(" | ").toStdString();
    }
    EXPECT_EQ(tree->unnamedControls().join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();
    driver.screenshot(QStringLiteral("family-columns.png"), frame);

    // The first unit's alarm column opens the menu of its bits: a window of
    // the program's own appears where the pointer clicked. (The native menu
    // is not in the accessibility tree; its texts are in the screenshot.)
    const AccessibleNode* alarm = tree->find(QStringLiteral("push button"), QStringLiteral("Fault alarms 2"));
    ASSERT_NE(alarm, nullptr);
    const QStringList before = driver.shownWindows();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(driver.click(alarm->centre()));
    const QString menu = driver.waitForNewWindow(before);
    ASSERT_FALSE(menu.isEmpty()) << "no menu window";
    const QRect menuFrame = driver.x().geometry(menu.toULong());
    EXPECT_TRUE(menuFrame.contains(alarm->centre() + QPoint(8, 8))) << menuFrame.x() << "," << menuFrame.y();
    driver.screenshot(QStringLiteral("alarm-menu.png"), frame);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// A Tessel3 unit whose process is killed: the family keeps a unit that
// falls silent, but this connection has ended, so the row shows the device
// gone (reconnecting, not connected) and the session logs it lost; back on
// the same port, the row is connected again.
TEST(OverviewProgram, ARowShowsAKilledTessel3LostAndConnectsItWhenBack)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QStringList options = {QStringLiteral("--preset"), QStringLiteral("varden")};
    SimProcess* unit = driver.startSimulator(QStringLiteral("tessel3"), options);
    ASSERT_NE(unit, nullptr);
    const unsigned long window = startOnTheOverview(driver);
    ASSERT_NE(window, 0u);
    const QRect frame = driver.x().geometry(window);
    const QString address = unit->address();
    connectTo(driver, address);
    ASSERT_TRUE(waitForRowButton(driver, address, QStringLiteral("Disconnect")));
    driver.screenshot(QStringLiteral("tessel3-connected.png"), frame);

    ASSERT_EQ(::kill(pid_t(unit->processId()), SIGKILL), 0);
    ASSERT_TRUE(waitForRowButton(driver, address, QStringLiteral("Pause Reconnecting")));
    driver.screenshot(QStringLiteral("tessel3-lost.png"), frame);
    const QString logPath = driver.configFolder() + QStringLiteral("/logs/oscillarium.log");
    const QString lost = QStringLiteral("Session[%1] Log: Disconnecting; Lost device").arg(address);
    QString log;
    QElapsedTimer clock;
    clock.start();
    while (!log.contains(lost) && clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        QFile file(logPath);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            log = QString::fromUtf8(file.readAll());
        if (!log.contains(lost))
            QThread::msleep(200);
    }
    EXPECT_TRUE(log.contains(lost)) << log.toStdString();

    SimProcess* back =
        driver.startSimulator(QStringLiteral("tessel3"), options + QStringList{QStringLiteral("--tcp"), address});
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(waitForRowButton(driver, address, QStringLiteral("Disconnect")));
    driver.screenshot(QStringLiteral("tessel3-back.png"), frame);

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// Every node of the tree with a size (showing or not: a control past the
// window's edge does not read as showing), depth first.
void collectSized(const AccessibleNode& node, const QString& role, QList<const AccessibleNode*>& out)
{
    if (node.role == role && node.extents.width() > 0 && node.extents.height() > 0)
        out.append(&node);
    for (const AccessibleNode& child : node.children)
        collectSized(child, role, out);
}

// The controls and texts one row has on the screen (the nodes of those
// roles with a size whose centre lies within the height of the address's
// link), or none until the link shows.
QList<const AccessibleNode*> rowNodes(const AccessibleTree& tree, const QString& address)
{
    const AccessibleNode* link = tree.find(QStringLiteral("link"), address);
    if (!link)
        return {};
    QList<const AccessibleNode*> found;
    for (const QString& role :
         {QStringLiteral("link"), QStringLiteral("label"), QStringLiteral("push button"), QStringLiteral("check box"),
          QStringLiteral("combo box"), QStringLiteral("spin button")}) {
        QList<const AccessibleNode*> sized;
        for (const AccessibleNode& window : tree.windows())
            collectSized(window, role, sized);
        for (const AccessibleNode* node : std::as_const(sized)) {
            const int y = node->centre().y();
            if (y >= link->extents.top() && y <= link->extents.bottom())
                found.append(node);
        }
    }
    return found;
}

// Every control and text of the row lies inside the window, and the row
// shows each of `names`.
::testing::AssertionResult rowInside(const AccessibleTree& tree, const QString& address, const QRect& window,
                                     const QStringList& names)
{
    const QList<const AccessibleNode*> row = rowNodes(tree, address);
    if (row.isEmpty())
        return ::testing::AssertionFailure() << "no row for " << address.toStdString();
    QStringList shown;
    for (const AccessibleNode* node : row) {
        shown.append(node->name);
        if (!window.contains(node->extents))
            return ::testing::AssertionFailure()
                   << node->label().toStdString() << " at x " << node->extents.left() << "-" << node->extents.right()
                   << " leaves the window's x " << window.left() << "-" << window.right();
    }
    for (const QString& name : names) {
        if (!shown.contains(name))
            return ::testing::AssertionFailure()
                   << "no " << name.toStdString() << " in the row: " << shown.join(QStringLiteral(" | ")).toStdString();
    }
    return ::testing::AssertionSuccess();
}

// The main window made as narrow as it allows, a Tarn unit's row with the
// test pack's columns keeps its controls inside the window connected,
// disconnected by its button, reconnected by its button and lost; each of
// them a user can reach.
TEST(OverviewProgram, ARowKeepsItsControlsInsideTheNarrowestWindow)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    SimProcess* tarn = driver.startSimulator(QStringLiteral("tarn"));
    ASSERT_NE(tarn, nullptr);
    const unsigned long window = startOnTheOverview(driver, true);
    ASSERT_NE(window, 0u);
    // Narrower than the window allows: it stops at its minimum width.
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), QString::number(window),
                                QStringLiteral("600"), QStringLiteral("700")}));
    const QRect narrowest = driver.x().geometry(window);
    EXPECT_EQ(narrowest.height(), 700) << "the window was not resized";
    EXPECT_GT(narrowest.width(), 600);
    pickConnectMode(driver, QStringLiteral("Auto Detect"), QStringLiteral("Tarn"));
    const QString address = tarn->address();
    connectTo(driver, address);

    QRect frame; // the main window's extents, as the tree gives them
    const auto inside = [&](const QStringList& names) {
        ::testing::AssertionResult result = ::testing::AssertionFailure() << "no tree";
        const std::optional<AccessibleTree> tree = waitForTree(driver, [&](const AccessibleTree& t) {
            for (const AccessibleNode& node : t.windows()) {
                if (node.role == QLatin1String("frame"))
                    frame = node.extents;
            }
            result = rowInside(t, address, frame, names);
            return bool(result);
        });
        if (tree && !result)
            result << "\n" << tree->text().toStdString();
        return result;
    };
    const QString disconnect = QStringLiteral("Disconnect");
    const QString reconnect = QStringLiteral("Reconnect");
    const QString close = QStringLiteral("Close");
    const QString factory = QStringLiteral("Factory Mode");
    const QString mode = QStringLiteral("Tarn"); // the row's connect mode
    EXPECT_TRUE(inside({QStringLiteral("SIM-TUBE-1"), QStringLiteral("Tarn metronome"), disconnect, close}));
    ASSERT_TRUE(tarn->waitForEvent(QStringLiteral("connected"), ProgramDriver::kNodeTimeoutMs));
    driver.screenshot(QStringLiteral("narrow-connected.png"), frame);

    // Disconnected with the row's button: the next connection's mode and
    // factory mode, Reconnect and Close show, all within reach.
    std::optional<AccessibleNode> button = waitForRowButton(driver, address, disconnect);
    ASSERT_TRUE(button);
    ASSERT_TRUE(driver.click(button->centre()));
    ASSERT_TRUE(tarn->waitForEvent(QStringLiteral("disconnected"), ProgramDriver::kNodeTimeoutMs));
    EXPECT_TRUE(inside({mode, factory, reconnect, close}));
    driver.parkPointer();
    driver.screenshot(QStringLiteral("narrow-disconnected.png"), frame);

    // Reconnect, clicked where the tree says it is, connects the row again.
    button = waitForRowButton(driver, address, reconnect);
    ASSERT_TRUE(button);
    ASSERT_TRUE(driver.click(button->centre()));
    ASSERT_TRUE(tarn->waitForEvent(QStringLiteral("connected"), ProgramDriver::kNodeTimeoutMs));
    EXPECT_TRUE(inside({QStringLiteral("SIM-TUBE-1"), disconnect, close}));
    driver.screenshot(QStringLiteral("narrow-reconnected.png"), frame);

    // Lost: the row keeps trying, and Pause Reconnecting is within reach.
    ASSERT_EQ(::kill(pid_t(tarn->processId()), SIGTERM), 0);
    EXPECT_TRUE(inside({mode, factory, QStringLiteral("Pause Reconnecting"), close}));
    driver.parkPointer();
    driver.screenshot(QStringLiteral("narrow-lost.png"), frame);

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
