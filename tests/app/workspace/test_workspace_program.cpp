// The device workspace in the program, tried as a new user would: the
// program on an X server of its own, connected to a simulated Nimb on
// loopback, shows the tool buttons of the device test pack; Ctrl+2 switches
// from the program's placeholder tool to the pack's own page.

#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The window of the test (the fixture with the simulator's address in it).
QString writeWindow(const QString& folder, const QString& address)
{
    QFile fixture(QStringLiteral(OSC_WORKSPACE_FIXTURES "/WorkspaceWindow.qml"));
    if (!fixture.open(QIODevice::ReadOnly))
        return QString();
    QByteArray text = fixture.readAll();
    text.replace("@ADDRESS@", address.toUtf8());
    const QString path = folder + QStringLiteral("/WorkspaceWindow.qml");
    QFile window(path);
    if (!window.open(QIODevice::WriteOnly) || window.write(text) != text.size())
        return QString();
    return path;
}

TEST(DeviceWorkspaceProgram, ShowsThePacksToolsAndSwitchesByShortcut)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    // The pack lists these tools for this firmware.
    const SimProcess* simulator =
        driver.startSimulator(QStringLiteral("nimb"), {QStringLiteral("--version"), QStringLiteral("7.7.7")});
    ASSERT_NE(simulator, nullptr);
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString folder = QFileInfo(program).absolutePath();
    ASSERT_TRUE(copyTree(QStringLiteral(OSC_TEST_PACKS "/devtest"), folder + QStringLiteral("/packs/devtest")));
    QTemporaryDir windowFolder;
    ASSERT_TRUE(windowFolder.isValid());
    const QString window = writeWindow(windowFolder.path(), simulator->address());
    ASSERT_FALSE(window.isEmpty());

    ASSERT_TRUE(driver.start(program, {}, {{QStringLiteral("OSCILLARIUM_TEST_MAIN_WINDOW"), window}}));
    const unsigned long id = driver.waitForWindow();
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

} // namespace
