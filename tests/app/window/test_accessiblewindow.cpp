// The whole window as a screen reader reads it, page by page, opened as a
// user opens them: the start page with its row menus and the window's
// menus, a file session, a device session on a simulated clock with each
// tool of the test pack, its charts and their menus, the console, the
// overview with two devices, the preferences and the About dialog. Each
// look at the accessibility tree notes what would mislead a screen reader
// or a magnifier: a node said hidden although it lies in view, a showing
// node without a size, a control or entry field without a name or named by
// an icon file, a role a screen reader cannot place, a part whose state
// contradicts its control's, a greyed control that reads as enabled, a
// hidden control that is read out, a tab outside its tab bar or current
// without reading selected, a heading or message on screen that the tree
// lacks. The test fails with the whole list, each offender on a line.

#include "tests/app/window/FocusChecks.h"
#include "tests/app/window/PageChecks.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The file names of the program's icon theme: no node may be named so.
QSet<QString> iconNames()
{
    QSet<QString> names;
    QDirIterator files(QStringLiteral(OSC_ICON_THEME), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        names.insert(QFileInfo(files.next()).completeBaseName());
    names.remove(QStringLiteral("index"));
    return names;
}

// "role|name" as a pair.
std::pair<QString, QString> roleAndName(const QString& entry)
{
    const qsizetype bar = entry.indexOf(QLatin1Char('|'));
    return {entry.left(bar), entry.mid(bar + 1)};
}

void collect(const AccessibleNode& node, const std::function<bool(const AccessibleNode&)>& accept,
             QList<const AccessibleNode*>& out)
{
    if (accept(node))
        out.append(&node);
    for (const AccessibleNode& child : node.children)
        collect(child, accept, out);
}

// Every node of the tree the test accepts, depth first.
QList<const AccessibleNode*> nodesWhere(const AccessibleTree& tree,
                                        const std::function<bool(const AccessibleNode&)>& accept)
{
    QList<const AccessibleNode*> found;
    for (const AccessibleNode& window : tree.windows())
        collect(window, accept, found);
    return found;
}

// The tabs that would confuse a screen reader: a page tab outside a tab
// list (a page read as a second tab of its name), a tab that reads checked
// (a tab is selected, not checked), and a tab list without exactly one
// selected tab.
QStringList tabFaults(const AccessibleTree& tree)
{
    QStringList faults;
    const QList<const AccessibleNode*> lists =
        nodesWhere(tree, [](const AccessibleNode& node) { return node.role == QLatin1String("page tab list"); });
    QSet<const AccessibleNode*> inLists;
    for (const AccessibleNode* list : lists) {
        int selected = 0;
        for (const AccessibleNode& tab : list->children) {
            inLists.insert(&tab);
            selected += tab.states.contains(QStringLiteral("selected")) ? 1 : 0;
        }
        if (selected != 1)
            faults.append(QStringLiteral("%1 has %2 selected tabs").arg(list->label()).arg(selected));
    }
    const QList<const AccessibleNode*> tabs =
        nodesWhere(tree, [](const AccessibleNode& node) { return node.role == QLatin1String("page tab"); });
    for (const AccessibleNode* tab : tabs) {
        if (!inLists.contains(tab))
            faults.append(tab->label() + QStringLiteral(": a tab outside a tab list"));
        if (tab->states.contains(QStringLiteral("checked")))
            faults.append(tab->label() + QStringLiteral(": reads checked, not selected"));
    }
    return faults;
}

// What one page must show in the tree beyond the faults every page is
// checked for.
struct Look {
    // Texts on the screen: a showing node of that name ("role|name" for one
    // of that role).
    QStringList texts = {};
    // Patterns of texts on the screen whose words the test does not know
    // in full (a version, a date).
    QStringList patterns = {};
    // Controls hidden on this page: no node of that name at all.
    QStringList absent = {};
    // Controls greyed on this page, "role|name": each shows and reads as
    // disabled.
    QStringList disabled = {};
    // "role|name|description": a control whose description says more.
    QStringList described = {};
};

// The tree as the test looks at it, and the faults found on every look.
class WindowReader
{
public:
    WindowReader(ProgramDriver& driver, unsigned long window) : m_driver(driver), m_window(window), m_icons(iconNames())
    {}

    // Looks at the page once its texts and controls have come (or the time
    // is up), notes each fault under the page's name and keeps a
    // screenshot. The tree looked at.
    AccessibleTree look(const QString& page, const Look& expected = {})
    {
        QElapsedTimer clock;
        clock.start();
        std::optional<AccessibleTree> tree;
        QStringList missing;
        do {
            if (tree)
                QThread::msleep(250);
            tree = m_driver.accessibleTree();
            missing = tree ? missingFrom(*tree, expected) : QStringList{QStringLiteral("no tree")};
        } while (!missing.isEmpty() && clock.elapsed() < ProgramDriver::kNodeTimeoutMs);
        m_driver.screenshot(QString(page).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".png"),
                            m_driver.x().geometry(m_window));
        const qsizetype before = m_faults.size();
        const auto note = [this, &page](const QString& fault) { m_faults.append(page + QStringLiteral(": ") + fault); };
        for (const QString& fault : missing)
            note(fault);
        if (!tree)
            return {};
        for (const QString& fault : tree->faults(m_icons))
            note(fault);
        for (const QString& fault : tabFaults(*tree))
            note(fault);
        for (const QString& name : expected.absent) {
            if (!nodesWhere(*tree, [&name](const AccessibleNode& node) { return node.name == name; }).isEmpty())
                note(QStringLiteral("'%1' is hidden, yet in the tree").arg(name));
        }
        for (const QString& entry : expected.disabled) {
            const auto [role, name] = roleAndName(entry);
            const AccessibleNode* node = tree->find(role, name);
            if (node && node->states.contains(QStringLiteral("enabled")))
                note(QStringLiteral("%1 is greyed, yet reads as enabled").arg(node->label()));
        }
        if (m_faults.size() > before)
            m_trees.append(page + QStringLiteral(":\n") + tree->text());
        return *tree;
    }

    QStringList faults() const { return m_faults; }
    // The trees of the pages with faults, for the failure message.
    QString faultyTrees() const { return m_trees.join(QLatin1Char('\n')); }

private:
    // What the page must show but does not (yet).
    static QStringList missingFrom(const AccessibleTree& tree, const Look& expected)
    {
        QStringList missing;
        for (const QString& entry : expected.texts) {
            const auto [role, name] =
                entry.contains(QLatin1Char('|')) ? roleAndName(entry) : std::pair<QString, QString>{{}, entry};
            const auto shows = [&role, &name](const AccessibleNode& node) {
                return node.isShowing() && node.name == name && (role.isEmpty() || node.role == role);
            };
            if (nodesWhere(tree, shows).isEmpty())
                missing.append(QStringLiteral("'%1' is on the screen, yet not in the tree").arg(entry));
        }
        for (const QString& pattern : expected.patterns) {
            if (tree.namesMatching(QRegularExpression(pattern)).isEmpty())
                missing.append(QStringLiteral("a text like '%1' is on the screen, yet not in the tree").arg(pattern));
        }
        for (const QString& entry : expected.disabled) {
            const auto [role, name] = roleAndName(entry);
            if (!tree.find(role, name))
                missing.append(QStringLiteral("the greyed %1 '%2' is not in the tree").arg(role, name));
        }
        for (const QString& entry : expected.described) {
            const QStringList parts = entry.split(QLatin1Char('|'));
            const AccessibleNode* node = tree.find(parts.value(0), parts.value(1));
            if (!node || node->description != parts.value(2))
                missing.append(QStringLiteral("%1 '%2' is not described as '%3'")
                                   .arg(parts.value(0), parts.value(1), parts.value(2)));
        }
        return missing;
    }

    ProgramDriver& m_driver;
    unsigned long m_window;
    QSet<QString> m_icons;
    QStringList m_faults;
    QStringList m_trees;
};

