// A session from its first connection attempt to its close: reconnecting,
// journaling a capture, saving, renaming and exporting, the errors it shows
// and when it has finished closing.

#include "device/DeviceKind.h"
#include "device/DevicePort.h"
#include "session/FileThread.h"
#include "session/Session.h"
#include "session/TelemetryWriter.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"
#include "tests/session/ControllerRecorder.h"
#include "tests/session/LiveTelemetry.h"
#include "tests/session/SessionTestSetup.h"
#include "tests/session/SqliteCli.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Drives Session objects through connection, capture, journaling, save, rename, export, error and
// close paths, and checks each result against the host, the file thread, the log and the files on
// disk. The SessionCore fixture adds to SessionTestSetup a simulated clock process (SimProcess)
// and an observer that records each export the file thread receives. Most steps are asynchronous,
// so every check polls with QTest::qWaitFor or QSignalSpy::wait, up to kWaitMs (15 s). Journals
// are inspected from outside with the sqlite3 command line through SqliteCli.
constexpr int kWaitMs = 15000;

// What the file thread was asked to export, as it saw it.
struct ExportSeen {
    QString path;
    int kind = -1;
    QStringList series;
    int points = 0;
};

struct SessionCore : SessionTestSetup {
    // Notes every export the session hands to its file thread.
    void watchExports(Session& session)
    {
        // The observer gets the target path, the writer kind and the telemetry being exported; the
        // mutex below lets it append while the test thread copies the list through exports().
        session.fileThread()->setExportObserverForTesting(
            [this](const QString& path, int kind, const Telemetry& telemetry) {
                // The series names and the point total start empty and grow over every series in
                // the telemetry.
                ExportSeen seen{path, kind, {}, 0};
                for (int id : telemetry.seriesIds()) {
                    seen.series.append(telemetry.findSeries(id)->name());
                    // Points are summed across all series, so a telemetry from
                    // telemetryWithSeries(name, 5) records 5.
                    seen.points += int(telemetry.findSeries(id)->points().size());
                }
                QMutexLocker lock(&m_exportsMutex);
                m_exports.append(seen);
            });
    }
    // Returns a copy taken under the lock, so a test can index it while the observer may still
    // append.
    QList<ExportSeen> exports()
    {
        QMutexLocker lock(&m_exportsMutex);
        return m_exports;
    }

    // Starts a simulated clock and opens a session on it with autosave as
    // given; the session connects at once.
    void connectClock(Session& session, bool autoSave)
    {
        // The simulator is given this fixture's serial, which then shows up as {sn} in names made
        // from the save mask.
        ASSERT_TRUE(sim.start(QStringLiteral("nimb"), SimProcess::Tcp, {QStringLiteral("--serial"), kSerial}))
            << sim.errorString().toStdString();
        // Set before the device is opened, because the autosave test shows the journal being
        // created as soon as the connection is made.
        host.preferences[QStringLiteral("app.autoSave")] = autoSave;
        session.openDevice(sim.address(), DeviceKind::Nimb, false);
        // Opening with false does not connect; switching auto-reconnect on starts the one attempt,
        // as the first test counts.
        session.setAutoReconnect(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.device()->isConnected(); }, kWaitMs));
        ASSERT_NE(session.telemetry(), nullptr);
    }

    // The file's rows of series data, as sqlite3 counts them.
    static int seriesRows(const QString& file)
    {
        // QString::toInt gives 0 for output that is not a number, such as when the file or table
        // is not there yet, so callers poll for a count above a known value.
        return SqliteCli::run(file, QStringLiteral("SELECT COUNT(*) FROM SeriesData;")).toInt();
    }

    // Matched literally as "NB-4711" in the file name patterns below.
    static inline const QString kSerial = QStringLiteral("NB-4711");
    // Started by connectClock; tests that need a clock per case make their own SimProcess instead.
    SimProcess sim;

private:
    // Guards m_exports between the export observer and exports().
    QMutex m_exportsMutex;
    QList<ExportSeen> m_exports;
};

// A telemetry with one series of n points at x = 0, 1, ... holding x * 2.
Telemetry* telemetryWithSeries(const QString& name, int n)
{
    // The caller owns the result: tests hand it to Session::setTelemetry or hold it in a
    // std::unique_ptr.
    auto* telemetry = new Telemetry;
    QList<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.append(QPointF(i, i * 2.0));
    // With n = 3 the points are (0,0), (1,2), (2,4); the series gets id 0 and a default unit.
    telemetry->insertSeries(new TelemetrySeries(telemetry, 0, name, kest::Unit(), points));
    return telemetry;
}

// ---- reconnection ----

TEST_F(SessionCore, AutoReconnectSwitchesOnceAndTriesOnceAtOnce)
{
    // No device answers at COM3, so every attempt started here ends by itself without connecting.
    Session session(1, &host);
    session.openDevice(QStringLiteral("COM3"), DeviceKind::Nimb, false);
    // Set up before auto-reconnect is switched on, so it sees the attempt that switch starts.
    ControllerRecorder recorder(session.device());
    QSignalSpy changed(&session, &Session::autoReconnectChanged);
    session.setAutoReconnect(true);
    // A repeated value must emit nothing and start no second attempt: one change and one
    // "connecting" event.
    session.setAutoReconnect(true);
    EXPECT_TRUE(session.autoReconnect());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(recorder.events.count(QStringLiteral("connecting")), 1);
    // No COM3 here: the attempt ends by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.device()->isConnecting(); }, kWaitMs));

    // Switching off counts as the second change; the repeated false adds none.
    session.setAutoReconnect(false);
    session.setAutoReconnect(false);
    EXPECT_FALSE(session.autoReconnect());
    EXPECT_EQ(changed.count(), 2);

    // A session opened from a file (one that does not exist) refuses auto-reconnect: no change, no
    // signal, and reconnectPort fails.
    Session file(2, &host);
    QSignalSpy fileChanged(&file, &Session::autoReconnectChanged);
    file.openFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.otdb"))));
    file.setAutoReconnect(true);
    EXPECT_FALSE(file.autoReconnect());
    EXPECT_EQ(fileChanged.count(), 0);
    EXPECT_FALSE(file.reconnectPort());
}

