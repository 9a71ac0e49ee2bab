// What the program driver makes of the program's log and of an
// accessibility tree, on fixed texts: the driven tests fail on its verdicts,
// so a QML message it misses or a nameless control it overlooks would pass
// them unnoticed.

#include "tests/support/AccessibleTree.h"
#include "tests/support/CompiledQml.h"
#include "tests/support/ProgramDriver.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Each case feeds one log line on its own to qmlMessages, so the result holds one message when the
// line counts as the QML engine's and none otherwise. The true cases cover URL-led engine
// warnings, documents that fail to load, errors from any thread, and a line whose thread name is
// empty. The false cases are the program's own warnings and errors, an Info line that names a QML
// document, and a bare engine message with no log prefix.
TEST(ProgramDriverLog, QmlMessagesAreTheEnginesWarningsAndErrors)
{
    // qml is the verdict expected for line: true means qmlMessages must report it, false means it
    // must drop it.
    const struct {
        const char* line;
        bool qml;
    } cases[] = {
        // Binding loops, undefined references, type errors: the document's URL first.
        {"2024-05-01 10:00:00 Main Warning: qrc:/qml/MainWindow.qml:25:5: QML Label: Binding loop detected for "
         "property \"width\"",
         true},
        {"2024-05-01 10:00:00 Main Warning: qrc:/qml/MainWindow.qml:30: ReferenceError: foo is not defined", true},
        {"2024-05-01 10:00:00 Main Warning: file:///opt/packs/x/Panel.qml:7: TypeError: Cannot read property 'a' of "
         "null",
         true},
        {"2024-05-01 10:00:00 Main Warning: qrc:/qml/tabs/TabStart.qml:12:9: Unable to assign [undefined] to QString",
         true},
        {"2024-05-01 10:00:00 Main Warning: <Unknown File>: Can't assign to existing role 'x' of different type", true},
        // Documents that do not load.
        {"2024-05-01 10:00:00 Main Warning: QQmlApplicationEngine failed to load component", true},
        {"2024-05-01 10:00:00 Main Warning: qrc:/qml/NoSuchWindow.qml: No such file or directory", true},
        {"2024-05-01 10:00:00 QQmlThread Warning: Cyclic dependency detected between \"qrc:/qml/A.qml\" and "
         "\"qrc:/qml/B.qml\"",
         true},
        // Errors count as well, whatever the thread is called.
        {"2024-05-01 10:00:00 Thread (pooled) Error: qrc:/qml/X.qml:3: Error: Cannot assign to non-existent property",
         true},
        {"2024-05-01 10:00:00  Warning: qrc:/scripts/util.js:4: SyntaxError: Unexpected token", true},
        // The program's own messages are not QML's.
        {"2024-05-01 10:00:00 Main Warning: app.nvd:4 Malformed statement", false},
        {"2024-05-01 10:00:00 Main Warning: /tmp/a/broken.opz not installed: Invalid file format", false},
        {"2024-05-01 10:00:00 Main Error: The application failed to load resources and will now exit.", false},
        // Information is no warning, whoever writes it.
        {"2024-05-01 10:00:00 Main Info: qrc:/qml/MainWindow.qml:40: window shown", false},
        {"qrc:/qml/MainWindow.qml:25:5: QML Label: Binding loop detected", false}, // no log line
    };
    // SCOPED_TRACE attaches the log line to any failure inside the loop, so a failing case shows
    // which line was misjudged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // With a one-line input the size of the result is either 0 or 1, so comparing it with the
        // verdict checks the classification alone.
        const QStringList found = qmlMessages({QString::fromUtf8(c.line)});
        EXPECT_EQ(found.size(), c.qml ? 1 : 0);
    }
}