// Waits for the node and clicks its centre; false (the test failed) when
// it did not come.
bool clickNode(ProgramDriver& driver, const QString& role, const QString& name, int button = 1)
{
    const std::optional<AccessibleNode> node = driver.waitForNode(role, name);
    if (!node)
        return false;
    const QPoint at = node->centre();
    return driver.xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                           QString::number(at.y()), QStringLiteral("click"), QString::number(button)});
}

// Waits until no showing node of that role and name is left.
bool waitForNodeGone(ProgramDriver& driver, const QString& role, const QString& name)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        if (tree && !tree->find(role, name))
            return true;
        QThread::msleep(100);
    }
    return false;
}

bool pressKey(ProgramDriver& driver, const QString& key) { return driver.xdotool({QStringLiteral("key"), key}); }

// Opens a menu of the window's own menu bar with a click on its title, as
// a user does, and waits until its item shows.
bool openMenu(ProgramDriver& driver, const QString& menu, const QString& item)
{
    if (!clickNode(driver, QStringLiteral("menu bar"), menu) ||
        !driver.waitForNode(QStringLiteral("menu item"), item)) {
        ADD_FAILURE() << "the menu " << menu.toStdString() << " did not open with its item " << item.toStdString();
        return false;
    }
    return true;
}

// Chooses an item of a menu of the window's own menu bar.
bool chooseFromMenu(ProgramDriver& driver, const QString& menu, const QString& item)
{
    return openMenu(driver, menu, item) && clickNode(driver, QStringLiteral("menu item"), item);
}