TEST_F(SessionCore, ReconnectingTakesTheMaskAnewOnlyWhenAnAttemptStarts)
{
    // reconnectPort returns true only when it actually starts an attempt, and the save mask and
    // folder are read from the host at that moment.
    Session session(1, &host);
    EXPECT_FALSE(session.reconnectPort()); // no port yet
    session.openDevice(QStringLiteral("COM3"), DeviceKind::Nimb, false);

    // Set after openDevice but before the attempt, so the attempt below takes it.
    host.preferences[QStringLiteral("app.saveFileMask")] = QStringLiteral("run {sn}");
    EXPECT_TRUE(session.reconnectPort());
    EXPECT_EQ(session.saveFileMask(), QStringLiteral("run {sn}"));
    EXPECT_EQ(session.saveFolder(), dir.path());
    EXPECT_TRUE(session.device()->isConnecting());

    // While connecting nothing starts and nothing is taken.
    host.preferences[QStringLiteral("app.saveFileMask")] = QString();
    host.folder = dir.filePath(QStringLiteral("elsewhere"));
    // False here because the first attempt is still connecting; the mask and folder stay as taken.
    EXPECT_FALSE(session.reconnectPort());
    EXPECT_EQ(session.saveFileMask(), QStringLiteral("run {sn}"));
    EXPECT_EQ(session.saveFolder(), dir.path());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.device()->isConnecting(); }, kWaitMs));
    EXPECT_TRUE(session.reconnectPort());
    // The preference was emptied above, so the default mask "{sn} {date} {time}" is taken.
    EXPECT_EQ(session.saveFileMask(), QStringLiteral("{sn} {date} {time}")); // an empty mask
    EXPECT_EQ(session.saveFolder(), dir.filePath(QStringLiteral("elsewhere")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.device()->isConnecting(); }, kWaitMs));

    // A journal being written holds a close back: nothing connects meanwhile.
    host.folder = dir.path();
    // saveTelemetry starts a journal in the save folder; close then has to wait for that write.
    session.setTelemetry(new Telemetry);
    session.saveTelemetry();
    QSignalSpy closed(&session, &Session::closed);
    session.close();
    // isClosing is true at once, while closed arrives only after the journal write has finished.
    ASSERT_TRUE(session.isClosing());
    EXPECT_FALSE(session.reconnectPort());
    EXPECT_FALSE(session.device()->isConnecting());
    ASSERT_TRUE(closed.wait(kWaitMs));
}

TEST_F(SessionCore, TheMaskNamesAFileInTheSaveFolder)
{
    // Each slash and each backslash in the mask becomes one underscore: the C string "x\\\\y" is
    // x\\y, which gives x__y; no suffix is added.
    const struct {
        const char* mask;
        const char* name;
    } cases[] = {
        {"a/b\\c", "a_b_c"},
        {"run", "run"},
        {"/lead", "_lead"},
        {"x\\\\y", "x__y"},
    };
    // Nothing answers at COM3; each case retries until reconnectPort can start a new attempt and
    // so take the new mask.
    Session session(1, &host);
    session.openDevice(QStringLiteral("COM3"), DeviceKind::Nimb, false);
    Telemetry telemetry;
    for (const auto& c : cases) {
        host.preferences[QStringLiteral("app.saveFileMask")] = QString::fromUtf8(c.mask);
        // reconnectPort fails while the previous case's attempt is still connecting, hence the
        // wait instead of a single call.
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.reconnectPort(); }, kWaitMs)) << c.mask;
        EXPECT_EQ(session.makeSavePath(&telemetry), dir.filePath(QString::fromUtf8(c.name))) << c.mask;
    }
    // Lets the last attempt end before the session goes out of scope.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.device()->isConnecting(); }, kWaitMs));
}

// ---- capture and journal ----

TEST_F(SessionCore, AutosaveJournalsTheCaptureFromTheFirstMoment)
{
    // With autosave on, the journal path is chosen and the host is told about it when the
    // connection is made, before any save.
    Session session(1, &host);
    connectClock(session, true);
    // A connected session starts no reconnect attempt.
    EXPECT_FALSE(session.reconnectPort()); // connected

    const QString path = session.telemetry()->path();
    const QFileInfo file(path);
    EXPECT_EQ(file.absolutePath(), dir.path());
    // "{sn} {date} {time}": the serial, a date and a time.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^NB-4711 \\S+ \\S+\\.otdb$")).match(file.fileName()).hasMatch())
        << file.fileName().toStdString();
    EXPECT_EQ(host.filesOpened, QStringList{path});
    // The file exists only once the file thread has created it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.fileIsWriting(); }, kWaitMs));
    ASSERT_TRUE(file.exists());

    // The journal follows the capture.
    const int first = seriesRows(path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seriesRows(path) > first; }, kWaitMs)) << first;

    // A journaled capture is not saved again.
    session.saveTelemetry();
    EXPECT_FALSE(session.fileIsWriting());
    EXPECT_EQ(session.telemetry()->path(), path);
}

TEST_F(SessionCore, WithoutAutosaveACaptureIsJournaledWhenSaved)
{
    // Without autosave the capture starts without a file and nothing is written to the data
    // folder.
    Session session(1, &host);
    connectClock(session, false);
    EXPECT_EQ(session.telemetry()->path(), QString());
    // The host is still told about the capture, with an empty path.
    EXPECT_EQ(host.filesOpened, QStringList{QString()});
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    QSignalSpy writing(&session, &Session::fileIsWritingChanged);
    // The path is assigned at once, named from the default mask, while the file is written in the
    // background.
    session.saveTelemetry();
    const QString path = session.telemetry()->path();
    EXPECT_TRUE(path.startsWith(dir.path() + QStringLiteral("/NB-4711 "))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".otdb")));
    EXPECT_EQ(host.filesOpened.last(), path);
    EXPECT_TRUE(session.fileIsWriting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.fileIsWriting(); }, kWaitMs));
    // Two changes: writing switched on by the save and off when the file thread has finished.
    EXPECT_EQ(writing.count(), 2);
    EXPECT_TRUE(QFileInfo::exists(path));

    // With a path set, saving again is a no-op.
    session.saveTelemetry(); // has a path now
    EXPECT_FALSE(session.fileIsWriting());
    EXPECT_EQ(session.telemetry()->path(), path);
}

