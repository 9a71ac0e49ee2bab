// The main window driven as a user drives it, from a staged program folder
// on a 1920 x 1080 screen: with the mouse through the window's own menu bar,
// and through its accessibility tree, as a screen reader sees and works it.

#include "tests/app/window/FocusChecks.h"
#include "tests/app/window/PageChecks.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <csignal>
#include <cstdlib>

namespace {

bool processExists(qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }

TEST(MainWindow, QuitFromTheWindowsMenuBarWithTheMouse)
{
    QList<qint64> helpers;
    {
        ProgramDriver driver({.windowManager = true, .accessibility = true});
        ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
        // A simulated device beside the program, as the device pages will have.
        const SimProcess* simulator = driver.startSimulator(QStringLiteral("tarn"));
        ASSERT_NE(simulator, nullptr);
        const QString program = driver.stage();
        ASSERT_FALSE(program.isEmpty());
        ASSERT_TRUE(driver.start(program));
        const unsigned long window = driver.waitForWindow();
        ASSERT_NE(window, 0u);
        driver.screenshot(QStringLiteral("started.png"), driver.x().geometry(window));
        ASSERT_TRUE(
            driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));

        // The open shortcut shows the file dialog of the window's own.
        ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+o")}));
        const std::optional<AccessibleNode> dialogTitle =
            driver.waitForNode(QStringLiteral("label"), QStringLiteral("Open Telemetry File..."));
        ASSERT_TRUE(dialogTitle);
        driver.screenshot(QStringLiteral("open-dialog.png"), driver.x().geometry(window));
        ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));

        // F1: the start tab, whose title the window carries.
        ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
        const QString found =
            driver.runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                       QStringLiteral("Quellstar Oscillarium")});
        EXPECT_TRUE(found.split(QLatin1Char('\n'), Qt::SkipEmptyParts).contains(QString::number(window)))
            << found.toStdString();
        EXPECT_TRUE(driver.x().title(window).endsWith(QLatin1String(" - Start")));

        // The window's own menu bar, clicked where it shows.
        const std::optional<AccessibleNode> file =
            driver.waitForNode(QStringLiteral("menu bar"), QStringLiteral("File"));
        ASSERT_TRUE(file);
        ASSERT_TRUE(driver.click(file->centre()));
        const std::optional<AccessibleNode> quit =
            driver.waitForNode(QStringLiteral("menu item"), QStringLiteral("Quit"));
        ASSERT_TRUE(quit);
        driver.screenshot(QStringLiteral("file-menu.png"), quit->extents);
        ASSERT_TRUE(driver.click(quit->centre()));

        const ProgramRun run = driver.waitForEnd();
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << run.output.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        // The staged folder is the configuration folder: the run's settings
        // went back into its app.nvd.
        EXPECT_EQ(QFileInfo(run.settingsPath).absolutePath(), QFileInfo(program).absolutePath());
        EXPECT_EQ(run.settings.value(QStringLiteral("app.userFolder")),
                  QVariant(driver.home() + QStringLiteral("/Documents/Oscillarium")));

        helpers = driver.helperProcessIds();
        // X server, window manager, the two of the accessibility bus, simulator.
        EXPECT_EQ(helpers.size(), 5);
    }
    // Nothing the driver started outlives it.
    for (const qint64 pid : helpers)
        EXPECT_FALSE(processExists(pid)) << pid;
}

