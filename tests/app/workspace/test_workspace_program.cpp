// The device workspace and the terminal tool in the program, tried as a new
// user would, on an X server of its own: connected to a simulated Nimb on
// loopback, the workspace shows the tool buttons of the device test pack and
// Ctrl+2 switches from the program's placeholder tool to the pack's own
// page; on a terminal simulator's pty, keys typed into the terminal's log
// reach the device and a copy of its rows reaches the desktop's clipboard;
// the disciplining tool shows a simulated Nimb's values and charts; a unit
// that floods the terminal leaves it holding the newest lines within its
// budget, the program's memory stops growing, and Clear Buffer empties it.
// The terminal is reached as a user reaches it: a tab opened from the start
// page, its attempts paused and "Connect in terminal mode" pressed.

#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TerminalMode.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The program staged with the device test pack and started, its window
// made larger, as a user gives the charts room, and a device tab opened from
// the start page with the simulator's address (without factory mode, which
// the unit's values do not need); the window's id, or 0 after a reported
// failure.
unsigned long openDeviceTab(ProgramDriver& driver, const SimProcess& simulator)
{
    const QString program = driver.stageWith("app.defaultFactoryMode := false\n", {QStringLiteral("devtest")});
    if (program.isEmpty()) {
        ADD_FAILURE() << "the program was not staged";
        return 0;
    }
    if (!driver.start(program))
        return 0;
    const unsigned long id = driver.waitForWindow();
    const QString window = QString::number(id);
    if (id == 0 ||
        !driver.xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QStringLiteral("1400"),
                         QStringLiteral("1000")}) ||
        !driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) ||
        !driver.connectFromStartPage(simulator.address()))
        return 0;
    return id;
}

TEST(DeviceWorkspaceProgram, ShowsThePacksToolsAndSwitchesByShortcut)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    // The pack lists these tools for this firmware.
    const SimProcess* simulator =
        driver.startSimulator(QStringLiteral("nimb"), {QStringLiteral("--version"), QStringLiteral("7.7.7")});
    ASSERT_NE(simulator, nullptr);
    const unsigned long id = openDeviceTab(driver, *simulator);
    ASSERT_NE(id, 0u);

    // Once connected: one button per tool, named by its tooltip, and the
    // first tool's page.
    for (const char* tool : {"Telemetry", "Disciplining", "Power"})
        ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QString::fromLatin1(tool))) << tool;
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("heading"), QStringLiteral("Placeholder Tool")));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(id)}));

    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+2")}));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("heading"), QStringLiteral("Pack Tool")));
    std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    // The placeholder is hidden, not gone.
    EXPECT_EQ(tree->find(QStringLiteral("heading"), QStringLiteral("Placeholder Tool")), nullptr)
        << tree->text().toStdString();
    EXPECT_EQ(tree->unnamedControls().join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();
    driver.screenshot(QStringLiteral("pack-tool.png"), driver.x().geometry(id));

    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+1")}));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("heading"), QStringLiteral("Placeholder Tool")));

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// The screen extents of the showing charts below the node, depth first.
void collectCharts(const AccessibleNode& node, std::vector<QRect>& charts)
{
    if (node.role == QStringLiteral("chart") && node.isShowing())
        charts.push_back(node.extents);
    for (const AccessibleNode& child : node.children)
        collectCharts(child, charts);
}

// How many pixels of the area differ between two screenshots of the screen.
int changedPixels(const QString& first, const QString& second, const QRect& area)
{
    const QImage a = QImage(first).copy(area);
    const QImage b = QImage(second).copy(area);
    if (a.isNull() || a.size() != b.size())
        return -1;
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return changed;
}

// Takes screenshots of the frame, under the name, until one passes the
// check: its path, or empty when none had by the ceiling. Each screenshot
// takes long enough to pace the looks.
template <typename Check>
QString screenshotWhen(ProgramDriver& driver, const QString& name, const QRect& frame, Check passes)
{
    QElapsedTimer clock;
    clock.start();
    do {
        const QString shot = driver.screenshot(name, frame);
        if (passes(shot))
            return shot;
    } while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs);
    return {};
}