// The points the telemetry holds, over all its series.
int heldPoints(const Telemetry& telemetry)
{
    // Sums point counts over every series; 0 for a telemetry without series.
    int points = 0;
    for (int id : telemetry.seriesIds())
        points += int(telemetry.findSeries(id)->points().size());
    return points;
}

// A capture that had a file when its clock went away goes on, once the
// clock is back, in a new file beside that one, named from the mask; the
// log says which file continues which, in the new file too. A capture that
// had none stays unsaved, and a unit that comes back without time series
// (in its boot loader) is not journaled.
TEST_F(SessionCore, ACaptureThatHadAFileContinuesInANewOneAfterAReconnection)
{
    // Each row gives the setup before the drop and whether a continuation file is expected.
    const struct {
        const char* name;
        bool autoSave;
        bool saved;         // the user saved the capture before the drop
        const char* keptIn; // the file was moved into this folder of the data folder first
        bool byUser;        // Disconnect and Connect; else the clock goes away for a while
        bool bootLoader;    // the unit comes back in its boot loader
        bool continues;
    } cases[] = {
        {"saved, connection lost", false, true, nullptr, false, false, true},
        {"saved and moved, Disconnect and Connect", false, true, "kept", true, false, true},
        {"never saved", false, false, nullptr, false, false, false},
        {"autosaved", true, false, nullptr, false, false, true},
        {"autosaved and moved", true, false, "kept", false, false, true},
        {"saved, back in the boot loader", false, true, nullptr, true, true, false},
    };
    const QString continues = QStringLiteral("Capture continues in ");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh data folder per case keeps file names and the file list comparison free of
        // earlier cases.
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        host.folder = data.path();
        // With this mask the first file of a saved or autosaved capture is named "NB-4711
        // part.otdb".
        host.preferences[QStringLiteral("app.saveFileMask")] = QStringLiteral("{sn} part");
        host.preferences[QStringLiteral("app.autoSave")] = c.autoSave;
        // One clock per case, so stopping and restarting it does not affect other cases.
        SimProcess clock;
        ASSERT_TRUE(clock.start(QStringLiteral("nimb"), SimProcess::Tcp, {QStringLiteral("--serial"), kSerial}))
            << clock.errorString().toStdString();
        Session session(1, &host);
        session.openDevice(clock.address(), DeviceKind::Nimb, false);
        session.setAutoReconnect(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.device()->isConnected(); }, kWaitMs));
        ASSERT_NE(session.telemetry(), nullptr);
        if (c.saved)
            session.saveTelemetry();
        // A guarded pointer because the session deletes this telemetry once the reconnection
        // replaces it; the wait below relies on it becoming null.
        QPointer<Telemetry> first = session.telemetry();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session.fileIsWriting(); }, kWaitMs));
        QString firstPath = first->path();
        // The capture has a file exactly when it was saved or autosaved.
        ASSERT_EQ(firstPath.isEmpty(), !c.saved && !c.autoSave) << firstPath.toStdString();
        if (c.keptIn) {
            ASSERT_TRUE(QDir(data.path()).mkdir(QString::fromUtf8(c.keptIn)));
            firstPath = data.filePath(QStringLiteral("%1/first.otdb").arg(QString::fromUtf8(c.keptIn)));
            // The continuation is then expected in the kept folder, beside the moved file, and not
            // in the data folder.
            ASSERT_TRUE(session.moveTelemetry(firstPath));
        }
        if (!firstPath.isEmpty()) {
            // The first file has to hold data before the drop, so the row check after closing
            // compares against real captured points.
            ASSERT_TRUE(QTest::qWaitFor([&] { return seriesRows(firstPath) > 0; }, kWaitMs));
        }

        // The clock goes away: the capture ends with what it has.
        if (c.byUser) {
            // Auto-reconnect goes off first so the disconnection does not start a new attempt at
            // once.
            session.setAutoReconnect(false);
            ASSERT_TRUE(session.device()->disconnectPort());
        } else {
            ASSERT_TRUE(clock.stop());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !first->capturing(); }, kWaitMs));
        // Each captured point is expected as one SeriesData row in the first file after the close.
        const int captured = heldPoints(*first);
        EXPECT_GT(captured, 0);
        // The telemetry files, without the companion SQLite keeps while it writes.
        const auto telemetryFiles = [&data] {
            return QDir(data.path()).entryList({QStringLiteral("*.otdb")}, QDir::Files, QDir::Name);
        };
        // Kept so the cases that do not continue can show that no telemetry file was added.
        const QStringList filesBefore = telemetryFiles();

        // It comes back.
        if (c.bootLoader) {
            // The simulator is told to come back in its boot loader, the case where no time series
            // are offered.
            ASSERT_TRUE(clock.control({{"cmd", "set"}, {"key", "app"}, {"value", "bsl"}}));
        }
        if (c.byUser) {
            // Switching auto-reconnect back on plays the user's Connect.
            session.setAutoReconnect(true); // Connect
        } else {
            ASSERT_TRUE(clock.restart()) << clock.errorString().toStdString();
        }
        // Both conditions: the device is back and the session has replaced and deleted the first
        // capture.
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.device()->isConnected() && first.isNull(); }, kWaitMs));
        Telemetry* second = session.telemetry();
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(session.deviceInfo()->hasTimeSeries(), !c.bootLoader);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session.fileIsWriting(); }, kWaitMs));
        const QString secondPath = second->path();
        // The host hears of the second capture with its path, or with an empty one when it does
        // not continue.
        EXPECT_EQ(host.filesOpened.last(), secondPath);
        QStringList lines;
        for (const LogEntry& entry : session.log()->entries())
            lines.append(entry.text);

        if (c.continues) {
            EXPECT_NE(secondPath, firstPath);
            const QFileInfo file(secondPath);
            EXPECT_EQ(file.absolutePath(), QFileInfo(firstPath).absolutePath());
            // The mask's name, or the next free one beside the first file.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^NB-4711 part( \\(1\\))?\\.otdb$"))
                            .match(file.fileName())
                            .hasMatch())
                << file.fileName().toStdString();
            const QString line = QStringLiteral("Capture continues in %1 (after %2)").arg(secondPath, firstPath);
            // Exactly one continuation line, naming the new file and then the old.
            EXPECT_EQ(lines.filter(continues), QStringList{line});
            // The new file follows the capture and keeps the line.
            EXPECT_TRUE(QTest::qWaitFor([&] { return seriesRows(secondPath) > 0; }, kWaitMs));
            const QString stored = QStringLiteral("SELECT text FROM LogEntries WHERE text LIKE 'Capture continues%';");
            // The line is also written into the new journal; polled because the journal is written
            // in the background.
            EXPECT_TRUE(QTest::qWaitFor([&] { return SqliteCli::run(secondPath, stored) == line; }, kWaitMs))
                << SqliteCli::run(secondPath, stored).toStdString();
        } else {
            // No continuation: the new capture has no path, no line is logged and no telemetry
            // file was added.
            EXPECT_EQ(secondPath, QString());
            EXPECT_TRUE(lines.filter(continues).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(telemetryFiles(), filesBefore);
        }

        QSignalSpy closed(&session, &Session::closed);
        session.close();
        // Checks the count first because the close may already have finished when close() returns.
        ASSERT_TRUE(closed.count() > 0 || closed.wait(kWaitMs));
        // The first file holds what was captured before the drop, and only
        // that: the journal is closed now.
        if (!firstPath.isEmpty()) {
            // After the close the first file has exactly the points captured before the drop, no
            // more.
            EXPECT_TRUE(QTest::qWaitFor([&] { return seriesRows(firstPath) == captured; }, kWaitMs))
                << seriesRows(firstPath) << " of " << captured;
        }
    }
}

