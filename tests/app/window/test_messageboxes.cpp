// The program's message boxes tried as a user meets them: two telemetry
// files named on the command line that fail to open each leave a box that
// stays, whatever the user clicks or presses, until its OK; a telemetry
// file the readers refuse, a pack archive named on the command line that
// is refused, and a folder named there with nothing to open in it, each
// say why in a box of their own; and in the dark theme the question before
// an install is dark too.
// Screenshots of each step are kept for review.

#include "tests/app/packs/PackTestSupport.h"
#include "tests/app/window/PageChecks.h"
#include "tests/session/SqliteCli.h"
#include "tests/support/ProgramDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Boxes shown: the run is not the unattended one the driver starts by
// default.
const QMap<QString, QString> kInteractive{{QStringLiteral("OSCILLARIUM_NONINTERACTIVE"), QStringLiteral("0")}};

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Whether a showing label of that name is in the tree now.
bool showsLabel(ProgramDriver& driver, const QString& name)
{
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    return tree && tree->find(QStringLiteral("label"), name) != nullptr;
}

// Polls until the label shows (or is gone); whether it came to that.
bool waitForLabel(ProgramDriver& driver, const QString& name, bool shown)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        if (showsLabel(driver, name) == shown)
            return true;
        QThread::msleep(200);
    }
    return false;
}

// The first showing node whose name the pattern matches, polled for; its
// name, or an empty text after the time.
QString waitForName(ProgramDriver& driver, const QRegularExpression& pattern)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        if (const std::optional<AccessibleTree> tree = driver.accessibleTree()) {
            const QStringList names = tree->namesMatching(pattern);
            if (!names.isEmpty())
                return names.first();
        }
        QThread::msleep(200);
    }
    return {};
}

// The extents of the window of the tree (a box is a window of its own)
// that holds the point; null when none does.
QRect windowAround(ProgramDriver& driver, const QPoint& point)
{
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    QRect found;
    if (tree) {
        for (const AccessibleNode& window : tree->windows()) {
            if (window.extents.contains(point))
                found = window.extents;
        }
    }
    return found;
}

void collectLabels(const AccessibleNode& node, QStringList& out)
{
    if (node.role == QLatin1String("label") && node.isShowing())
        out.append(node.name);
    for (const AccessibleNode& child : node.children)
        collectLabels(child, out);
}

// The names of the showing labels of the window of the tree (the last
// listed, as windowAround) that holds the point.
QStringList labelsAround(const AccessibleTree& tree, const QPoint& point)
{
    const AccessibleNode* around = nullptr;
    for (const AccessibleNode& window : tree.windows()) {
        if (window.extents.contains(point))
            around = &window;
    }
    QStringList labels;
    if (around)
        collectLabels(*around, labels);
    return labels;
}