// The disciplining tool on a simulated Nimb, selected by its button: once
// values arrive the page shows the rows the clock reports (its mode
// gives the Auto Sync box), the sync button of its capability and both
// charts, every control named.
TEST(DiscipliningToolProgram, ShowsLiveValuesAndBothCharts)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const SimProcess* simulator =
        driver.startSimulator(QStringLiteral("nimb"), {QStringLiteral("--version"), QStringLiteral("8.8.8")});
    ASSERT_NE(simulator, nullptr);
    const unsigned long id = openDeviceTab(driver, *simulator);
    ASSERT_NE(id, 0u);
    // The tool's button comes with the connection.
    const std::optional<AccessibleNode> toolButton =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Disciplining"));
    ASSERT_TRUE(toolButton);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(id)}));
    ASSERT_TRUE(driver.click(toolButton->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("heading"), QStringLiteral("1PPS Disciplining")));
    // Shown only once the clock's mode has arrived.
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("check box"), QStringLiteral("Auto Sync")));
    for (const char* button : {"Discard", "Sync Now", "Apply"})
        ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QString::fromLatin1(button))) << button;
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("text"), QStringLiteral("Width of the 1PPS output pulse")));
    // Both tiles, each with its X units.
    QElapsedTimer clock;
    clock.start();
    static const QRegularExpression xUnits(QStringLiteral("^Select X-axis units$"));
    int unitCombos = 0;
    std::optional<AccessibleTree> tree;
    while (unitCombos < 2 && clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        tree = driver.accessibleTree();
        ASSERT_TRUE(tree);
        unitCombos = int(tree->namesMatching(xUnits).size());
        if (unitCombos < 2)
            QThread::msleep(200);
    }
    EXPECT_EQ(unitCombos, 2) << tree->text().toStdString();
    EXPECT_EQ(tree->unnamedControls().join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();
    // Both charts take the polls in: their areas change on the screen, and
    // the screenshot shows their lines.
    std::vector<QRect> charts;
    for (const AccessibleNode& window : tree->windows())
        collectCharts(window, charts);
    ASSERT_EQ(charts.size(), 2u) << tree->text().toStdString();
    const QRect frame = driver.x().geometry(id);
    const QString shown = driver.screenshot(QStringLiteral("disciplining-tool-shown.png"), frame);
    EXPECT_NE(screenshotWhen(driver, QStringLiteral("disciplining-tool.png"), frame,
                             [&](const QString& shot) {
                                 return std::all_of(charts.begin(), charts.end(), [&](const QRect& chart) {
                                     return changedPixels(shown, shot, chart) > 0;
                                 });
                             }),
              QString())
        << "the charts did not take the polls in";

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// The telemetry tool, the family's first page, on a simulated Nimb that the
// session polls, in its device tab: its rows are drawn (not only in the
// accessibility tree) and follow the polls, and a row's button adds a chart
// that tracks.
TEST(TelemetryToolProgram, ShowsLiveRowsAndATrackingChart)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const SimProcess* simulator = driver.startSimulator(QStringLiteral("nimb"));
    ASSERT_NE(simulator, nullptr);
    const unsigned long id = openDeviceTab(driver, *simulator);
    ASSERT_NE(id, 0u);
    const QRect frame = driver.x().geometry(id);
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Hide parameters (Ctrl+[)")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("combo box"), QStringLiteral("Set view width")));
    const std::optional<AccessibleNode> groups =
        driver.waitForNode(QStringLiteral("list"), QStringLiteral("Parameter groups"));
    ASSERT_TRUE(groups);

    // What the tree holds is on the screen too: the rows are drawn, not a
    // blank area.
    const QString rows = driver.screenshot(QStringLiteral("telemetry-rows.png"), frame);
    EXPECT_GT(distinctColours(QImage(rows).copy(groups->extents)), 8) << rows.toStdString();

    // The search brings up the row of "TOD", which counts up with each
    // poll: its value changes on the screen.
    const std::optional<AccessibleNode> search =
        driver.waitForNode(QStringLiteral("text"), QStringLiteral("Search..."));
    ASSERT_TRUE(search);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(id)}));
    ASSERT_TRUE(driver.click(search->centre()));
    ASSERT_TRUE(driver.xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("TOD")}));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("TOD")));
    // The rows change twice on the screen: the search's result is drawn
    // by the first change at the latest, so the second is a poll's.
    QString seen = driver.screenshot(QStringLiteral("telemetry-tod-1.png"), frame);
    for (const char* name : {"telemetry-tod-2.png", "telemetry-tod-3.png"}) {
        const QString changed = screenshotWhen(driver, QString::fromLatin1(name), frame, [&](const QString& later) {
            return changedPixels(seen, later, groups->extents) > 0;
        });
        ASSERT_NE(changed, QString()) << "the rows never changed on the screen after " << seen.toStdString();
        seen = changed;
    }

    // A row's button adds its chart, which follows the live data.
    const std::optional<AccessibleNode> show =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Show chart"));
    ASSERT_TRUE(show);
    ASSERT_TRUE(driver.click(show->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Close chart")));
    const std::optional<AccessibleNode> charts = driver.waitForNode(QStringLiteral("list"), QStringLiteral("Charts"));
    ASSERT_TRUE(charts);
    // Some polls later the chart has a line, and its view moves on with
    // the data.
    const QString chart =
        screenshotWhen(driver, QStringLiteral("telemetry-chart-1.png"), frame,
                       [&](const QString& shot) { return distinctColours(QImage(shot).copy(charts->extents)) > 8; });
    ASSERT_NE(chart, QString()) << "the chart was never drawn";
    EXPECT_NE(screenshotWhen(driver, QStringLiteral("telemetry-chart-2.png"), frame,
                             [&](const QString& moved) { return changedPixels(chart, moved, charts->extents) > 0; }),
              QString())
        << "the chart never moved on with the data";
    // The track button is there, about square, not squeezed, and greyed
    // while the chart tracks.
    const std::optional<AccessibleNode> track =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Track live data stream"));
    ASSERT_TRUE(track);
    EXPECT_GE(track->extents.width() * 4, track->extents.height() * 3) << track->label().toStdString();
    EXPECT_FALSE(track->states.contains(QStringLiteral("enabled"))) << track->states.join(u' ').toStdString();
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->unnamedControls().join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// Waits until the simulator has received exactly these bytes ("68 69")
// after the first `skip` bytes it received.
::testing::AssertionResult receives(SimProcess& simulator, qsizetype skip, const QByteArray& hex)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray got;
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        got = simulator.receivedByDevice().mid(skip).toHex(' ');
        if (got == hex)
            return ::testing::AssertionSuccess();
        QThread::msleep(100);
    }
    return ::testing::AssertionFailure() << "received " << got.constData() << ", expected " << hex.constData();
}