// A journal that cannot be created leaves the capture without a file, so
// that it shows unsaved and can be saved again; other failed writes leave
// the path alone.
TEST_F(SessionCore, AJournalThatCannotBeCreatedLeavesTheCaptureUnsaved)
{
    // A regular file named "plain" makes any folder below it impossible to create.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A data folder below a regular file cannot be made.
    host.folder = dir.filePath(QStringLiteral("plain/data"));
    Session session(1, &host);
    session.openDevice(QStringLiteral("COM3"), DeviceKind::Nimb, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.device()->isConnecting(); }, kWaitMs));
    // The folder is read only when an attempt starts, so this takes the unusable folder.
    ASSERT_TRUE(session.reconnectPort()); // takes the folder
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.device()->isConnecting(); }, kWaitMs));
    session.setTelemetry(new Telemetry);
    QSignalSpy shown(&session, &Session::showError);
    QSignalSpy pathChanged(session.telemetry(), &Telemetry::pathChanged);

    session.saveTelemetry();
    // The path is set right away under that folder, before the file thread has tried to create it.
    const QString first = session.telemetry()->path();
    EXPECT_TRUE(first.startsWith(host.folder)) << first.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.fileIsWriting(); }, kWaitMs));
    EXPECT_EQ(session.telemetry()->path(), QString());
    // Two path changes: set by the save, then cleared when the journal could not be created.
    EXPECT_EQ(pathChanged.count(), 2);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toString(), QStringLiteral("Write Failed"));
    // The error's third argument is the path that failed.
    EXPECT_EQ(shown.at(0).at(2).toString(), first);

    // Tried again, into a folder that can be written.
    host.folder = dir.path();
    // A new attempt is needed to take the changed folder.
    ASSERT_TRUE(session.reconnectPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.device()->isConnecting(); }, kWaitMs));
    session.saveTelemetry();
    const QString second = session.telemetry()->path();
    EXPECT_TRUE(second.startsWith(dir.path() + QLatin1Char('/'))) << second.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.fileIsWriting(); }, kWaitMs));
    EXPECT_EQ(session.telemetry()->path(), second);
    EXPECT_TRUE(QFileInfo::exists(second));
    // The successful retry shows no further error.
    EXPECT_EQ(shown.count(), 1);

    // A failed export of the journal to its own file keeps the journal's path.
    emit session.fileThread()->wrote(second, 102);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 2; }, kWaitMs));
    EXPECT_EQ(session.telemetry()->path(), second);
}

TEST_F(SessionCore, RenamingKeepsTheJournalsSuffix)
{
    Session session(1, &host);
    // Without a port the journal cannot be moved.
    EXPECT_FALSE(session.moveTelemetry(dir.filePath(QStringLiteral("x")))); // no port
    connectClock(session, false);
    host.preferences[QStringLiteral("app.saveFileMask")] = QStringLiteral("a");
    // The mask was taken at the attempt: name the journal a.otdb directly.
    session.telemetry()->setPath(QString());
    // The path is cleared so saving creates a journal again, under the mask and folder taken when
    // the connection was made.
    session.saveTelemetry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.fileIsWriting(); }, kWaitMs));
    const QString start = session.telemetry()->path();
    ASSERT_TRUE(QFileInfo::exists(start));

    // A name without a suffix gets the journal's suffix; a name ending in it, in any case, is
    // kept; any other suffix gets the journal's suffix added.
    const struct {
        const char* given;
        const char* renamed;
    } cases[] = {
        {"new", "new.otdb"},
        {"b.OTDB", "b.OTDB"},
        // The suffix added is the journal's own, as it is spelt now.
        {"c.csv", "c.csv.OTDB"},
    };
    QString current = start;
    for (const auto& c : cases) {
        EXPECT_TRUE(session.moveTelemetry(dir.filePath(QString::fromUtf8(c.given)))) << c.given;
        const QString expected = dir.filePath(QString::fromUtf8(c.renamed));
        EXPECT_EQ(session.telemetry()->path(), expected);
        EXPECT_TRUE(QFileInfo::exists(expected)) << c.renamed;
        // The old name is gone, so the journal was moved and not copied.
        EXPECT_FALSE(QFileInfo::exists(current)) << c.given;
        current = expected;
    }
    // Into a folder that does not exist: the journal stays where it is.
    EXPECT_FALSE(session.moveTelemetry(dir.filePath(QStringLiteral("no/such/d.otdb"))));
    EXPECT_EQ(session.telemetry()->path(), current);
}