TEST(ProgramDriverLog, QmlMessagesKeepTheirOrder)
{
    const QStringList lines = {
        QStringLiteral("2024-05-01 10:00:00 Main Info: started"),
        QStringLiteral("2024-05-01 10:00:01 Main Warning: qrc:/qml/A.qml:1: ReferenceError: a is not defined"),
        QStringLiteral("2024-05-01 10:00:01 Main Warning: app.nvd:4 Malformed statement"),
        QStringLiteral("2024-05-01 10:00:02 Main Warning: qrc:/qml/B.qml:2: ReferenceError: b is not defined"),
    };
    // QStringList equality compares every element in order, so this also requires each message to
    // be returned as the whole log line, timestamp and level included.
    EXPECT_EQ(qmlMessages(lines), (QStringList{lines[1], lines[3]}));
}

// A window as accessible_tree.py prints it: a menu bar whose second title
// has no name, an icon button without one, a named button, labels (which
// need no name) and an opened menu with a nameless item.
const char kTree[] = R"({"found": true, "windows": [
 {"role": "frame", "name": "Oscillarium\u2122 Software", "description": "", "x": 0, "y": 0, "width": 800,
  "height": 600, "actions": [], "states": ["enabled", "showing", "visible"], "children": [
  {"role": "menu bar", "name": "", "description": "", "x": 0, "y": 0, "width": 800, "height": 40, "actions": [],
   "states": ["showing"], "children": [
    {"role": "menu bar", "name": "File", "description": "", "x": 0, "y": 0, "width": 50, "height": 40,
     "actions": ["Press"], "states": ["showing"], "children": []},
    {"role": "menu bar", "name": "", "description": "", "x": 50, "y": 0, "width": 20, "height": 40,
     "actions": ["Press"], "states": ["showing"], "children": []}]},
  {"role": "push button", "name": "", "description": "", "x": 10, "y": 50, "width": 30, "height": 30,
   "actions": ["Press"], "states": ["showing"], "children": []},
  {"role": "push button", "name": "Connect", "description": "", "x": 50, "y": 50, "width": 80, "height": 30,
   "actions": ["Press"], "states": ["showing"], "children": []},
  {"role": "push button", "name": "Hidden", "description": "", "x": 50, "y": 90, "width": 80, "height": 30,
   "actions": ["Press"], "states": ["visible"], "children": []},
  {"role": "label", "name": "", "description": "", "x": 0, "y": 100, "width": 10, "height": 10, "actions": [],
   "states": ["showing"], "children": []},
  {"role": "popup menu", "name": "", "description": "", "x": 0, "y": 40, "width": 200, "height": 84,
   "actions": [], "states": ["showing"], "children": [
    {"role": "menu item", "name": "Quit", "description": "", "x": 0, "y": 40, "width": 200, "height": 42,
     "actions": ["Press"], "keyBindings": ["Ctrl+Q"], "states": ["showing"], "children": []},
    {"role": "menu item", "name": " ", "description": "", "x": 0, "y": 82, "width": 200, "height": 42,
     "actions": ["Press"], "states": ["showing"], "children": []}]}]}]})";

// A nameless control is reported by its path from the window down, each step written as role
// 'name' and joined by " > ". The expected list holds the nameless second menu title, the
// icon-only button and the menu item named by a single space, so a blank name counts as none. The
// nameless menu bar, popup menu and label are not expected in the list.
TEST(ProgramDriverTree, UnnamedControlsAreNamedByTheirPath)
{
    QString error;
    // On a parse failure fromJson returns no tree and writes the reason into error, which the
    // assertion below prints.
    const std::optional<AccessibleTree> tree = AccessibleTree::fromJson(kTree, &error);
    ASSERT_TRUE(tree) << error.toStdString();
    ASSERT_TRUE(tree->found());
    const QString frame = QStringLiteral("frame 'Oscillarium™ Software'");
    EXPECT_EQ(tree->unnamedControls(), (QStringList{frame + QStringLiteral(" > menu bar '' > menu bar ''"),
                                                    frame + QStringLiteral(" > push button ''"),
                                                    frame + QStringLiteral(" > popup menu '' > menu item ' '")}));
}