TEST(TerminalToolProgram, TypedKeysReachTheDeviceAndACopyTheClipboard)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    SimProcess* simulator = driver.startSimulator(QStringLiteral("terminal"), {}, true);
    ASSERT_NE(simulator, nullptr);
    const QString program = driver.stageWith({}, {QStringLiteral("devtest")});
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long id = driver.waitForWindow();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(id)}));
    // The program takes the pty by its /dev/ name, typed with its line
    // settings. Connected: the line input is enabled.
    const QString pty = QFileInfo(simulator->address()).canonicalFilePath();
    ASSERT_TRUE(connectInTerminalMode(driver, pty + QStringLiteral(":57600,8N1")));
    // What the families' probes left on the line before.
    const qsizetype probes = simulator->receivedByDevice().size();

    const std::optional<AccessibleNode> history =
        driver.waitForNode(QStringLiteral("list"), QStringLiteral("Terminal history"));
    ASSERT_TRUE(history);
    ASSERT_TRUE(driver.click(history->centre()));
    ASSERT_TRUE(driver.xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("hi")}));
    EXPECT_TRUE(receives(*simulator, probes, "68 69"));
    // Both End of Line boxes are checked at the start.
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Return")}));
    EXPECT_TRUE(receives(*simulator, probes, "68 69 0d 0a"));

    // The device's text in the Mixed display.
    const std::optional<AccessibleNode> display =
        driver.waitForNode(QStringLiteral("combo box"), QStringLiteral("Display"));
    ASSERT_TRUE(display);
    ASSERT_TRUE(driver.click(display->centre()));
    const std::optional<AccessibleNode> mixed =
        driver.waitForNode(QStringLiteral("list item"), QStringLiteral("Mixed"));
    ASSERT_TRUE(mixed);
    ASSERT_TRUE(driver.click(mixed->centre()));
    ASSERT_TRUE(simulator->control({{QStringLiteral("cmd"), QStringLiteral("burst")},
                                    {QStringLiteral("data"), QStringLiteral("Temp\t21.5\r\nOK\x07\r\n")}}));
    // Each row is read out as the text it shows.
    EXPECT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("Temp{09}21.5{0D}{0A}")));
    EXPECT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("OK{07}{0D}{0A}")));

    // Select All and Copy in the log, read back as the desktop sees it.
    ASSERT_TRUE(driver.click(history->centre()));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}));
    const QString expected = QStringLiteral("Temp{09}21.5{0D}{0A}\nOK{07}{0D}{0A}\n");
    QString copied;
    QElapsedTimer clock;
    clock.start();
    while (copied != expected && clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        QProcess xclip;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(driver.display()));
        xclip.setProcessEnvironment(environment);
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        if (xclip.waitForFinished(10000))
            copied = QString::fromUtf8(xclip.readAllStandardOutput());
        if (copied != expected) {
            // The rows may not all have arrived at the first copy.
            QThread::msleep(300);
            ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}));
        }
    }
    EXPECT_EQ(copied.toStdString(), expected.toStdString());
    driver.screenshot(QStringLiteral("terminal-mixed.png"), driver.x().geometry(id));
    // Nothing of the selection keys went to the device.
    EXPECT_TRUE(receives(*simulator, probes, "68 69 0d 0a"));

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// The resident memory a process holds of its own (its heap and anonymous
// maps, not the shared images the window is drawn through), in bytes, from
// /proc; 0 when unreadable.
qint64 residentBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