// ---- exports ----

TEST_F(SessionCore, ExportsGoToTheFileThreadWithTheirKind)
{
    // "folder" exists as a directory; exporting to it, by relative or absolute name, exports
    // nothing.
    QDir(dir.path()).mkpath(QStringLiteral("folder"));
    Session session(1, &host);
    watchExports(session);
    session.setTelemetry(telemetryWithSeries(QStringLiteral("Freq"), 5));
    // Relative names resolve in the test folder; the writer kind follows the suffix without regard
    // to case, and an unknown suffix gets ".csv" added, as "run.dat" becomes "run.dat.csv".
    const struct {
        QString given;
        QString path; // empty: nothing is exported
        int kind;
    } cases[] = {
        {QStringLiteral("report"), dir.filePath(QStringLiteral("report.csv")), TelemetryWriter::KindCsv},
        {dir.filePath(QStringLiteral("drift.TXT")), dir.filePath(QStringLiteral("drift.TXT")),
         TelemetryWriter::KindText},
        {QStringLiteral("sub/a.qxd"), dir.filePath(QStringLiteral("sub/a.qxd")), TelemetryWriter::KindCsv},
        {QStringLiteral("a.otd"), dir.filePath(QStringLiteral("a.otd")), TelemetryWriter::KindDataFile},
        {QStringLiteral("copy.otdb"), dir.filePath(QStringLiteral("copy.otdb")), TelemetryWriter::KindDatabase},
        {QStringLiteral("run.dat"), dir.filePath(QStringLiteral("run.dat.csv")), TelemetryWriter::KindCsv},
        {QStringLiteral("folder"), QString(), -1},
        {dir.filePath(QStringLiteral("folder")), QString(), -1},
    };
    int expected = 0;
    for (const auto& c : cases) {
        session.exportTelemetry(c.given);
        if (!c.path.isEmpty())
            ++expected;
        // Writing goes on as soon as the first export is queued and stays on while exports are
        // pending; before any export it is off.
        EXPECT_EQ(session.fileIsWriting(), expected > 0) << c.given.toStdString();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.fileIsWriting(); }, kWaitMs));
    const QList<ExportSeen> seen = exports();
    ASSERT_EQ(seen.size(), expected);
    // The file thread saw the exports in the order they were given, so seen and the non-empty
    // cases step together.
    int i = 0;
    for (const auto& c : cases) {
        if (c.path.isEmpty())
            continue;
        EXPECT_EQ(seen[i].path, c.path);
        EXPECT_EQ(seen[i].kind, c.kind) << c.given.toStdString();
        EXPECT_EQ(seen[i].series, QStringList{QStringLiteral("Freq")});
        ++i;
    }
    // The database kind is the one that exists: its file is there.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("copy.otdb"))));
}

TEST_F(SessionCore, SeriesExportsTakeTheRangeOrTheWholeSeries)
{
    // The source telemetry is held here and never given to the session; only its series is passed
    // for export.
    Session session(1, &host);
    watchExports(session);
    std::unique_ptr<Telemetry> source(telemetryWithSeries(QStringLiteral("Phase"), 10));
    const TelemetrySeries* series = source->findSeriesByName(QStringLiteral("Phase"));
    ASSERT_NE(series, nullptr);
    const QString out = dir.filePath(QStringLiteral("range"));
    // With x1 below x2 the range is inclusive at both ends; a range that is empty or reversed
    // exports the whole series.
    const struct {
        double x1, x2;
        int points;
    } cases[] = {
        {2, 5, 4}, // x = 2, 3, 4, 5
        {3, 3, 10},
        {7, 2, 10},
        {0, 0, 10},
    };
    for (const auto& c : cases)
        session.exportDataSeriesRange(series, c.x1, c.x2, out);
    // A clipboard target keeps its name, with no suffix added.
    session.exportDataSeries(series, QStringLiteral("clipboard://"));
    // A null series exports nothing, which is why one more export than the cases is expected, not
    // two.
    session.exportDataSeriesRange(nullptr, 0, 1, out);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.fileIsWriting(); }, kWaitMs));
    const QList<ExportSeen> seen = exports();
    ASSERT_EQ(seen.size(), int(std::size(cases)) + 1);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(seen[i].points, cases[i].points) << i;
        EXPECT_EQ(seen[i].series, QStringList{QStringLiteral("Phase")});
        // The output name has no suffix, so ".csv" is added to it.
        EXPECT_EQ(seen[i].path, out + QStringLiteral(".csv")); // unchanged but for the suffix
        EXPECT_EQ(seen[i].kind, TelemetryWriter::KindCsv);
    }
    EXPECT_EQ(seen.last().path, QStringLiteral("clipboard://"));
    EXPECT_EQ(seen.last().points, 10);
}

TEST_F(SessionCore, AClipboardExportReachesTheHost)
{
    Session session(1, &host);
    std::unique_ptr<Telemetry> source(telemetryWithSeries(QStringLiteral("Phase"), 3));
    const TelemetrySeries* series = source->findSeriesByName(QStringLiteral("Phase"));
    ASSERT_NE(series, nullptr);
    session.exportDataSeries(series, QStringLiteral("clipboard://"));
    // The host's clipboard receives the text once the export has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.clipboard.isEmpty() && !session.fileIsWriting(); }, kWaitMs));
    ASSERT_EQ(host.clipboard.size(), 1);
    // Splits on LF or CRLF and skips empty lines, so trailing line breaks do not count.
    const QStringList lines =
        host.clipboard.first().split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts);
    // Three points give four lines.
    EXPECT_EQ(lines.size(), 4) << host.clipboard.first().toStdString(); // a header and one row per point
    EXPECT_TRUE(lines.value(0).contains(QStringLiteral("Phase"))) << lines.value(0).toStdString();
}

