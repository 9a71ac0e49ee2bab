// The device and file pages in the program's window, on an X server, opened
// one at a time as a user opens them (a device connected from the start
// page, a file through File > Open Telemetry...) and worked with the mouse
// through the accessibility tree. Each state of interest is kept as a
// screenshot for review: a device connecting, failed, paused, connected and
// uploading; a file loading and failed. States that pass quickly (a
// detection, a load) are held for the picture by stopping the program; the
// upload is held by the simulated clock.

#include "tests/app/window/PageChecks.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A loopback port that nothing listens on (it was free a moment ago).
QString unusedAddress()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return QString();
    return QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
}

// A serial line on which nothing answers: the program scans every line
// setting of the family before it gives up, so its first attempt lasts
// several seconds.
class SilentLine
{
public:
    SilentLine() : m_master(::posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_path = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~SilentLine()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    SilentLine(const SilentLine&) = delete;
    SilentLine& operator=(const SilentLine&) = delete;

    QString path() const { return m_path; }

private:
    int m_master;
    QString m_path;
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A telemetry file that takes the program a while to read.
bool writeLargeTelemetry(const QString& path, int rows)
{
    QByteArray text = "Freq,Temp,Level\n";
    text.reserve(rows * 24);
    for (int i = 0; i < rows; ++i)
        text += QByteArray::number(10.0 + i * 1e-6, 'f', 6) + ',' + QByteArray::number(20 + i % 7) + ',' +
                QByteArray::number(i % 1000) + '\n';
    return writeFile(path, text);
}

// Stops the program while the screenshot is taken, so that a passing state
// is still on the screen.
QString heldScreenshot(ProgramDriver& driver, const QString& name, const QRect& window)
{
    ::kill(pid_t(driver.processId()), SIGSTOP);
    const QString shot = driver.screenshot(name, window);
    ::kill(pid_t(driver.processId()), SIGCONT);
    return shot;
}

// An image the test pack describes as "Nimb clock firmware 9.1", long
// enough for the simulated clock to hold its transfer in the middle.
bool writeImage(const QString& path)
{
    QByteArray bytes;
    while (bytes.size() < 16 * 1024)
        bytes += "FIRMWARE-" + QByteArray::number(bytes.size()) + ';';
    bytes += "?platform=nimb,target=nimb-clock,v=9.1";
    return writeFile(path, bytes);
}

// Opens a telemetry file as a user does: File > Open Telemetry... in the
// window's menu bar, the path typed into the dialog's path field (Ctrl+L
// shows it in place of the folder's buttons), Enter.
::testing::AssertionResult openTelemetry(ProgramDriver& driver, const QString& path)
{
    const QString title = QStringLiteral("Open Telemetry File...");
    if (!driver.clickNode(QStringLiteral("menu bar"), QStringLiteral("File")) ||
        !driver.clickNode(QStringLiteral("menu item"), QStringLiteral("Open Telemetry...")))
        return ::testing::AssertionFailure() << "File > Open Telemetry... could not be chosen";
    if (!driver.waitForNode(QStringLiteral("label"), title))
        return ::testing::AssertionFailure() << "no open dialog";
    if (!driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+l"), QStringLiteral("ctrl+a")}) ||
        !driver.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), path}) ||
        !driver.xdotool({QStringLiteral("key"), QStringLiteral("Return")}))
        return ::testing::AssertionFailure() << "the open dialog took no path";
    // Not waited for until the dialog has gone: a look at the whole window
    // takes seconds on a busy machine, longer than a file may be loading.
    return ::testing::AssertionSuccess();
}