TEST(MainWindow, TheAccessibilityTreeShowsTheWindowAndQuitsIt)
{
    ProgramDriver driver({.accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);

    // The frame is named by the window title, the menu bar lists the menus.
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("frame"), driver.x().title(window)));
    std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    const AccessibleNode* bar = tree->find(QStringLiteral("menu bar"), QString());
    ASSERT_NE(bar, nullptr) << tree->text().toStdString();
    QStringList titles;
    for (const AccessibleNode& title : bar->children)
        titles.append(title.name);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("File"), QStringLiteral("Settings"), QStringLiteral("Factory"),
                                   QStringLiteral("Help")}));

    // Opened through the title's accessible action, the menu shows "Quit".
    const std::optional<AccessibleNode> file = driver.waitForNode(QStringLiteral("menu bar"), QStringLiteral("File"));
    ASSERT_TRUE(file);
    QString error;
    ASSERT_TRUE(driver.doAccessibleAction(*file, QStringLiteral("Press"), &error)) << error.toStdString();
    const std::optional<AccessibleNode> quit = driver.waitForNode(QStringLiteral("menu item"), QStringLiteral("Quit"));
    ASSERT_TRUE(quit);

    // Every control a user acts on, the open menu's items among them, has a name.
    tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->unnamedControls().join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();

    ASSERT_TRUE(driver.doAccessibleAction(*quit, QStringLiteral("Press"), &error)) << error.toStdString();
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// Waits until the node of that role and name shows the state; the node as
// last seen, or nothing when it never showed.
std::optional<AccessibleNode> waitForState(ProgramDriver& driver, const QString& role, const QString& name,
                                           const QString& state)
{
    std::optional<AccessibleNode> seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        if (const std::optional<AccessibleTree> tree = driver.accessibleTree()) {
            if (const AccessibleNode* node = tree->find(role, name)) {
                seen = *node;
                if (node->states.contains(state))
                    return seen;
            }
        }
        QThread::msleep(200);
    }
    return seen;
}