// find matches role and name together and returns the node with its extents, built from x, y,
// width and height. The "Hidden" button is only "visible" and not "showing", so find skips it.
// "Quit" exists only as a menu item, so asking for a push button of that name gives null.
TEST(ProgramDriverTree, FindGivesTheShowingNodeWithItsExtents)
{
    const std::optional<AccessibleTree> tree = AccessibleTree::fromJson(kTree);
    ASSERT_TRUE(tree);
    const AccessibleNode* quit = tree->find(QStringLiteral("menu item"), QStringLiteral("Quit"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->extents, QRect(0, 40, 200, 42));
    // QRect::center() rounds down: for x 0, width 200 the right edge is 199, so x is (0+199)/2 =
    // 99; for y 40, height 42 the bottom is 81, so y is (40+81)/2 = 60. centre() must give the
    // same point (99, 60).
    EXPECT_EQ(quit->centre(), QRect(0, 40, 200, 42).center());
    EXPECT_EQ(quit->actions, QStringList{QStringLiteral("Press")});
    EXPECT_EQ(quit->keyBindings, QStringList{QStringLiteral("Ctrl+Q")});
    const AccessibleNode* file = tree->find(QStringLiteral("menu bar"), QStringLiteral("File"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->extents, QRect(0, 0, 50, 40));
    // Not on the screen: not there for a user.
    EXPECT_EQ(tree->find(QStringLiteral("push button"), QStringLiteral("Hidden")), nullptr);
    // Role and name must both match. "Quit" exists, but only as a menu item.
    EXPECT_EQ(tree->find(QStringLiteral("push button"), QStringLiteral("Quit")), nullptr);
    // text() prints one line per node, indented two spaces per level, with the node's actions in
    // brackets. The frame's child "Connect" therefore sits on its own line at depth one; the
    // newlines on both sides make sure the whole line matches.
    EXPECT_TRUE(tree->text().contains(QStringLiteral("\n  push button 'Connect' [Press]\n")))
        << tree->text().toStdString();
}

// The pattern matches File, Connect, Quit and Hidden. The frame's name fails because of its space
// and the empty names fail as well. Hidden is not showing, so it is dropped. The rest come in
// depth-first order: the menu bar's title, then the sibling button, then the popup menu's item.
TEST(ProgramDriverTree, NamesMatchingAreTheShowingOnesInTreeOrder)
{
    const std::optional<AccessibleTree> tree = AccessibleTree::fromJson(kTree);
    ASSERT_TRUE(tree);
    // "Hidden" matches too but is not on the screen.
    EXPECT_EQ(tree->namesMatching(QRegularExpression(QStringLiteral("^[A-Z][a-z]+$"))),
              (QStringList{QStringLiteral("File"), QStringLiteral("Connect"), QStringLiteral("Quit")}));
    // A pattern that matches nothing gives an empty list, not a failure.
    EXPECT_EQ(tree->namesMatching(QRegularExpression(QStringLiteral("^Nothing$"))), QStringList());
}

// A window with a node for each fault a screen reader or a magnifier
// would suffer, beside nodes that are right (a greyed button in an enabled
// tool, a greyed item of an open menu, a named entry field), and a second
// window that does not show.
const char kFaultyTree[] = R"({"found": true, "windows": [
 {"role": "frame", "name": "Main", "description": "", "x": 0, "y": 0, "width": 800, "height": 600,
  "actions": [], "states": ["enabled", "showing", "visible"], "children": [
  {"role": "push button", "name": "Shown", "description": "", "x": 10, "y": 10, "width": 50, "height": 20,
   "actions": ["Press"], "states": ["showing", "visible"], "children": []},
  {"role": "push button", "name": "Hidden", "description": "", "x": 10, "y": 40, "width": 50, "height": 20,
   "actions": ["Press"], "states": [], "children": []},
  {"role": "push button", "name": "Flat", "description": "", "x": 10, "y": 70, "width": 50, "height": 0,
   "actions": ["Press"], "states": ["showing", "visible"], "children": []},
  {"role": "list", "name": "Rows", "description": "", "x": 10, "y": 100, "width": 200, "height": 100,
   "actions": [], "states": ["showing", "visible"], "children": [
    {"role": "label", "name": "In view", "description": "", "x": 10, "y": 100, "width": 200, "height": 20,
     "actions": [], "states": ["showing", "visible"], "children": []},
    {"role": "label", "name": "Scrolled away", "description": "", "x": 10, "y": 220, "width": 200, "height": 20,
     "actions": [], "states": [], "children": [
      {"role": "link", "name": "Inside it", "description": "", "x": 10, "y": 220, "width": 100, "height": 20,
       "actions": [], "states": [], "children": []}]},
    {"role": "label", "name": "Said away", "description": "", "x": 10, "y": 140, "width": 200, "height": 20,
     "actions": [], "states": [], "children": []}]},
  {"role": "push button", "name": "star-full", "description": "", "x": 300, "y": 10, "width": 20, "height": 20,
   "actions": ["Press"], "states": ["showing", "visible"], "children": []},
  {"role": "check box", "name": "", "description": "", "x": 300, "y": 40, "width": 20, "height": 20,
   "actions": ["Press"], "states": ["showing", "visible"], "children": []},
  {"role": "label", "name": "", "description": "", "x": 300, "y": 70, "width": 20, "height": 20,
   "actions": [], "states": ["showing", "visible"], "children": []},
  {"role": "unknown", "name": "Alarm", "description": "", "x": 300, "y": 100, "width": 20, "height": 20,
   "actions": [], "states": ["enabled", "showing", "visible"], "children": []},
  {"role": "combo box", "name": "Mode", "description": "", "x": 400, "y": 10, "width": 100, "height": 20,
   "actions": ["Press"], "states": ["enabled", "showing", "visible"], "children": [
    {"role": "text", "name": "", "description": "", "x": 400, "y": 10, "width": 80, "height": 20,
     "actions": [], "states": ["showing", "visible"], "children": []}]},
  {"role": "panel", "name": "Greyed", "description": "", "x": 400, "y": 40, "width": 200, "height": 100,
   "actions": [], "states": ["showing", "visible"], "children": [
    {"role": "push button", "name": "Apply", "description": "", "x": 400, "y": 40, "width": 50, "height": 20,
     "actions": ["Press"], "states": ["enabled", "showing", "visible"], "children": []}]},
  {"role": "panel", "name": "Tool", "description": "", "x": 400, "y": 150, "width": 200, "height": 100,
   "actions": [], "states": ["enabled", "showing", "visible"], "children": [
    {"role": "push button", "name": "Discard", "description": "", "x": 400, "y": 150, "width": 50, "height": 20,
     "actions": [], "states": ["showing", "visible"], "children": []},
    {"role": "menu", "name": "Recent", "description": "", "x": 460, "y": 150, "width": 50, "height": 20,
     "actions": ["Press"], "states": ["enabled", "showing", "visible"], "children": [
      {"role": "menu item", "name": "Clear", "description": "", "x": 460, "y": 170, "width": 50, "height": 20,
       "actions": [], "states": ["showing", "visible"], "children": []}]},
    {"role": "text", "name": "Hostname:Port", "description": "", "x": 400, "y": 180, "width": 100, "height": 20,
     "actions": [], "states": ["enabled", "showing", "visible"], "children": []}]},
  {"role": "panel", "name": "Folded", "description": "", "x": 400, "y": 260, "width": 200, "height": 20,
   "actions": [], "states": ["enabled", "visible"], "children": [
    {"role": "label", "name": "Peeking", "description": "", "x": 400, "y": 260, "width": 50, "height": 20,
     "actions": [], "states": ["enabled", "showing", "visible"], "children": []}]}]},
 {"role": "frame", "name": "Dialog", "description": "", "x": 100, "y": 100, "width": 300, "height": 200,
  "actions": [], "states": [], "children": []}]})";

