// The main window driven as a user drives it, from a staged program folder
// on a 1920 x 1080 screen: with the mouse through the window's own menu bar,
// and through its accessibility tree, as a screen reader sees and works it.

#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kTitle = QStringLiteral("Oscillarium™ Software");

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

} // namespace
