// The status bar of a device tab in the running program, on Xvfb, with the
// device test pack installed: its colour while the simulated device is
// connected and after its cable is pulled, read from screenshots with
// ImageMagick, and quick commands clicked with the mouse, one of them in
// the program's own window, aborted as it never ends.

#include "device/DeviceKind.h"
#include "tests/support/AccessibleTree.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimProcess.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <functional>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace {

const QString kConnected = QStringLiteral("#3e65ff"); // the Universal style's cobalt
const QString kDisconnected = QStringLiteral("#324f8c");
const QString kAlarm = QStringLiteral("#da1021");

using Device = WindowDevice;

// The fixture window for these devices, written into folder.
QString writeBarWindow(const QString& folder, const QList<Device>& devices)
{
    return writeDevicesWindow(QStringLiteral(OSC_STATUSBAR_FIXTURES "/BarWindow.qml"),
                              folder + QStringLiteral("/BarWindow.qml"), devices);
}

// Stages the program with the device test pack (where the bar's rows come
// from) and starts it on the window of these devices; false (the test
// failed) when it did not come up.
bool startWithDevices(ProgramDriver& driver, const QList<Device>& devices)
{
    const QString program = driver.stageWith({}, {QStringLiteral("devtest")});
    if (program.isEmpty()) {
        ADD_FAILURE() << "the program was not staged with the pack";
        return false;
    }
    const QString window = writeBarWindow(QFileInfo(program).absolutePath(), devices);
    if (window.isEmpty()) {
        ADD_FAILURE() << "the window was not written";
        return false;
    }
    return driver.start(program, {}, {{QStringLiteral("OSCILLARIUM_TEST_MAIN_WINDOW"), window}});
}

// The colour of one pixel of an image file as ImageMagick reads it: "#rrggbb".
QString pixelColour(const QString& image, const QPoint& at)
{
    QProcess convert;
    convert.start(QStringLiteral("convert"),
                  {image, QStringLiteral("-format"), QStringLiteral("%[hex:u.p{%1,%2}]").arg(at.x()).arg(at.y()),
                   QStringLiteral("info:")});
    if (!convert.waitForFinished(30000) || convert.exitCode() != 0)
        return QStringLiteral("convert failed: ") + QString::fromLocal8Bit(convert.readAllStandardError());
    // Six digits, or eight with alpha.
    return QLatin1Char('#') + QString::fromLatin1(convert.readAllStandardOutput()).trimmed().left(6).toLower();
}

// A screenshot together with where the node is on it. The bar lays its
// entries out again as further values arrive, so the node is read before
// and after the shot, and the shot is taken again until it did not move.
struct NodeShot {
    QString path;
    QRect extents;
};

std::optional<NodeShot> shotWithNode(ProgramDriver& driver, const QString& role, const QString& name,
                                     const QString& shotName, const QRect& frame)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        const std::optional<AccessibleNode> before = driver.waitForNode(role, name);
        if (!before)
            return std::nullopt;
        const QString path = driver.screenshot(shotName, frame);
        const std::optional<AccessibleTree> after = driver.accessibleTree();
        const AccessibleNode* node = after ? after->find(role, name) : nullptr;
        if (node && node->extents == before->extents)
            return NodeShot{path, node->extents};
    }
    ADD_FAILURE() << role.toStdString() << " '" << name.toStdString() << "' kept moving";
    return std::nullopt;
}