// faults is given the icon names "star-full" and "open"; a node named exactly like one of them is
// reported as named by an icon file. The list follows tree order, and a node with two faults gets
// two lines: the combo box's nameless text gives its state clash first, then its missing name.
TEST(ProgramDriverTree, FaultsAreListedWithTheirPaths)
{
    const std::optional<AccessibleTree> tree = AccessibleTree::fromJson(kFaultyTree);
    ASSERT_TRUE(tree);
    // Not expected here: "Scrolled away" and its link, which lie below the list's bottom edge (y
    // 220 against the list's end at 200), while "Said away" (y 140, inside the list) is a fault.
    // Also absent are the nameless label, the greyed "Discard" in the enabled tool, the greyed
    // "Clear" of the open menu, the named entry field, and the hidden "Folded" panel itself. Only
    // its showing child is reported.
    const QStringList expected = {
        QStringLiteral("frame 'Main' > push button 'Hidden': hidden, yet in the tree"),
        QStringLiteral("frame 'Main' > push button 'Flat': showing, without a size"),
        QStringLiteral("frame 'Main' > list 'Rows' > label 'Said away': hidden, yet in the tree"),
        QStringLiteral("frame 'Main' > push button 'star-full': named by an icon file"),
        QStringLiteral("frame 'Main' > check box '': a control without a name"),
        QStringLiteral("frame 'Main' > unknown 'Alarm': a role a screen reader cannot place"),
        QStringLiteral("frame 'Main' > combo box 'Mode' > text '': reads disabled inside the enabled combo box 'Mode'"),
        QStringLiteral("frame 'Main' > combo box 'Mode' > text '': a control without a name"),
        QStringLiteral("frame 'Main' > panel 'Greyed' > push button 'Apply': reads enabled inside the disabled panel "
                       "'Greyed'"),
        QStringLiteral("frame 'Main' > panel 'Folded' > label 'Peeking': reads showing inside the hidden panel "
                       "'Folded'"),
        QStringLiteral("frame 'Dialog': hidden, yet in the tree"),
    };
    // Joining both lists with newlines and comparing them as std::string makes a mismatch print
    // both texts line by line.
    EXPECT_EQ(tree->faults({QStringLiteral("star-full"), QStringLiteral("open")}).join(QLatin1Char('\n')).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString());
}

