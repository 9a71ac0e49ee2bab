// The preferences page in the program's own window, opened from its menu
// bar and tried as a new user would on an X server: a folder typed that
// does not exist turns red, "Dark" is chosen with the keyboard and mouse,
// the window is closed, and the next start comes up dark; folders typed
// into the rows are kept into the next start with the folders derived from
// them, and the menu bar turns dark with the page at once; from the keys
// alone, each control Tab reaches scrolls into view and the keys act on the
// page shown, never on a hidden one. Screenshots of each step are kept for
// review.

#include "tests/app/window/FocusChecks.h"
#include "tests/app/window/PageChecks.h"
#include "tests/support/ProgramDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Whether the symbol buttons' flow ends above the row after it, once the
// page has settled (the flow's height depends on the width it wraps at).
bool symbolsClearTheNextRow(ProgramDriver& driver)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        const AccessibleNode* last =
            tree ? tree->find(QStringLiteral("push button"), QStringLiteral("{platform}")) : nullptr;
        const AccessibleNode* store =
            tree ? tree->find(QStringLiteral("check box"),
                              QStringLiteral("Automatically write to disk (takes effect on new connection)"))
                 : nullptr;
        if (last && store && last->extents.bottom() < store->extents.top())
            return true;
        QThread::msleep(250);
    }
    return false;
}

const QString kDocumentsField = QStringLiteral("Root folder for Oscillarium user documents");
const QString kDataField = QStringLiteral("Folder to store captured telemetry");
const QString kScriptField = QStringLiteral("Folder for Lua scripts and modules");
const QString kTdbField = QStringLiteral("Folder for user .tdb database files");

// The program's window made tall enough for the page's first sections.
bool makeRoom(ProgramDriver& driver, unsigned long window)
{
    return driver.xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), QString::number(window),
                           QStringLiteral("1200"), QStringLiteral("1000")});
}

// "Preferences" from the window's own menu bar, clicked; the page's theme
// box shows once it has loaded.
bool openPreferencesFromTheMenu(ProgramDriver& driver)
{
    const std::optional<AccessibleNode> settings =
        driver.waitForNode(QStringLiteral("menu bar"), QStringLiteral("Settings"));
    if (!settings || !driver.click(settings->centre()))
        return false;
    const std::optional<AccessibleNode> item =
        driver.waitForNode(QStringLiteral("menu item"), QStringLiteral("Preferences"));
    return item && driver.click(item->centre()) &&
           driver.waitForNode(QStringLiteral("combo box"), QStringLiteral("Theme")).has_value();
}

TEST(PreferencesPage, DarkChosenByTheUserLastsIntoTheNextStart)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString missing = driver.home() + QStringLiteral("/no/such/folder");

    ASSERT_TRUE(driver.start(program));
    unsigned long id = driver.waitForWindow();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(makeRoom(driver, id));
    ASSERT_TRUE(openPreferencesFromTheMenu(driver));
    const QRect frame = driver.x().geometry(id);
    EXPECT_TRUE(symbolsClearTheNextRow(driver));
    // Every control of the page has a name.
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(pageControlsWithoutName(*tree).join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();
    EXPECT_GT(meanLightness(driver.x().grab(id, QRect(QPoint(0, 0), frame.size()))), 0.6) << "not light at first";

    // A data folder that does not exist, typed.
    const std::optional<AccessibleNode> data =
        driver.waitForNode(QStringLiteral("text"), QStringLiteral("Folder to store captured telemetry"));
    ASSERT_TRUE(data);
    ASSERT_TRUE(driver.click(data->centre()));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), missing}));
    driver.screenshot(QStringLiteral("folder-red.png"), frame);

    // "Dark" from the theme box: opened with a click, chosen with the keys.
    const std::optional<AccessibleNode> theme =
        driver.waitForNode(QStringLiteral("combo box"), QStringLiteral("Theme"));
    ASSERT_TRUE(theme);
    ASSERT_TRUE(driver.click(theme->centre()));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"),
                                QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("combo box"), QStringLiteral("Theme")));
    driver.screenshot(QStringLiteral("dark-chosen.png"), frame);

    ASSERT_TRUE(driver.closeWindow(id));
    ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.settings.value(QStringLiteral("app.lightDarkTheme")), QVariant(1));
    EXPECT_EQ(run.settings.value(QStringLiteral("app.saveFolder")), QVariant(missing));

    // The next start is dark.
    ASSERT_TRUE(driver.start(program));
    id = driver.waitForWindow();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(makeRoom(driver, id));
    ASSERT_TRUE(openPreferencesFromTheMenu(driver));
    EXPECT_TRUE(symbolsClearTheNextRow(driver));
    const QRect next = driver.x().geometry(id);
    driver.screenshot(QStringLiteral("next-start-dark.png"), next);
    EXPECT_LT(meanLightness(driver.x().grab(id, QRect(QPoint(0, 0), next.size()))), 0.4) << "not dark";
    ASSERT_TRUE(driver.closeWindow(id));
    run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// Clicks into the field, selects what it holds, types the text over it and