// At start the start page's address field has the keyboard focus, and the
// console's key works from there at once: with no window manager to hand
// the new window the keyboard, and without a click first. The status bar's
// button names that key.
TEST(MainWindow, TheConsoleKeyWorksFromTheAddressFieldAtStart)
{
    ProgramDriver driver({.accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    const std::optional<AccessibleNode> field =
        waitForState(driver, QStringLiteral("text"), QStringLiteral("Hostname:Port"), QStringLiteral("focused"));
    ASSERT_TRUE(field && field->states.contains(QStringLiteral("focused"))) << "the address field has no focus";
    ASSERT_TRUE(
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Click to open console window (Ctrl+`)")));
    // The pointer rests on the page, as a hand on the mouse would leave it.
    const QRect frame = driver.x().geometry(window);
    ASSERT_TRUE(driver.xdotool(
        {QStringLiteral("mousemove"), QString::number(frame.center().x()), QString::number(frame.center().y())}));

    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+grave")}));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("text"), QStringLiteral("Command line")));
    ASSERT_TRUE(
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Click to close console window (Ctrl+`)")));
    driver.screenshot(QStringLiteral("console-by-key.png"), frame);

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// The ink of a part of the window: pixels far from its most common colour.
int inkPixels(const QImage& part)
{
    QMap<QRgb, int> counts;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x)
            ++counts[part.pixel(x, y)];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    int ink = 0;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            const QRgb c = part.pixel(x, y);
            ink += std::abs(qGray(c) - qGray(background)) > 64 ? 1 : 0;
        }
    }
    return ink;
}

// The window's own menu bar as a user works it: a menu's items show their
// shortcut as native menus do; a menu closed with Esc while the pointer
// rests on its title leaves the next title to open with one click.
TEST(MainWindow, TheMenuBarShowsShortcutsAndOpensAnotherMenuAfterEsc)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    const QRect frame = driver.x().geometry(window);

    const std::optional<AccessibleNode> file = driver.waitForNode(QStringLiteral("menu bar"), QStringLiteral("File"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(driver.click(file->centre()));
    const std::optional<AccessibleNode> open =
        driver.waitForNode(QStringLiteral("menu item"), QStringLiteral("Open Telemetry..."));
    const std::optional<AccessibleNode> folder =
        driver.waitForNode(QStringLiteral("menu item"), QStringLiteral("Open Folder..."));
    ASSERT_TRUE(open && folder);
    driver.screenshot(QStringLiteral("file-menu.png"), frame);
    // The right end of each item, past its text: "Ctrl+O" beside "Open
    // Telemetry...", nothing beside "Open Folder...".
    const auto rightEnd = [&frame](const AccessibleNode& item) {
        const int width = item.extents.width() * 35 / 100;
        return QRect(item.extents.right() - width - frame.left(), item.extents.top() - frame.top(), width,
                     item.extents.height());
    };
    EXPECT_GT(inkPixels(driver.x().grab(window, rightEnd(*open))), 20) << "no shortcut beside Open Telemetry...";
    EXPECT_EQ(inkPixels(driver.x().grab(window, rightEnd(*folder))), 0);

    // Esc, the pointer still on "File"; one click on "Settings" opens it.
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(driver.waitForNodeGone(QStringLiteral("menu item"), QStringLiteral("Open Folder...")));
    const std::optional<AccessibleNode> settings =
        driver.waitForNode(QStringLiteral("menu bar"), QStringLiteral("Settings"));
    ASSERT_TRUE(settings);
    ASSERT_TRUE(driver.click(settings->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("menu item"), QStringLiteral("Preferences"), 10000))
        << "the first click on Settings did not open its menu";
    driver.screenshot(QStringLiteral("settings-menu.png"), frame);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

bool press(ProgramDriver& driver, const QString& keys) { return driver.xdotool({QStringLiteral("key"), keys}); }

// The window's own menu bar from the keyboard alone, as on a desktop's bar:
// each title opens with Alt and its letter, which it underlines while Alt
// is held and reads out as its key; F10 (or Alt alone) puts the focus on
// the first title, arrows go along the titles and the menus, Enter opens a
// menu and chooses an item, as the item's letter does, and Esc gives the
// focus back to where it was.
TEST(MainWindow, TheMenuBarWorksFromTheKeyboard)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    const QRect frame = driver.x().geometry(window);
    const QString menuBar = QStringLiteral("menu bar");
    const QString menuItem = QStringLiteral("menu item");
    QString seen;

    // Where the focus starts: the start page's address field.
    const auto address = isNode(QStringLiteral("text"), QStringLiteral("Hostname:Port"));
    ASSERT_TRUE(waitForFocus(driver, address, &seen)) << seen.toStdString();

    // Each title reads out the keys of its letter.
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    const AccessibleNode* bar = tree->find(menuBar, QString());
    ASSERT_NE(bar, nullptr) << tree->text().toStdString();
    QStringList keys;
    for (const AccessibleNode& title : bar->children) {
        const qsizetype pressAt = title.actions.indexOf(QStringLiteral("Press"));
        keys.append(title.name + QLatin1Char('=') + (pressAt >= 0 ? title.keyBindings.value(pressAt) : QString()));
    }
    EXPECT_EQ(keys.join(QLatin1String(", ")).toStdString(), "File=Alt+F, Settings=Alt+S, Factory=Alt+A, Help=Alt+H");

    // Alt held underlines the letters: the titles gain ink.
    const std::optional<AccessibleNode> file = driver.waitForNode(menuBar, QStringLiteral("File"));
    ASSERT_TRUE(file);
    const QRect titles(0, file->extents.top() - frame.top(), frame.width(), file->extents.height());
    const int plainInk = inkPixels(driver.x().grab(window, titles));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("keydown"), QStringLiteral("alt")}));
    int heldInk = plainInk;
    QElapsedTimer clock;
    clock.start();
    while (heldInk <= plainInk + 5 && clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        QThread::msleep(100);
        heldInk = inkPixels(driver.x().grab(window, titles));
    }
    driver.screenshot(QStringLiteral("alt-held.png"), frame);
    EXPECT_GT(heldInk, plainInk + 5) << "no letter underlined while Alt is held";
    // Let go alone, Alt puts the focus on the first title; Esc gives it back.
    ASSERT_TRUE(driver.xdotool({QStringLiteral("keyup"), QStringLiteral("alt")}));
    EXPECT_TRUE(waitForFocus(driver, isNode(menuBar, QStringLiteral("File")), &seen)) << seen.toStdString();
    ASSERT_TRUE(press(driver, QStringLiteral("Escape")));
    EXPECT_TRUE(waitForFocus(driver, address, &seen)) << "Esc left the focus at " << seen.toStdString();
    // Let go again, the letters are plain once more.
    clock.restart();
    int afterInk = heldInk;
    while (afterInk > plainInk + 5 && clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        QThread::msleep(100);
        afterInk = inkPixels(driver.x().grab(window, titles));
    }
    EXPECT_LE(afterInk, plainInk + 5) << "the letters stay underlined";

    // Alt and each title's letter opens its menu with its first item ready;
    // Esc closes it and gives the focus back.
    const struct {
        const char* keys;
        const char* item;    // an item of the menu
        const char* current; // the item Enter would choose
    } menus[] = {
        {"alt+f", "Quit", "Open Telemetry..."},
        {"alt+s", "Reset Layout", "Preferences"},
        {"alt+a", "Device Overview", "Device Overview"},
        {"alt+h", "View Logs", "About Oscillarium..."},
    };
    for (const auto& menu : menus) {
        SCOPED_TRACE(menu.keys);
        ASSERT_TRUE(press(driver, QString::fromUtf8(menu.keys)));
        ASSERT_TRUE(driver.waitForNode(menuItem, QString::fromUtf8(menu.item)));
        EXPECT_TRUE(waitForFocus(driver, isNode(menuItem, QString::fromUtf8(menu.current)), &seen))
            << seen.toStdString();
        if (menu.keys == std::string("alt+f"))
            driver.screenshot(QStringLiteral("file-menu-by-keys.png"), frame);
        ASSERT_TRUE(press(driver, QStringLiteral("Escape")));
        ASSERT_TRUE(driver.waitForNodeGone(menuItem, QString::fromUtf8(menu.item)));
        EXPECT_TRUE(waitForFocus(driver, address, &seen)) << "Esc left the focus at " << seen.toStdString();
    }

    // Right and Left go from menu to menu.
    ASSERT_TRUE(press(driver, QStringLiteral("alt+f")));
    ASSERT_TRUE(driver.waitForNode(menuItem, QStringLiteral("Quit")));
    ASSERT_TRUE(press(driver, QStringLiteral("Right")));
    ASSERT_TRUE(driver.waitForNode(menuItem, QStringLiteral("Preferences")));
    EXPECT_TRUE(driver.waitForNodeGone(menuItem, QStringLiteral("Quit")));
    ASSERT_TRUE(press(driver, QStringLiteral("Left")));
    ASSERT_TRUE(driver.waitForNode(menuItem, QStringLiteral("Quit")));
    EXPECT_TRUE(driver.waitForNodeGone(menuItem, QStringLiteral("Preferences")));
    ASSERT_TRUE(press(driver, QStringLiteral("Escape")));
    ASSERT_TRUE(driver.waitForNodeGone(menuItem, QStringLiteral("Quit")));

    // F10 to the bar, Right to "Settings", Down opens it, Enter chooses
    // "Preferences": its page shows and holds the focus.
    ASSERT_TRUE(press(driver, QStringLiteral("F10")));
    ASSERT_TRUE(waitForFocus(driver, isNode(menuBar, QStringLiteral("File")), &seen)) << seen.toStdString();
    ASSERT_TRUE(press(driver, QStringLiteral("Right")));
    ASSERT_TRUE(waitForFocus(driver, isNode(menuBar, QStringLiteral("Settings")), &seen)) << seen.toStdString();
    driver.screenshot(QStringLiteral("settings-title-focused.png"), frame);
    ASSERT_TRUE(press(driver, QStringLiteral("Down")));
    ASSERT_TRUE(waitForFocus(driver, isNode(menuItem, QStringLiteral("Preferences")), &seen)) << seen.toStdString();
    ASSERT_TRUE(press(driver, QStringLiteral("Return")));
    // The page's first control, where the page shows it.
    const std::optional<AccessibleNode> onPage = waitForFocus(
        driver, isNode(QStringLiteral("text"), QStringLiteral("Root folder for Oscillarium user documents")), &seen);
    EXPECT_TRUE(onPage && onPage->isShowing() && frame.contains(onPage->extents))
        << "the focus is not on the page shown: " << seen.toStdString();
    EXPECT_TRUE(driver.x().title(window).endsWith(QLatin1String(" - Preferences")));
    driver.screenshot(QStringLiteral("preferences-by-keys.png"), frame);

    // The items' letters: plain in a menu the pointer opened, underlined in
    // one the keys opened, as the titles' are. Read below the first item,
    // which the keys make current.
    const std::optional<AccessibleNode> fileTitle = driver.waitForNode(menuBar, QStringLiteral("File"));
    ASSERT_TRUE(fileTitle);
    ASSERT_TRUE(driver.click(fileTitle->centre()));
    const std::optional<AccessibleNode> openFolder = driver.waitForNode(menuItem, QStringLiteral("Open Folder..."));
    const std::optional<AccessibleNode> quit = driver.waitForNode(menuItem, QStringLiteral("Quit"));
    ASSERT_TRUE(openFolder && quit);
    const QRect items = openFolder->extents.united(quit->extents).translated(-frame.topLeft());
    const int clickedInk = inkPixels(driver.x().grab(window, items));
    driver.screenshot(QStringLiteral("file-menu-by-pointer.png"), frame);
    ASSERT_TRUE(press(driver, QStringLiteral("Escape")));
    ASSERT_TRUE(driver.waitForNodeGone(menuItem, QStringLiteral("Quit")));
    ASSERT_TRUE(press(driver, QStringLiteral("alt+f")));
    ASSERT_TRUE(driver.waitForNode(menuItem, QStringLiteral("Quit")));
    EXPECT_TRUE(waitForFocus(driver, isNode(menuItem, QStringLiteral("Open Telemetry...")), &seen))
        << seen.toStdString();
    int keyedInk = clickedInk;
    clock.restart();
    while (keyedInk <= clickedInk + 5 && clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        QThread::msleep(100);
        keyedInk = inkPixels(driver.x().grab(window, items));
    }
    driver.screenshot(QStringLiteral("file-menu-letters.png"), frame);
    EXPECT_GT(keyedInk, clickedInk + 5) << "no item's letter underlined in the menu the keys opened";
    // Q alone chooses Quit: the program ends.
    ASSERT_TRUE(press(driver, QStringLiteral("q")));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// A message box answered from the keys leaves the focus on the page shown:
// a file that fails to open tells so in a box over the window; Enter
// answers it, and the control with the focus (or the page itself) shows on
// the page of the current tab, not on a page hidden behind it.
TEST(MainWindow, AMessageBoxGivesTheFocusToThePageShown)
{
    ProgramDriver::Options options{.windowManager = true, .accessibility = true};
    options.firstTabs = QStringLiteral("(Start|broken\\.otdb)");
    ProgramDriver driver(options);
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString broken = driver.home() + QStringLiteral("/broken.otdb");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is no database\n");
    }
    ASSERT_TRUE(driver.start(program, {broken}));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    const QRect frame = driver.x().geometry(window);
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("OK")));
    driver.screenshot(QStringLiteral("error-box.png"), frame);
    ASSERT_TRUE(press(driver, QStringLiteral("Return")));
    ASSERT_TRUE(driver.waitForNodeGone(QStringLiteral("push button"), QStringLiteral("OK")));

    // The tab the window shows, and its page.
    const QString shown = driver.x().title(window).section(QStringLiteral(" - "), -1);
    const std::optional<AccessibleNode> page = driver.waitForNode(QStringLiteral("panel"), shown);
    ASSERT_TRUE(page) << shown.toStdString();
    QString seen;
    const std::optional<AccessibleNode> focused = waitForFocus(driver, showsWithin(*page), &seen);
    driver.screenshot(QStringLiteral("box-answered.png"), frame);
    EXPECT_TRUE(focused) << "the page '" << shown.toStdString() << "' shows, the focus is at " << seen.toStdString();

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// A settings file of the given "key := value" lines, in a folder the
// caller keeps.
QString settingsFile(const QTemporaryDir& folder, const QStringList& lines)
{
    const QString path = folder.filePath(QStringLiteral("app.nvd"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    return path;
}

// What xwininfo reports of the window: its client area on the screen.
QRect clientArea(ProgramDriver& driver, unsigned long window)
{
    const QString info = driver.runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    const auto field = [&info](const char* name) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)));
        const QRegularExpressionMatch match = pattern.match(info);
        return match.hasMatch() ? match.captured(1).toInt() : -99999;
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