TEST(MessageBoxes, TwoFilesThatFailToOpenKeepTheirBoxesUntilOk)
{
    ProgramDriver::Options options{.windowManager = true, .accessibility = true};
    // The window may come up on a file's tab.
    options.firstTabs = QStringLiteral("(Start|first\\.otdb|second\\.otd)");
    ProgramDriver driver(options);
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString first = driver.home() + QStringLiteral("/first.otdb");
    const QString second = driver.home() + QStringLiteral("/second.otd");
    ASSERT_TRUE(writeText(first, "this is no database\n"));
    ASSERT_TRUE(writeText(second, "nor is this a data file\n"));

    ASSERT_TRUE(driver.start(program, {first, second}));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    const QRect frame = driver.x().geometry(window);
    // Each box names its file.
    ASSERT_TRUE(waitForLabel(driver, first, true));
    ASSERT_TRUE(waitForLabel(driver, second, true));
    driver.screenshot(QStringLiteral("two-boxes.png"), frame);

    // The user clicks another tab, then tries the keys that switch tabs.
    const std::optional<AccessibleNode> start = driver.waitForNode(QStringLiteral("page tab"), QStringLiteral("Start"));
    ASSERT_TRUE(start);
    ASSERT_TRUE(driver.click(start->centre()));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Tab")}));
    ASSERT_TRUE(driver.click(QPoint(frame.left() + frame.width() / 8, frame.bottom() - 20)));
    // Both boxes are still there: each tree read sees both names.
    for (int read = 0; read < 3; ++read) {
        EXPECT_TRUE(showsLabel(driver, first)) << "the first box went unanswered";
        EXPECT_TRUE(showsLabel(driver, second)) << "the second box went unanswered";
        QThread::msleep(300);
    }
    driver.screenshot(QStringLiteral("boxes-after-clicks.png"), frame);

    // OK answers the box on top; the other stays until its own OK.
    std::optional<AccessibleNode> ok = driver.waitForNode(QStringLiteral("push button"), QStringLiteral("OK"));
    ASSERT_TRUE(ok);
    ASSERT_TRUE(driver.click(ok->centre()));
    QElapsedTimer clock;
    clock.start();
    while (showsLabel(driver, first) && showsLabel(driver, second) && clock.elapsed() < ProgramDriver::kNodeTimeoutMs)
        QThread::msleep(200);
    const bool firstLeft = showsLabel(driver, first);
    const bool secondLeft = showsLabel(driver, second);
    EXPECT_NE(firstLeft, secondLeft) << "one OK must answer exactly one box";
    driver.screenshot(QStringLiteral("one-box-left.png"), frame);
    ok = driver.waitForNode(QStringLiteral("push button"), QStringLiteral("OK"));
    ASSERT_TRUE(ok);
    ASSERT_TRUE(driver.click(ok->centre()));
    EXPECT_TRUE(waitForLabel(driver, first, false));
    EXPECT_TRUE(waitForLabel(driver, second, false));

    // Answered, the window takes clicks again: the start tab comes forward.
    ASSERT_TRUE(driver.click(start->centre()));
    clock.restart();
    while (!driver.x().title(window).endsWith(QLatin1String(" - Start")) &&
           clock.elapsed() < ProgramDriver::kNodeTimeoutMs)
        QThread::msleep(200);
    EXPECT_TRUE(driver.x().title(window).endsWith(QLatin1String(" - Start"))) << driver.x().title(window).toStdString();

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// An error box met with a screen reader: a dialog named by its title whose
// OK holds the keyboard, the one node that reads focused, beside the
// message; answered with Enter, it leaves the focus on a control that shows
// (the page the keyboard was on before may have gone out of sight).
TEST(MessageBoxes, AnErrorBoxTakesTheFocusAndGivesItBackToAShownControl)
{
    ProgramDriver::Options options{.windowManager = true, .accessibility = true};
    options.firstTabs = QStringLiteral("(Start|broken\\.otdb)");
    ProgramDriver driver(options);
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString file = driver.home() + QStringLiteral("/broken.otdb");
    ASSERT_TRUE(writeText(file, "this is no database\n"));

    ASSERT_TRUE(driver.start(program, {file}, kInteractive));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    const QString okLabel = QStringLiteral("push button 'OK'");
    std::optional<AccessibleTree> tree;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        tree = driver.accessibleTree();
        if (tree && focusedLabels(*tree).contains(okLabel))
            break;
        QThread::msleep(200);
    }
    ASSERT_TRUE(tree);
    EXPECT_EQ(focusedLabels(*tree).join(QLatin1String(", ")).toStdString(), okLabel.toStdString())
        << tree->text().toStdString();
    // The box is a dialog of its title, with the message and the OK that
    // has the focus.
    const AccessibleNode* box = tree->find(QStringLiteral("dialog"), QStringLiteral("Open Failed"));
    ASSERT_NE(box, nullptr) << tree->text().toStdString();
    QStringList inBox;
    collectLabels(*box, inBox);
    EXPECT_TRUE(inBox.contains(file)) << inBox.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(inBox.contains(QStringLiteral("Invalid file format"))) << inBox.join(QLatin1Char('\n')).toStdString();
    const std::vector<const AccessibleNode*> focused = focusedNodes(*tree);
    ASSERT_EQ(focused.size(), 1u);
    EXPECT_TRUE(box->extents.contains(focused.front()->extents)) << "the focused OK lies outside the box";
    driver.screenshot(QStringLiteral("box-focused.png"), driver.x().geometry(window));

    // Enter answers it; the focus lands on a control that shows.
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitForLabel(driver, file, false));
    clock.restart();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        tree = driver.accessibleTree();
        if (tree && !focusedNodes(*tree).empty())
            break;
        QThread::msleep(200);
    }
    ASSERT_TRUE(tree);
    const std::vector<const AccessibleNode*> after = focusedNodes(*tree);
    ASSERT_EQ(after.size(), 1u) << focusedLabels(*tree).join(QLatin1String(", ")).toStdString() << "\n"
                                << tree->text().toStdString();
    EXPECT_TRUE(after.front()->isShowing()) << after.front()->label().toStdString();
    EXPECT_NE(after.front()->role.toStdString(), "panel") << after.front()->label().toStdString();
    driver.screenshot(QStringLiteral("box-answered.png"), driver.x().geometry(window));

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// Telemetry files the readers refuse rather than open as data they do not
// hold (a line longer than the readers take, a database whose tables hold
// values of the wrong kinds), a file no series can be read from (another
// separator) and a FIFO, which a read would wait on for good: the file's box
// and its tab say why, and the program ends as its window closes.
TEST(MessageBoxes, RefusedTelemetryFilesSayWhy)
{
    ProgramDriver::Options options{.windowManager = true, .accessibility = true};
    options.firstTabs = QStringLiteral("(Start|long-line\\.csv|wrong-kinds\\.otdb|semicolons\\.csv|capture\\.csv)");
    ProgramDriver driver(options);
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString longLine = driver.home() + QStringLiteral("/long-line.csv");
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSC_TEST_DATA "/telemetry/long-line.csv"), longLine));
    const QString wrongKinds = driver.home() + QStringLiteral("/wrong-kinds.otdb");
    QFile sql(QStringLiteral(OSC_TEST_DATA "/telemetry/wrong-kinds.sql"));
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
    ASSERT_EQ(SqliteCli::run(wrongKinds, QString::fromUtf8(sql.readAll())), QString());
    const QString semicolons = driver.home() + QStringLiteral("/semicolons.csv");
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSC_TEST_DATA "/telemetry/semicolons.csv"), semicolons));
    const QString fifo = driver.home() + QStringLiteral("/capture.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const struct {
        QString file;
        QString reason;
    } cases[] = {
        {longLine, QStringLiteral("Invalid file format")},
        {wrongKinds, QStringLiteral("Invalid file format")},
        {semicolons, QStringLiteral("No series could be read from the file")},
        {fifo, QStringLiteral("Not a regular file")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ASSERT_TRUE(driver.start(program, {c.file}, kInteractive));
        const unsigned long window = driver.waitForWindow();
        ASSERT_NE(window, 0u);
        // The box names the file and the reason; the tab's header repeats it.
        ASSERT_TRUE(waitForLabel(driver, c.file, true));
        const std::optional<AccessibleNode> ok =
            driver.waitForNode(QStringLiteral("push button"), QStringLiteral("OK"));
        ASSERT_TRUE(ok);
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        ASSERT_TRUE(tree);
        const QStringList inBox = labelsAround(*tree, ok->centre());
        EXPECT_TRUE(inBox.contains(c.file)) << tree->text().toStdString();
        EXPECT_TRUE(inBox.contains(c.reason)) << tree->text().toStdString();
        EXPECT_EQ(tree->namesMatching(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(c.reason) +
                                                         QLatin1Char('$')))
                      .size(),
                  2)
            << tree->text().toStdString();
        driver.screenshot(QStringLiteral("refused-%1.png").arg(QFileInfo(c.file).fileName()),
                          driver.x().geometry(window));
        ASSERT_TRUE(driver.click(ok->centre()));
        EXPECT_TRUE(waitForLabel(driver, c.file, false));

        ASSERT_TRUE(driver.closeWindow(window));
        const ProgramRun run = driver.waitForEnd();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_EQ(run.log.filter(QStringLiteral("Failed to open %1: %2").arg(c.file, c.reason)).size(), 1)
            << run.log.join(QLatin1Char('\n')).toStdString();
    }
}