// leaves it with the key (Enter, Tab).
bool typeIntoField(ProgramDriver& driver, const QString& field, const QString& text,
                   const QString& key = QStringLiteral("Return"))
{
    const std::optional<AccessibleNode> node = driver.waitForNode(QStringLiteral("text"), field);
    return node && driver.click(node->centre()) && driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}) &&
           driver.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}) &&
           driver.xdotool({QStringLiteral("key"), key});
}

// The field's node as the tree shows it now.
std::optional<AccessibleNode> fieldNode(ProgramDriver& driver, const QString& field)
{
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    const AccessibleNode* node = tree ? tree->find(QStringLiteral("text"), field) : nullptr;
    return node ? std::optional<AccessibleNode>(*node) : std::nullopt;
}

// Polls the field until it holds the text; what it held last.
QString waitForFieldText(ProgramDriver& driver, const QString& field, const QString& text)
{
    QElapsedTimer clock;
    clock.start();
    QString held;
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        if (const std::optional<AccessibleNode> node = fieldNode(driver, field))
            held = node->text;
        if (held == text)
            break;
        QThread::msleep(200);
    }
    return held;
}

// Polls the field until its placeholder (which a screen reader gives as its
// description) is the text; what it was last.
QString waitForPlaceholder(ProgramDriver& driver, const QString& field, const QString& text)
{
    QElapsedTimer clock;
    clock.start();
    QString held;
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        if (const std::optional<AccessibleNode> node = fieldNode(driver, field))
            held = node->description;
        if (held == text)
            break;
        QThread::msleep(200);
    }
    return held;
}

// The red pixels in the field as the window shows it now.
int redInField(ProgramDriver& driver, unsigned long window, const QString& field)
{
    const std::optional<AccessibleNode> node = fieldNode(driver, field);
    if (!node)
        return -1;
    const QRect frame = driver.x().geometry(window);
    return redPixels(driver.x().grab(window, node->extents.translated(-frame.topLeft())));
}

// Polls until the field shows red, or shows none; whether it came to that.
bool waitForRed(ProgramDriver& driver, unsigned long window, const QString& field, bool red)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        const int count = redInField(driver, window, field);
        if (count >= 0 && (count > 20) == red)
            return true;
        QThread::msleep(200);
    }
    return false;
}

TEST(PreferencesPage, FoldersTypedIntoTheRowsLastIntoTheNextStart)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString existing = driver.home() + QStringLiteral("/lab/telemetry");
    ASSERT_TRUE(QDir().mkpath(existing));
    const QString missing = driver.home() + QStringLiteral("/no/such/documents");

    ASSERT_TRUE(driver.start(program));
    unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(makeRoom(driver, window));
    ASSERT_TRUE(openPreferencesFromTheMenu(driver));
    // The documents folder that start-up made exists: not red.
    ASSERT_TRUE(waitForRed(driver, window, kDocumentsField, false));

    ASSERT_TRUE(typeIntoField(driver, kDataField, existing));
    ASSERT_TRUE(typeIntoField(driver, kDocumentsField, missing, QStringLiteral("Tab")));
    EXPECT_EQ(waitForFieldText(driver, kDataField, existing).toStdString(), existing.toStdString());
    EXPECT_EQ(waitForFieldText(driver, kDocumentsField, missing).toStdString(), missing.toStdString());
    EXPECT_TRUE(waitForRed(driver, window, kDocumentsField, true)) << "a missing folder is not red";
    EXPECT_TRUE(waitForRed(driver, window, kDataField, false)) << "an existing folder is red";
    // The folders without a setting of their own follow the documents folder.
    EXPECT_EQ(waitForPlaceholder(driver, kScriptField, missing + QStringLiteral("/scripts")).toStdString(),
              (missing + QStringLiteral("/scripts")).toStdString());
    EXPECT_EQ(waitForPlaceholder(driver, kTdbField, missing + QStringLiteral("/db")).toStdString(),
              (missing + QStringLiteral("/db")).toStdString());
    driver.screenshot(QStringLiteral("folders-typed.png"), driver.x().geometry(window));

    ASSERT_TRUE(driver.closeWindow(window));
    ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.settings.value(QStringLiteral("app.saveFolder")), QVariant(existing));
    EXPECT_EQ(run.settings.value(QStringLiteral("app.userFolder")), QVariant(missing));

    // The next start shows both rows as they were typed, the missing one red
    // (each tree read is a process of its own, so it sees the new start).
    ASSERT_TRUE(driver.start(program));
    window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(makeRoom(driver, window));
    ASSERT_TRUE(openPreferencesFromTheMenu(driver));
    EXPECT_EQ(waitForFieldText(driver, kDataField, existing).toStdString(), existing.toStdString());
    EXPECT_EQ(waitForFieldText(driver, kDocumentsField, missing).toStdString(), missing.toStdString());
    EXPECT_TRUE(waitForRed(driver, window, kDocumentsField, true)) << "a missing folder is not red after the start";
    EXPECT_TRUE(waitForRed(driver, window, kDataField, false));
    EXPECT_EQ(waitForPlaceholder(driver, kScriptField, missing + QStringLiteral("/scripts")).toStdString(),
              (missing + QStringLiteral("/scripts")).toStdString());
    EXPECT_EQ(waitForPlaceholder(driver, kTdbField, missing + QStringLiteral("/db")).toStdString(),
              (missing + QStringLiteral("/db")).toStdString());
    driver.screenshot(QStringLiteral("folders-next-start.png"), driver.x().geometry(window));
    ASSERT_TRUE(driver.closeWindow(window));
    run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.settings.value(QStringLiteral("app.saveFolder")), QVariant(existing));
    EXPECT_EQ(run.settings.value(QStringLiteral("app.userFolder")), QVariant(missing));
}