TEST_F(SessionCore, AClosingSessionExportsNothing)
{
    Session session(1, &host);
    watchExports(session);
    session.setTelemetry(telemetryWithSeries(QStringLiteral("Freq"), 3));
    // Taken from the session's telemetry, which stays alive through the close since the open below
    // never yields a telemetry.
    const TelemetrySeries* series = session.telemetry()->findSeriesByName(QStringLiteral("Freq"));
    // Opening a missing file keeps the session from closing until the open has failed.
    session.openFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.otdb")))); // holds the close back
    session.close();
    ASSERT_TRUE(session.isClosing());
    // Both exports are refused while closing: nothing reaches the file thread and writing never
    // starts.
    session.exportTelemetry(QStringLiteral("report"));
    session.exportDataSeries(series, QStringLiteral("clipboard://"));
    EXPECT_FALSE(session.fileIsWriting());
    QSignalSpy closed(&session, &Session::closed);
    ASSERT_TRUE(closed.wait(kWaitMs));
    EXPECT_TRUE(exports().isEmpty());
}

// ---- errors ----

TEST_F(SessionCore, FailedWritesShowTheirOwnTexts)
{
    // Each status maps to its own message; "%p" marks cases whose details are the path written.
    const struct {
        int status;
        const char* message;
        const char* details; // "%p": the written path
    } cases[] = {
        {22, "File could not be written to disk", "Unsupported format: .qxd"},
        {28, "Failed to create file", "%p"},
        {102, "Failed to create file", "%p"},
        {100, "Driftscope export unavailable", "No phase or frequency found in telemetry"},
        {27, "Failed to write file", "%p"},
        {5, "Failed to write file", "%p"},
    };
    Session session(1, &host);
    QSignalSpy shown(&session, &Session::showError);
    const QString path = dir.filePath(QStringLiteral("out.qxd"));
    for (const auto& c : cases) {
        // Plays a file thread report directly; the session handles it like a real one.
        emit session.fileThread()->wrote(path, c.status);
        // Polled because the report can arrive by a queued connection.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, kWaitMs)) << c.status;
        // Takes the error out, so each case starts with an empty spy.
        const QList<QVariant> args = shown.takeFirst();
        EXPECT_EQ(args.at(0).toString(), QStringLiteral("Write Failed"));
        EXPECT_EQ(args.at(1).toString(), QString::fromUtf8(c.message)) << c.status;
        const QString details = QString::fromUtf8(c.details);
        EXPECT_EQ(args.at(2).toString(), details == QLatin1String("%p") ? path : details) << c.status;
    }
    // A success shows nothing.
    emit session.fileThread()->wrote(path, 0);
    // A short wait gives a queued report time to be handled before checking that nothing was
    // shown.
    QTest::qWait(50);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(session.fileIsWriting());
}

TEST_F(SessionCore, AFileThatCannotBeOpenedIsReportedAndLogged)
{
    // Text in a .otdb file, so it is not a database; only a non-empty message is required for it.
    QFile invalid(dir.filePath(QStringLiteral("bad.otdb")));
    ASSERT_TRUE(invalid.open(QIODevice::WriteOnly));
    invalid.write("no database here");
    invalid.close();
    // Files the readers once opened as nonsense: a line over the limit, and
    // tables that hold values of the wrong kinds.
    const QString longLine = dir.filePath(QStringLiteral("long-line.csv"));
    // OSC_TELEMETRY_DATA is the folder of the readers' fixture files.
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSC_TELEMETRY_DATA "/long-line.csv"), longLine));
    const QString wrongKinds = dir.filePath(QStringLiteral("wrong-kinds.otdb"));
    QFile sql(QStringLiteral(OSC_TELEMETRY_DATA "/wrong-kinds.sql"));
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
    // sqlite3 builds the database from the script; any output would be an error from it.
    ASSERT_EQ(SqliteCli::run(wrongKinds, QString::fromUtf8(sql.readAll())), QString());
    // A FIFO, which a read would wait on for good, holding the session's
    // file thread and the end of the program.
    const QString fifo = dir.filePath(QStringLiteral("fifo.csv"));
    // Owner read and write only; mkfifo returns 0 on success.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        const char* message;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.csv")), "File not found"},
        {dir.filePath(QStringLiteral("bad.otdb")), nullptr},
        {longLine, "Invalid file format"},
        {wrongKinds, "Invalid file format"},
        {QStringLiteral(OSC_TELEMETRY_DATA "/semicolons.csv"), "No series could be read from the file"},
        {QStringLiteral(OSC_TELEMETRY_DATA "/no-numbers.csv"), "No series could be read from the file"},
        {fifo, "Not a regular file"},
    };
    for (const auto& c : cases) {
        // A fresh session per case, so each case shows exactly one error and has its own log.
        Session session(1, &host);
        QSignalSpy shown(&session, &Session::showError);
        QSignalSpy closable(&session, &Session::closableChanged);
        session.openFile(QUrl::fromLocalFile(c.path));
        // The session cannot be closed while the file opens.
        EXPECT_FALSE(session.closable());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session.fileIsOpening(); }, kWaitMs));
        EXPECT_TRUE(session.closable());
        // Two changes: not closable when the open starts, closable again when it ends.
        EXPECT_EQ(closable.count(), 2);
        EXPECT_EQ(session.telemetry(), nullptr);
        ASSERT_EQ(shown.count(), 1);
        const QString message = shown.at(0).at(1).toString();
        EXPECT_EQ(shown.at(0).at(0).toString(), QStringLiteral("Open Failed"));
        if (c.message) {
            EXPECT_EQ(message, QString::fromUtf8(c.message));
        }
        EXPECT_FALSE(message.isEmpty());
        EXPECT_EQ(shown.at(0).at(2).toString(), c.path);
        // Entries from a day back take in everything this session logged.
        const LogEntryVector entries = session.log()->entriesSince(QDateTime::currentDateTime().addDays(-1));
        ASSERT_FALSE(entries.isEmpty());
        // The log line repeats the path and the shown message.
        EXPECT_EQ(entries.last().text, QStringLiteral("Failed to open %1: %2").arg(c.path, message));
        EXPECT_EQ(entries.last().attributes, 0x10000010u);
        EXPECT_EQ(entries.last().verbosity, 1);
    }
}