// Closes the open menus of the menu bar, and leaves the bar, with Esc.
bool leaveMenuBar(ProgramDriver& driver, int openMenus)
{
    for (int i = 0; i <= openMenus; ++i) {
        if (!pressKey(driver, QStringLiteral("Escape")))
            return false;
    }
    return true;
}

// Types into the field named so and enters it.
bool enterInto(ProgramDriver& driver, const QString& field, const QString& text)
{
    return clickNode(driver, QStringLiteral("text"), field) &&
           driver.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}) &&
           pressKey(driver, QStringLiteral("Return"));
}

// The names of the items of the open menu that holds `first`, in the order
// the tree reads them, and in the order they stand on the screen.
std::pair<QStringList, QStringList> menuOrder(const AccessibleTree& tree, const QString& first)
{
    const QList<const AccessibleNode*> menus = nodesWhere(tree, [&first](const AccessibleNode& node) {
        for (const AccessibleNode& child : node.children) {
            if (child.role == QLatin1String("menu item") && child.name == first && child.isShowing())
                return true;
        }
        return false;
    });
    if (menus.isEmpty())
        return {};
    QList<const AccessibleNode*> items;
    for (const AccessibleNode& child : menus.first()->children) {
        if (child.role == QLatin1String("menu item"))
            items.append(&child);
    }
    QStringList read;
    for (const AccessibleNode* item : items)
        read.append(item->name);
    std::stable_sort(items.begin(), items.end(), [](const AccessibleNode* a, const AccessibleNode* b) {
        return a->extents.top() < b->extents.top();
    });
    QStringList shown;
    for (const AccessibleNode* item : items)
        shown.append(item->name);
    return {read, shown};
}

// A telemetry database of the test's own, made from the demo telemetry;
// empty when it could not be made.
QString telemetryFile(const QTemporaryDir& folder, const QString& name)
{
    QFile script(QStringLiteral(OSC_TEST_DATA "/telemetry/demo.sql"));
    if (!script.open(QIODevice::ReadOnly))
        return QString();
    const QString path = folder.filePath(name);
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path});
    if (!sqlite.waitForStarted(10000))
        return QString();
    sqlite.write(script.readAll());
    sqlite.closeWriteChannel();
    return sqlite.waitForFinished(30000) && sqlite.exitCode() == 0 ? path : QString();
}