// Without a window manager the window stands exactly where the program puts
// it: a stored geometry larger than the 1920 x 1080 screen, or off it, is cut
// down and pulled back within the estimated frame.
TEST(MainWindow, TheStoredGeometryIsClampedToTheScreen)
{
    struct Case {
        QStringList settings;
        QRect expected;
    };
    const Case cases[] = {
        {{QStringLiteral("app.windowWidth := 3000"), QStringLiteral("app.windowHeight := 2000"),
          QStringLiteral("app.windowX := -100"), QStringLiteral("app.windowY := 5000")},
         QRect(2, 32, 1916, 1016)},
        {{QStringLiteral("app.windowWidth := 1200"), QStringLiteral("app.windowHeight := 600"),
          QStringLiteral("app.windowX := 5000"), QStringLiteral("app.windowY := 100")},
         QRect(718, 100, 1200, 600)},
    };
    ProgramDriver driver;
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.join(QLatin1String(", ")).toStdString());
        QTemporaryDir folder;
        const QString program = driver.stage(settingsFile(folder, c.settings));
        ASSERT_FALSE(program.isEmpty());
        ASSERT_TRUE(driver.start(program));
        const unsigned long window = driver.waitForWindow();
        ASSERT_NE(window, 0u);
        EXPECT_EQ(clientArea(driver, window), c.expected);
        ASSERT_TRUE(driver.closeWindow(window));
        const ProgramRun run = driver.waitForEnd();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    }
}