// A file that opens without some of its points: the session shows it, and
// tells the user what was left out and why, with the file's name.
TEST_F(SessionCore, AFileOpenedWithoutSomeOfItsPointsSaysWhatWasLeftOut)
{
    const QString path = dir.filePath(QStringLiteral("back-in-time.otdb"));
    QFile sql(QStringLiteral(OSC_TELEMETRY_DATA "/back-in-time.sql"));
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
    // sqlite3 builds the file from the script; its series hold 200 points each, 20 of which go
    // back in time.
    ASSERT_EQ(SqliteCli::run(path, QString::fromUtf8(sql.readAll())), QString());
    Session session(1, &host);
    QSignalSpy shown(&session, &Session::showError);
    session.openFile(QUrl::fromLocalFile(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.fileIsOpening() && shown.count() > 0; }, kWaitMs));
    ASSERT_NE(session.telemetry(), nullptr);
    // 200 points less the 20 left out leaves 180.
    EXPECT_EQ(session.telemetry()->findSeriesByName(QStringLiteral("Freq"))->points().size(), 180);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toString(), QStringLiteral("Data Left Out"));
    // One line per series, joined by a line break, Freq first.
    EXPECT_EQ(shown.at(0).at(1).toString(),
              QStringLiteral("20 of the 200 points of series 'Freq' were left out: they do not move forward in time.\n"
                             "20 of the 200 points of series 'Phase' were left out: they do not move forward in "
                             "time."));
    EXPECT_EQ(shown.at(0).at(2).toString(), path);
}

// ---- closing ----

TEST_F(SessionCore, AConnectedSessionClosesAfterItsDisconnection)
{
    // Id 3, which the host records when the connection is aborted.
    Session session(3, &host);
    connectClock(session, false);
    Telemetry* telemetry = session.telemetry();
    QSignalSpy closed(&session, &Session::closed);
    session.close();
    // The capture stops as soon as close is called, while closed waits for the disconnection.
    EXPECT_FALSE(telemetry->capturing()); // the capture ends with the close
    EXPECT_EQ(closed.count(), 0);
    ASSERT_TRUE(closed.wait(kWaitMs));
    EXPECT_FALSE(session.device()->isConnected());
    EXPECT_EQ(host.aborted, QList<int>{3});
    // Nothing is left to wait for, so this close finishes at once and closed fires a second time.
    session.close(); // closing again starts again, and ends at once
    EXPECT_EQ(closed.count(), 2);
}

TEST_F(SessionCore, AnOpeningFileHoldsTheCloseBack)
{
    // An existing telemetry file, written by the session's own file thread.
    const QString file = dir.filePath(QStringLiteral("kept.otdb"));
    {
        // Exporting to a ".otdb" name writes the database kind, which gives a real telemetry file
        // to open.
        Session writer(1, &host);
        writer.setTelemetry(telemetryWithSeries(QStringLiteral("Freq"), 4));
        writer.exportTelemetry(file);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !writer.fileIsWriting(); }, kWaitMs));
        ASSERT_TRUE(QFileInfo::exists(file));
    }
    // An existing and a missing file: both hold the close back until their open has finished.
    for (const QString& path : {file, dir.filePath(QStringLiteral("missing.otdb"))}) {
        Session session(2, &host);
        QSignalSpy closed(&session, &Session::closed);
        session.openFile(QUrl::fromLocalFile(path));
        session.close();
        EXPECT_EQ(closed.count(), 0);
        ASSERT_TRUE(closed.wait(kWaitMs)) << path.toStdString();
        EXPECT_FALSE(session.fileIsOpening());
        EXPECT_TRUE(session.closable());
        if (path == file) {
            ASSERT_NE(session.telemetry(), nullptr);
            EXPECT_EQ(session.telemetry()->path(), file);
            EXPECT_NE(session.telemetry()->findSeriesByName(QStringLiteral("Freq")), nullptr);
            // The host is told about a file that opens.
            EXPECT_EQ(host.filesOpened.last(), file);
        } else {
            EXPECT_EQ(session.telemetry(), nullptr);
        }
    }
}

TEST_F(SessionCore, ASessionDeletedWhileItsFileOpensTakesTheFileWithIt)
{
    const QString file = dir.filePath(QStringLiteral("opened.otdb"));
    {
        Session writer(1, &host);
        writer.setTelemetry(telemetryWithSeries(QStringLiteral("Freq"), 2));
        writer.exportTelemetry(file);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !writer.fileIsWriting(); }, kWaitMs));
    }
    // On the heap so it can be deleted at a chosen moment.
    auto* session = new Session(2, &host);
    QPointer<Telemetry> opened;
    QSemaphore answered;
    // The direct connection runs the lambda on the file thread when it emits opened, before the
    // session has handled the answer.
    QObject::connect(
        session->fileThread(), &FileThread::opened, session->fileThread(),
        [&](Telemetry* telemetry) {
            opened = telemetry;
            answered.release();
        },
        Qt::DirectConnection);
    session->openFile(QUrl::fromLocalFile(file));
    // The answer is on its way to this thread, which handles no event before
    // it deletes the session.
    ASSERT_TRUE(answered.tryAcquire(1, kWaitMs));
    ASSERT_FALSE(opened.isNull());
    delete session;
    // The telemetry the session had not taken in yet is deleted with it.
    EXPECT_TRUE(opened.isNull());
    // The host never heard of the file.
    EXPECT_TRUE(host.filesOpened.isEmpty());
}

