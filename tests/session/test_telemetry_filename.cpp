// File names made from a mask, the capture's start and the device record.

#include "session/Telemetry.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

struct FileNameTest : ::testing::Test {
    Telemetry telemetry;
    FileNameTest()
    {
        telemetry.setStartTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::LocalTime).toUTC());
        kest::Value record = kest::Value::makeMap();
        const std::pair<const char*, const char*> fields[] = {
            {"serial", "1234"}, {"name", "Nimb %s"}, {"type", "nimb"}, {"app", "app1"},
            {"platform", "p2"}, {"swRev", "1.2.3"},  {"part", ""},
        };
        for (const auto& [key, value] : fields)
            record.set(kest::Value::fromStatic(key), kest::Value::fromStatic(value), false);
        // A field that is no text counts as empty.
        record.set(kest::Value::fromStatic("hwRev"), kest::Value(int32_t(5)), false);
        telemetry.setDeviceInfo(record);
        telemetry.setAddress(QStringLiteral("COM3:9600,8N1"));
    }
};

TEST_F(FileNameTest, MasksBecomeFileNames)
{
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/data/{sn} {date} {time}.otdb", "/data/1234 2024-05-06 07.08.09.otdb"},
        {"/data/%d %d.csv", "/data/2024-05-06 %d.csv"},
        {"/data/{port}.otdb", "/data/COM3_9600,8N1.otdb"},
        {"/data/%a {type} {app} {platform} {ver} {hw}", "/data/COM3_9600,8N1 nimb app1 p2 1.2.3"},
        // A key is searched in what the keys before it produced.
        {"/data/%n.otdb", "/data/Nimb 1234.otdb"},
        {"/data/{name}.otdb", "/data/Nimb %s.otdb"},
        {"/data/%t%v.otdb", "/data/07.08.091.2.3.otdb"},
        {"/data/NUL.otdb", "/data/Untitled 2024-05-06 07.08.09.otdb"},
        {"/data/nul.otdb", "/data/Untitled 2024-05-06 07.08.09.otdb"},
        {"/data/Com9.otdb", "/data/Untitled 2024-05-06 07.08.09.otdb"},
        {"/data/lpt1", "/data/Untitled 2024-05-06 07.08.09"},
        {"/data/COM0.otdb", "/data/COM0.otdb"},
        {"/data/CONSOLE.otdb", "/data/CONSOLE.otdb"},
        {"/data/{part}.otdb", "/data/Untitled 2024-05-06 07.08.09.otdb"},
        {"/data/.otdb", "/data/Untitled 2024-05-06 07.08.09.otdb"},
        {"/data/ run. . .otdb", "/data/run.otdb"},
        {"/data/{part} . .otdb", "/data/Untitled 2024-05-06 07.08.09.otdb"},
        {"/data/name", "/data/name"},
        {"/data/a:b*c?d\"e<f>g|h.csv", "/data/a_b_c_d_e_f_g_h.csv"},
        {"/data/a\tb\x01"
         "c\x1f.csv",
         "/data/abc.csv"},
        {"/data\\sub\\{sn}.otdb", "/data/sub/1234.otdb"},
        {"/{sn}.otdb", "/1234.otdb"},
        {"/data/{SN}.otdb", "/data/{SN}.otdb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(telemetry.makeFileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.expected)) << c.path;
}

TEST_F(FileNameTest, ANulCharacterNeverReachesTheName)
{
    const QString path = QStringLiteral("/data/a") + QChar(0) + QStringLiteral("b.otdb");
    EXPECT_EQ(telemetry.makeFileName(path), QStringLiteral("/data/ab.otdb"));
}

TEST_F(FileNameTest, ARelativePathIsTakenFromTheCurrentFolder)
{
    EXPECT_EQ(telemetry.makeFileName(QStringLiteral("sub/{sn}.otdb")),
              QDir::currentPath() + QStringLiteral("/sub/1234.otdb"));
}

TEST_F(FileNameTest, TheTelemetryIsLeftAlone)
{
    const QDateTime start = telemetry.startTime();
    (void)telemetry.makeFileName(QStringLiteral("/data/{sn}.otdb"));
    EXPECT_EQ(telemetry.startTime(), start);
    EXPECT_EQ(telemetry.address(), QStringLiteral("COM3:9600,8N1"));
}

} // namespace
