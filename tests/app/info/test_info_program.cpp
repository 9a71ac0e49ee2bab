// The device information and notes pages in the program, tried as a new
// user would: the program on an X server of its own connects to a simulated
// clock whose pack lists both pages; each page is selected with the mouse
// and kept as a screenshot.

#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(InfoPagesProgram, AClockShowsItsDeviceAndItsNotes)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    ProgramDriver driver({.screen = QStringLiteral("1280x800x24"), .windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    // The pack lists both pages for this firmware.
    SimProcess* simulator =
        driver.startSimulator(QStringLiteral("nimb"), {QStringLiteral("--version"), QStringLiteral("6.6.7"),
                                                       QStringLiteral("--serial"), QStringLiteral("6.6.7")});
    ASSERT_NE(simulator, nullptr);
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString folder = QFileInfo(program).absolutePath();
    ASSERT_TRUE(copyTree(QStringLiteral(OSC_TEST_PACKS "/devtest"), folder + QStringLiteral("/packs/devtest")));
    // The test pack has no picture of the clock: the page falls back to its own.
    driver.expectQmlMessage(QStringLiteral("Cannot open: file://") + folder +
                            QStringLiteral("/packs/devtest/images/device-nimb-256.png"));
    const QString window = writeAddressedWindow(QStringLiteral(OSC_WORKSPACE_FIXTURES "/WorkspaceWindow.qml"),
                                                files.path() + QStringLiteral("/InfoWindow.qml"), simulator->address());
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(driver.start(program, {}, {{QStringLiteral("OSCILLARIUM_TEST_MAIN_WINDOW"), window}}));
    const unsigned long id = driver.waitForWindow();
    ASSERT_NE(id, 0u);
    const QRect frame = driver.x().geometry(id);

    // The information page: the device's own values and its pack.
    const std::optional<AccessibleNode> info =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Device Information"));
    ASSERT_TRUE(info);
    ASSERT_TRUE(driver.click(info->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("link"), QStringLiteral("Product Homepage")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("6.6.7")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("devtest V2.39.0")));
    // The built-in picture takes the pack's place once the pack's fails to
    // load: the picture's box grows to it.
    bool pictured = false;
    for (int attempt = 0; attempt < 100 && !pictured; ++attempt) {
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        const AccessibleNode* picture =
            tree ? tree->find(QStringLiteral("image"), QStringLiteral("Device picture")) : nullptr;
        pictured = picture && picture->extents.height() >= 128;
        if (!pictured)
            QThread::msleep(100);
    }
    EXPECT_TRUE(pictured);
    driver.screenshot(QStringLiteral("device-information.png"), frame);

    // The notes page, in viewing mode.
    const std::optional<AccessibleNode> notes =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Notes"));
    ASSERT_TRUE(notes);
    ASSERT_TRUE(driver.click(notes->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Edit")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("link"), QStringLiteral("https://commonmark.org/help/")));
    driver.screenshot(QStringLiteral("notes.png"), frame);

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
