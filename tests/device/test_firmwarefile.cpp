#include "DeviceTestValues.h"
#include "DevtestEnvironment.h"

#include "core/value/Status.h"
#include "device/DeviceInterface.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <utility>

#include <gtest/gtest.h>

using namespace devtest;

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

TEST(FirmwareFile, ReadsUpToTwentyMebibytes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("image.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(20971520));
    file.close();

    QByteArray data = "left over";
    const kest::Value read = DeviceInterface::readFirmwareFile(path, data);
    EXPECT_TRUE(same(read, kest::Value(true))) << text(read);
    EXPECT_EQ(data.size(), 20971520);

    ASSERT_TRUE(file.resize(20971521));
    data = "left over";
    const kest::Value tooLarge = DeviceInterface::readFirmwareFile(path, data);
    EXPECT_EQ(tooLarge.errorCode(), kest::StatusUnsupported);
    EXPECT_STREQ(tooLarge.errorMessage(), "File is too large");
    EXPECT_TRUE(data.isEmpty());
}

TEST(FirmwareFile, MissingAndUnreadableFilesFail)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        QString path;
        const char* message;
    } cases[] = {
        {folder.filePath(QStringLiteral("missing.bin")), "Failed to open firmware file"},
        {QString(), "Failed to open firmware file"},
        {folder.path(), "Not a regular file"},
    };
    for (const auto& c : cases) {
        QByteArray data = "left over";
        const kest::Value result = DeviceInterface::readFirmwareFile(c.path, data);
        EXPECT_EQ(result.errorCode(), kest::StatusFileNotFound) << c.path.toStdString();
        EXPECT_STREQ(result.errorMessage(), c.message) << c.path.toStdString();
        EXPECT_TRUE(data.isEmpty());
    }
    // An empty file is an image, if a short one.
    const QString empty = folder.filePath(QStringLiteral("empty.bin"));
    ASSERT_TRUE(writeFile(empty, QByteArray()));
    QByteArray data = "left over";
    EXPECT_TRUE(same(DeviceInterface::readFirmwareFile(empty, data), kest::Value(true)));
    EXPECT_TRUE(data.isEmpty());
}

TEST(FirmwareFile, TheCheckRefusesWhatCouldNotBeReadWithoutReadingIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString good = folder.filePath(QStringLiteral("good.cfw"));
    ASSERT_TRUE(writeFile(good, "image?platform=p1"));
    const QString empty = folder.filePath(QStringLiteral("empty.cfw"));
    ASSERT_TRUE(writeFile(empty, QByteArray()));
    const QString largest = folder.filePath(QStringLiteral("largest.cfw"));
    const QString large = folder.filePath(QStringLiteral("large.cfw"));
    for (const auto& [path, size] : {std::pair{largest, DeviceInterface::kMaxFirmwareBytes},
                                     std::pair{large, DeviceInterface::kMaxFirmwareBytes + 1}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size)); // sparse
    }
    const QString folderNamedLikeAnImage = folder.filePath(QStringLiteral("x.cfw"));
    ASSERT_TRUE(QDir().mkpath(folderNamedLikeAnImage));
    const QString link = folder.filePath(QStringLiteral("link.cfw"));
    ASSERT_TRUE(QFile::link(good, link));

    const struct {
        QString path;
        int code; // 0: fine
        const char* message;
    } cases[] = {
        {good, 0, ""},
        {empty, 0, ""},
        {largest, 0, ""},
        {link, 0, ""}, // a link to a file is that file
        {large, kest::StatusUnsupported, "File is too large"},
        {folder.filePath(QStringLiteral("missing.cfw")), kest::StatusFileNotFound, "File not found"},
        {folderNamedLikeAnImage, kest::StatusFileNotFound, "Not a regular file"},
        {QString(), kest::StatusFileNotFound, "File not found"},
        {good + QStringLiteral(" "), kest::StatusFileNotFound, "File not found"}, // taken as given
    };
    for (const auto& c : cases) {
        const kest::Value result = DeviceInterface::checkFirmwareFile(c.path);
        if (c.code == 0) {
            EXPECT_TRUE(same(result, kest::Value(true))) << c.path.toStdString() << ": " << text(result);
        } else {
            EXPECT_EQ(result.errorCode(), c.code) << c.path.toStdString();
            EXPECT_STREQ(result.errorMessage(), c.message) << c.path.toStdString();
        }
    }
}