TEST(StatusBarOnScreen, ConnectedThenUnpluggedWithAQuickCommand)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    SimProcess* simulator = driver.startSimulator(QStringLiteral("tarn"));
    ASSERT_NE(simulator, nullptr);
    ASSERT_TRUE(startWithDevices(driver, {{simulator, DeviceKind::Tarn}}));
    const unsigned long windowId = driver.waitForWindow();
    ASSERT_NE(windowId, 0u);
    const QRect frame = driver.x().geometry(windowId);

    // The pack's quick command needs a connection: it shows once connected.
    const std::optional<AccessibleNode> reset =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Reset"));
    ASSERT_TRUE(reset);
    ASSERT_TRUE(
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Click to open console window (Ctrl+`)")));
    // In the bar, right of the last entry: the spacer shows the bar's colour.
    const QPoint barPoint(reset->extents.right() + 40, reset->centre().y());
    ASSERT_TRUE(frame.contains(barPoint));
    const QString connected = driver.screenshot(QStringLiteral("statusbar-connected.png"), frame);
    EXPECT_EQ(pixelColour(connected, barPoint), kConnected);

    ASSERT_TRUE(driver.click(reset->centre()));
    // The command has run before the cable goes: a line that has ended
    // loses the device at once, and a quick command needs a connection.
    const QString logPath = driver.configFolder() + QStringLiteral("/logs/oscillarium.log");
    bool commandRan = false;
    QElapsedTimer clock;
    clock.start();
    while (!commandRan && clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        QFile log(logPath);
        commandRan =
            log.open(QIODevice::ReadOnly) && log.readAll().contains("standin: tools.statusbar.resetContinuous()");
        if (!commandRan)
            QThread::msleep(100);
    }
    ASSERT_TRUE(commandRan);

    // The cable is pulled: the bar turns grey-blue and the command goes.
    // The simulator ends at once, without an answer.
    ASSERT_TRUE(simulator->sendControlLine(R"({"cmd":"unplug"})"));
    ASSERT_TRUE(driver.waitForNodeGone(QStringLiteral("push button"), QStringLiteral("Reset")));
    const QString disconnected = driver.screenshot(QStringLiteral("statusbar-unplugged.png"), frame);
    EXPECT_EQ(pixelColour(disconnected, barPoint), kDisconnected);

    ASSERT_TRUE(driver.closeWindow(windowId));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The click ran the row's code as a task of the session.
    const QStringList ran = run.log.filter(QStringLiteral("standin: tools.statusbar.resetContinuous()"));
    EXPECT_EQ(ran.size(), 1) << run.log.join(QLatin1Char('\n')).toStdString();
}

// The family items of a Tarn whose summary reports an error and of a
// Tessel3 clock in its major fault state, both red.
TEST(StatusBarOnScreen, FamilyItemsShowFaultsInRed)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const SimProcess* tarn = driver.startSimulator(QStringLiteral("tarn"),
                                                   {QStringLiteral("--set"), QStringLiteral("status=Fatal error 3")});
    ASSERT_NE(tarn, nullptr);
    const SimProcess* tessel3 =
        driver.startSimulator(QStringLiteral("tessel3"), {QStringLiteral("--set"), QStringLiteral("state=17")});
    ASSERT_NE(tessel3, nullptr);
    // Both first tools, the Tarn's configuration and the Tessel3's telemetry
    // page, load.
    ASSERT_TRUE(startWithDevices(driver, {{tarn, DeviceKind::Tarn}, {tessel3, DeviceKind::Tessel3}}));
    const unsigned long windowId = driver.waitForWindow();
    ASSERT_NE(windowId, 0u);
    const QRect frame = driver.x().geometry(windowId);

    const struct {
        const char* name;
        const char* shot;
    } items[] = {
        {"Fatal error 3", "tarn-summary-red.png"},
        {"Major Fault", "tessel3-state-red.png"},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.name);
        const std::optional<NodeShot> shot = shotWithNode(
            driver, QStringLiteral("push button"), QString::fromUtf8(item.name), QString::fromUtf8(item.shot), frame);
        ASSERT_TRUE(shot);
        // Inside the entry, clear of its text.
        EXPECT_EQ(pixelColour(shot->path, shot->extents.topLeft() + QPoint(2, 2)), kAlarm);
    }
    // Every entry of both bars (buttons all) has a name.
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    const QStringList unnamedButtons = tree->unnamedControls().filter(QStringLiteral("push button ''"));
    EXPECT_EQ(unnamedButtons.join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();

    ASSERT_TRUE(driver.closeWindow(windowId));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// The Tarn's operation bits, asked for in the status bar at the window's
// foot: the menu of the bits opens inside the window, above the pointer,
// not below the window's edge where the screen has room for it.
TEST(StatusBarOnScreen, TheOperationBitsMenuOpensInsideTheWindow)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const SimProcess* tarn =
        driver.startSimulator(QStringLiteral("tarn"), {QStringLiteral("--set"), QStringLiteral("operation=5")});
    ASSERT_NE(tarn, nullptr);
    ASSERT_TRUE(startWithDevices(driver, {{tarn, DeviceKind::Tarn}}));
    const unsigned long windowId = driver.waitForWindow();
    ASSERT_NE(windowId, 0u);
    const QRect frame = driver.x().geometry(windowId);

    // "Operation (n)", n the bits the unit reports.
    const QString name = driver.waitForName(QRegularExpression(QStringLiteral("^Operation \\(\\d+\\)$")));
    ASSERT_FALSE(name.isEmpty()) << "no operation bits in the status bar";
    const std::optional<NodeShot> shot =
        shotWithNode(driver, QStringLiteral("push button"), name, QStringLiteral("operation-item.png"), frame);
    ASSERT_TRUE(shot);
    const QStringList before = driver.shownWindows();
    const QImage beforeClick = driver.x().grab(windowId, QRect(QPoint(0, 0), frame.size()));
    ASSERT_TRUE(driver.click(shot->extents.center()));
    const QString menu = driver.waitForNewWindow(before);
    ASSERT_FALSE(menu.isEmpty()) << "no menu window";
    // Placed before it was first shown.
    const QRect menuFrame = driver.x().geometry(menu.toULong());
    // On the screen before the picture of it is taken: a twentieth of the
    // menu's place, at least, no longer shows what it showed before.
    const QRect menuPart = menuFrame.translated(-frame.topLeft()).intersected(QRect(QPoint(0, 0), frame.size()));
    const QImage under = beforeClick.copy(menuPart);
    bool onScreen = false;
    QElapsedTimer clock;
    clock.start();
    while (!onScreen && !menuPart.isEmpty() && clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        const QImage now = driver.x().grab(windowId, menuPart);
        int changed = 0;
        for (int y = 0; y < now.height() && y < under.height(); ++y) {
            for (int x = 0; x < now.width() && x < under.width(); ++x)
                changed += now.pixel(x, y) != under.pixel(x, y) ? 1 : 0;
        }
        onScreen = changed * 20 >= menuPart.width() * menuPart.height();
        if (!onScreen)
            QThread::msleep(100);
    }
    EXPECT_TRUE(onScreen) << "the menu never showed on the screen";
    driver.screenshot(QStringLiteral("operation-menu.png"), frame);
    EXPECT_TRUE(frame.contains(menuFrame))
        << "menu at " << menuFrame.x() << "," << menuFrame.y() << " " << menuFrame.width() << "x" << menuFrame.height()
        << ", window at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    // Above the pointer, as at the screen's foot.
    EXPECT_LE(menuFrame.bottom(), shot->extents.center().y());
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));

    ASSERT_TRUE(driver.closeWindow(windowId));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// A Tarn's supply and operation items changing while a screen reader
// listens for value changes: the items follow the unit, and the log gains
// none of the accessibility bridge's complaints about them (an item whose
// property is named "value" is taken for one that shows a value).
TEST(StatusBarOnScreen, TarnItemsChangeAndTheLogStaysQuiet)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    ASSERT_TRUE(driver.listenForEvents(
        {QStringLiteral("object:value-changed"), QStringLiteral("object:property-change:accessible-value")}));
    SimProcess* tarn =
        driver.startSimulator(QStringLiteral("tarn"), {QStringLiteral("--set"), QStringLiteral("operation=5")});
    ASSERT_NE(tarn, nullptr);
    ASSERT_TRUE(startWithDevices(driver, {{tarn, DeviceKind::Tarn}}));
    const unsigned long windowId = driver.waitForWindow();
    ASSERT_NE(windowId, 0u);

    // Both items shown, then both changed at once: the unit's status is
    // asked for far less often than its telemetry.
    EXPECT_EQ(driver.waitForName(QRegularExpression(QStringLiteral("^Operation \\(2\\)$"))),
              QStringLiteral("Operation (2)"));
    EXPECT_EQ(driver.waitForName(QRegularExpression(QStringLiteral("^Supply: AC$"))), QStringLiteral("Supply: AC"));
    for (const auto& [key, value] : {std::pair<const char*, QJsonValue>{"operation", 7}, {"power", "BATT"}}) {
        const std::optional<QJsonObject> answer = tarn->control({{"cmd", "set"}, {"key", key}, {"value", value}});
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->value(QStringLiteral("event")).toString(), QStringLiteral("ok"));
    }
    EXPECT_EQ(driver.waitForName(QRegularExpression(QStringLiteral("^Operation \\(3\\)$"))),
              QStringLiteral("Operation (3)"));
    EXPECT_EQ(driver.waitForName(QRegularExpression(QStringLiteral("^Supply: BATT$"))), QStringLiteral("Supply: BATT"));

    ASSERT_TRUE(driver.closeWindow(windowId));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QStringList complaints = (run.log + run.output.split(QLatin1Char('\n')))
                                       .filter(QStringLiteral("ValueChanged event and no ValueInterface"));
    QStringList aboutTheItems;
    for (const QString& line : complaints) {
        if (line.contains(QStringLiteral("Supply:")) || line.contains(QStringLiteral("Operation (")))
            aboutTheItems.append(line);
    }
    EXPECT_EQ(aboutTheItems.join(QLatin1Char('\n')).toStdString(), "");
}

// The description of the showing button of that name once the predicate
// takes it; empty (the test failed) when it never did.
QString waitForButtonDescription(ProgramDriver& driver, const QString& name,
                                 const std::function<bool(const QString&)>& taken)
{
    QElapsedTimer clock;
    clock.start();
    QString last;
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        const AccessibleNode* button = tree ? tree->find(QStringLiteral("push button"), name) : nullptr;
        if (button && taken(button->description))
            return button->description;
        last = button ? button->description : QStringLiteral("(no button)");
        QThread::msleep(250);
    }
    ADD_FAILURE() << name.toStdString() << " still reads '" << last.toStdString() << "'";
    return QString();
}

// A quick command whose module never returns, in the program's own window
// as a user reaches it (the address typed on the start page): its button
// says that it runs, a click on it aborts it, and the abort shows on the
// button as the command's failure.
TEST(StatusBarOnScreen, AQuickCommandThatNeverEndsIsAbortedFromItsButton)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const SimProcess* t3 = driver.startSimulator(QStringLiteral("t3"));
    ASSERT_NE(t3, nullptr);
    const QString program = driver.stageWith({}, {QStringLiteral("devtest")});
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long windowId = driver.waitForWindow();
    ASSERT_NE(windowId, 0u);
    ASSERT_TRUE(driver.connectFromStartPage(t3->address()));

    const QString spin = QStringLiteral("Spin");
    const std::optional<AccessibleNode> button = driver.waitForNode(QStringLiteral("push button"), spin);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->description.toStdString(), "");
    ASSERT_TRUE(driver.click(button->centre()));
    EXPECT_EQ(waitForButtonDescription(driver, spin, [](const QString& text) { return !text.isEmpty(); }).toStdString(),
              "Spin is running: click to abort it");

    // Clicked again, it aborts the command, as the console's task.kill does.
    // Read again: the bar lays its entries out anew as its items change.
    const std::optional<AccessibleNode> running = driver.waitForNode(QStringLiteral("push button"), spin);
    ASSERT_TRUE(running);
    ASSERT_TRUE(driver.click(running->centre()));
    const QString failure = waitForButtonDescription(
        driver, spin, [](const QString& text) { return !text.isEmpty() && !text.contains(QLatin1String("running")); });
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Spin failed: Task \\[\\d+\\] aborted$")).match(failure).hasMatch())
        << failure.toStdString();
    // The failure shows in the bar's alarm red, where the button is (seen
    // with the pointer away, which would shade it).
    ASSERT_TRUE(driver.xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")}));
    const std::optional<NodeShot> shot =
        shotWithNode(driver, QStringLiteral("push button"), spin, QStringLiteral("quick-command-aborted.png"),
                     driver.x().geometry(windowId));
    ASSERT_TRUE(shot);
    EXPECT_EQ(pixelColour(shot->path, shot->extents.topLeft() + QPoint(2, 2)), kAlarm);

    ASSERT_TRUE(driver.closeWindow(windowId));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