// A database some of whose points go back in time: it opens with the points
// that move forward, and a box says, with the file's name, how many of each
// series were left out and why.
TEST(MessageBoxes, AFileOpenedWithoutSomeOfItsPointsSaysWhatWasLeftOut)
{
    ProgramDriver::Options options{.windowManager = true, .accessibility = true};
    options.firstTabs = QStringLiteral("(Start|back-in-time\\.otdb)");
    ProgramDriver driver(options);
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString file = driver.home() + QStringLiteral("/back-in-time.otdb");
    QFile sql(QStringLiteral(OSC_TEST_DATA "/telemetry/back-in-time.sql"));
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
    ASSERT_EQ(SqliteCli::run(file, QString::fromUtf8(sql.readAll())), QString());

    ASSERT_TRUE(driver.start(program, {file}, kInteractive));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(waitForLabel(driver, file, true));
    const std::optional<AccessibleNode> ok = driver.waitForNode(QStringLiteral("push button"), QStringLiteral("OK"));
    ASSERT_TRUE(ok);
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    const QStringList inBox = labelsAround(*tree, ok->centre());
    EXPECT_TRUE(inBox.contains(QStringLiteral("Data Left Out"))) << tree->text().toStdString();
    EXPECT_TRUE(inBox.contains(file)) << tree->text().toStdString();
    const QString told = inBox.filter(QStringLiteral("were left out")).join(QLatin1Char('\n'));
    for (const char* series : {"Freq", "Phase"}) {
        EXPECT_TRUE(told.contains(QStringLiteral("20 of the 200 points of series '%1' were left out: they do not "
                                                 "move forward in time.")
                                      .arg(QLatin1String(series))))
            << told.toStdString();
    }
    // Nothing failed: the page shows the file, not a reason it did not open.
    EXPECT_TRUE(tree->namesMatching(QRegularExpression(QStringLiteral("^Open Failed$"))).isEmpty())
        << tree->text().toStdString();
    driver.screenshot(QStringLiteral("left-out.png"), driver.x().geometry(window));
    ASSERT_TRUE(driver.click(ok->centre()));
    EXPECT_TRUE(waitForLabel(driver, file, false));

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// An archive named on the command line that is no pack to install: the box
// names the file and the reason, the question is never asked.
TEST(MessageBoxes, ARefusedPackOnTheCommandLineIsToldOf)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString hostile = driver.home() + QStringLiteral("/hostile");
    const packtest::ToolResult made =
        packtest::runTool(packtest::pythonTool(),
                          {QDir(packtest::fixtures()).filePath(QStringLiteral("make_hostile_archives.py")), hostile});
    ASSERT_EQ(made.exitCode, 0) << made.output.constData();

    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"huge.opz", "Pack is too large: more than 1024 MB unpacked"},
        {"not-a-zip.opz", "Invalid file format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString archive = hostile + QLatin1Char('/') + QLatin1String(c.file);
        const QSet<QString> before = listing(driver.configFolder());
        ASSERT_TRUE(driver.start(program, {archive}, kInteractive));
        const QString text = QStringLiteral("%1\n\n%2").arg(QLatin1String(c.file), QLatin1String(c.reason));
        const QString shown = waitForName(driver, QRegularExpression(QRegularExpression::escape(c.reason)));
        EXPECT_EQ(shown, text);
        const std::optional<AccessibleNode> ok =
            driver.waitForNode(QStringLiteral("push button"), QStringLiteral("OK"));
        ASSERT_TRUE(ok);
        // Told, not asked.
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->find(QStringLiteral("push button"), QStringLiteral("Yes")), nullptr);
        driver.screenshot(QStringLiteral("refused-%1.png").arg(QLatin1String(c.file)),
                          windowAround(driver, ok->centre()));
        ASSERT_TRUE(driver.click(ok->centre()));

        const unsigned long window = driver.waitForWindow();
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(driver.closeWindow(window));
        const ProgramRun run = driver.waitForEnd();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_EQ(run.log.filter(QStringLiteral("not installed: %1").arg(QLatin1String(c.reason))).size(), 1)
            << run.log.join(QLatin1Char('\n')).toStdString();
        // Nothing was installed.
        QSet<QString> added = listing(driver.configFolder());
        added.subtract(before);
        for (const QString& path : std::as_const(added))
            EXPECT_FALSE(path.startsWith(QLatin1String("packs"))) << path.toStdString();
    }
}

