// The device information and notes pages in the program, tried as a new
// user would: the program on an X server of its own opens a telemetry file
// of a clock whose pack lists both pages; each page is selected with the
// mouse and kept as a screenshot.

#include "tests/support/ProgramDriver.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The hand-written demo telemetry as a file of firmware 6.6.7, for which
// the test pack lists the two pages.
QString writeTelemetry(const QString& folder)
{
    QFile script(QStringLiteral(OSC_TEST_DATA "/telemetry/demo.sql"));
    if (!script.open(QIODevice::ReadOnly))
        return QString();
    QByteArray sql = script.readAll();
    sql.replace("('swRev', '2.10')", "('swRev', '6.6.7'), ('name', 'Info Nimb'), ('part', 'NB-7')");
    const QString path = folder + QStringLiteral("/info.otdb");
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path});
    if (!sqlite.waitForStarted(10000))
        return QString();
    sqlite.write(sql);
    sqlite.closeWriteChannel();
    if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0)
        return QString();
    return path;
}

TEST(InfoPagesProgram, AFileShowsItsDeviceAndItsNotes)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString telemetry = writeTelemetry(files.path());
    ASSERT_FALSE(telemetry.isEmpty());

    ProgramDriver driver({.screen = QStringLiteral("1280x800x24"), .windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString folder = QFileInfo(program).absolutePath();
    ASSERT_TRUE(copyTree(QStringLiteral(OSC_TEST_PACKS "/devtest"), folder + QStringLiteral("/packs/devtest")));
    const QString window = QStringLiteral(OSC_WINDOW_FIXTURES "/SessionPagesWindow.qml");
    ASSERT_TRUE(driver.start(program, {QStringLiteral("queue|file|%1|").arg(telemetry)},
                             {{QStringLiteral("OSCILLARIUM_TEST_MAIN_WINDOW"), window}}));
    const unsigned long id = driver.waitForWindow();
    ASSERT_NE(id, 0u);
    const QRect frame = driver.x().geometry(id);
    const std::optional<AccessibleNode> next =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Open next"));
    ASSERT_TRUE(next);
    ASSERT_TRUE(driver.click(next->centre()));

    // The information page: the device's own values and the file.
    const std::optional<AccessibleNode> info =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Device Information"));
    ASSERT_TRUE(info);
    ASSERT_TRUE(driver.click(info->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("heading"), QStringLiteral("Info Nimb")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("00412")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("NB-7")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("devtest V2.39.0")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), telemetry));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Open file location")));
    driver.screenshot(QStringLiteral("device-information.png"), frame);

    // The notes page: the file's notes.
    const std::optional<AccessibleNode> notes =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Notes"));
    ASSERT_TRUE(notes);
    ASSERT_TRUE(driver.click(notes->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Edit")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("https://commonmark.org/help/")));
    driver.screenshot(QStringLiteral("notes.png"), frame);

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