TEST(SessionPages, DeviceAndFilePagesAsTheUserSeesThem)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString image = files.filePath(QStringLiteral("clockfw_9.1.cfw"));
    ASSERT_TRUE(writeImage(image));
    const QString large = files.filePath(QStringLiteral("long-run.csv"));
    ASSERT_TRUE(writeLargeTelemetry(large, 4000000));
    const QString broken = files.filePath(QStringLiteral("broken.otdb"));
    ASSERT_TRUE(writeFile(broken, "this is no telemetry\n"));

    ProgramDriver driver({.screen = QStringLiteral("1280x800x24"), .windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const SilentLine silent;
    ASSERT_FALSE(silent.path().isEmpty());
    const SimProcess* tarn = driver.startSimulator(QStringLiteral("tarn"));
    // The test pack gives this firmware the firmware page.
    SimProcess* nimb = driver.startSimulator(
        QStringLiteral("nimb"), {QStringLiteral("--version"), QStringLiteral("6.6.6"), QStringLiteral("--set"),
                                 QStringLiteral("image_path=") + files.filePath(QStringLiteral("got.bin"))});
    ASSERT_TRUE(tarn && nimb);
    const QString unused = unusedAddress();
    ASSERT_FALSE(unused.isEmpty());

    // The start page connects in Tarn mode, the user's last choice.
    const QString program = driver.stageWith("app.detectHint := 8\n", {QStringLiteral("devtest")});
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    const QRect frame = driver.x().geometry(window);
    const auto label = [&](const QString& text) { return driver.waitForNode(QStringLiteral("label"), text); };
    const auto button = [&](const QString& text) { return driver.waitForNode(QStringLiteral("push button"), text); };
    // Each device from the start page, whose tab the connect leaves.
    const auto connectTo = [&](const QString& address) {
        return driver.clickNode(QStringLiteral("page tab"), QStringLiteral("Start")) &&
               driver.connectFromStartPage(address);
    };

    // Nothing listens: the error shows.
    ASSERT_TRUE(driver.connectFromStartPage(unused));
    // The error report is an alert, which a screen reader speaks as it shows.
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("alert"), QStringLiteral("Connect failed")));
    ASSERT_TRUE(label(QStringLiteral("Connecting to")));
    driver.screenshot(QStringLiteral("device-failed.png"), frame);
    // Paused by the user.
    const std::optional<AccessibleNode> pause = button(QStringLiteral("Pause Reconnecting"));
    ASSERT_TRUE(pause);
    ASSERT_TRUE(driver.click(pause->centre()));
    ASSERT_TRUE(button(QStringLiteral("Reconnect")));
    ASSERT_TRUE(label(QStringLiteral("Connect to")));
    ASSERT_TRUE(button(QStringLiteral("Connect in terminal mode")));
    driver.screenshot(QStringLiteral("device-paused.png"), frame);

    // A line that never answers: the first attempt, with the port's state
    // (looked for first: it shows only until the attempt gives up).
    ASSERT_TRUE(connectTo(silent.path()));
    ASSERT_TRUE(label(QStringLiteral("Detecting...")));
    ASSERT_TRUE(button(QStringLiteral("Pause Reconnecting")));
    ASSERT_TRUE(label(QStringLiteral("Connecting to")));
    ASSERT_TRUE(label(QStringLiteral("Tarn")));
    heldScreenshot(driver, QStringLiteral("device-connecting.png"), frame);

    // Connected.
    ASSERT_TRUE(connectTo(tarn->address()));
    ASSERT_TRUE(button(QStringLiteral("Disconnect")));
    ASSERT_TRUE(label(QStringLiteral("Serial:")));
    ASSERT_TRUE(label(QStringLiteral("Address:")));
    // Named with the rate it shows, the default one.
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("spin button"), QStringLiteral("Telemetry update rate: 1 Hertz")));
    driver.screenshot(QStringLiteral("device-connected.png"), frame);

    // Uploading, from the firmware page of a clock connected in Nimb mode:
    // the state shows in the page's header while the clock holds the
    // transfer after its second block, and the stop button takes no clicks.
    ASSERT_TRUE(driver.clickNode(QStringLiteral("page tab"), QStringLiteral("Start")));
    ASSERT_TRUE(driver.clickNode(QStringLiteral("combo box"), QStringLiteral("To device")));
    ASSERT_TRUE(driver.clickNode(QStringLiteral("list item"), QStringLiteral("Nimb")));
    ASSERT_TRUE(driver.connectFromStartPage(nimb->address()));
    ASSERT_TRUE(button(QStringLiteral("Disconnect")));
    ASSERT_TRUE(driver.clickNode(QStringLiteral("push button"), QStringLiteral("Upgrade Firmware")));
    ASSERT_TRUE(driver.clickNode(QStringLiteral("text"), QStringLiteral("Click [Browse] to choose a file")));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), image}));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(label(QStringLiteral("Nimb clock firmware 9.1")));
    ASSERT_TRUE(nimb->control({{QStringLiteral("cmd"), QStringLiteral("xmodem-hold")}, {QStringLiteral("blocks"), 2}}));
    ASSERT_TRUE(driver.clickNode(QStringLiteral("push button"), QStringLiteral("Upgrade")));
    ASSERT_TRUE(driver.clickNode(QStringLiteral("push button"), QStringLiteral("Start Upgrade")));
    ASSERT_TRUE(nimb->waitForEvent(QStringLiteral("xmodem"), ProgramDriver::kNodeTimeoutMs,
                                   QJsonObject{{QStringLiteral("state"), QStringLiteral("held")}}));
    ASSERT_TRUE(label(QStringLiteral("Upgrading firmware...")));
    const std::optional<AccessibleNode> stop = button(QStringLiteral("Pause Reconnecting"));
    ASSERT_TRUE(stop);
    EXPECT_FALSE(stop->isEnabled()) << stop->states.join(QLatin1Char(' ')).toStdString();
    driver.screenshot(QStringLiteral("device-uploading.png"), frame);
    ASSERT_TRUE(nimb->control({{QStringLiteral("cmd"), QStringLiteral("xmodem-hold")}, {QStringLiteral("blocks"), 0}}));

    // A long file loading, then loaded.
    ASSERT_TRUE(openTelemetry(driver, large));
    ASSERT_TRUE(label(QStringLiteral("Loading...")));
    heldScreenshot(driver, QStringLiteral("file-loading.png"), frame);
    ASSERT_TRUE(label(QStringLiteral("Serial:")));

    // Every control of the pages opened so far has a name.
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(pageControlsWithoutName(*tree).join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();

    // A file that is no telemetry: the message in the header and in a box.
    ASSERT_TRUE(openTelemetry(driver, broken));
    ASSERT_TRUE(label(QStringLiteral("Invalid file format")));
    const std::optional<AccessibleNode> ok = button(QStringLiteral("OK"));
    ASSERT_TRUE(ok);
    driver.screenshot(QStringLiteral("file-failed.png"), frame);
    ASSERT_TRUE(driver.click(ok->centre()));

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