struct TrailerCase {
    const char* what;
    QByteArray image;
    QByteArray family;
    kest::Value description;
};

TEST(FirmwareFile, TheTrailerDescribesTheImage)
{
    DevtestEnvironment environment; // the firmware mappings
    ASSERT_TRUE(environment.isValid());
    const QByteArray body("\x7f\x00\x01\x02?binary", 11);
    // A "?" exactly 1024 bytes before the end still starts a trailer; one
    // byte further it does not.
    const QByteArray reach = "platform=edge," + QByteArray(1023 - 14, 'k');
    const TrailerCase cases[] = {
        {"pairs and CR LF", body + "?platform=a1,app=b2\r\n", "nimb",
         map({{"t", str("nimb")}, {"platform", str("a1")}, {"app", str("b2")}})},
        {"pieces without one '=' skipped, 't' overridden", body + "?x=1,y,z=2=3,t=other", "nimb",
         map({{"t", str("other")}, {"x", str("1")}, {"platform", str("plat-other")}})},
        {"'?' as the last byte", body + "?platform=a1?", "nimb",
         map({{"t", str("nimb")}, {"platform", str("plat-n")}, {"target", str("target-n")}, {"app", str("app-n")}})},
        {"'?' at the reach", "zz?" + reach, "", map({{"t", str("")}, {"platform", str("edge")}})},
        {"'?' beyond the reach", "z?" + reach + "k", "", map({{"t", str("")}})},
        {"no '?' in a short image", "platform=a1,app=b2", "",
         map({{"t", str("")}, {"platform", str("a1")}, {"app", str("b2")}})},
        {"no '?' in 1024 bytes", "platform=a1," + QByteArray(1012, 'k'), "nimbb",
         map({{"t", str("nimbb")},
              {"platform", str("plat-nb")},
              {"target", str("target-nb")},
              {"app", str("app-nb")}})},
        {"an empty platform still maps", body + "?platform=,app=b2", "nimbb",
         map({{"t", str("nimbb")},
              {"platform", str("plat-nb")},
              {"target", str("target-nb")},
              {"app", str("app-nb")}})},
        {"white space around the trailer only", body + "?\t platform=a1 ,app=b2 \r\n", "",
         map({{"t", str("")}, {"platform", str("a1 ")}, {"app", str("b2")}})},
        {"an empty image", QByteArray(), "", map({{"t", str("")}})},
        {"no mapping for the family", body, "zzz", map({{"t", str("zzz")}})},
    };
    for (const TrailerCase& c : cases) {
        const kest::Value description = DeviceInterface::describeFirmware(c.image, c.family);
        EXPECT_TRUE(same(description, c.description)) << c.what << ": " << text(description);
    }
}

TEST(FirmwareFile, TheFamilyComesFromTheFileName)
{
    DevtestEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* file;
        const char* family;
    };
    const Case cases[] = {
        {"NIMBB_1.2.bin", "nimbb"}, {"nimbb-app.bin", "nimbb"}, {"Nimba_4.bin", "nimb"},
        {"nimb.bin", "nimb"},       {"firmware.bin", ""},       {"release.nimbb.bin", ""}, // up to the first "."
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.file));
        ASSERT_TRUE(writeFile(path, "image?platform=p1"));
        EXPECT_EQ(DeviceInterface::firmwareFamilyFromFileName(path), QByteArray(c.family)) << c.file;
        const kest::Value description = DeviceInterface::firmwareDescriptionFromFile(path);
        EXPECT_TRUE(same(description, map({{"t", str(c.family)}, {"platform", str("p1")}})))
            << c.file << ": " << text(description);
    }
    // A file that cannot be read gives an empty description, without "t".
    const kest::Value missing = DeviceInterface::firmwareDescriptionFromFile(folder.filePath("nimb-missing.bin"));
    EXPECT_TRUE(same(missing, map({}))) << text(missing);
}

} // namespace