TEST(AccessibleWindow, EveryPageReadsAsItShows)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    SimProcess* clock = driver.startSimulator(QStringLiteral("nimb"));
    ASSERT_NE(clock, nullptr);
    SimProcess* secondClock = driver.startSimulator(QStringLiteral("nimb"));
    ASSERT_NE(secondClock, nullptr);

    // Recent and saved addresses and two recent files give the start page
    // its lists and row menus.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString older = telemetryFile(folder, QStringLiteral("older.otdb"));
    const QString newer = telemetryFile(folder, QStringLiteral("newer.otdb"));
    ASSERT_FALSE(older.isEmpty());
    ASSERT_FALSE(newer.isEmpty());
    const QString settings = folder.filePath(QStringLiteral("app.nvd"));
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("app.auto.recentPorts := [\"127.0.0.1:7001\"]\n"
                           "app.auto.savedPorts := [{\"name\": \"Bench clock\", \"address\": \"127.0.0.1:7003\"}]\n"
                           "app.recentFiles := [\"%1\", \"%2\"]\n"
                           "app.windowWidth := 1600\napp.windowHeight := 1000\n")
                .arg(newer, older)
                .toUtf8());
    }
    const QString program = driver.stage(settings);
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(copyTree(QStringLiteral(OSC_TEST_PACKS "/devtest"),
                         QFileInfo(program).absolutePath() + QStringLiteral("/packs/devtest")));
    ASSERT_TRUE(driver.start(program));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    WindowReader reader(driver, window);
    const QString escape = QStringLiteral("Escape");

    // The start page, its row menus and the window's File menu there.
    reader.look(
        QStringLiteral("start"),
        {.texts = {QStringLiteral("Oscillarium™ Software"), QStringLiteral("heading|Connect"),
                   QStringLiteral("heading|Recent"), QStringLiteral("heading|Saved"), QStringLiteral("heading|Open"),
                   QStringLiteral("heading|Reference"), QStringLiteral("heading|Supported Products")},
         .absent = {QStringLiteral("Minimize Tab"), QStringLiteral("Close Tab")}});
    const struct {
        const char* row;
        QStringList items;
    } rowMenus[] = {
        {"127.0.0.1:7001", {QStringLiteral("Save as favorite"), QStringLiteral("Remove from recents")}},
        {"Bench clock - 127.0.0.1:7003", {QStringLiteral("Rename"), QStringLiteral("Remove from favorites")}},
        {"newer.otdb", {QStringLiteral("Open file location..."), QStringLiteral("Remove from recents")}},
    };
    for (const auto& menu : rowMenus) {
        ASSERT_TRUE(clickNode(driver, QStringLiteral("link"), QString::fromUtf8(menu.row), 3)) << menu.row;
        Look items;
        for (const QString& item : menu.items)
            items.texts.append(QStringLiteral("menu item|") + item);
        reader.look(QStringLiteral("menu of ") + QString::fromUtf8(menu.row), items);
        ASSERT_TRUE(pressKey(driver, escape));
        ASSERT_TRUE(waitForNodeGone(driver, QStringLiteral("menu item"), menu.items.first())) << menu.row;
    }
    ASSERT_TRUE(openMenu(driver, QStringLiteral("File"), QStringLiteral("Quit")));
    const AccessibleTree fileMenu = reader.look(QStringLiteral("file menu on the start page"),
                                                {.disabled = {QStringLiteral("menu item|Export Telemetry..."),
                                                              QStringLiteral("menu item|Rename Telemetry...")}});
    // An item reads out the keys it shows beside its text; one without
    // keys reads none.
    const auto keysOf = [&fileMenu](const QString& item) {
        const AccessibleNode* node = fileMenu.find(QStringLiteral("menu item"), item);
        const qsizetype press = node ? node->actions.indexOf(QStringLiteral("Press")) : -1;
        return press >= 0 ? node->keyBindings.value(press).toStdString() : "(no item to press)";
    };
    EXPECT_EQ(keysOf(QStringLiteral("Open Telemetry...")), "Ctrl+O");
    EXPECT_EQ(keysOf(QStringLiteral("Open Folder...")), "");
    ASSERT_TRUE(leaveMenuBar(driver, 1));

    // A file session from the recent files; it becomes the newest of them,
    // which the Open Recent menu reads first, as it shows it.
    ASSERT_TRUE(clickNode(driver, QStringLiteral("link"), QStringLiteral("older.otdb")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("page tab"), QStringLiteral("older.otdb")));
    reader.look(
        QStringLiteral("file session"),
        {.texts = {QStringLiteral("Captured from:"), QStringLiteral("COM3:57600,8N1"), QStringLiteral("label|Tuning")},
         .disabled = {QStringLiteral("push button|Disciplining"), QStringLiteral("push button|Power")}});
    ASSERT_TRUE(chooseFromMenu(driver, QStringLiteral("File"), QStringLiteral("Open Recent")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("menu item"), QStringLiteral("Clear History")));
    const AccessibleTree recent = reader.look(QStringLiteral("open recent menu"));
    const auto [read, shown] = menuOrder(recent, QStringLiteral("Clear History"));
    EXPECT_EQ(read.join(QLatin1String(", ")).toStdString(), shown.join(QLatin1String(", ")).toStdString());
    EXPECT_EQ(shown.join(QLatin1String(", ")).toStdString(), "older.otdb, newer.otdb, Clear History");
    ASSERT_TRUE(leaveMenuBar(driver, 2));

    // A device session on the simulated clock, connected from the start page.
    ASSERT_TRUE(clickNode(driver, QStringLiteral("page tab"), QStringLiteral("Start")));
    ASSERT_TRUE(driver.connectFromStartPage(clock->address()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Disconnect")));
    reader.look(QStringLiteral("device session"),
                {.texts = {QStringLiteral("spin button|Telemetry update rate: 1 Hertz")},
                 .absent = {QStringLiteral("Connect in terminal mode"), QStringLiteral("Connecting to"),
                            QStringLiteral("Auto Detect")}});

    // The telemetry tool: each row reads as its parameter and its value;
    // a row's chart is named by its series and has its menus.
    ASSERT_TRUE(clickNode(driver, QStringLiteral("push button"), QStringLiteral("Telemetry")));
    const AccessibleTree telemetry = reader.look(QStringLiteral("telemetry tool"));
    // The value nodes of a parameter's row: exactly one for each row.
    const auto valuesOf = [](const AccessibleTree& tree, const QString& parameter) {
        QStringList values;
        for (const AccessibleNode* node : nodesWhere(tree, [&parameter](const AccessibleNode& node) {
                 return node.role == QLatin1String("label") && node.description == parameter;
             }))
            values.append(node->name);
        return values;
    };
    const auto valueOf = [&valuesOf](const AccessibleTree& tree, const QString& parameter) {
        const QStringList values = valuesOf(tree, parameter);
        return values.size() == 1 ? values.first() : QStringLiteral("(%1 values)").arg(values.size());
    };
    // Each row reads one value: the value and unit it shows.
    const struct {
        const char* parameter;
        const char* shown;
    } rows[] = {{"ATune", "0"}, {"LaserCurrent", "1.25[mA]"}};
    for (const auto& row : rows) {
        EXPECT_EQ(valuesOf(telemetry, QString::fromUtf8(row.parameter)).join(QLatin1String(" | ")).toStdString(),
                  row.shown)
            << row.parameter << "\n"
            << telemetry.text().toStdString();
    }
    // The clock's time of day counts on: its value follows.
    const QString timeOfDay = valueOf(telemetry, QStringLiteral("TimeOfDay"));
    QElapsedTimer polls;
    polls.start();
    QString later = timeOfDay;
    while (later == timeOfDay && polls.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        QThread::msleep(500);
        if (const std::optional<AccessibleTree> tree = driver.accessibleTree())
            later = valueOf(*tree, QStringLiteral("TimeOfDay"));
    }
    EXPECT_NE(later.toStdString(), timeOfDay.toStdString());
    EXPECT_FALSE(later.startsWith(QLatin1Char('('))) << later.toStdString();
    // Only the rows of bit fields (Alarm, Status) offer their bits.
    EXPECT_EQ(
        nodesWhere(telemetry, [](const AccessibleNode& node) { return node.name == QLatin1String("Show active bits"); })
            .size(),
        2)
        << telemetry.text().toStdString();
    ASSERT_TRUE(clickNode(driver, QStringLiteral("push button"), QStringLiteral("Show active bits")));
    reader.look(QStringLiteral("bits menu"), {.patterns = {QStringLiteral("^No active bits$|^Bit ")}});
    ASSERT_TRUE(pressKey(driver, escape));
    ASSERT_TRUE(clickNode(driver, QStringLiteral("push button"), QStringLiteral("Show chart")));
    const std::optional<AccessibleNode> chart = driver.waitForNode(QStringLiteral("chart"), QStringLiteral("ATune"));
    ASSERT_TRUE(chart);
    reader.look(QStringLiteral("telemetry chart"),
                {.disabled = {QStringLiteral("push button|Track live data stream")}});
    ASSERT_TRUE(clickNode(driver, QStringLiteral("push button"), QStringLiteral("Select vertical range mode")));
    reader.look(QStringLiteral("range mode menu"),
                {.texts = {QStringLiteral("menu item|Visible"), QStringLiteral("menu item|Logarithmic")}});
    ASSERT_TRUE(pressKey(driver, escape));
    ASSERT_TRUE(waitForNodeGone(driver, QStringLiteral("menu item"), QStringLiteral("Logarithmic")));
    // A right click places the cursor, which the info box reads out.
    ASSERT_TRUE(
        driver.xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(chart->centre().x()),
                        QString::number(chart->centre().y()), QStringLiteral("click"), QStringLiteral("3")}));
    reader.look(QStringLiteral("chart info box"), {.texts = {QStringLiteral("Cursor")}});

    // The other tools of the pack.
    ASSERT_TRUE(clickNode(driver, QStringLiteral("push button"), QStringLiteral("Disciplining")));
    reader.look(QStringLiteral("disciplining tool"),
                {.texts = {QStringLiteral("heading|1PPS Disciplining"), QStringLiteral("Pulse Width:"),
                           QStringLiteral("Time Constant:"), QStringLiteral("chart|Phase")},
                 .disabled = {QStringLiteral("push button|Apply"), QStringLiteral("push button|Discard")}});
    ASSERT_TRUE(clickNode(driver, QStringLiteral("push button"), QStringLiteral("Power")));
    reader.look(QStringLiteral("power tool"),
                {.texts = {QStringLiteral("heading|Power Management"), QStringLiteral("Status:"),
                           QStringLiteral("Heater Power Consumption:")},
                 .disabled = {QStringLiteral("push button|Apply"), QStringLiteral("push button|Discard")}});

    // The console, opened from the status bar.
    ASSERT_TRUE(
        clickNode(driver, QStringLiteral("push button"), QStringLiteral("Click to open console window (Ctrl+`)")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("text"), QStringLiteral("Command line")));
    reader.look(QStringLiteral("console"), {.texts = {QStringLiteral("Console")}});
    ASSERT_TRUE(
        clickNode(driver, QStringLiteral("push button"), QStringLiteral("Click to close console window (Ctrl+`)")));

    // The overview with a second clock connected there: two rows.
    ASSERT_TRUE(chooseFromMenu(driver, QStringLiteral("Factory"), QStringLiteral("Device Overview")));
    ASSERT_TRUE(enterInto(driver, QStringLiteral("COM / Hostname"), secondClock->address()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("link"), secondClock->address()));
    const AccessibleTree overview =
        reader.look(QStringLiteral("overview"),
                    {.texts = {QStringLiteral("heading|Device Overview"), QStringLiteral("heading|Port Address"),
                               QStringLiteral("link|") + clock->address()},
                     .disabled = {QStringLiteral("push button|Reconnect selection"),
                                  QStringLiteral("push button|Close selection")}});
    // The rows' selection boxes are reached with Tab as the other controls:
    // from the address field on, each Tab moves the focus one control on.
    ASSERT_TRUE(clickNode(driver, QStringLiteral("text"), QStringLiteral("COM / Hostname")));
    const QString rowBox = QStringLiteral("check box 'Select %1'").arg(clock->address());
    QStringList focusPath{QStringLiteral("text 'COM / Hostname'")};
    for (int press = 0; press < 30 && !focusPath.contains(rowBox); ++press) {
        ASSERT_TRUE(pressKey(driver, QStringLiteral("Tab")));
        const std::optional<AccessibleTree> moved =
            waitForTree(driver, "the focus moved by Tab", [&](const AccessibleTree& t) {
                const QStringList focused = focusedLabels(t);
                return !focused.isEmpty() && focused.join(QLatin1Char('+')) != focusPath.last();
            });
        const QString focused = moved ? focusedLabels(*moved).join(QLatin1Char('+')) : QString();
        // A Tab that left nothing focused, or the focus where it was, has
        // been reported: the path so far says where it stuck.
        if (focused.isEmpty() || focused == focusPath.last())
            break;
        focusPath.append(focused);
    }
    EXPECT_TRUE(focusPath.contains(rowBox)) << focusPath.join(QLatin1Char('\n')).toStdString();
    // Both rows selected: the actions on them show.
    ASSERT_TRUE(clickNode(driver, QStringLiteral("check box"), QStringLiteral("Select all")));
    reader.look(QStringLiteral("overview with a selection"),
                {.texts = {QStringLiteral("push button|Reconnect selection")},
                 .described = {QStringLiteral("push button|Upload|Press and hold to upload")}});

    // The device again: its tools greyed once it is disconnected.
    ASSERT_TRUE(clickNode(driver, QStringLiteral("page tab"), clock->address()));
    ASSERT_TRUE(clickNode(driver, QStringLiteral("push button"), QStringLiteral("Disconnect")));
    reader.look(QStringLiteral("disconnected device"),
                {.disabled = {QStringLiteral("push button|Disciplining"), QStringLiteral("push button|Power")}});

    // The preferences and the About dialog.
    ASSERT_TRUE(chooseFromMenu(driver, QStringLiteral("Settings"), QStringLiteral("Preferences")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("page tab"), QStringLiteral("Preferences")));
    reader.look(QStringLiteral("preferences"),
                {.texts = {QStringLiteral("heading|Preferences"), QStringLiteral("heading|Application Folders"),
                           QStringLiteral("heading|Telemetry Capture")}});
    ASSERT_TRUE(chooseFromMenu(driver, QStringLiteral("Help"), QStringLiteral("About Oscillarium...")));
    reader.look(QStringLiteral("about dialog"),
                {.texts = {QStringLiteral("Quellstar Oscillarium™ Software")},
                 .patterns = {QStringLiteral("^[A-Z]\\d+\\.\\d+\\.\\d+\\."), QStringLiteral("^Compiled ")}});
    ASSERT_TRUE(pressKey(driver, escape));

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(reader.faults().isEmpty()) << reader.faults().join(QLatin1Char('\n')).toStdString() << "\n\n"
                                           << reader.faultyTrees().toStdString();
}

