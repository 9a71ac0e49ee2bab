// The main window driven as a user drives it, from a staged program folder
// on a 1920 x 1080 screen: with the mouse through the window's own menu bar,
// and through its accessibility tree, as a screen reader sees and works it.

#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kTitle = QStringLiteral("Oscillarium™ Software");

bool processExists(qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }

// The rows of a one-pixel column of the window that differ from the same
// column at another time: how much of it the console covers.
int differingRows(const QImage& column, const QImage& reference)
{
    int rows = 0;
    for (int y = 0; y < column.height() && y < reference.height(); ++y)
        rows += column.pixel(0, y) != reference.pixel(0, y) ? 1 : 0;
    return rows;
}

// Polls the column until it has stopped changing (the animation has ended)
// and gives its last look; null after the time.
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

    // The frame is named by the window title, the menu bar lists "File".
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("frame"), kTitle));
    std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    const AccessibleNode* bar = tree->find(QStringLiteral("menu bar"), QString());
    ASSERT_NE(bar, nullptr) << tree->text().toStdString();
    QStringList titles;
    for (const AccessibleNode& title : bar->children)
        titles.append(title.name);
    EXPECT_EQ(titles, QStringList{QStringLiteral("File")});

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

// The start session's tab frame: the console opened and closed by its
// shortcut, with screenshots of it open and in the middle of its closing
// animation, caught by stopping the program while a column of the window
// shows the console partly gone.
TEST(MainWindow, TheStartTabsConsoleOpensAndCloses)
{
    ProgramDriver driver({.windowManager = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString frameWindow = QStringLiteral(OSC_WINDOW_FIXTURES "/FrameWindow.qml");
    ASSERT_TRUE(driver.start(program, {}, {{QStringLiteral("OSCILLARIUM_TEST_MAIN_WINDOW"), frameWindow}}));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));

    XClient& x = driver.x();
    const QRect frame = x.geometry(window);
    // Through the console log's scroll bar at the right edge, drawn over
    // the whole height of the log, which is as white as the page.
    const QRect column(frame.width() - 4, 0, 1, frame.height());
    const QImage closed = settledColumn(x, window, column);
    ASSERT_FALSE(closed.isNull());
    const QStringList toggle{QStringLiteral("key"), QStringLiteral("ctrl+grave")};

    ASSERT_TRUE(driver.xdotool(toggle));
    const QImage open = settledColumn(x, window, column);
    const int openRows = differingRows(open, closed);
    // The console opens at its least height: its log's scroll bar is some
    // 45 rows tall.
    ASSERT_GT(openRows, 30) << "the console did not open";
    driver.screenshot(QStringLiteral("console-open.png"), frame);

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

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