// The rows of a one-pixel column of the window that differ from the same
// column at another time: how much of it the console covers.
int differingRows(const QImage& column, const QImage& reference)
{
    int rows = 0;
    for (int y = 0; y < column.height() && y < reference.height(); ++y)
        rows += column.pixel(0, y) != reference.pixel(0, y) ? 1 : 0;
    return rows;
}

// Polls a part of the window (a column, or all of it) until it has stopped
// changing (an animation or a resize has ended) and gives its last look;
// null after the time.
QImage settledColumn(XClient& x, unsigned long window, const QRect& column)
{
    QElapsedTimer clock;
    clock.start();
    QImage last = x.grab(window, column);
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        QThread::msleep(400);
        const QImage next = x.grab(window, column);
        if (!next.isNull() && next == last)
            return next;
        last = next;
    }
    return {};
}

// The start tab's console opened and closed by its shortcut, with
// screenshots of it open and half-way through its closing animation, caught
// by stopping the program while a column of the window shows the console
// partly gone.
void checkTheStartTabsConsole(ProgramDriver& driver, unsigned long window)
{
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    XClient& x = driver.x();
    const QRect frame = x.geometry(window);
    // The tab's page loads after the window shows: its pictures first.
    const QRect page(0, frame.height() / 4, frame.width(), frame.height() / 2);
    QElapsedTimer loading;
    loading.start();
    while (distinctColours(x.grab(window, page)) < 64 && loading.elapsed() < ProgramDriver::kNodeTimeoutMs)
        QThread::msleep(200);
    // Through the scroll bars at the right edge: the page's, which shortens
    // as the console opens, and the console log's, drawn over the log's
    // whole height, which is as white as the page.
    const QRect column(frame.width() - 4, 0, 1, frame.height());
    const QImage closed = settledColumn(x, window, column);
    ASSERT_FALSE(closed.isNull());
    const QStringList toggle{QStringLiteral("key"), QStringLiteral("ctrl+grave")};

    ASSERT_TRUE(driver.xdotool(toggle));
    const QImage open = settledColumn(x, window, column);
    const int openRows = differingRows(open, closed);
    driver.screenshot(QStringLiteral("console-open.png"), frame);
    // The console opens at its least height.
    ASSERT_GT(openRows, 30) << "the console did not open";

    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        ASSERT_TRUE(driver.xdotool(toggle));
        QElapsedTimer clock;
        clock.start();
        while (!caught && clock.elapsed() < 5000) {
            const int rows = differingRows(x.grab(window, column), closed);
            if (rows == 0)
                break; // closed already: missed
            if (rows >= openRows - 4)
                continue; // not begun yet
            ::kill(pid_t(driver.processId()), SIGSTOP);
            const int stoppedRows = differingRows(x.grab(window, column), closed);
            if (stoppedRows > 0 && stoppedRows < openRows - 4) {
                driver.screenshot(QStringLiteral("console-closing.png"), frame);
                caught = true;
            }
            ::kill(pid_t(driver.processId()), SIGCONT);
        }
        // However it went, the console closes.
        EXPECT_EQ(differingRows(settledColumn(x, window, column), closed), 0);
        if (!caught) {
            ASSERT_TRUE(driver.xdotool(toggle));
            settledColumn(x, window, column);
        }
    }
    EXPECT_TRUE(caught) << "the closing animation was never caught half-way";
}

