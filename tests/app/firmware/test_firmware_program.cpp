// The firmware page in the program, tried as a new user would: the program
// on an X server of its own, connected from its start page to a simulated
// Nimb on loopback, the page opened with its tool button; it takes a typed
// image path, asks before it upgrades, and shows the progress bar in the
// middle of the upload, which the simulator holds there; the clock comes
// back afterwards.

#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

constexpr int kUploadTimeoutMs = 120000;
constexpr int kProgressShownMs = 20000;
// Blocks the simulated boot loader takes before it holds the transfer.
constexpr int kHeldAfterBlocks = 8;

// An image the test pack describes as "Nimb clock firmware 9.1".
QString writeImage(const QString& folder)
{
    QByteArray bytes;
    while (bytes.size() < 48 * 1024)
        bytes += "FIRMWARE-" + QByteArray::number(bytes.size()) + ';';
    bytes += "?platform=nimb,target=nimb-clock,v=9.1";
    const QString path = folder + QStringLiteral("/clockfw_9.1.cfw");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

TEST(FirmwareProgram, AnUpgradeShowsItsProgressAndTheClockComesBack)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString stored = files.filePath(QStringLiteral("stored.bin"));
    // The pack lists the firmware page for this firmware.
    SimProcess* simulator = driver.startSimulator(QStringLiteral("nimb"),
                                                  {QStringLiteral("--version"), QStringLiteral("6.6.6"),
                                                   QStringLiteral("--set"), QStringLiteral("image_path=") + stored});
    ASSERT_NE(simulator, nullptr);
    const QString image = writeImage(files.path());
    ASSERT_FALSE(image.isEmpty());
    const QString program = driver.stageWith(QByteArray(), {QStringLiteral("devtest")});
    ASSERT_FALSE(program.isEmpty());

    ASSERT_TRUE(driver.start(program));
    const unsigned long id = driver.waitForWindow();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(id)}));
    ASSERT_TRUE(driver.connectFromStartPage(simulator->address()));
    const std::optional<AccessibleNode> tool =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Upgrade Firmware"));
    ASSERT_TRUE(tool);
    ASSERT_TRUE(driver.click(tool->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("heading"), QStringLiteral("Upgrade Firmware")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), simulator->address()));

    // The path typed and entered names the image.
    const std::optional<AccessibleNode> field =
        driver.waitForNode(QStringLiteral("text"), QStringLiteral("Click [Browse] to choose a file"));
    ASSERT_TRUE(field);
    ASSERT_TRUE(driver.click(field->centre()));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), image}));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("Nimb clock firmware 9.1")));
    std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->unnamedControls().join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();
    driver.screenshot(QStringLiteral("named.png"), driver.x().geometry(id));

    // The receiver holds the transfer after a few blocks, so that the test
    // sees it under way however busy the machine is.
    ASSERT_TRUE(simulator->control(
        {{QStringLiteral("cmd"), QStringLiteral("xmodem-hold")}, {QStringLiteral("blocks"), kHeldAfterBlocks}}));

    // Upgrade asks first.
    const std::optional<AccessibleNode> upgrade =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Upgrade"));
    ASSERT_TRUE(upgrade);
    ASSERT_TRUE(driver.click(upgrade->centre()));
    const std::optional<AccessibleNode> confirm =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Start Upgrade"));
    ASSERT_TRUE(confirm);
    driver.screenshot(QStringLiteral("confirmation.png"), driver.x().geometry(id));
    ASSERT_TRUE(driver.click(confirm->centre()));

    ASSERT_TRUE(simulator->waitForEvent(QStringLiteral("xmodem"), kUploadTimeoutMs,
                                        QJsonObject{{QStringLiteral("state"), QStringLiteral("held")}}));
    tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    const AccessibleNode* bar = tree->find(QStringLiteral("progress bar"), QStringLiteral("Upgrade progress"));
    ASSERT_NE(bar, nullptr) << tree->text().toStdString();
    // The bar is drawn: its filled part stands out of the groove once the
    // blocks acknowledged so far have reached the page.
    const QRect barExtents = bar->extents;
    int colours = 0;
    QElapsedTimer timer;
    timer.start();
    while (colours <= 1 && timer.elapsed() < kProgressShownMs) {
        const QImage picture(driver.screenshot(QStringLiteral("uploading.png"), driver.x().geometry(id)));
        ASSERT_FALSE(picture.isNull());
        colours = distinctColours(picture.copy(barExtents));
        if (colours <= 1)
            QThread::msleep(100);
    }
    EXPECT_GT(colours, 1) << bar->label().toStdString();
    for (const QJsonObject& event : simulator->events())
        EXPECT_NE(event.value(QStringLiteral("state")).toString(), QStringLiteral("done"));
    ASSERT_TRUE(
        simulator->control({{QStringLiteral("cmd"), QStringLiteral("xmodem-hold")}, {QStringLiteral("blocks"), 0}}));

    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("Upload complete."), kUploadTimeoutMs));
    EXPECT_TRUE(simulator->waitForEvent(QStringLiteral("xmodem"), 10000,
                                        QJsonObject{{QStringLiteral("state"), QStringLiteral("done")}}));
    // Automatic reconnection brings the clock back.
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("Connected Device:"), kUploadTimeoutMs));
    driver.screenshot(QStringLiteral("done.png"), driver.x().geometry(id));

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
