// The window used with the keys alone, as a user who cannot use a pointer
// (or a screen reader's user) uses it, from the start to the end of a
// session: connect from the start page, go through the device's tools,
// apply a value, open a chart and zoom it, give the console a device
// command and a Lua expression and read the answers in the tree, save the
// capture and open it, change the theme on Preferences reached through the
// Settings menu, see that the keys leave a hidden page alone, act on the
// device's row of the overview and quit. The pointer never moves: each step
// waits for the control it needs to read focused in the accessibility tree.

#include "tests/app/window/FocusChecks.h"
#include "tests/app/window/PageChecks.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

bool pressKey(ProgramDriver& driver, const QString& key) { return driver.xdotool({QStringLiteral("key"), key}); }

bool typeText(ProgramDriver& driver, const QString& text)
{
    return driver.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

// The texts of the console's log lines that show, as the tree reads them.
QStringList consoleLines(const AccessibleTree& tree)
{
    QStringList lines;
    const AccessibleNode* log = tree.find(QStringLiteral("list"), QStringLiteral("Console log"));
    if (!log)
        return lines;
    for (const AccessibleNode& line : log->children) {
        if (line.isShowing())
            lines.append(line.name);
    }
    return lines;
}

// The focused control passes `wanted`, else the test fails with where the
// focus is.
#define EXPECT_FOCUS(driver, wanted, what)                                                                        \
    do {                                                                                                          \
        QString seen_;                                                                                            \
        EXPECT_TRUE(waitForFocus(driver, wanted, &seen_)) << what << ": the focus is at " << seen_.toStdString(); \
    } while (false)

TEST(KeyboardPath, AWholeSessionIsDoneWithTheKeysAlone)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    // The firmware whose pages include the frequency tool.
    SimProcess* clock =
        driver.startSimulator(QStringLiteral("nimb"), {QStringLiteral("--version"), QStringLiteral("7.9.0"),
                                                       QStringLiteral("--serial"), QStringLiteral("KEYS-1")});
    ASSERT_NE(clock, nullptr);
    const QString data = driver.home() + QStringLiteral("/Documents/Oscillarium/data");
    ASSERT_TRUE(QDir().mkpath(data));
    // Shorter than the preferences page, which then scrolls.
    const QString program = driver.stageWith("app.windowWidth := 1400\napp.windowHeight := 620\n"
                                             "app.saveFolder := \"" +
                                                 data.toUtf8() + "\"\napp.saveFileMask := \"{sn} keys\"\n",
                                             {QStringLiteral("devtest")});
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(driver.parkPointer());
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    const QRect frame = driver.x().geometry(window);
    QString seen;

    // The start page's address field has the keys: the address, Enter.
    ASSERT_TRUE(waitForFocus(driver, isNode(QStringLiteral("text"), QStringLiteral("Hostname:Port")), &seen))
        << seen.toStdString();
    ASSERT_TRUE(typeText(driver, clock->address()));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Return")));
    ASSERT_TRUE(clock->waitForEvent(QStringLiteral("connected"), ProgramDriver::kNodeTimeoutMs));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Disconnect")));

    // The poll rate stepped on its spin box, which reads focused while its
    // text holds the keys.
    ASSERT_TRUE(tabTo(
        driver, [](const AccessibleNode& node) { return node.name == QLatin1String("Telemetry update rate: 1 Hertz"); },
        12));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Up")));
    EXPECT_FOCUS(driver, isNode(QStringLiteral("spin button"), QStringLiteral("Telemetry update rate: 2 seconds")),
                 "the rate stepped up");

    // Each tool by its Ctrl+digit: its button reads selected and the
    // keyboard is on the tool shown, never on the one it hid.
    const struct {
        const char* keys;
        const char* button;
        const char* role; // the control that takes the keys
        const char* name;
    } tools[] = {
        {"ctrl+2", "Telemetry", "text", "Search..."},
        {"ctrl+3", "Disciplining", "check box", "Auto Sync"},
        {"ctrl+4", "Power Management", "chart", "HeatP"},
        {"ctrl+5", "Frequency Adjustment", "text", "Enter a digital tune in Parts-per 10^15"},
        {"ctrl+1", "Chart", "chart", "Chart"},
    };
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.button);
        const QString button = QString::fromUtf8(tool.button);
        ASSERT_TRUE(pressKey(driver, QString::fromUtf8(tool.keys)));
        EXPECT_FOCUS(driver, isNode(QString::fromUtf8(tool.role), QString::fromUtf8(tool.name)), tool.button);
        const std::optional<AccessibleNode> shown = driver.waitForNode(QStringLiteral("push button"), button);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->states.contains(QStringLiteral("selected"))) << shown->states.join(' ').toStdString();
    }
    driver.screenshot(QStringLiteral("chart-tool.png"), frame);

    // A value applied: the pulse width typed into its field, then Apply:
    // the tool's script is called with it.
    ASSERT_TRUE(pressKey(driver, QStringLiteral("ctrl+3")));
    ASSERT_TRUE(waitForFocus(driver, isNode(QStringLiteral("check box"), QStringLiteral("Auto Sync")), &seen))
        << seen.toStdString();
    ASSERT_TRUE(tabTo(driver, isNode(QStringLiteral("text"), QStringLiteral("Width of the 1PPS output pulse")), 3));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("ctrl+a")));
    ASSERT_TRUE(typeText(driver, QStringLiteral("40000")));
    driver.screenshot(QStringLiteral("pulse-width-entered.png"), frame);
    ASSERT_TRUE(tabTo(
        driver,
        [](const AccessibleNode& node) {
            return node.role == QLatin1String("push button") && node.name.startsWith(QLatin1String("Apply"));
        },
        12));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("space")));

    // A chart of a telemetry row: its Show chart button, then the chart,
    // zoomed in with "=".
    ASSERT_TRUE(pressKey(driver, QStringLiteral("ctrl+2")));
    ASSERT_TRUE(waitForFocus(driver, isNode(QStringLiteral("text"), QStringLiteral("Search...")), &seen))
        << seen.toStdString();
    const std::optional<AccessibleNode> showChart = tabTo(
        driver,
        [](const AccessibleNode& node) {
            return node.name == QLatin1String("Show chart") && node.description == QLatin1String("ATune");
        },
        40);
    ASSERT_TRUE(showChart);
    ASSERT_TRUE(pressKey(driver, QStringLiteral("space")));
    const std::optional<AccessibleNode> chart = tabTo(
        driver, [](const AccessibleNode& node) { return node.role == QLatin1String("chart"); }, 60);
    ASSERT_TRUE(chart);
    const auto bottomAxisSpan = [&driver](double* span) {
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        const QStringList axes =
            tree ? tree->namesMatching(QRegularExpression(QStringLiteral("^Bottom axis: "))) : QStringList();
        if (axes.size() != 1)
            return false;
        const QStringList labels = axes.front().mid(QStringLiteral("Bottom axis: ").size()).split(QStringLiteral(", "));
        bool first = false;
        bool last = false;
        *span = labels.back().toDouble(&last) - labels.front().toDouble(&first);
        return first && last && labels.size() > 1;
    };
    double before = 0;
    ASSERT_TRUE(bottomAxisSpan(&before));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("equal")));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("equal")));
    // Four times closer: the labels span a quarter of the seconds they did
    // (the chart follows the live data meanwhile, which moves them on).
    double after = before;
    QElapsedTimer zooming;
    zooming.start();
    while ((!bottomAxisSpan(&after) || after > before * 0.6) && zooming.elapsed() < ProgramDriver::kNodeTimeoutMs)
        QThread::msleep(200);
    EXPECT_LT(after, before * 0.6) << "the bottom axis spans " << after << " s, " << before << " s before";
    driver.screenshot(QStringLiteral("chart-zoomed.png"), frame);

    // The console by its keys, with the keyboard in its command line: a
    // device command and its reply, then a Lua expression (the kind chosen
    // on the box before the line) that reads what the applied value called.
    ASSERT_TRUE(pressKey(driver, QStringLiteral("ctrl+grave")));
    const auto commandLine = isNode(QStringLiteral("text"), QStringLiteral("Command line"));
    ASSERT_TRUE(waitForFocus(driver, commandLine, &seen)) << seen.toStdString();
    ASSERT_TRUE(typeText(driver, QStringLiteral("WW?")));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Return")));
    // A text is shown as Lua writes it, in quotes.
    const QString applied = QStringLiteral("'tools.disciplining.setPpsWidthNanos(40000)'");
    std::optional<AccessibleTree> tree =
        waitForTree(driver, "the device's reply in the console",
                    [](const AccessibleTree& t) { return consoleLines(t).contains(QStringLiteral("WW=3")); });
    ASSERT_TRUE(tree);
    ASSERT_TRUE(tabTo(driver, isNode(QStringLiteral("combo box"), QStringLiteral("Command kind")), 2, {}, nullptr,
                      QStringLiteral("shift+Tab")));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Up")));
    ASSERT_TRUE(tabTo(driver, commandLine, 2));
    ASSERT_TRUE(typeText(driver, QStringLiteral("Session.Vars()[\"standin.calls\"]")));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Return")));
    tree = waitForTree(driver, "the applied value's call in the console",
                       [&applied](const AccessibleTree& t) { return consoleLines(t).contains(applied); });
    ASSERT_TRUE(tree && consoleLines(*tree).contains(applied))
        << consoleLines(*tree).join(QLatin1Char('\n')).toStdString();
    driver.screenshot(QStringLiteral("console.png"), frame);
    ASSERT_TRUE(pressKey(driver, QStringLiteral("ctrl+grave")));
    ASSERT_TRUE(driver.waitForNodeGone(QStringLiteral("text"), QStringLiteral("Command line")));

    // The capture saved from its entry in the status bar.
    const std::optional<AccessibleNode> capture = tabTo(
        driver, [](const AccessibleNode& node) { return node.name.endsWith(QLatin1String(" (Unsaved)")); }, 80);
    ASSERT_TRUE(capture);
    ASSERT_TRUE(pressKey(driver, QStringLiteral("space")));
    const QString saved = QStringLiteral("KEYS-1 keys.otdb");
    QElapsedTimer saving;
    saving.start();
    while (!QFileInfo::exists(data + QLatin1Char('/') + saved) && saving.elapsed() < ProgramDriver::kNodeTimeoutMs)
        QThread::msleep(200);
    ASSERT_TRUE(QFileInfo::exists(data + QLatin1Char('/') + saved)) << QDir(data).entryList().join(' ').toStdString();
    EXPECT_TRUE(driver.waitForNodeGone(QStringLiteral("push button"), capture->name));

    // The saved file opened with Ctrl+O: its page shows with the keyboard
    // on it.
    ASSERT_TRUE(pressKey(driver, QStringLiteral("ctrl+o")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("Open Telemetry File...")));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Down")));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Return")));
    const std::optional<AccessibleNode> filePage = driver.waitForNode(QStringLiteral("panel"), saved);
    ASSERT_TRUE(filePage);
    EXPECT_TRUE(waitForFocus(driver, showsWithin(*filePage), &seen))
        << "the file's page shows, the focus is at " << seen.toStdString();
    driver.screenshot(QStringLiteral("file-opened.png"), frame);

    // Preferences through Alt+S; Tab to the theme, each control scrolled
    // into view on the way; Dark with Down.
    ASSERT_TRUE(pressKey(driver, QStringLiteral("alt+s")));
    ASSERT_TRUE(tabTo(driver, isNode(QStringLiteral("menu item"), QStringLiteral("Preferences")), 6, {}, nullptr,
                      QStringLiteral("Down")));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Return")));
    const std::optional<AccessibleNode> preferences =
        driver.waitForNode(QStringLiteral("panel"), QStringLiteral("Preferences"));
    ASSERT_TRUE(preferences);
    ASSERT_TRUE(waitForFocus(driver, showsWithin(*preferences), &seen)) << seen.toStdString();
    QStringList outOfView;
    const QRect view = preferences->extents.intersected(frame);
    // The theme box lies below the part of the page in view (the tree
    // leaves out what a page has scrolled away).
    const std::optional<AccessibleTree> unscrolled = driver.accessibleTree();
    ASSERT_TRUE(unscrolled);
    const AccessibleNode* theme = unscrolled->find(QStringLiteral("combo box"), QStringLiteral("Theme"));
    ASSERT_FALSE(theme && theme->isShowing() && view.contains(theme->extents))
        << "the window shows the whole page; it does not need to scroll";
    ASSERT_TRUE(tabTo(driver, isNode(QStringLiteral("combo box"), QStringLiteral("Theme")), 60, view, &outOfView));
    EXPECT_EQ(outOfView.join(QLatin1Char('\n')).toStdString(), "") << "Tab reached these out of view";
    driver.screenshot(QStringLiteral("theme-reached.png"), frame);
    const auto lightness = [&driver, window, &frame] {
        return meanLightness(driver.x().grab(window, QRect(QPoint(0, 0), frame.size())));
    };
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Down")));
    QElapsedTimer darkening;
    darkening.start();
    while (lightness() > 0.4 && darkening.elapsed() < ProgramDriver::kNodeTimeoutMs)
        QThread::msleep(200);
    ASSERT_LT(lightness(), 0.4) << "Down chose no Dark";

    // F1 shows the start page with the keyboard on it; Up there leaves the
    // hidden theme box alone: the window stays dark.
    ASSERT_TRUE(pressKey(driver, QStringLiteral("F1")));
    EXPECT_TRUE(waitForFocus(
        driver,
        [&frame](const AccessibleNode& node) {
            return node.name != QLatin1String("Theme") && node.isShowing() && frame.contains(node.extents);
        },
        &seen))
        << "after F1 the focus is at " << seen.toStdString();
    EXPECT_TRUE(driver.x().title(window).endsWith(QLatin1String(" - Start")));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Up")));
    // The box would have turned the window light at once: the start page
    // drawn twice more shows it did not.
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("text"), QStringLiteral("Hostname:Port")));
    EXPECT_LT(lightness(), 0.4) << "the theme changed on the hidden page";
    driver.screenshot(QStringLiteral("start-after-up.png"), frame);

    // The overview through Alt+A: the device's row selected with Space and
    // closed with "Close selection": its tab goes.
    const QString devicePage = clock->address();
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("page tab"), devicePage));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("alt+a")));
    ASSERT_TRUE(waitForFocus(driver, isNode(QStringLiteral("menu item"), QStringLiteral("Device Overview")), &seen))
        << seen.toStdString();
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Return")));
    const QString rowBox = QStringLiteral("Select ") + devicePage;
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("check box"), rowBox));
    ASSERT_TRUE(tabTo(driver, isNode(QStringLiteral("check box"), rowBox), 40));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("space")));
    ASSERT_TRUE(waitForFocus(
        driver,
        [&rowBox](const AccessibleNode& node) {
            return node.name == rowBox && node.states.contains(QStringLiteral("checked"));
        },
        &seen))
        << seen.toStdString();
    driver.screenshot(QStringLiteral("overview-row-selected.png"), frame);
    ASSERT_TRUE(tabTo(driver, isNode(QStringLiteral("push button"), QStringLiteral("Close selection")), 40, {}, nullptr,
                      QStringLiteral("shift+Tab")));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("space")));
    EXPECT_TRUE(driver.waitForNodeGone(QStringLiteral("page tab"), devicePage));
    driver.screenshot(QStringLiteral("overview-row-closed.png"), frame);

    // Quit from the File menu: Alt+F, Down to Quit, Enter.
    ASSERT_TRUE(pressKey(driver, QStringLiteral("alt+f")));
    ASSERT_TRUE(waitForFocus(driver, isNode(QStringLiteral("menu item"), QStringLiteral("Open Telemetry...")), &seen))
        << seen.toStdString();
    ASSERT_TRUE(tabTo(driver, isNode(QStringLiteral("menu item"), QStringLiteral("Quit")), 12, {}, nullptr,
                      QStringLiteral("Down")));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Return")));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.settings.value(QStringLiteral("app.lightDarkTheme")), QVariant(1));
}

} // namespace