// A file chosen in the Open dialog from the keys alone opens in a tab of
// its own, and the focus is on that page once the dialog has gone: the
// dialog gave it back to the page it was opened from, which is hidden now.
TEST(AccessibleWindow, TheOpenDialogLeavesTheFocusOnThePageItOpened)
{
    ProgramDriver::Options options{.windowManager = true, .accessibility = true};
    ProgramDriver driver(options);
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    // A telemetry file in the data folder, where the dialog opens.
    const QString data = driver.home() + QStringLiteral("/Documents/Oscillarium/data");
    ASSERT_TRUE(QDir().mkpath(data));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString made = telemetryFile(folder, QStringLiteral("bench.otdb"));
    ASSERT_FALSE(made.isEmpty());
    ASSERT_TRUE(QFile::copy(made, data + QStringLiteral("/bench.otdb")));
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    const QRect frame = driver.x().geometry(window);
    QString seen;
    ASSERT_TRUE(waitForFocus(driver, isNode(QStringLiteral("text"), QStringLiteral("Hostname:Port")), &seen))
        << seen.toStdString();

    // Ctrl+O; Down to the file, Enter opens it.
    ASSERT_TRUE(pressKey(driver, QStringLiteral("ctrl+o")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("Open Telemetry File...")));
    driver.screenshot(QStringLiteral("open-dialog.png"), frame);
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Down")));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Return")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("page tab"), QStringLiteral("bench.otdb")));
    ASSERT_TRUE(driver.waitForNodeGone(QStringLiteral("label"), QStringLiteral("Open Telemetry File...")));
    const std::optional<AccessibleNode> page =
        driver.waitForNode(QStringLiteral("panel"), QStringLiteral("bench.otdb"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitForFocus(driver, showsWithin(*page), &seen))
        << "the file's page shows, the focus is at " << seen.toStdString();
    driver.screenshot(QStringLiteral("file-opened.png"), frame);

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// The console, the focus and a device page as a screen reader follows them:
// a Lua result's line of the console is a node with its text; the command
// line, where the user types, is the one focused node, and Tab takes the
// focused state on with the keyboard; the tool shown reads selected; the
// controls of a tool read by what they set, a unit without its markup, the
// chart buttons of each parameter by that parameter, a chart's X axis by its
// labels; a lost device is an
// alert.
TEST(AccessibleWindow, TheConsoleTheFocusAndChangesReachAScreenReader)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    SimProcess* clock = driver.startSimulator(QStringLiteral("nimb"));
    ASSERT_NE(clock, nullptr);
    // The firmware whose pages include the frequency tool.
    SimProcess* tunedClock =
        driver.startSimulator(QStringLiteral("nimb"), {QStringLiteral("--version"), QStringLiteral("7.9.0")});
    ASSERT_NE(tunedClock, nullptr);
    const QString program =
        driver.stageWith("app.windowWidth := 1600\napp.windowHeight := 1000\n", {QStringLiteral("devtest")});
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    ASSERT_TRUE(driver.connectFromStartPage(clock->address()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Disconnect")));

    // The console opens with the keyboard in its command line: the one
    // focused node.
    ASSERT_TRUE(
        clickNode(driver, QStringLiteral("push button"), QStringLiteral("Click to open console window (Ctrl+`)")));
    const QString commandLine = QStringLiteral("text 'Command line'");
    std::optional<AccessibleTree> tree = waitForTree(driver, "the command line focused", [&](const AccessibleTree& t) {
        return focusedLabels(t).contains(commandLine);
    });
    ASSERT_TRUE(tree);
    EXPECT_EQ(focusedLabels(*tree).join(QLatin1String(", ")).toStdString(), commandLine.toStdString());
    // A device's reply and a Lua result are lines of the log, each read
    // with its text.
    const auto logLines = [](const AccessibleTree& t) {
        QStringList lines;
        for (const AccessibleNode* list : nodesWhere(t, [](const AccessibleNode& node) {
                 return node.role == QLatin1String("list") && node.name == QLatin1String("Console log");
             })) {
            for (const AccessibleNode& line : list->children) {
                if (line.isShowing())
                    lines.append(line.label());
            }
        }
        return lines;
    };
    const auto enterCommand = [&driver](const QString& command) {
        return driver.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), command}) &&
               pressKey(driver, QStringLiteral("Return"));
    };
    ASSERT_TRUE(enterCommand(QStringLiteral("nonsense")));
    const QString reply = QStringLiteral("list item 'Error: Invalid command, Code: Invalid command (1)'");
    tree = waitForTree(driver, "the device's reply in the console log",
                       [&](const AccessibleTree& t) { return logLines(t).contains(reply); });
    ASSERT_TRUE(tree);
    EXPECT_TRUE(logLines(*tree).contains(QStringLiteral("list item '> nonsense'")))
        << logLines(*tree).join(QLatin1Char('\n')).toStdString();
    // Lua, the other kind of command, chosen with the keys; an expression's
    // value is its result.
    ASSERT_TRUE(clickNode(driver, QStringLiteral("combo box"), QStringLiteral("Command kind")));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Up")));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Return")));
    ASSERT_TRUE(clickNode(driver, QStringLiteral("text"), QStringLiteral("Command line")));
    ASSERT_TRUE(enterCommand(QStringLiteral("6 * 7")));
    tree = waitForTree(driver, "the Lua result in the console log",
                       [&](const AccessibleTree& t) { return logLines(t).contains(QStringLiteral("list item '42'")); });
    ASSERT_TRUE(tree);
    EXPECT_EQ(focusedLabels(*tree).join(QLatin1String(", ")).toStdString(), commandLine.toStdString());
    // Tab moves the keyboard on, and the focused state with it.
    ASSERT_TRUE(pressKey(driver, QStringLiteral("Tab")));
    tree = waitForTree(driver, "the focus moved on", [&](const AccessibleTree& t) {
        const QStringList focused = focusedLabels(t);
        return !focused.isEmpty() && !focused.contains(commandLine);
    });
    ASSERT_TRUE(tree);
    const QStringList afterTab = focusedLabels(*tree);
    EXPECT_EQ(afterTab.size(), 1) << afterTab.join(QLatin1String(", ")).toStdString();
    EXPECT_FALSE(afterTab.value(0).startsWith(QLatin1String("panel"))) << afterTab.value(0).toStdString();
    ASSERT_TRUE(
        clickNode(driver, QStringLiteral("push button"), QStringLiteral("Click to close console window (Ctrl+`)")));

    // The tool shown reads selected, the others do not; its check box and
    // its combo box are named by what they set.
    ASSERT_TRUE(clickNode(driver, QStringLiteral("push button"), QStringLiteral("Disciplining")));
    tree = waitForTree(driver, "the disciplining tool", [](const AccessibleTree& t) {
        return t.find(QStringLiteral("check box"), QStringLiteral("Auto Sync")) &&
               t.find(QStringLiteral("combo box"), QStringLiteral("Disciplining mode"));
    });
    ASSERT_TRUE(tree);
    const auto selected = [](const AccessibleTree& t, const QString& tool) {
        const AccessibleNode* button = t.find(QStringLiteral("push button"), tool);
        return button && button->states.contains(QStringLiteral("selected"));
    };
    EXPECT_TRUE(selected(*tree, QStringLiteral("Disciplining")));
    EXPECT_FALSE(selected(*tree, QStringLiteral("Telemetry")));
    // Its charts read their X range as they read their Y axis.
    EXPECT_EQ(tree->namesMatching(QRegularExpression(QStringLiteral("^Bottom axis: .+, .+"))).size(), 2)
        << tree->text().toStdString();
    EXPECT_EQ(
        tree->namesMatching(QRegularExpression(QStringLiteral("^Enabled$"))).join(QLatin1String(", ")).toStdString(),
        "");
    // Each row's chart button names its parameter.
    ASSERT_TRUE(clickNode(driver, QStringLiteral("push button"), QStringLiteral("Telemetry")));
    tree = waitForTree(driver, "the telemetry tool selected",
                       [&](const AccessibleTree& t) { return selected(t, QStringLiteral("Telemetry")); });
    ASSERT_TRUE(tree);
    EXPECT_FALSE(selected(*tree, QStringLiteral("Disciplining")));
    QStringList chartsOf;
    for (const AccessibleNode* button : nodesWhere(*tree, [](const AccessibleNode& node) {
             return node.isShowing() && node.role == QLatin1String("push button") &&
                    node.name == QLatin1String("Show chart");
         }))
        chartsOf.append(button->description);
    EXPECT_GT(chartsOf.size(), 1);
    EXPECT_TRUE(chartsOf.contains(QStringLiteral("ATune"))) << chartsOf.join(QLatin1String(", ")).toStdString();
    EXPECT_EQ(QSet<QString>(chartsOf.begin(), chartsOf.end()).size(), chartsOf.size())
        << chartsOf.join(QLatin1String(", ")).toStdString();
    // The frequency tool's unit reads without its markup.
    ASSERT_TRUE(clickNode(driver, QStringLiteral("page tab"), QStringLiteral("Start")));
    // The address field still holds the first address: replaced, as a
    // user replaces it.
    ASSERT_TRUE(clickNode(driver, QStringLiteral("text"), QStringLiteral("Hostname:Port")));
    ASSERT_TRUE(pressKey(driver, QStringLiteral("ctrl+a")));
    ASSERT_TRUE(enterCommand(tunedClock->address()));
    ASSERT_TRUE(clickNode(driver, QStringLiteral("push button"), QStringLiteral("Frequency Adjustment")));
    tree = waitForTree(driver, "the frequency unit", [](const AccessibleTree& t) {
        return !t.namesMatching(QRegularExpression(QStringLiteral("^Parts per"))).isEmpty();
    });
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->namesMatching(QRegularExpression(QStringLiteral("^Parts per"))).value(0).toStdString(),
              "Parts per 10^15");

    // The device goes: "Lost device" is an alert, which a screen reader
    // speaks as it shows.
    ASSERT_TRUE(tunedClock->stop());
    EXPECT_TRUE(driver.waitForNode(QStringLiteral("alert"), QStringLiteral("Lost device")));
    driver.screenshot(QStringLiteral("lost-device.png"), driver.x().geometry(window));

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