// A window whose tool page holds two controls that read alike (a check
// box and a combo box both named "Enabled"), two that differ by their
// description only, a hidden twin and a twin on a page of its own; the
// keyboard's focus in the command line while the page around it reads
// focused too.
const char kReadAlikeTree[] = R"({"found": true, "windows": [
 {"role": "frame", "name": "Main", "description": "", "x": 0, "y": 0, "width": 800, "height": 600,
  "actions": [], "states": ["enabled", "showing", "visible"], "children": [
  {"role": "push button", "name": "Apply", "description": "", "x": 10, "y": 10, "width": 50, "height": 20,
   "actions": ["Press"], "states": ["enabled", "showing", "visible"], "children": []},
  {"role": "panel", "name": "Tool", "description": "", "x": 0, "y": 40, "width": 800, "height": 500,
   "actions": [], "states": ["enabled", "focused", "showing", "visible"], "children": [
    {"role": "check box", "name": "Enabled", "description": "", "x": 10, "y": 50, "width": 50, "height": 20,
     "actions": ["Press"], "states": ["enabled", "showing", "visible"], "children": []},
    {"role": "combo box", "name": "Enabled", "description": "", "x": 10, "y": 80, "width": 50, "height": 20,
     "actions": ["Press"], "states": ["enabled", "showing", "visible"], "children": []},
    {"role": "push button", "name": "Show chart", "description": "ATune", "x": 10, "y": 110, "width": 20,
     "height": 20, "actions": ["Press"], "states": ["enabled", "showing", "visible"], "children": []},
    {"role": "push button", "name": "Show chart", "description": "Alarm", "x": 10, "y": 140, "width": 20,
     "height": 20, "actions": ["Press"], "states": ["enabled", "showing", "visible"], "children": []},
    {"role": "push button", "name": "Show chart", "description": "ATune", "x": 10, "y": 170, "width": 20,
     "height": 20, "actions": ["Press"], "states": ["enabled", "visible"], "children": []},
    {"role": "label", "name": "Enabled", "description": "", "x": 100, "y": 50, "width": 50, "height": 20,
     "actions": [], "states": ["enabled", "showing", "visible"], "children": []},
    {"role": "panel", "name": "Console", "description": "", "x": 0, "y": 300, "width": 800, "height": 200,
     "actions": [], "states": ["enabled", "showing", "visible"], "children": [
      {"role": "push button", "name": "Apply", "description": "", "x": 10, "y": 310, "width": 50, "height": 20,
       "actions": ["Press"], "states": ["enabled", "showing", "visible"], "children": []},
      {"role": "text", "name": "Command line", "description": "", "x": 10, "y": 340, "width": 200,
       "height": 20, "actions": [], "states": ["enabled", "focusable", "focused", "showing", "visible"],
       "children": []}]}]}]}]})";

