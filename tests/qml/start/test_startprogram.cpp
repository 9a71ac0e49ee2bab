// The start page in the program itself, as a new user meets it, on an X
// server of its own: every connect mode picked with the mouse and the page
// kept as a screenshot for each, in the light and the dark theme; then a
// simulator's loopback address typed and entered, which makes the new
// device tab current and connects it; the recent addresses an older version
// left, and a saved address renamed in place. The window is a fixture with
// a tab per session (tests/qml/start/fixtures/StartWindow.qml).

#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString kWindow = QStringLiteral(OSC_START_FIXTURES "/StartWindow.qml");

// The connect modes of the program's database, in their order.
const QStringList kModes = {QStringLiteral("Auto Detect"), QStringLiteral("Nimb"),
                            QStringLiteral("T3"),          QStringLiteral("Tarn"),
                            QStringLiteral("Tessel3"),     QStringLiteral("Serial Terminal")};

// A file name of the mode's text.
QString shotName(const QString& prefix, const QString& mode)
{
    return prefix + QLatin1Char('-') + mode.toLower().replace(QLatin1Char(' '), QLatin1Char('-')) +
           QStringLiteral(".png");
}

// Waits until the part of the window (window coordinates) no longer shows
// what it showed before.
bool waitForChange(ProgramDriver& driver, unsigned long window, const QRect& part, const QImage& before)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        const QImage now = driver.x().grab(window, part);
        if (!now.isNull() && now != before)
            return true;
        QThread::msleep(100);
    }
    return false;
}

// The mode picked as a user picks it: the list opened with a click, the
// row clicked, the list closed.
void pickMode(ProgramDriver& driver, const QString& mode)
{
    const std::optional<AccessibleNode> box =
        driver.waitForNode(QStringLiteral("combo box"), QStringLiteral("To device"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(driver.click(box->centre()));
    const std::optional<AccessibleNode> row = driver.waitForNode(QStringLiteral("list item"), mode);
    ASSERT_TRUE(row);
    ASSERT_TRUE(driver.click(row->centre()));
    ASSERT_TRUE(driver.waitForNodeGone(QStringLiteral("list item"), mode)) << "the list stayed open";
}

// Starts the program, staged with these settings ("key := value" lines),
// on the fixture window; the window.
unsigned long startProgram(ProgramDriver& driver, const QByteArray& settings = {})
{
    const QString program = driver.stageWith(settings);
    EXPECT_FALSE(program.isEmpty());
    if (program.isEmpty() || !driver.start(program, {}, {{QStringLiteral("OSCILLARIUM_TEST_MAIN_WINDOW"), kWindow}}))
        return 0;
    return driver.waitForWindow();
}

// Every mode, picked in turn, kept as a screenshot.
void shootEveryMode(ProgramDriver& driver, unsigned long window, const QString& prefix)
{
    const QRect frame = driver.x().geometry(window);
    for (const QString& mode : kModes) {
        SCOPED_TRACE(mode.toStdString());
        pickMode(driver, mode);
        driver.screenshot(shotName(prefix, mode), frame);
    }
}

TEST(StartPageProgram, ANewUserConnectsASimulatorByItsAddress)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    SimProcess* simulator = driver.startSimulator(QStringLiteral("nimb"));
    ASSERT_NE(simulator, nullptr);
    const unsigned long window = startProgram(driver);
    ASSERT_NE(window, 0u);

    shootEveryMode(driver, window, QStringLiteral("light"));

    // Every control of the page has a name a screen reader can say. The tab
    // frame around it is the window's, titled by the window's tabs.
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    QStringList unnamed = tree->unnamedControls();
    unnamed.removeAll(QStringLiteral("frame 'Oscillarium™ Software' > page tab ''"));
    EXPECT_EQ(unnamed.join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();

    pickMode(driver, QStringLiteral("Nimb"));
    const QString address = simulator->address();
    ASSERT_TRUE(driver.connectFromStartPage(address));

    // The new device tab is the current one, and it connects.
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("Current tab: ") + address));
    EXPECT_TRUE(simulator->waitForEvent(QStringLiteral("connected"), ProgramDriver::kNodeTimeoutMs));
    EXPECT_TRUE(simulator->waitForEvent(QStringLiteral("request"), ProgramDriver::kNodeTimeoutMs));
    driver.screenshot(QStringLiteral("device-tab.png"), driver.x().geometry(window));

    // A serial line reached through a link outside /dev, typed as a path:
    // connected as a line, not looked up as a host name.
    SimProcess* line = driver.startSimulator(QStringLiteral("nimb"), {}, true);
    ASSERT_NE(line, nullptr);
    const QString path = line->devicePath();
    ASSERT_FALSE(path.startsWith(QStringLiteral("/dev/"))) << path.toStdString();
    const std::optional<AccessibleNode> startTab =
        driver.waitForNode(QStringLiteral("page tab"), QStringLiteral("Start"));
    ASSERT_TRUE(startTab);
    ASSERT_TRUE(driver.click(startTab->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("Current tab: Start")));
    // The field still holds the address typed before: it is replaced.
    ASSERT_TRUE(driver.connectFromStartPage(path));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("Current tab: ") + path));
    EXPECT_TRUE(line->waitForEvent(QStringLiteral("request"), ProgramDriver::kNodeTimeoutMs))
        << "the unit on the line was never asked";

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The mode picked last is the one stored.
    EXPECT_EQ(run.settings.value(QStringLiteral("app.detectHint")), QVariant(qlonglong(1)));
}