// The lightness of the window's menu bar (its titles' row) as it shows now.
double menuBarLightness(ProgramDriver& driver, unsigned long window)
{
    const std::optional<AccessibleNode> file = driver.waitForNode(QStringLiteral("menu bar"), QStringLiteral("File"));
    if (!file)
        return -1;
    const QRect frame = driver.x().geometry(window);
    const QRect row(0, file->extents.top() - frame.top(), frame.width(), file->extents.height());
    return meanLightness(driver.x().grab(window, row));
}

// Polls the menu bar until it is dark (or light); its last lightness.
double waitForMenuBar(ProgramDriver& driver, unsigned long window, bool dark)
{
    QElapsedTimer clock;
    clock.start();
    double lightness = -1;
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        lightness = menuBarLightness(driver, window);
        if (lightness >= 0 && (lightness < 0.4) == dark)
            break;
        QThread::msleep(200);
    }
    return lightness;
}

TEST(PreferencesPage, DarkTurnsTheMenuBarDarkAtOnce)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(makeRoom(driver, window));
    ASSERT_TRUE(openPreferencesFromTheMenu(driver));
    const QRect frame = driver.x().geometry(window);
    EXPECT_GT(waitForMenuBar(driver, window, false), 0.6) << "not light at first";
    // A menu opened and closed in the light theme first.
    const std::optional<AccessibleNode> fileTitle =
        driver.waitForNode(QStringLiteral("menu bar"), QStringLiteral("File"));
    ASSERT_TRUE(fileTitle);
    ASSERT_TRUE(driver.click(fileTitle->centre()));
    const std::optional<AccessibleNode> lightQuit =
        driver.waitForNode(QStringLiteral("menu item"), QStringLiteral("Quit"));
    ASSERT_TRUE(lightQuit);
    driver.screenshot(QStringLiteral("file-menu-light.png"), frame);
    EXPECT_GT(meanLightness(driver.x().grab(window, lightQuit->extents.translated(-frame.topLeft()))), 0.6);
    // Closed by a click on the page beside it.
    ASSERT_TRUE(driver.click(QPoint(frame.right() - 60, frame.top() + frame.height() / 2)));
    driver.screenshot(QStringLiteral("menu-bar-light.png"), frame);

    // "Dark" from the theme box, with a click and the keys.
    const std::optional<AccessibleNode> theme =
        driver.waitForNode(QStringLiteral("combo box"), QStringLiteral("Theme"));
    ASSERT_TRUE(theme);
    ASSERT_TRUE(driver.click(theme->centre()));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"),
                                QStringLiteral("Down"), QStringLiteral("Return")}));
    EXPECT_LT(waitForMenuBar(driver, window, true), 0.4) << "the menu bar stayed light";
    driver.screenshot(QStringLiteral("menu-bar-dark.png"), frame);

    // Its menus are dark too.
    const std::optional<AccessibleNode> file = driver.waitForNode(QStringLiteral("menu bar"), QStringLiteral("File"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(driver.click(file->centre()));
    const std::optional<AccessibleNode> quit = driver.waitForNode(QStringLiteral("menu item"), QStringLiteral("Quit"));
    ASSERT_TRUE(quit);
    driver.screenshot(QStringLiteral("file-menu-dark.png"), frame);
    EXPECT_LT(meanLightness(driver.x().grab(window, quit->extents.translated(-frame.topLeft()))), 0.4)
        << "the menu is light";
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.settings.value(QStringLiteral("app.lightDarkTheme")), QVariant(1));
}

