// The device and file pages in the program, on an X server, opened one at a
// time through a test window (SessionPagesWindow.qml) and worked with the
// mouse through the accessibility tree. Each state of interest is kept as a
// screenshot for review: a device connecting, failed, paused, connected and
// uploading; a file loading and failed. States that pass quickly (an upload,
// a load) are held for the picture by stopping the program.

#include "tests/app/window/PageChecks.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

TEST(SessionPages, DeviceAndFilePagesAsTheUserSeesThem)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString image = files.filePath(QStringLiteral("clock_2.1.bin"));
    QByteArray imageBytes;
    for (int i = 0; i < 4096; ++i)
        imageBytes.append(char((i * 13) & 0xFF));
    ASSERT_TRUE(writeFile(image, imageBytes));
    const QString large = files.filePath(QStringLiteral("long-run.csv"));
    ASSERT_TRUE(writeLargeTelemetry(large, 4000000));
    const QString broken = files.filePath(QStringLiteral("broken.otdb"));
    ASSERT_TRUE(writeFile(broken, "this is no telemetry\n"));

    ProgramDriver driver({.screen = QStringLiteral("1280x800x24"), .windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const SilentLine silent;
    ASSERT_FALSE(silent.path().isEmpty());
    const SimProcess* tarn = driver.startSimulator(QStringLiteral("tarn"));
    // Each byte 5 ms apart: the upload lasts.
    const SimProcess* nimb = driver.startSimulator(
        QStringLiteral("nimb"), {QStringLiteral("--set"), QStringLiteral("image_path=") + files.filePath("got.bin"),
                                 QStringLiteral("--scenario"), QStringLiteral("slow:5")});
    ASSERT_TRUE(tarn && nimb);
    const QString unused = unusedAddress();
    ASSERT_FALSE(unused.isEmpty());

    const QStringList queue{
        QStringLiteral("queue|device|8|%1|").arg(unused),
        QStringLiteral("queue|device|8|%1|").arg(silent.path()),
        QStringLiteral("queue|device|8|%1|").arg(tarn->address()),
        QStringLiteral("queue|upload|1|%1|%2").arg(nimb->address(), image),
        QStringLiteral("queue|file|%1|").arg(large),
        QStringLiteral("queue|file|%1|").arg(broken),
    };
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString pagesWindow = QStringLiteral(OSC_WINDOW_FIXTURES "/SessionPagesWindow.qml");
    ASSERT_TRUE(driver.start(program, queue, {{QStringLiteral("OSCILLARIUM_TEST_MAIN_WINDOW"), pagesWindow}}));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    const QRect frame = driver.x().geometry(window);
    const auto openNext = [&] {
        const std::optional<AccessibleNode> button =
            driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Open next"));
        return button && driver.click(button->centre());
    };
    const auto label = [&](const QString& text) { return driver.waitForNode(QStringLiteral("label"), text); };
    const auto button = [&](const QString& text) { return driver.waitForNode(QStringLiteral("push button"), text); };

    // Nothing listens: the error shows.
    ASSERT_TRUE(openNext());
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
    ASSERT_TRUE(openNext());
    ASSERT_TRUE(label(QStringLiteral("Detecting...")));
    ASSERT_TRUE(button(QStringLiteral("Pause Reconnecting")));
    ASSERT_TRUE(label(QStringLiteral("Connecting to")));
    ASSERT_TRUE(label(QStringLiteral("Tarn")));
    heldScreenshot(driver, QStringLiteral("device-connecting.png"), frame);

    // Connected.
    ASSERT_TRUE(openNext());
    ASSERT_TRUE(button(QStringLiteral("Disconnect")));
    ASSERT_TRUE(label(QStringLiteral("Serial:")));
    ASSERT_TRUE(label(QStringLiteral("Address:")));
    // Named with the rate it shows, the default one.
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("spin button"), QStringLiteral("Telemetry update rate: 1 Hertz")));
    driver.screenshot(QStringLiteral("device-connected.png"), frame);

    // Uploading: the state shows, the stop button takes no clicks.
    ASSERT_TRUE(openNext());
    ASSERT_TRUE(label(QStringLiteral("Upgrading firmware...")));
    heldScreenshot(driver, QStringLiteral("device-uploading.png"), frame);

    // A long file loading, then loaded.
    ASSERT_TRUE(openNext());
    ASSERT_TRUE(label(QStringLiteral("Loading...")));
    heldScreenshot(driver, QStringLiteral("file-loading.png"), frame);
    ASSERT_TRUE(label(QStringLiteral("Serial:")));

    // Every control of the pages opened so far has a name.
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(pageControlsWithoutName(*tree).join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();

    // A file that is no telemetry: the message in the header and in a box.
    ASSERT_TRUE(openNext());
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