// A folder named on the command line (handled as one dropped on the
// window) that holds no telemetry file: a box says that nothing in it could
// be opened, titled as a file's failure is, until its OK; then the window.
TEST(MessageBoxes, AFolderWithNothingToOpenOnTheCommandLineIsToldOf)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString folder = driver.home() + QStringLiteral("/notes");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/empty")));
    ASSERT_TRUE(writeText(folder + QStringLiteral("/readme.txt"), "no telemetry here\n"));

    ASSERT_TRUE(driver.start(program, {folder}, kInteractive));
    const QString text = QStringLiteral("Nothing in \"%1\" could be opened").arg(folder);
    EXPECT_EQ(waitForName(driver, QRegularExpression(QStringLiteral("^Nothing in "))), text);
    const std::optional<AccessibleNode> ok = driver.waitForNode(QStringLiteral("push button"), QStringLiteral("OK"));
    ASSERT_TRUE(ok);
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    QStringList titles;
    for (const AccessibleNode& window : tree->windows()) {
        if (window.extents.contains(ok->centre()))
            titles.append(window.name);
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("Open Failed"))) << tree->text().toStdString();
    driver.screenshot(QStringLiteral("nothing-to-open.png"), windowAround(driver, ok->centre()));
    ASSERT_TRUE(driver.click(ok->centre()));

    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// In the dark theme the question before an install is dark, and names the