TEST(TerminalToolProgram, AFloodStaysWithinTheHistoryBudgetAndClearBufferGivesItBack)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    SimProcess* simulator = driver.startSimulator(QStringLiteral("terminal"));
    ASSERT_NE(simulator, nullptr);
    const QString program = driver.stageWith({}, {QStringLiteral("devtest")});
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long id = driver.waitForWindow();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(id)}));
    ASSERT_TRUE(connectInTerminalMode(driver, simulator->address()));
    const std::optional<AccessibleNode> history =
        driver.waitForNode(QStringLiteral("list"), QStringLiteral("Terminal history"));
    ASSERT_TRUE(history);
    const qint64 pid = driver.processId();

    // The history's budget, TerminalLogModel::kBudgetBytes, and what each of
    // its lines costs beside its text, kLineCostBytes.
    constexpr qsizetype kBudget = 16 * 1024 * 1024;
    constexpr qsizetype kLineCost = 80;
    // Twice the budget in lines of `width` bytes; then every row as the user
    // copies them, once the last line is there: the newest lines, in order,
    // none left out, and the oldest gone. What they are, counted as the
    // budget counts, is as much as the budget allows and no more. Gives the
    // program's memory after, with one row in the clipboard in place of them
    // all.
    const auto floodAndCopy = [&](int width) -> qint64 {
        const int sent = int(2 * kBudget / width);
        const auto floodLine = [width](int number) {
            const QString head = QStringLiteral("flood %1 ").arg(number, 8, 10, QLatin1Char('0'));
            return head + QString(width - int(head.size()) - 2, QLatin1Char('x')) + QStringLiteral("\r\n");
        };
        if (!simulator->control({{QStringLiteral("cmd"), QStringLiteral("flood")},
                                 {QStringLiteral("lines"), sent},
                                 {QStringLiteral("width"), width}})) {
            ADD_FAILURE() << "the simulator took no flood";
            return 0;
        }
        if (!simulator->waitForEvent(QStringLiteral("flooded"), 180000)) {
            ADD_FAILURE() << "the flood did not go out";
            return 0;
        }
        EXPECT_TRUE(driver.click(history->centre()));
        const QString last = floodLine(sent - 1);
        QString copied;
        QElapsedTimer clock;
        clock.start();
        while (!copied.endsWith(last) && clock.elapsed() < 60000) {
            EXPECT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}));
            copied = driver.clipboardText();
            if (!copied.endsWith(last))
                QThread::msleep(500);
        }
        EXPECT_TRUE(copied.endsWith(last)) << copied.right(200).toStdString();
        const int first = copied.mid(6, 8).toInt();
        EXPECT_GT(first, 0);
        QString expected;
        for (int number = first; number < sent; ++number)
            expected += floodLine(number);
        EXPECT_TRUE(copied == expected) << "from line " << first << ": " << copied.size() << " characters, "
                                        << expected.size() << " expected";
        const qsizetype held = qsizetype(copied.size()) + qsizetype(sent - first) * kLineCost;
        EXPECT_LE(held, kBudget);
        EXPECT_GT(held, kBudget - (width + kLineCost));
        EXPECT_TRUE(driver.click(history->centre()));
        EXPECT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
        clock.restart();
        while (driver.clipboardText().size() > width && clock.elapsed() < ProgramDriver::kNodeTimeoutMs)
            QThread::msleep(200);
        EXPECT_LE(driver.clipboardText().size(), width);
        return residentBytes(pid);
    };
    const qint64 once = floodAndCopy(100);
    ASSERT_GT(once, 0);
    // As much again, five times: the history stays at its budget, and the
    // program's memory stops growing with it. A history that kept its lines
    // would grow by some 54 MB each time (335,000 lines of about 97 bytes
    // and their records), one that kept a copy of what it dropped by 32 MB:
    // the later floods would then stand 100 MB and more above the second.
    // A reading swings by tens of MB with what reading and copying 32 MiB
    // left in the heap for a while, and the heap settles over the first
    // floods: the smaller of the last two (floods five and six) is set
    // against the largest of the first three. At least two floods lie
    // between them, in which the smaller of those faults would add 64 MB:
    // the bound is three quarters of that.
    std::vector<qint64> readings{once};
    for (int width = 99; width > 94; --width) {
        readings.push_back(floodAndCopy(width));
        ASSERT_GT(readings.back(), 0);
    }
    const qint64 early = std::max({readings.at(0), readings.at(1), readings.at(2)});
    const qint64 late = std::min(readings.at(readings.size() - 2), readings.back());
    std::string seen;
    for (const qint64 reading : readings)
        seen += std::to_string(reading / 1000000) + " MB ";
    EXPECT_LT(late - early, 3 * kBudget) << "after each flood: " << seen;

    const std::optional<AccessibleNode> clear =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Clear Buffer"));
    ASSERT_TRUE(clear);
    const qint64 before = residentBytes(pid);
    ASSERT_TRUE(driver.click(clear->centre()));
    // The log shows nothing: one colour inside its frame.
    const QRect inside = history->extents.adjusted(4, 4, -4, -4);
    int colours = 0;
    QElapsedTimer clock;
    clock.start();
    do {
        const QString shot = driver.screenshot(QStringLiteral("terminal-cleared.png"), driver.x().geometry(id));
        colours = distinctColours(QImage(shot).copy(inside));
    } while (colours > 1 && clock.elapsed() < ProgramDriver::kNodeTimeoutMs);
    EXPECT_EQ(colours, 1);
    // What the process gave back by then is printed, not judged: the
    // program trims the heap after the release, but how much returns
    // depends on what else shares the heap's pages.
    const qint64 cleared = residentBytes(pid);
    std::printf("terminal flood: after each flood %s; %.1f MB before Clear Buffer, %.1f after\n", seen.c_str(),
                before / 1e6, cleared / 1e6);
    // And the history holds nothing of the flood: a line the unit sends
    // next is all that Select All copies.
    const QString next = QStringLiteral("after the clear\r\n");
    ASSERT_TRUE(simulator->control({{QStringLiteral("cmd"), QStringLiteral("burst")}, {QStringLiteral("data"), next}}));
    QString copied;
    clock.restart();
    while (copied != next && clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        ASSERT_TRUE(driver.click(history->centre()));
        ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}));
        copied = driver.clipboardText();
        if (copied != next)
            QThread::msleep(300);
    }
    EXPECT_TRUE(copied == next) << copied.left(200).toStdString();

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