// Two nodes carry "focused" (the Tool panel and the command line), which gives one fault for the
// count and one for the container. The combo box shares the check box's name on the same page, so
// it is reported and names the earlier control. The Show chart buttons differ by description or
// are not showing, the label 'Enabled' is not reported, and the two Apply buttons sit on different
// pages.
TEST(ProgramDriverTree, ControlsThatReadAlikeAndAStrayFocusAreFaults)
{
    const std::optional<AccessibleTree> tree = AccessibleTree::fromJson(kReadAlikeTree);
    ASSERT_TRUE(tree);
    const QString tool = QStringLiteral("frame 'Main' > panel 'Tool'");
    // The %1 markers are all replaced by the Tool panel's path, so each expected line names the
    // full path of both nodes involved.
    const QStringList expected = {
        QStringLiteral("2 nodes read focused: %1, %1 > panel 'Console' > text 'Command line'").arg(tool),
        tool + QStringLiteral(": a container reads focused"),
        tool + QStringLiteral(" > combo box 'Enabled': reads as %1 > check box 'Enabled' does").arg(tool),
    };
    // Both checks report them: a test that looks for unnamed controls only
    // meets them too.
    EXPECT_EQ(tree->faults({}).join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    // unnamedControls must return exactly the same three lines, so a driven test that checks only
    // for nameless controls still fails on a stray focus or controls that read alike.
    EXPECT_EQ(tree->unnamedControls().join(QLatin1Char('\n')).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString());
}

// The focus alone on the control the keyboard acts on, and controls of one
// name on pages of their own: nothing to report.
TEST(ProgramDriverTree, OneFocusedControlAndTwinsOnTwoPagesAreNoFault)
{
    // The tree is edited as text. The first replacement matches only the Tool panel's states,
    // because the command line's states include "focusable". That leaves one focused node.
    QByteArray json = kReadAlikeTree;
    json.replace(R"("states": ["enabled", "focused", "showing", "visible"])",
                 R"("states": ["enabled", "showing", "visible"])");
    // Renaming the combo box leaves "Enabled" to the check box and label only, so nothing on the
    // Tool page reads alike.
    json.replace(R"("role": "combo box", "name": "Enabled")", R"("role": "combo box", "name": "Disciplining mode")");
    // This fails the test if neither replacement found its text, which would otherwise silently
    // check the unchanged tree. It cannot tell whether both replacements applied.
    ASSERT_NE(json, QByteArray(kReadAlikeTree));
    const std::optional<AccessibleTree> tree = AccessibleTree::fromJson(json);
    ASSERT_TRUE(tree);
    // An empty join means faults returned nothing at all. The single focus on a focusable text and
    // same-named buttons on separate pages are both accepted.
    EXPECT_EQ(tree->faults({}).join(QLatin1Char('\n')).toStdString(), "");
}

// Each text must be refused with a reason. The top level must be an object with both "found" and
// "windows" keys. "cut short" takes kTree's first 100 bytes, which is not valid JSON.
TEST(ProgramDriverTree, TextsThatAreNoTreeAreRefused)
{
    const struct {
        const char* name;
        QByteArray json;
    } cases[] = {
        {"empty", ""},
        {"cut short", QByteArray(kTree).left(100)},
        {"no found flag", R"({"windows": []})"},
        {"no windows", R"({"found": false})"},
        {"an array", "[]"},
    };
    // SCOPED_TRACE names the failing case, and error is reset for each one, so a message left from
    // an earlier case cannot satisfy the check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(AccessibleTree::fromJson(c.json, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // A process the bus does not know.
    const std::optional<AccessibleTree> none = AccessibleTree::fromJson(R"({"found": false, "windows": []})");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->found());
    EXPECT_TRUE(none->unnamedControls().isEmpty());
}

