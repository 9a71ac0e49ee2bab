// The device information and notes pages in the program, tried as a new
// user would: the program on an X server of its own connects from its start
// page to a simulated clock, or opens a telemetry file of one, whose pack
// lists both pages; each page is selected with its tool button and kept as
// a screenshot.

#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The demo telemetry as a file of firmware 6.6.7, for which the test pack
// lists the two pages, with notes in Markdown.
QString writeTelemetry(const QString& folder, const QByteArray& notes = "# Bench run\n\nDoor **closed**.\n")
{
    QFile script(QStringLiteral(OSC_TEST_DATA "/telemetry/demo.sql"));
    if (!script.open(QIODevice::ReadOnly))
        return QString();
    QByteArray sql = script.readAll();
    sql.replace("('swRev', '2.10')", "('swRev', '6.6.7'), ('name', 'Info Nimb'), ('part', 'NB-7')");
    QByteArray quoted = notes;
    quoted.replace('\'', "''");
    sql.replace("'bench run, door closed'", "'" + quoted + "'");
    const QString path = folder + QStringLiteral("/info.otdb");
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path});
    if (!sqlite.waitForStarted(ProgramDriver::kStartTimeoutMs))
        return QString();
    sqlite.write(sql);
    sqlite.closeWriteChannel();
    if (!sqlite.waitForFinished(ProgramDriver::kStartTimeoutMs) || sqlite.exitCode() != 0)
        return QString();
    return path;
}

// The pixels of an area in the light grey of the built-in picture's chip
// (#D0D2D6), which nothing else on the page is drawn in.
int chipPixels(const QImage& shot, const QRect& area)
{
    int count = 0;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            if (qAbs(qRed(pixel) - 0xD0) <= 3 && qAbs(qGreen(pixel) - 0xD2) <= 3 && qAbs(qBlue(pixel) - 0xD6) <= 3)
                ++count;
        }
    }
    return count;
}

// The built-in device picture drawn in its box: the chip's grey covers a
// good part of it (about 9000 pixels at 224 wide), not an empty area.
void expectPictureDrawn(ProgramDriver& driver, const QRect& frame, const QString& shotName)
{
    QRect extents;
    int chip = 0;
    for (int attempt = 0; attempt < 50 && chip < 2000; ++attempt) {
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        const AccessibleNode* picture =
            tree ? tree->find(QStringLiteral("image"), QStringLiteral("Device picture")) : nullptr;
        if (picture) {
            extents = picture->extents;
            const QImage shot(driver.screenshot(shotName, frame));
            ASSERT_FALSE(shot.isNull());
            chip = chipPixels(shot, extents);
        }
        if (chip < 2000)
            QThread::msleep(200);
    }
    EXPECT_GE(chip, 2000) << "the device picture is not drawn in " << extents.x() << "," << extents.y() << " "
                          << extents.width() << "x" << extents.height();
}

TEST(InfoPagesProgram, AClockShowsItsDeviceAndItsNotes)
{
    ProgramDriver driver({.screen = QStringLiteral("1280x800x24"), .windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    // The pack lists both pages for this firmware.
    SimProcess* simulator =
        driver.startSimulator(QStringLiteral("nimb"), {QStringLiteral("--version"), QStringLiteral("6.6.7"),
                                                       QStringLiteral("--serial"), QStringLiteral("6.6.7")});
    ASSERT_NE(simulator, nullptr);
    const QString program = driver.stageWith(QByteArray(), {QStringLiteral("devtest")});
    ASSERT_FALSE(program.isEmpty());
    const QString folder = QFileInfo(program).absolutePath();
    // The test pack has no picture of the clock: the page falls back to its own.
    driver.expectQmlMessage(QStringLiteral("Cannot open: file://") + folder +
                            QStringLiteral("/packs/devtest/images/device-nimb-256.png"));
    ASSERT_TRUE(driver.start(program));
    const unsigned long id = driver.waitForWindow();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(id)}));
    ASSERT_TRUE(driver.connectFromStartPage(simulator->address()));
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
    // load.
    expectPictureDrawn(driver, frame, QStringLiteral("device-information.png"));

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