TEST_F(SessionCore, AJournalBeingCreatedHoldsTheCloseBackAndFailsSilently)
{
    // A folder that cannot be made: below a plain file.
    QFile blocker(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A usable folder and one below a regular file, which cannot be made.
    const struct {
        QString folder;
        bool written;
    } cases[] = {
        {dir.path(), true},
        {dir.filePath(QStringLiteral("plain/sub")), false},
    };
    for (const auto& c : cases) {
        host.folder = c.folder;
        Session session(1, &host);
        session.openDevice(QStringLiteral("COM3"), DeviceKind::Nimb, false);
        // The folder and mask are read when the attempt starts, after host.folder was set for the
        // case.
        ASSERT_TRUE(session.reconnectPort()); // takes the folder and the mask
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session.device()->isConnecting(); }, kWaitMs));
        session.setTelemetry(telemetryWithSeries(QStringLiteral("Freq"), 2));
        QSignalSpy shown(&session, &Session::showError);
        QSignalSpy closed(&session, &Session::closed);
        session.saveTelemetry();
        // The journal write is under way when close is called.
        ASSERT_TRUE(session.fileIsWriting());
        session.close();
        EXPECT_EQ(closed.count(), 0);
        // The close waits for the journal write to end, whether it succeeds or fails.
        ASSERT_TRUE(closed.wait(kWaitMs)) << c.folder.toStdString();
        EXPECT_FALSE(session.fileIsWriting());
        // A failure during closing shows no error.
        EXPECT_TRUE(shown.isEmpty());
        // In the failing case the file does not exist, whether or not the path was cleared.
        EXPECT_EQ(QFileInfo::exists(session.telemetry()->path()), c.written);
    }
}

// ---- the test station ----

// The ten figures of a channel, in the order they are linked.
QStringList channelFigures(const char* prefixFreq, const char* prefixAdev)
{
    // Two prefixes with five spans each give ten names: all freq ones in span order, then all adev
    // ones.
    QStringList names;
    for (const char* prefix : {prefixFreq, prefixAdev}) {
        for (const char* span : {"1s", "10s", "100s", "1000s", "10000s"})
            names.append(QString::fromLatin1(prefix) + QString::fromLatin1(span));
    }
    return names;
}

TEST_F(SessionCore, AChannelSessionLinksItsStationsFigures)
{
    // The station's capture: a telemetry over a port whose device defines
    // the figures of channels 1 and 4.
    LiveTelemetry live;
    for (const char* channel : {"1", "4"}) {
        for (const QString& name : channelFigures("freq_chN_", "adev_chN_")) {
            // "N" is the channel placeholder, so "freq_chN_1s" becomes "freq_ch1_1s" or
            // "freq_ch4_1s".
            const QByteArray figure = name.toLatin1().replace("N", channel);
            // Frequency figures and adev figures are declared with different arguments.
            const bool freq = figure.startsWith("freq");
            live.script.extraParameters.append(
                LiveTelemetry::quantity(figure.constData(), freq ? "10[MHz]" : "1e-12", freq ? "1[MHz]" : "1", true));
        }
    }
    ASSERT_TRUE(live.connectPort());

    // The names the channel's own parameters take when linked: "Freq_1s" to "ADev_10000s".
    const QStringList linkedNames = channelFigures("Freq_", "ADev_");
    // The channels are clocks on the station's own loopback address.
    const struct {
        int port;
        const char* stationTitle;
        const char* stationType;
        int linkedChannel; // 0: nothing is linked
    } cases[] = {
        {6023, "127.0.0.2:9013", "ateLudd", 4}, {6020, "127.0.0.2:9013", "ateLudd", 1},
        {6030, "127.0.0.2:9013", "ateLudd", 0}, {6019, "127.0.0.2:9013", "ateLudd", 0},
        {6023, "127.0.0.2:9014", "ateLudd", 0}, {6023, "127.0.0.1:9013", "ateLudd", 0},
        {6023, "127.0.0.2:9013", "ateludd", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.port) + " " + c.stationTitle + " " + c.stationType);
        Session station(1, &host);
        station.setTitle(QString::fromLatin1(c.stationTitle));
        // A new capturing telemetry from the live port, for this case's station.
        Telemetry* capture = live.create();
        ASSERT_NE(capture, nullptr);
        ASSERT_TRUE(capture->capturing());
        // The device info carries only the type that the channel matches against.
        kest::Value record = kest::Value::makeMap();
        record.set(kest::Value::fromStatic("type"), kest::Value::makeString(c.stationType), false);
        capture->setDeviceInfo(record);
        station.setTelemetry(capture);
        // The host lists the station so that the channel session can find it.
        host.sessions = {&station};

        SimProcess clock;
        // The clock listens on the address and port the case gives.
        ASSERT_TRUE(clock.start(QStringLiteral("nimb"), SimProcess::Tcp,
                                {QStringLiteral("--tcp"), QStringLiteral("127.0.0.2:%1").arg(c.port)}))
            << clock.errorString().toStdString();
        Session channel(2, &host);
        channel.openDevice(clock.address(), DeviceKind::Nimb, false);
        // Opening with false does not connect; this starts the attempt.
        ASSERT_TRUE(channel.reconnectPort());
        ASSERT_TRUE(QTest::qWaitFor([&] { return channel.device()->isConnected(); }, kWaitMs));
        ASSERT_NE(channel.telemetry(), nullptr);
        EXPECT_TRUE(channel.deviceInfo()->hasTimeSeries());

        QStringList linked;
        for (int id : channel.telemetry()->parameterIds()) {
            const QString name = QString::fromUtf8(channel.telemetry()->findParameter(id)->name());
            // Compares the first two fields split by "_", so "Freq_1s" and any longer name
            // starting with it both match.
            if (linkedNames.contains(name.section(QLatin1Char('_'), 0, 1)))
                linked.append(name);
        }
        // Either all ten linked names in their linking order or none.
        EXPECT_EQ(linked, c.linkedChannel ? linkedNames : QStringList());
        if (c.linkedChannel == 4) {
            // Each follows its station figure: Freq_1s is freq_ch4_1s's.
            const TelemetryParameter* first = channel.telemetry()->findParameterByName("Freq_1s");
            const TelemetryParameter* source = capture->findParameterByName("freq_ch4_1s");
            ASSERT_NE(first, nullptr);
            ASSERT_NE(source, nullptr);
            // The linked parameter takes its value type and units from the station figure it
            // follows.
            EXPECT_EQ(first->valueType(), source->valueType());
            EXPECT_EQ(first->units(), source->units());
        }
        // Cleared so the station, which leaves scope at the end of the case, is not listed for the
        // next case.
        host.sessions.clear();
    }
}

} // namespace