// artifactFolder builds its path from the running test's suite and name, ending in
// /tests/artifacts/<suite>.<test>. The folder must already exist when it is returned.
TEST(ProgramDriverArtifacts, EachTestKeepsItsFilesInAFolderOfItsOwn)
{
    const QString folder = artifactFolder();
    EXPECT_TRUE(folder.endsWith(
        QStringLiteral("/tests/artifacts/ProgramDriverArtifacts.EachTestKeepsItsFilesInAFolderOfItsOwn")))
        << folder.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// refusal gives an empty string when the compiled QML may run, and otherwise a reason that names
// kSwitchOff. With no argument it checks the suite's own environment.
TEST(ProgramDriverEnvironment, OnlyTheCompiledQmlMayRun)
{
    QProcessEnvironment shipped;
    shipped.insert(QStringLiteral("HOME"), QStringLiteral("/home/user"));
    EXPECT_TRUE(compiledqml::refusal(shipped).isEmpty());
    // Any value switches the compiled code off, an empty one too.
    for (const QString& value : {QStringLiteral("1"), QStringLiteral("0"), QString()}) {
        // Each value starts from a fresh copy of the environment that holds only HOME, so only the
        // switch variable differs from the accepted case.
        QProcessEnvironment loaded = shipped;
        loaded.insert(QString::fromLatin1(compiledqml::kSwitchOff), value);
        // The check is for the variable's presence, not its value: an empty QString still sets the
        // variable, and "0" does not switch the compiled code back on.
        EXPECT_TRUE(compiledqml::refusal(loaded).contains(QLatin1String(compiledqml::kSwitchOff)))
            << value.toStdString();
    }
    // The suite itself runs in an environment that keeps the compiled QML.
    EXPECT_EQ(compiledqml::refusal().toStdString(), "");
}

// Read at once after each start, as the driver does: a start is reported
// before the new image's environment is laid out, so a single read of a busy
// machine's fresh process can come back empty.
TEST(ProgramDriverEnvironment, AStartedProcessEnvironmentIsReadBack)
{
    // The child gets a new environment built from scratch, so it holds only the two variables
    // inserted here.
    QProcessEnvironment env;
    env.insert(QStringLiteral("OSC_TEST_MARK"), QStringLiteral("a b=c"));
    // PATH is copied from the test's own environment.
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    // 200 starts give the race between the reported start and the laid-out environment many
    // chances to show; each start reads only once, the way the driver does.
    for (int start = 1; start <= 200; ++start) {
        QProcess process;
        process.setProcessEnvironment(env);
        // cat with no arguments waits on its standard input, so the process stays alive while its
        // environment is read.
        process.start(QStringLiteral("cat"), {});
        ASSERT_TRUE(process.waitForStarted());
        // readEnvironment reads the live process by its pid straight after waitForStarted, when
        // the race can occur.
        const QProcessEnvironment read = ProgramDriver::readEnvironment(process.processId());
        // Closing the write channel gives cat end of input, so it exits and waitForFinished
        // returns.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished());
        // The value holds a space and an '=', so a correct result shows that each entry is split
        // at its first '=' only. ASSERT stops at the first bad start and prints its number.
        ASSERT_EQ(read.value(QStringLiteral("OSC_TEST_MARK")).toStdString(), "a b=c") << "start " << start;
        // HOME was never given to the child, so finding it would mean the read saw an environment
        // other than the one set here.
        ASSERT_FALSE(read.contains(QStringLiteral("HOME"))) << "start " << start;
    }
}

} // namespace
