// A capture saved from the status bar of a device tab in the program itself,
// on an X server of its own, whose simulated clock drops the connection for
// a while: once the clock is back the capture goes on in a second file
// beside the first, the status bar never shows it unsaved, and the files the
// closed program leaves hold the points of each side of the drop.

#include "tests/session/SqliteCli.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// The status bar's capture entry: how long it runs, then "(Unsaved)" or the
// size of its file.
const QRegularExpression kCaptureEntry(QStringLiteral("^(\\d+h )?\\d+m \\(.+\\)$"));
const QString kUnsaved = QStringLiteral("(Unsaved)");

// The name of the showing capture entry; empty while there is none.
QString captureEntry(ProgramDriver& driver)
{
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    return tree ? tree->namesMatching(kCaptureEntry).value(0) : QString();
}

// The capture entry once `accept` takes its name, with the node; nothing
// (the test failed) when it never did.
std::optional<AccessibleNode> waitForCaptureEntry(ProgramDriver& driver,
                                                  const std::function<bool(const QString&)>& accept)
{
    QElapsedTimer clock;
    clock.start();
    QString last;
    QString shown;
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        if (const std::optional<AccessibleTree> tree = driver.accessibleTree()) {
            shown = tree->text();
            last = tree->namesMatching(kCaptureEntry).value(0);
            if (!last.isEmpty() && accept(last)) {
                if (const AccessibleNode* node = tree->find(QStringLiteral("push button"), last))
                    return *node;
            }
        }
        QThread::msleep(200);
    }
    ADD_FAILURE() << "the capture entry still reads '" << last.toStdString() << "'\n" << shown.toStdString();
    return std::nullopt;
}

// The rows of series data a telemetry file holds, as sqlite3 counts them;
// -1 while it cannot tell.
int seriesRows(const QString& file)
{
    if (!QFileInfo::exists(file))
        return -1;
    bool ok = false;
    const int rows = SqliteCli::run(file, QStringLiteral("SELECT COUNT(*) FROM SeriesData;")).toInt(&ok);
    return ok ? rows : -1;
}

// The telemetry files in the folder, without the companions SQLite keeps
// beside a database while it writes.
QStringList telemetryFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.otdb")}, QDir::Files, QDir::Name);
}

// Waits until the file's log holds the text; the log read last.
QString waitForLog(const QString& path, const QString& text)
{
    QString log;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            log = QString::fromUtf8(file.readAll());
        if (log.contains(text))
            break;
        QThread::msleep(200);
    }
    return log;
}