bool isMaximized(ProgramDriver& driver, unsigned long window)
{
    const QString state = driver.runTool(
        QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_STATE")});
    return state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT")) &&
           state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

// Under a window manager: the start tab with its console; closing stores the
// window's geometry and that it was not maximized; with the flag set the
// next run opens maximized and its close rewrites the flag alone.
TEST(MainWindow, StartTabAndGeometryUnderAWindowManager)
{
    ProgramDriver driver({.windowManager = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());

    ASSERT_TRUE(driver.start(program));
    unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    EXPECT_FALSE(isMaximized(driver, window));
    checkTheStartTabsConsole(driver, window);
    const QRect shown = clientArea(driver, window);
    driver.runTool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), QString::number(window)});
    ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.settings.value(QStringLiteral("app.windowMaximized")), QVariant(false));
    for (const char* key : {"app.windowWidth", "app.windowHeight", "app.windowX", "app.windowY"})
        EXPECT_TRUE(run.settings.contains(QLatin1String(key))) << key;
    EXPECT_EQ(run.settings.value(QStringLiteral("app.windowWidth")).toInt(), shown.width());
    EXPECT_EQ(run.settings.value(QStringLiteral("app.windowHeight")).toInt(), shown.height());
    const QMap<QString, QVariant> normal = run.settings;

    // The flag set: maximized, and only the flag is written back.
    QFile settings(run.settingsPath);
    ASSERT_TRUE(settings.open(QIODevice::Append));
    settings.write("app.windowMaximized := true\n");
    settings.close();
    ASSERT_TRUE(driver.start(program));
    window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    QElapsedTimer clock;
    clock.start();
    while (!isMaximized(driver, window) && clock.elapsed() < ProgramDriver::kNodeTimeoutMs)
        QThread::msleep(100);
    EXPECT_TRUE(isMaximized(driver, window));
    // Drawn again at the new size.
    const QRect maximized = driver.x().geometry(window);
    EXPECT_FALSE(settledColumn(driver.x(), window, QRect(QPoint(0, 0), maximized.size())).isNull());
    driver.screenshot(QStringLiteral("maximized.png"), maximized);
    driver.runTool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), QString::number(window)});
    run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.settings.value(QStringLiteral("app.windowMaximized")), QVariant(true));
    for (const char* key : {"app.windowWidth", "app.windowHeight", "app.windowX", "app.windowY"})
        EXPECT_EQ(run.settings.value(QLatin1String(key)), normal.value(QLatin1String(key))) << key;
}

// Drags with the left button from a point of the window straight up or
// down by dy pixels, in steps, as a hand does.
bool dragVertically(ProgramDriver& driver, const QPoint& from, int dy)
{
    bool ok = driver.xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()),
                              QString::number(from.y())}) &&
              driver.xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; ok && step <= 10; ++step)
        ok = driver.xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()),
                             QString::number(from.y() + dy * step / 10)});
    return driver.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}) && ok;
}