bool pressKey(ProgramDriver& driver, const QString& key) { return driver.xdotool({QStringLiteral("key"), key}); }

// Preferences reached from the keys alone, in a window shorter than the
// page: Tab through its controls scrolls each into view; Dark chosen on
// the theme box with Down stays when F1 shows the start page and Up is
// pressed there (the keys went on to the hidden box), and the page shown
// again gives the focus back to the box.
TEST(PreferencesPage, TheKeysActOnThePageShownAndScrollToTheControlTheyReach)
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
    QString seen;

    // Settings > Preferences by keys; the page's first control has the focus.
    ASSERT_TRUE(pressKey(driver, QStringLiteral("alt+s")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("menu item"), QStringLiteral("Preferences")));
    ASSERT_TRUE(waitForFocus(
        driver, [](const AccessibleNode& node) { return node.name == QLatin1String("Preferences"); }, &seen))
        << seen.toStdString();
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Return")));
    EXPECT_TRUE(waitForFocus(
        driver, [](const AccessibleNode& node) { return node.name == kDocumentsField; }, &seen))
        << seen.toStdString();
    const std::optional<AccessibleNode> page =
        driver.waitForNode(QStringLiteral("panel"), QStringLiteral("Preferences"));
    ASSERT_TRUE(page);
    const QRect view = page->extents.intersected(frame);

    // Tab to the theme box, each control on the way in view.
    QStringList outOfView;
    ASSERT_TRUE(tabTo(driver, QStringLiteral("combo box"), QStringLiteral("Theme"), view, 60, &outOfView));
    driver.screenshot(QStringLiteral("theme-reached.png"), frame);
    // Dark, with the keys.
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Down")));
    QElapsedTimer clock;
    clock.start();
    while (meanLightness(driver.x().grab(window, QRect(QPoint(0, 0), frame.size()))) > 0.4 &&
           clock.elapsed() < ProgramDriver::kNodeTimeoutMs)
        QThread::msleep(200);
    driver.screenshot(QStringLiteral("dark-by-keys.png"), frame);
    ASSERT_LT(meanLightness(driver.x().grab(window, QRect(QPoint(0, 0), frame.size()))), 0.4) << "Down chose no Dark";

    // F1: the start page shows and holds the focus; Up there leaves the
    // hidden theme box alone.
    ASSERT_TRUE(pressKey(driver, QStringLiteral("F1")));
    const std::optional<AccessibleNode> onStart = waitForFocus(
        driver,
        [&frame](const AccessibleNode& node) {
            return node.name != QLatin1String("Theme") && node.isShowing() && frame.contains(node.extents);
        },
        &seen);
    EXPECT_TRUE(onStart) << "after F1 the focus is at " << seen.toStdString();
    EXPECT_TRUE(driver.x().title(window).endsWith(QLatin1String(" - Start")));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Up")));

    // Back on the preferences, the theme box has the focus again, and the
    // theme is still dark.
    ASSERT_TRUE(pressKey(driver, QStringLiteral("ctrl+Tab")));
    EXPECT_TRUE(waitForFocus(
        driver, [](const AccessibleNode& node) { return node.name == QLatin1String("Theme"); }, &seen))
        << "the page shown again has the focus at " << seen.toStdString();
    driver.screenshot(QStringLiteral("back-on-preferences.png"), frame);
    EXPECT_LT(meanLightness(driver.x().grab(window, QRect(QPoint(0, 0), frame.size()))), 0.4)
        << "the theme changed while its page was hidden";

    // On to the Lua preamble at the page's end, each control in view.
    ASSERT_TRUE(tabTo(driver, QStringLiteral("text"), QStringLiteral("Lua Preamble"), view, 60, &outOfView));
    driver.screenshot(QStringLiteral("lua-preamble-reached.png"), frame);
    EXPECT_EQ(outOfView.join(QLatin1Char('\n')).toStdString(), "") << "Tab reached these out of view";

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.settings.value(QStringLiteral("app.lightDarkTheme")), QVariant(1));
}

} // namespace