// The program started on a telemetry file, as from a file manager: the
// file's tab shows both pages with the file's device, path and notes.
TEST(InfoPagesProgram, ATelemetryFileShowsItsDeviceAndItsNotes)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString telemetry = writeTelemetry(files.path());
    ASSERT_FALSE(telemetry.isEmpty());
    ProgramDriver driver({.screen = QStringLiteral("1280x800x24"),
                          .windowManager = true,
                          .accessibility = true,
                          .firstTabs = QStringLiteral("Start|info\\.otdb")});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stageWith(QByteArray(), {QStringLiteral("devtest")});
    ASSERT_FALSE(program.isEmpty());
    const QString folder = QFileInfo(program).absolutePath();
    driver.expectQmlMessage(QStringLiteral("Cannot open: file://") + folder +
                            QStringLiteral("/packs/devtest/images/device-nimb-256.png"));
    ASSERT_TRUE(driver.start(program, {telemetry}));
    const unsigned long id = driver.waitForWindow();
    ASSERT_NE(id, 0u);
    const QRect frame = driver.x().geometry(id);

    const std::optional<AccessibleNode> info =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Device Information"));
    ASSERT_TRUE(info);
    ASSERT_TRUE(driver.click(info->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("heading"), QStringLiteral("Info Nimb")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("00412")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("NB-7")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), QStringLiteral("devtest V2.39.0")));
    expectPictureDrawn(driver, frame, QStringLiteral("file-device-information.png"));
    // The file's row lies below the window's lower edge: the wheel scrolls
    // the page to it.
    const QPoint page = frame.center();
    ASSERT_TRUE(driver.xdotool({QStringLiteral("mousemove"), QString::number(page.x()), QString::number(page.y()),
                                QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("10"),
                                QStringLiteral("5")}));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("label"), telemetry));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Open file location")));
    driver.screenshot(QStringLiteral("file-telemetry-row.png"), frame);

    const std::optional<AccessibleNode> notes =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Notes"));
    ASSERT_TRUE(notes);
    ASSERT_TRUE(driver.click(notes->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Edit")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("link"), QStringLiteral("https://commonmark.org/help/")));
    // The file's notes are drawn in the viewer: more than its background.
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    const AccessibleNode* viewer = tree->find(QStringLiteral("text"), QStringLiteral("Notes"));
    ASSERT_NE(viewer, nullptr) << tree->text().toStdString();
    const QImage shot(driver.screenshot(QStringLiteral("file-notes.png"), frame));
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(distinctColours(shot.copy(viewer->extents)), 4) << "the notes are not drawn";

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// Notes from someone else whose HTML leaves a tag open, an image on a web
// server among it: the notes page shows all of their text, as a screen
// reader reads it, and asks the server for nothing.
TEST(InfoPagesProgram, NotesWithAnOpenHtmlTagShowAllTheirText)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    QProcess server;
    server.start(QStringLiteral("python3"),
                 {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("--bind"),
                  QStringLiteral("127.0.0.1"), QStringLiteral("0"), QStringLiteral("--directory"), files.path()});
    // It says its port once it listens: seconds after its start on a busy
    // two-core machine.
    QByteArray said;
    QRegularExpressionMatch port;
    while (!(port = QRegularExpression(QStringLiteral("port (\\d+)")).match(QString::fromLatin1(said))).hasMatch() &&
           server.waitForReadyRead(ProgramDriver::kStartTimeoutMs))
        said += server.readAllStandardOutput();
    ASSERT_TRUE(port.hasMatch()) << said.constData();
    QFile fixture(QStringLiteral(OSC_TEST_DATA "/notes/open-html-tag.md"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray notes = fixture.readAll().replace("PORT", port.captured(1).toLatin1());
    const QString telemetry = writeTelemetry(files.path(), notes);
    ASSERT_FALSE(telemetry.isEmpty());
    ProgramDriver driver({.screen = QStringLiteral("1280x800x24"),
                          .windowManager = true,
                          .accessibility = true,
                          .firstTabs = QStringLiteral("Start|info\\.otdb")});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stageWith(QByteArray(), {QStringLiteral("devtest")});
    ASSERT_FALSE(program.isEmpty());
    const QString folder = QFileInfo(program).absolutePath();
    driver.expectQmlMessage(QStringLiteral("Cannot open: file://") + folder +
                            QStringLiteral("/packs/devtest/images/device-nimb-256.png"));
    ASSERT_TRUE(driver.start(program, {telemetry}));
    const unsigned long id = driver.waitForWindow();
    ASSERT_NE(id, 0u);
    const QRect frame = driver.x().geometry(id);

    const std::optional<AccessibleNode> page =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Notes"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(driver.click(page->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Edit")));
    // The viewer's text as a screen reader reads it, once its last line is there.
    QString shown;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const std::optional<AccessibleNode> viewer =
            driver.waitForNode(QStringLiteral("text"), QStringLiteral("Notes"));
        shown = viewer ? viewer->text : QString();
        if (shown.contains(QLatin1String("last line")) || clock.elapsed() >= ProgramDriver::kNodeTimeoutMs)
            break;
        QThread::msleep(200);
    }
    for (const char* part : {"before", "hello after", "last line"})
        EXPECT_TRUE(shown.contains(QLatin1String(part))) << part << " is not in: " << shown.toStdString();
    driver.screenshot(QStringLiteral("notes-open-html-tag.png"), frame);

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The server logs every request on its error output.
    server.kill();
    server.waitForFinished(10000);
    const QByteArray requests = server.readAllStandardError();
    EXPECT_FALSE(requests.contains("GET")) << requests.constData();
}

} // namespace