// The text of a tool tip that shows within the time a resting pointer
// brings one (a second, and as long again for a busy machine); empty when
// none showed.
QString toolTipShown(ProgramDriver& driver)
{
    QString shown;
    std::function<void(const AccessibleNode&)> look = [&](const AccessibleNode& node) {
        if (node.role == QLatin1String("tool tip") && node.isShowing())
            shown = node.name;
        for (const AccessibleNode& child : node.children)
            look(child);
    };
    QElapsedTimer clock;
    clock.start();
    while (shown.isEmpty() && clock.elapsed() < 3000) {
        if (const std::optional<AccessibleTree> tree = driver.accessibleTree()) {
            for (const AccessibleNode& window : tree->windows())
                look(window);
        }
        QThread::msleep(200);
    }
    return shown;
}

// The top of a showing node once it has stopped moving (an animation or a
// drag has ended); -1 when it never showed.
int settledTop(ProgramDriver& driver, const QString& role, const QString& name)
{
    int last = -1;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        const AccessibleNode* node = tree ? tree->find(role, name) : nullptr;
        const int top = node ? node->extents.top() : -1;
        if (top >= 0 && top == last)
            return top;
        last = top;
        QThread::msleep(400);
    }
    return -1;
}

// The start tab's console opened with the status bar's button: no tool tip
// of the button is left over the console; it opens at its least height, 7
// em (dragging its handle down leaves it so), grows as far as its handle is
// dragged up (short of its limit, where the page keeps 15 em), opens
// again at that height, and the height is stored.
TEST(MainWindow, TheConsoleOpensAtItsLeastHeightAndItsHandleDrags)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    const QRect frame = driver.x().geometry(window);
    const std::optional<AccessibleNode> button =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Click to open console window (Ctrl+`)"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(driver.click(button->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("text"), QStringLiteral("Command line")));
    EXPECT_EQ(toolTipShown(driver).toStdString(), "") << "the clicked button's tool tip covers the console";

    // The console's toolbar, right under the split's handle, shows where
    // the console begins.
    const QString toolbarRole = QStringLiteral("check box");
    const QString toolbarName = QStringLiteral("Timestamps");
    const int opened = settledTop(driver, toolbarRole, toolbarName);
    ASSERT_GT(opened, 0);
    driver.screenshot(QStringLiteral("console-open.png"), frame);
    // Seven em high, from its handle to the page's foot: an em is the height
    // of a line of the window's text, such as the console's title.
    const std::optional<AccessibleNode> title = driver.waitForNode(QStringLiteral("label"), QStringLiteral("Console"));
    ASSERT_TRUE(title);
    const int em = title->extents.height();
    ASSERT_GT(em, 0);
    EXPECT_NEAR(button->extents.top() - opened, 7 * em, em / 2) << "an em is " << em << " pixels";
    const QPoint onHandle(frame.center().x(), opened - 4);
    // At its least height already: dragged down, it stays.
    ASSERT_TRUE(dragVertically(driver, onHandle, 60));
    EXPECT_NEAR(settledTop(driver, toolbarRole, toolbarName), opened, 1);
    // Dragged up, it grows by as much.
    ASSERT_TRUE(dragVertically(driver, onHandle, -100));
    const int dragged = settledTop(driver, toolbarRole, toolbarName);
    EXPECT_NEAR(dragged, opened - 100, 3);
    driver.screenshot(QStringLiteral("console-dragged.png"), frame);

    // Closed and opened again: at the dragged height.
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+grave")}));
    ASSERT_TRUE(driver.waitForNodeGone(toolbarRole, toolbarName));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+grave")}));
    EXPECT_NEAR(settledTop(driver, toolbarRole, toolbarName), dragged, 1);

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The console's height: from its handle to the page's foot, 4 pixels
    // above the status bar.
    ASSERT_TRUE(run.settings.contains(QStringLiteral("app.consoleHeight")));
    EXPECT_NEAR(run.settings.value(QStringLiteral("app.consoleHeight")).toDouble(),
                (button->extents.top() - 4) - (dragged - 4), 4);
}

} // namespace
