// The Nimb firmware upload through a device port: the port detects the
// simulated unit, the unit's interface takes it through its boot loader,
// and the simulator stores what it received.

#include "NimbRig.h"

#include "device/DeviceCreators.h"
#include "device/DeviceKind.h"
#include "device/families/NimbInterface.h"
#include "tests/device/PortTestSupport.h"

#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Guards the shared warning list, because Qt may call the installed message handler from any
// thread that logs while the upload runs.
QMutex warningsLock;
// This list outlives each test. The test that reads it clears it before installing the handler.
QStringList warnings;

// Message handler for the load-failure test. It keeps only warning texts and does not forward
// anything to the previously installed handler.
void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtWarningMsg)
        return;
    QMutexLocker locker(&warningsLock);
    warnings.append(text);
}

// SetUp adds the Nimb creator to the global creator table and writes a 1024-byte image. TearDown
// puts back the copy taken before, so other suites see the table unchanged.
struct NimbUpload : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The copy must be taken before registering, or TearDown would restore a table that
        // already holds the Nimb creator.
        saved = installedDeviceCreators();
        registerNimbCreator(installedDeviceCreators());
        imagePath = folder.filePath(QStringLiteral("clock_2.1.bin"));
        storedPath = folder.filePath(QStringLiteral("stored.bin"));
        // Each byte is (i * 7) & 0xFF, so byte 37 is 259 & 0xFF = 3. Because 7 is odd, the first
        // 256 bytes are all different, so a shifted or truncated copy cannot compare equal.
        for (int i = 0; i < 1024; ++i)
            image += char((i * 7) & 0xFF);
        writeFile(imagePath, image);
    }
    void TearDown() override { installedDeviceCreators() = saved; }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // A fatal assertion here returns only from this helper. The calling test goes on running.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Starts the simulated unit with these options (its image stored in
    // storedPath) and uploads the file through a port; the result as
    // errorText writes it, or "true".
    QString upload(const QStringList& options, const QString& path)
    {
        // Each call replaces, and so destroys, the previous simulator. deviceReceived therefore
        // always looks at the latest upload only.
        sim = std::make_unique<SimProcess>();
        // The options are copied before "image_path=" is appended, so each case's own options come
        // first. If the simulator fails to start, its error text is returned in place of a result.
        if (!sim->start(QStringLiteral("nimb"), SimProcess::Tcp,
                        QStringList(options) << QStringLiteral("--set") << QStringLiteral("image_path=") + storedPath))
            return sim->errorString();
        PortHolder holder(sim->address(), DeviceKind::Nimb);
        const kest::Value result = holder.port()->metaCommand("uploadFirmware", {path});
        // -1 is the last point of the progress sequence, so waiting for it ensures the whole list
        // is recorded before it is read.
        holder.recorder().waitFor(QStringLiteral("progress:-1"));
        progress = holder.recorder().only(QStringLiteral("progress:"));
        holder.stop();
        // Errors come back as code and message, such as "26 File not found". A finished upload
        // comes back as "true".
        return result.isError() ? errorText(result) : QtValue::toDisplayString(result);
    }

    bool deviceReceived(const QByteArray& bytes) { return sim->receivedByDevice().contains(bytes); }

    QByteArray stored() const
    {
        QFile file(storedPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    DeviceCreators saved;
    QTemporaryDir folder;
    QString imagePath;
    QString storedPath;
    QByteArray image;
    std::unique_ptr<SimProcess> sim;
    QStringList progress;
};

TEST_F(NimbUpload, ImageReachesTheUnitWithItsProgress)
{
    EXPECT_EQ(upload({}, imagePath), QStringLiteral("true"));
    EXPECT_EQ(stored(), image);
    EXPECT_TRUE(deviceReceived("!=Please\r\n"));
    EXPECT_TRUE(deviceReceived("BN\r"));
    // Before and after the transfer, the fixed points; during it, the
    // transfer's share from 0.15 to 0.9.
    QStringList fixed;
    // The text after the first ':' is the fraction, so "progress:0.15" gives 0.15.
    for (const QString& point : progress) {
        const double at = point.section(QLatin1Char(':'), 1).toDouble();
        // Points from 0.15 up to, but not including, 0.9 depend on the transfer and are skipped.
        // The point 0.9 and all later points are kept.
        if (at < 0.15 || at >= 0.9)
            fixed.append(point);
    }
    EXPECT_EQ(fixed, QStringList({"progress:0", "progress:0.01", "progress:0.05", "progress:0.08", "progress:0.9",
                                  "progress:0.98", "progress:1", "progress:-1"}));
    EXPECT_TRUE(progress.contains(QStringLiteral("progress:0.15")));
}

TEST_F(NimbUpload, UnitInItsBootLoaderSkipsTheReboot)
{
    EXPECT_EQ(upload({"--preset", "v3"}, imagePath), QStringLiteral("true"));
    EXPECT_EQ(stored(), image);
    EXPECT_FALSE(deviceReceived("=Please"));
}

TEST_F(NimbUpload, ImageForAnotherPlatformIsRefusedBeforeAnythingIsSent)
{
    const QString other = folder.filePath(QStringLiteral("NIMBx_2.1.bin"));
    // The appended text makes the file a different image. The expected code 21 must come before
    // any reboot or erase request is sent.
    writeFile(other, image + "?platform=nimb");
    EXPECT_EQ(upload({"--preset", "v5"}, other), QStringLiteral("21 Firmware is not compatible with device"));
    EXPECT_FALSE(deviceReceived("=Please"));
    EXPECT_FALSE(deviceReceived("L+ERASE"));
}

TEST_F(NimbUpload, FailuresSayWhatTheUserMustDo)
{
    const struct {
        QStringList options;
        QString result;
    } cases[] = {
        {{"--set", "erase_aborts=3"}, "320 Erase failed - firmware recovery required"},
        {{"--set", "load_errors=2"}, "311 Load failed - firmware recovery required"},
        {{"--set", "run_reply=Checksum Invalid"}, "302 Checksum failed - firmware recovery required"},
        {{"--set", "run_reply=Huh?"}, "20 Unexpected response - firmware recovery may be required"},
        {{"--set", "reboot_reply=OK"}, "20 Device reboot failed"},
        // Once the boot loader runs, every failure asks for recovery.
        {{"--set", "bootloader=Hello"}, "20 Bootloader entry failed - firmware recovery required"},
        {{"--set", "erase_reply=?"}, "1 Invalid command - firmware recovery required"},
        {{"--set", "erase_aborts=2"}, "true"},
        {{"--set", "load_errors=1"}, "true"},
        {{"--set", "run_reply=NIMB V2.1"}, "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(QLatin1Char(' ')).toStdString());
        // Removes the stored image left by the previous case before the next simulator starts.
        QFile::remove(storedPath);
        EXPECT_EQ(upload(c.options, imagePath), c.result);
    }
}

TEST_F(NimbUpload, FailedLoadIsLoggedWithTheUnitsWords)
{
    {
        QMutexLocker locker(&warningsLock);
        warnings.clear();
    }
    // The earlier handler is put back straight after the upload, before any assertion can return
    // early.
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    const QString result = upload({"--set", "load_errors=2"}, imagePath);
    qInstallMessageHandler(previous);
    EXPECT_EQ(result, QStringLiteral("311 Load failed - firmware recovery required"));
    QMutexLocker locker(&warningsLock);
    EXPECT_TRUE(warnings.contains(QStringLiteral("NIMB load failed: 'Unknown error'")))
        << warnings.join('|').toStdString();
}

TEST_F(NimbUpload, MissingFileIsRefused)
{
    EXPECT_EQ(upload({}, folder.filePath(QStringLiteral("none.bin"))), QStringLiteral("26 File not found"));
}

} // namespace