TEST(CaptureProgram, ASavedCaptureGoesOnInASecondFileWhenTheClockComesBack)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString data = files.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    SimProcess* unit =
        driver.startSimulator(QStringLiteral("nimb"), {QStringLiteral("--serial"), QStringLiteral("CONT-1")});
    ASSERT_NE(unit, nullptr);
    // The device test pack names the status bar's capture entry.
    const QString program = driver.stageWith("app.saveFolder := \"" + data.toUtf8() + "\"\n" + "app.userFolder := \"" +
                                                 files.filePath(QStringLiteral("user")).toUtf8() + "\"\n" +
                                                 "app.saveFileMask := \"{sn} capture\"\n",
                                             {QStringLiteral("devtest")});
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    const QRect frame = driver.x().geometry(window);

    // Connected from the start page: the capture runs, unsaved.
    ASSERT_TRUE(driver.connectFromStartPage(unit->address()));
    ASSERT_TRUE(unit->waitForEvent(QStringLiteral("connected"), ProgramDriver::kNodeTimeoutMs));
    const std::optional<AccessibleNode> unsaved =
        waitForCaptureEntry(driver, [](const QString& name) { return name.endsWith(kUnsaved); });
    ASSERT_TRUE(unsaved);
    driver.screenshot(QStringLiteral("unsaved.png"), frame);

    // Saved with a click on the entry: the bar shows the file's size.
    ASSERT_TRUE(driver.click(unsaved->centre()));
    const QString first = data + QStringLiteral("/CONT-1 capture.otdb");
    ASSERT_TRUE(waitForCaptureEntry(driver, [](const QString& name) { return !name.endsWith(kUnsaved); }));
    QElapsedTimer clock;
    clock.start();
    while (seriesRows(first) <= 0 && clock.elapsed() < ProgramDriver::kNodeTimeoutMs)
        QThread::msleep(200);
    ASSERT_GT(seriesRows(first), 0);
    EXPECT_EQ(telemetryFiles(data), QStringList{QStringLiteral("CONT-1 capture.otdb")});
    // The pointer off the entry, whose tooltip would cover the bar.
    ASSERT_TRUE(driver.parkPointer());
    driver.screenshot(QStringLiteral("saved.png"), frame);

    // The unit drops the connection and listens on: the session connects
    // again a second later.
    const std::optional<QJsonObject> closed =
        unit->control({{QStringLiteral("cmd"), QStringLiteral("close")}}, ProgramDriver::kNodeTimeoutMs);
    ASSERT_TRUE(closed);
    ASSERT_EQ(closed->value(QStringLiteral("event")).toString(), QStringLiteral("ok"));
    ASSERT_TRUE(unit->waitForEvent(QStringLiteral("disconnected"), ProgramDriver::kNodeTimeoutMs));
    ASSERT_TRUE(unit->waitForEvent(QStringLiteral("connected"), ProgramDriver::kNodeTimeoutMs));

    // The new capture goes into a file of its own beside the first, and
    // gathers points there; the bar never calls it unsaved meanwhile.
    const QString second = data + QStringLiteral("/CONT-1 capture (1).otdb");
    QStringList shown;
    clock.restart();
    while (seriesRows(second) < 3 && clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        const QString entry = captureEntry(driver);
        if (!entry.isEmpty() && !shown.contains(entry))
            shown.append(entry);
        QThread::msleep(200);
    }
    const QString entry = captureEntry(driver);
    if (!entry.isEmpty() && !shown.contains(entry))
        shown.append(entry);
    EXPECT_GE(seriesRows(second), 3);
    EXPECT_TRUE(shown.filter(kUnsaved).isEmpty()) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(entry.isEmpty());
    EXPECT_EQ(telemetryFiles(data),
              (QStringList{QStringLiteral("CONT-1 capture (1).otdb"), QStringLiteral("CONT-1 capture.otdb")}));
    // The first journal closed when the second began: its rows are final.
    const int firstRows = seriesRows(first);
    // The console shows the session's log, the line that names both files
    // among it.
    const std::optional<AccessibleNode> console =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Click to open console window (Ctrl+`)"));
    ASSERT_TRUE(console);
    ASSERT_TRUE(driver.click(console->centre()));
    ASSERT_TRUE(
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Click to close console window (Ctrl+`)")));
    // Info lines show at the verbose level, picked from the console's list.
    const std::optional<AccessibleNode> verbosity =
        driver.waitForNode(QStringLiteral("combo box"), QStringLiteral("Verbosity"));
    ASSERT_TRUE(verbosity);
    ASSERT_TRUE(driver.click(verbosity->centre()));
    const std::optional<AccessibleNode> verbose =
        driver.waitForNode(QStringLiteral("list item"), QStringLiteral("Verbose"));
    ASSERT_TRUE(verbose);
    ASSERT_TRUE(driver.click(verbose->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("combo box"), QStringLiteral("Verbosity (+)")));
    ASSERT_TRUE(driver.parkPointer());
    driver.screenshot(QStringLiteral("continued.png"), frame);

    // The session's log names both files.
    const QString line = QStringLiteral("Capture continues in %1 (after %2)").arg(second, first);
    const QString log = waitForLog(driver.configFolder() + QStringLiteral("/logs/oscillarium.log"), line);
    EXPECT_TRUE(log.contains(QStringLiteral("Session[%1] Log: ").arg(unit->address()) + line)) << log.toStdString();

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();

    // The first file holds what came before the drop, the second what came
    // after it, with the line that says what it continues.
    EXPECT_EQ(seriesRows(first), firstRows);
    ASSERT_TRUE(QFileInfo::exists(second)); // sqlite3 would make it
    EXPECT_GE(seriesRows(second), 3);
    const auto number = [](const QString& file, const char* sql) {
        return SqliteCli::run(file, QString::fromLatin1(sql)).toDouble();
    };
    const double firstStart = number(first, "SELECT value FROM Properties WHERE name = 'startTime';");
    const double secondStart = number(second, "SELECT value FROM Properties WHERE name = 'startTime';");
    const double firstLast = number(first, "SELECT MAX(x) FROM SeriesData;");
    EXPECT_GT(firstStart, 0);
    EXPECT_GT(secondStart, firstStart);
    EXPECT_LT(firstStart + firstLast * 1000.0, secondStart);
    EXPECT_GE(number(second, "SELECT MIN(x) FROM SeriesData;"), 0.0);
    EXPECT_EQ(
        SqliteCli::run(second, QStringLiteral("SELECT text FROM LogEntries WHERE text LIKE 'Capture continues%';")),
        line);
    EXPECT_EQ(
        SqliteCli::run(first, QStringLiteral("SELECT COUNT(*) FROM LogEntries WHERE text LIKE 'Capture continues%';")),
        QStringLiteral("0"));
}

} // namespace
