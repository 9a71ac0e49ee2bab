// The T3 firmware upload against its simulated unit: the restart into the
// boot loader (which drops the line once), the XMODEM transfer, the
// confirmation, verification and activation, and the ways it ends early.

#include "DeviceTestValues.h"
#include "T3Rig.h"

#include "core/value/Status.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using devtest::text;

// An image whose trailer names its platform and target.
QString writeImage(const QTemporaryDir& folder, const QByteArray& platform, int size = 300)
{
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = char(i * 7 + 3);
    image += "?platform=" + platform + ",target=main";
    const QString path = folder.filePath(QStringLiteral("image.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
        return QString();
    return path;
}

QStringList commandsOf(T3Rig& rig) { return T3Rig::commandsOf(rig.requestsSinceLastLook()); }

TEST(T3Upload, RestartsIntoTheBootLoaderAndWritesTheImage)
{
    QTemporaryDir folder;
    T3Rig rig;
    const QString received = folder.filePath(QStringLiteral("received.bin"));
    ASSERT_TRUE(rig.open({"--set", "bsl_drop=1", "--set", QStringLiteral("image_path=%1").arg(received)}))
        << rig.error().toStdString();
    const QString path = writeImage(folder, "P1");
    ASSERT_FALSE(path.isEmpty());
    const kest::Value result = rig.device->metaCommand("uploadFirmware", {path});
    EXPECT_EQ(text(result), "true");
    const QStringList asked = commandsOf(rig);
    // Refused by the running firmware, restarted, "bsl" lost with the line
    // and sent again on the new one, then the transfer and the checks.
    EXPECT_EQ(asked, (QStringList{"platform?", "upload", "reset", "bsl", "bsl", "upload", "verify", "run"}))
        << asked.join(' ').toStdString();
    QFile image(path);
    QFile got(received);
    ASSERT_TRUE(image.open(QIODevice::ReadOnly) && got.open(QIODevice::ReadOnly));
    const QByteArray sent = image.readAll();
    const QByteArray arrived = got.readAll();
    // XMODEM pads the last block with 0x1A.
    ASSERT_GE(arrived.size(), sent.size());
    EXPECT_EQ(arrived.left(sent.size()), sent);
    EXPECT_EQ(arrived.mid(sent.size()), QByteArray(arrived.size() - sent.size(), '\x1A'));
    EXPECT_EQ(arrived.size() % 128, 0);
}

struct EarlyEnd {
    const char* what;
    QStringList options;
    QByteArray platform;
    int code;
    const char* message;
    QStringList asked;
};

TEST(T3Upload, EndsWithTheReasonAndTheClientRestored)
{
    const EarlyEnd cases[] = {
        {"another platform", {}, "P2", kest::StatusException, "Firmware is not compatible with device", {"platform?"}},
        {"a unit that never confirms",
         {"--set", "upload=wait", "--set", "confirm=false"},
         "P1",
         kest::StatusException,
         "Transfer failed - firmware recovery required",
         {"platform?", "upload"}},
        {"a normal reply to upload",
         {"--set", "upload=reply"},
         "P1",
         kest::StatusUnknownError,
         "Unexpected response to upload",
         {"platform?", "upload"}},
        // The line drops on every "bsl": one first request and three rounds.
        {"a boot loader that never answers",
         {"--set", "bsl_drop=99"},
         "P1",
         kest::StatusCommunicationFailed,
         nullptr,
         {"platform?", "upload", "reset", "bsl", "bsl", "bsl", "bsl"}},
    };
    for (const EarlyEnd& c : cases) {
        QTemporaryDir folder;
        T3Rig rig;
        ASSERT_TRUE(rig.open(c.options)) << rig.error().toStdString();
        const QString path = writeImage(folder, c.platform);
        const kest::Value result = rig.device->metaCommand("uploadFirmware", {path});
        EXPECT_EQ(result.errorCode(), c.code) << c.what << ": " << text(result);
        if (c.message) {
            EXPECT_STREQ(result.errorMessage(), c.message) << c.what;
        }
        EXPECT_EQ(commandsOf(rig), c.asked) << c.what;
    }
}

TEST(T3Upload, AMissingFileIsReportedAsSuch)
{
    T3Rig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    const kest::Value result = rig.device->metaCommand("uploadFirmware", {QStringLiteral("/nonexistent/image.bin")});
    EXPECT_EQ(result.errorCode(), kest::StatusFileNotFound);
    EXPECT_TRUE(commandsOf(rig).isEmpty());
}

} // namespace