// pack, its version and its unpacked size; No leaves it uninstalled.
TEST(MessageBoxes, ThePackQuestionFollowsTheDarkTheme)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    QTemporaryDir folder;
    const QString settings = folder.filePath(QStringLiteral("app.nvd"));
    ASSERT_TRUE(writeText(settings, "app.lightDarkTheme := 1\n"));
    const QString program = driver.stage(settings);
    ASSERT_FALSE(program.isEmpty());
    const QString archive = driver.home() + QStringLiteral("/abc.opz");
    ASSERT_TRUE(packtest::zipFolder(QDir(packtest::fixtures()).filePath(QStringLiteral("abc")), archive));

    ASSERT_TRUE(driver.start(program, {archive}, kInteractive));
    const QString question = waitForName(driver, QRegularExpression(QStringLiteral("^Install this device support")));
    ASSERT_FALSE(question.isEmpty());
    EXPECT_TRUE(question.contains(QStringLiteral("Pack: abc\nVersion: 2.39.1.0\nUnpacked size: ")))
        << question.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Unpacked size: [0-9.]+ (bytes|KB)\n")).match(question).hasMatch())
        << question.toStdString();
    const std::optional<AccessibleNode> no = driver.waitForNode(QStringLiteral("push button"), QStringLiteral("No"));
    ASSERT_TRUE(no);
    // The box around its buttons: dark, as the window is.
    const QRect box = windowAround(driver, no->centre());
    ASSERT_FALSE(box.isNull());
    const QString shot = driver.screenshot(QStringLiteral("pack-question-dark.png"), box);
    EXPECT_LT(meanLightness(QImage(shot).copy(box)), 0.4) << "the question is light";
    ASSERT_TRUE(driver.click(no->centre()));

    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(program).absolutePath() + QStringLiteral("/packs/abc-v2.39.1.0")));
}

} // namespace