TEST(StartPageProgram, EveryModeInTheDarkTheme)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const unsigned long window = startProgram(driver, "app.lightDarkTheme := 1\n");
    ASSERT_NE(window, 0u);
    shootEveryMode(driver, window, QStringLiteral("dark"));
    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// The recent addresses of the single key of older versions show under the
// "auto" mode after start-up; a saved address renamed in place through its
// row menu, as a user does it, kept as screenshots while typing and after.
TEST(StartPageProgram, OldRecentAddressesAndARenameInPlace)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const unsigned long window =
        startProgram(driver, "app.recentPorts := [\"127.0.0.1:7001\", \"127.0.0.1:7002\"]\n"
                             "app.auto.savedPorts := [{\"name\": \"\", \"address\": \"127.0.0.1:7003\"}]\n");
    ASSERT_NE(window, 0u);
    const QRect frame = driver.x().geometry(window);
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("link"), QStringLiteral("127.0.0.1:7001")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("link"), QStringLiteral("127.0.0.1:7002")));

    const std::optional<AccessibleNode> row =
        driver.waitForNode(QStringLiteral("link"), QStringLiteral("127.0.0.1:7003"));
    ASSERT_TRUE(row);
    // The menu, a window of its own, opens at the pointer and covers the
    // empty space under the row; its first item is taken with the keyboard.
    const QPoint at(row->extents.left() + 10, row->centre().y());
    const QRect under = QRect(at + QPoint(20, row->extents.height()), QSize(80, 20)).translated(-frame.topLeft());
    const QImage before = driver.x().grab(window, under);
    ASSERT_FALSE(before.isNull());
    ASSERT_TRUE(driver.xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                                QString::number(at.y()), QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(waitForChange(driver, window, under, before)) << "no menu opened";
    driver.screenshot(QStringLiteral("rename-menu.png"), frame);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")}));

    // The field in place of the row, named by its placeholder, the address.
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("text"), QStringLiteral("127.0.0.1:7003")));
    ASSERT_TRUE(driver.xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("Bench clock")}));
    driver.screenshot(QStringLiteral("rename-typing.png"), frame);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("link"), QStringLiteral("Bench clock - 127.0.0.1:7003")));
    driver.screenshot(QStringLiteral("renamed.png"), frame);

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.settings.value(QStringLiteral("app.auto.recentPorts")),
              QVariant(QVariantList{QStringLiteral("127.0.0.1:7001"), QStringLiteral("127.0.0.1:7002")}));
    EXPECT_EQ(run.settings.value(QStringLiteral("app.auto.savedPorts")),
              QVariant(QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("Bench clock")},
                                                {QStringLiteral("address"), QStringLiteral("127.0.0.1:7003")}}}));
}

} // namespace
