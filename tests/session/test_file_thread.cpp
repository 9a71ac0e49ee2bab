// The file thread and its live journal, checked from outside through the
// sqlite3 program.

#include "session/FileThread.h"
#include "session/JournalFile.h"
#include "session/Session.h"
#include "session/SessionLog.h"
#include "session/Telemetry.h"
#include "session/TelemetryDatabase.h"
#include "session/TelemetryJournal.h"
#include "session/TelemetryWriter.h"
#include "tests/session/SqliteCli.h"
#include "tests/support/MessageCapture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Returns the SHA-256 digest of the whole file, or the marker "<missing>" when it cannot be
// opened. A digest is 32 raw bytes and the marker is 9, so a deleted file never compares equal to
// its earlier checksum.
QByteArray checksum(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Creates or truncates path and writes bytes into it. ASSERT_TRUE in a void helper only returns
// from the helper, so the calling test carries on after a failed open.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Records a signal of the file thread on the test's thread, where it arrives
// queued as it does in the program, so that nothing here races the emitter.
struct QueuedSpy : QObject, QList<QList<QVariant>> {
    template <class... Args>
    QueuedSpy(FileThread* sender, void (FileThread::*signal)(Args...))
    {
        // The receiver is this object, which lives on the test's thread, so a signal emitted on
        // the file thread is queued and the lambda runs only while the test spins its event loop.
        // Each emission becomes one row holding one QVariant per signal argument, in order.
        connect(sender, signal, this, [this](Args... args) { append(QList<QVariant>{QVariant::fromValue(args)...}); });
    }
    // Until at least one is recorded.
    bool wait(int timeoutMs = 20000)
    {
        // qWaitFor processes events while it polls, and that processing is what delivers the
        // queued rows. It returns false if nothing arrived within timeoutMs.
        return QTest::qWaitFor([this] { return !isEmpty(); }, timeoutMs);
    }
};

// Each test gets a fresh temporary folder, a FileThread, a spy on its wrote signal and an empty
// Telemetry. Declaration order matters: wrote is built from files, so files must come first, and
// dir is destroyed last, after the destructor has stopped the thread.
struct FileThreadTest : ::testing::Test {
    QTemporaryDir dir;
    // The fixture never deletes this object directly. The destructor stops its thread and then
    // flushes deferred deletions.
    FileThread* files = new FileThread;
    QueuedSpy wrote{files, &FileThread::wrote};
    Telemetry telemetry;

    // LogEntryVector must be a registered metatype so it can travel through queued signals such as
    // openedLog and be read back with QVariant::value.
    FileThreadTest() { qRegisterMetaType<LogEntryVector>(); }

    ~FileThreadTest() override
    {
        // Stops the file thread and blocks until it has finished. Deferred deletions posted to
        // this thread are then delivered, so objects released with deleteLater are gone before the
        // temporary folder is removed.
        QPointer<QThread> thread = files->thread();
        files->quit();
        thread->wait();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Joins name onto the temporary folder, and name may contain subfolders. For example,
    // "sub/dir/z" becomes <tmp>/sub/dir/z.
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Returns once the file thread has handled everything posted before.
    void sync()
    {
        // The empty lambda returns only once the file thread's event loop reaches it, so
        // everything queued to that thread before the call has been handled. A blocking queued
        // call made from the file thread itself would deadlock.
        QMetaObject::invokeMethod(
            files, [] {}, Qt::BlockingQueuedConnection);
    }

    // Runs call on the file thread and returns its result.
    template <class F>
    auto onFileThread(F call)
    {
        // result is value-initialised, so F's return type must be default-constructible. Capturing
        // result by reference is sound because the blocking call returns only after the lambda has
        // run.
        decltype(call()) result{};
        QMetaObject::invokeMethod(
            files, [&] { result = call(); }, Qt::BlockingQueuedConnection);
        return result;
    }

    // The status of the next wrote, or -1 when none came.
    int waitWrote()
    {
        // The status is the wrote signal's second argument. takeFirst consumes the row, so the
        // next call waits for the next report. The spy's 20-second timeout yields -1.
        if (!wrote.wait())
            return -1;
        const int status = wrote.takeFirst().at(1).toInt();
        sync(); // what the file thread logs after it reported
        return status;
    }

    // Runs statement through the external sqlite3 program against file. Results come back as text,
    // with rows separated by newlines and columns by '|'.
    QString sql(const QString& file, const char* statement) const
    {
        return SqliteCli::run(file, QString::fromUtf8(statement));
    }
};

// Each request takes the first free name. ".otdb" is appended unless the name already ends with it
// in any letter case. Then " (1)", " (2)" and so on are tried, and missing parent folders are
// created. Trace: the second "x" finds x.otdb taken and gets "x (1).otdb"; "x.otdb" then finds
// both taken and gets "x (2).otdb".
TEST_F(FileThreadTest, NewJournalsTakeTheFirstFreeName)
{
    EXPECT_EQ(files->thread()->objectName(), QStringLiteral("FileThread"));
    const struct {
        const char* requested;
        const char* expected;
    } cases[] = {
        {"x", "x.otdb"},
        {"x", "x (1).otdb"},
        {"x.otdb", "x (2).otdb"},
        {"y.OTDB", "y.OTDB"},
        {"sub/dir/z", "sub/dir/z.otdb"},
    };
    for (const auto& c : cases) {
        // The name comes back synchronously and the file already exists. The write itself finishes
        // later on the file thread and is reported through wrote, with status 0 for success.
        const QString got = files->writeNewJournal(path(c.requested), &telemetry, {});
        EXPECT_EQ(got, path(c.expected)) << c.requested;
        EXPECT_TRUE(QFileInfo::exists(got)) << "the empty file is there when the call returns";
        EXPECT_EQ(waitWrote(), 0) << c.requested;
        // Exactly one wrote arrives per request: after takeFirst, none is left over.
        EXPECT_EQ(wrote.count(), 0);
    }
    // After five creations the journal holds the most recently created file.
    EXPECT_EQ(onFileThread([this] { return files->journal()->fileName(); }), path("sub/dir/z.otdb"));
}

TEST_F(FileThreadTest, TheJournalFollowsItsInput)
{
    Session session(1);
    TelemetryJournal* feeder = session.telemetryJournal();
    SessionLog* log = session.log();
    // Wires the feeder's telemetry signals and the log's storeMessage to the file thread, which
    // mirrors them into whichever journal file is open.
    files->connectJournal(feeder, log);
    // The second entry carries bit 0x10000000, the same 268435456 the LogEntries query tests
    // below. That query expects a count of 0, and the text query lists only "kept", so this entry
    // is not stored.
    const LogEntryVector seed = {LogEntry{1, 0, 2, QStringLiteral("kept")},
                                 LogEntry{2, 0x10000010, 1, QStringLiteral("shown only")}};
    const QString file = files->writeNewJournal(path("live"), &telemetry, seed);
    ASSERT_EQ(waitWrote(), 0);

    // The series starts with the point (0,1), and four more points follow, one per emission. The
    // expected rows are 0|1, 1|5, 3|5 and 4|7, so (2,5), the middle of three points with equal y,
    // does not appear in the file.
    emit feeder->seriesAdded(1, QStringLiteral("freq"), 4, QStringLiteral("[Hz]"),
                             {{QStringLiteral("format"), QStringLiteral("%g.7")}}, {{0, 1}});
    const QList<QPointF> points = {{1, 5}, {2, 5}, {3, 5}, {4, 7}};
    for (const QPointF& p : points)
        emit feeder->pointsAdded({1}, {p});
    emit feeder->seriesPropertyChanged(1, QStringLiteral("displayUnits"), QStringLiteral("[mHz]"));
    emit feeder->seriesPropertyChanged(1, QStringLiteral("format"), QStringLiteral("%g.3"));
    emit feeder->seriesPropertyChanged(1, QStringLiteral("axisTitleY"), QStringLiteral("[mHz]"));
    emit feeder->telemetryPropertyChanged(QStringLiteral("notes"), QStringLiteral("first"));
    emit feeder->telemetryPropertyChanged(QStringLiteral("notes"), QStringLiteral("second"));
    emit feeder->telemetryPropertyChanged(QStringLiteral("startTime"), QStringLiteral("2024-05-06T07:08:09Z"));
    kest::Value record = kest::Value::makeMap();
    record.set(kest::Value::fromStatic("serial"), kest::Value::fromStatic("1234"), false);
    emit feeder->deviceInfoChanged(QtValue(record));
    emit feeder->deviceInfoChanged(QtValue(kest::Value(int32_t(7)))); // not a map: ignored
    // The newline stays inside the stored text, so sqlite3 prints "a" and "b" on separate lines.
    // Message 11 has the 0x10000000 bit and is left out like the seed entry.
    emit log->storeMessage(10, QStringLiteral("a\nb"), 0x08, 3);
    emit log->storeMessage(11, QStringLiteral("never"), 0x10000000, 3);
    // Every emission above was queued to the file thread, so this wait is required before the file
    // is read from outside.
    sync();

    // Later values replace earlier ones: notes ends as "second" and format as "%g.3". The device
    // record that is not a map leaves DeviceInfo untouched.
    const struct {
        const char* query;
        const char* expected;
    } open[] = {
        {"PRAGMA application_id;", "1364153414"},
        {"PRAGMA user_version;", "3"},
        {"SELECT x, y FROM SeriesData WHERE seriesId = 1 ORDER BY x;", "0.0|1.0\n1.0|5.0\n3.0|5.0\n4.0|7.0"},
        {"SELECT COUNT(*) FROM LogEntries WHERE attributes & 268435456;", "0"},
        {"SELECT text FROM LogEntries ORDER BY timestamp;", "kept\na\nb"},
        {"SELECT value FROM Properties WHERE name = 'notes';", "second"},
        {"SELECT value FROM Properties WHERE name = 'startTime';", "2024-05-06T07:08:09Z"},
        {"SELECT name || '=' || value FROM SeriesProperties WHERE seriesId = 1 AND name IN "
         "('displayUnits', 'format', 'axisTitleY') ORDER BY name;",
         "axisTitleY=[mHz]\ndisplayUnits=[mHz]\nformat=%g.3"},
        {"SELECT value FROM DeviceInfo WHERE name = 'serial';", "1234"},
        {"PRAGMA integrity_check;", "ok"},
    };
    for (const auto& c : open)
        EXPECT_EQ(sql(file, c.query), QString::fromUtf8(c.expected)) << c.query;
    EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral("-journal"))) << "persisted while open";

    // The spy is created before the close is queued, so fileSizeChanged cannot arrive unseen.
    QueuedSpy sized(files, &FileThread::fileSizeChanged);
    // closeJournal is called by name through the meta-object system, so it must be a slot or
    // invokable. The call is queued onto the file thread.
    QMetaObject::invokeMethod(files, "closeJournal", Qt::QueuedConnection);
    ASSERT_TRUE(sized.wait(10000));
    // After closing, the size reads 0, the sidecar file is gone and the database still passes its
    // identity and integrity checks.
    EXPECT_EQ(files->fileSize(), 0);
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-journal")));
    EXPECT_EQ(sql(file, "PRAGMA application_id;"), QStringLiteral("1364153414"));
    EXPECT_EQ(sql(file, "PRAGMA user_version;"), QStringLiteral("3"));
    EXPECT_EQ(sql(file, "PRAGMA integrity_check;"), QStringLiteral("ok"));

    // Without a journal, input is dropped quietly.
    MessageCapture capture;
    // The connections are still in place, but with no journal open these inputs produce neither
    // warnings nor rows: SeriesData keeps its four rows.
    emit feeder->pointsAdded({1}, {{9, 9}});
    emit log->storeMessage(12, QStringLiteral("late"), 0, 2);
    sync();
    EXPECT_TRUE(capture.messages().isEmpty());
    EXPECT_EQ(sql(file, "SELECT COUNT(*) FROM SeriesData;"), QStringLiteral("4"));
}

TEST_F(FileThreadTest, AFailedStoreCallIsLoggedAndTheJournalGoesOn)
{
    Session session(1);
    TelemetryJournal* feeder = session.telemetryJournal();
    // No log is connected here, so only telemetry input reaches the journal.
    files->connectJournal(feeder, nullptr);
    const QString file = files->writeNewJournal(path("j"), &telemetry, {});
    ASSERT_EQ(waitWrote(), 0);
    MessageCapture capture;
    emit feeder->seriesAdded(1, QStringLiteral("freq"), 3, QString(), {}, {});
    // A second series reuses the name "freq" under id 2. The journal logs the failure and stays
    // usable: the point for series 1 that follows is still stored, and SeriesData has one row,
    // since these series start without points.
    emit feeder->seriesAdded(2, QStringLiteral("freq"), 3, QString(), {}, {}); // the name is taken
    emit feeder->pointsAdded({1}, {{1, 2}});
    sync();
    const QStringList warnings = capture.texts(QtWarningMsg);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.at(0).startsWith(QStringLiteral("JournalFile: ") + file +
                                          QStringLiteral(": Failed to add series 'freq' - ")))
        << warnings.at(0).toStdString();
    // The text ": Failed to add series 'freq' - " is exactly 32 characters, so a length above the
    // prefix plus 32 means a non-empty error text follows the dash.
    EXPECT_GT(warnings.at(0).size(), (QStringLiteral("JournalFile: ") + file).size() + 32) << "with the error";
    EXPECT_EQ(sql(file, "SELECT COUNT(*) FROM SeriesData;"), QStringLiteral("1"));
}

TEST_F(FileThreadTest, RenameMovesTheJournalOrLeavesItWhereItWas)
{
    const QString first = files->writeNewJournal(path("a"), &telemetry, {});
    ASSERT_EQ(waitWrote(), 0);
    const QString taken = path("taken.otdb");
    writeFile(taken, "someone else's");
    const QByteArray before = checksum(taken);

    // The target is another existing file, so the move is refused, the target's bytes are
    // untouched and the journal keeps its name.
    EXPECT_FALSE(files->moveJournal(taken));
    EXPECT_EQ(checksum(taken), before);
    EXPECT_EQ(onFileThread([this] { return files->journal()->fileName(); }), first);
    EXPECT_TRUE(QFileInfo::exists(first));

    const QString samePlace = dir.path() + QStringLiteral("/./a.otdb");
    // A different spelling of the current path counts as success and leaves the name as it was.
    EXPECT_TRUE(files->moveJournal(samePlace));
    EXPECT_EQ(onFileThread([this] { return files->journal()->fileName(); }), first) << "left alone";

    const QString moved = path("b.otdb");
    // A real move renames the file on disk and the journal's name follows it. The old name no
    // longer exists, and the moved file is still a valid version-3 database.
    EXPECT_TRUE(files->moveJournal(moved));
    EXPECT_EQ(onFileThread([this] { return files->journal()->fileName(); }), moved);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(sql(moved, "PRAGMA user_version;"), QStringLiteral("3"));

    // Letter case names another file here: a case-only rename moves it.
    const QString upper = path("B.otdb");
    // Only the folder listing is checked, so the case change is confirmed by the exact entry names
    // whatever the file system's case rules.
    EXPECT_TRUE(files->moveJournal(upper));
    EXPECT_EQ(onFileThread([this] { return files->journal()->fileName(); }), upper);
    EXPECT_FALSE(QDir(dir.path()).entryList(QDir::Files).contains(QStringLiteral("b.otdb")));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).contains(QStringLiteral("B.otdb")));

    // The close is queued but not awaited. moveJournal then finds no journal and returns false.
    QMetaObject::invokeMethod(files, "closeJournal", Qt::QueuedConnection);
    EXPECT_FALSE(files->moveJournal(path("c.otdb"))) << "no journal";
}

TEST_F(FileThreadTest, ACreationThatCannotStartLeavesNothing)
{
    // A regular file named "plain" sits where a parent folder of the request would have to be
    // created.
    writeFile(path("plain"), "a file, not a folder");
    const QString requested = path("plain/sub/x");
    MessageCapture capture;
    const QString got = files->writeNewJournal(requested, &telemetry, {});
    // Creation fails with a non-zero status and leaves neither the database nor its sidecar. Two
    // warnings name the folder and the file that could not be created. The chosen name is still
    // returned.
    EXPECT_NE(waitWrote(), 0);
    EXPECT_FALSE(QFileInfo::exists(got));
    EXPECT_FALSE(QFileInfo::exists(got + QStringLiteral("-journal")));
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("FileThread: Failed to create ") + path("plain/sub")), 1);
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("FileThread: Failed to create ") + got), 1);
    EXPECT_EQ(files->fileSize(), 0);
}

TEST_F(FileThreadTest, NoExistingFileIsReplacedForLackOfAName)
{
    // With the name search limited to two candidates and both of them already taken, creation
    // fails with a non-zero status. The returned name is the first candidate, neither existing
    // file changes, and the journal is left with no file.
    files->setNameLimitForTesting(2);
    writeFile(path("a.otdb"), "first");
    writeFile(path("a (1).otdb"), "second");
    const QByteArray first = checksum(path("a.otdb"));
    const QByteArray second = checksum(path("a (1).otdb"));
    MessageCapture capture;
    const QString got = files->writeNewJournal(path("a"), &telemetry, {});
    EXPECT_EQ(got, path("a.otdb"));
    EXPECT_EQ(waitWrote(), 102);
    EXPECT_EQ(checksum(path("a.otdb")), first);
    EXPECT_EQ(checksum(path("a (1).otdb")), second);
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("FileThread: Failed to create ") + got), 1);
    EXPECT_EQ(onFileThread([this] { return files->journal()->fileName(); }), QString());
}

TEST_F(FileThreadTest, AnExportNeverReplacesTheOpenJournal)
{
    const QString journal = files->writeNewJournal(path("j"), &telemetry, {});
    ASSERT_EQ(waitWrote(), 0);
    const QByteArray before = checksum(journal);
    const QString spellings[] = {journal, dir.path() + QStringLiteral("/./j.otdb")};
    for (const QString& target : spellings) {
        // The open journal's path, given directly or spelled through "/./", is refused with a
        // non-zero status each time. The journal's bytes stay the same.
        files->exportTelemetry(&telemetry, {}, target, 0, false);
        EXPECT_EQ(waitWrote(), 102) << target.toStdString();
    }
    EXPECT_EQ(checksum(journal), before);

    // Another name is written, and the copy handed over is taken over.
    files->exportTelemetry(telemetry.clone(), {}, path("copy.otdb"), 0, true);
    EXPECT_EQ(waitWrote(), 0);
    EXPECT_EQ(sql(path("copy.otdb"), "PRAGMA integrity_check;"), QStringLiteral("ok"));
}

TEST_F(FileThreadTest, AnExportToTheClipboardHandsOverTheCsvText)
{
    const int id = telemetry.addParameter(0, "A", 3, true, 1, kest::Unit(), QStringLiteral("%g"));
    telemetry.addSeries(id, 0, kest::Unit(), {{0, 1}, {1, 2}});
    QSignalSpy text(files, &FileThread::csvForClipboard);
    files->exportTelemetry(&telemetry, {}, QStringLiteral("Clipboard://"), 2, false);
    EXPECT_EQ(waitWrote(), 0);
    ASSERT_EQ(text.size(), 1);
    QByteArray expected;
    TelemetryWriter writer;
    writer.renderCsv(&telemetry, &expected);
    EXPECT_EQ(text.at(0).at(0).toString(), QString::fromUtf8(expected));
    EXPECT_TRUE(text.at(0).at(0).toString().startsWith(QStringLiteral("MJD,DateTime,Seconds")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(FileThreadTest, OpenAndCloseReportTheirOutcome)
{
    // Both spies exist before the open is queued. quiet collects the messages the failed open
    // produces.
    QueuedSpy failed(files, &FileThread::openFailed);
    QueuedSpy sized(files, &FileThread::fileSizeChanged);
    MessageCapture quiet;
    const QUrl missing = QUrl::fromLocalFile(path("missing.otdb"));
    QMetaObject::invokeMethod(files, "open", Qt::QueuedConnection, Q_ARG(QUrl, missing));
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_EQ(failed.at(0).at(0).toUrl(), missing);
    // The failure carries the requested URL and an error value, which the test checks by its code.
    const kest::Value error = failed.at(0).at(1).value<QtValue>().value();
    EXPECT_TRUE(error.isError());
    EXPECT_EQ(error.errorCode(), 26);
    EXPECT_EQ(files->fileSize(), 0);

    sized.clear();
    // Closing with no journal open still emits fileSizeChanged, with the size staying 0.
    QMetaObject::invokeMethod(files, "closeJournal", Qt::QueuedConnection);
    ASSERT_TRUE(sized.wait(10000));
    EXPECT_EQ(files->fileSize(), 0);
}

TEST_F(FileThreadTest, AnOpenedDatabaseIsShownAndKeptAsTheJournal)
{
    const LogEntryVector seed = {LogEntry{5, 0x08, 3, QStringLiteral("stored line")}};
    // A journal is written with one log line and closed, so the open below reads a file the file
    // thread itself produced.
    const QString file = files->writeNewJournal(path("opened"), &telemetry, seed);
    ASSERT_EQ(waitWrote(), 0);
    QMetaObject::invokeMethod(files, "closeJournal", Qt::QueuedConnection);
    sync();

    QueuedSpy opened(files, &FileThread::opened);
    QueuedSpy openedLog(files, &FileThread::openedLog);
    QMetaObject::invokeMethod(files, "open", Qt::QueuedConnection, Q_ARG(QUrl, QUrl::fromLocalFile(file)));
    ASSERT_TRUE(opened.wait(10000));
    // The Telemetry arrives as a raw pointer already moved to the test's thread. The test takes
    // ownership, so it is deleted at scope end.
    std::unique_ptr<Telemetry> shown(opened.at(0).at(0).value<Telemetry*>());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->thread(), QThread::currentThread()) << "handed to the GUI thread";
    EXPECT_EQ(shown->path(), file);
    // openedLog may already have arrived along with opened, so the test waits only when it has
    // not.
    if (openedLog.isEmpty()) {
        ASSERT_TRUE(openedLog.wait(10000));
    }
    const LogEntryVector log = openedLog.at(0).at(0).value<LogEntryVector>();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.at(0).text, QStringLiteral("stored line"));
    sync();
    // After an open, the opened file becomes the journal and fileSize reports its real size on
    // disk.
    EXPECT_EQ(onFileThread([this] { return files->journal()->fileName(); }), file);
    EXPECT_EQ(files->fileSize(), QFileInfo(file).size());
    EXPECT_GT(files->fileSize(), 0);
}

TEST_F(FileThreadTest, AnOpenedDatabaseBecomesTheJournalOnlyWhenValid)
{
    const QString good = files->writeNewJournal(path("good"), &telemetry, {});
    ASSERT_EQ(waitWrote(), 0);
    QMetaObject::invokeMethod(files, "closeJournal", Qt::QueuedConnection);
    const QString foreign = path("foreign.otdb");
    ASSERT_EQ(sql(foreign, "PRAGMA application_id = 5; CREATE TABLE t (x);"), QString());
    const QString later = path("later.otdb");
    ASSERT_EQ(sql(later, "PRAGMA application_id = 1364153414; PRAGMA user_version = 4; CREATE TABLE t (x);"),
              QString());

    const struct {
        QString file;
        bool accepted;
    } cases[] = {{good, true}, {foreign, false}, {later, false}, {path("none.otdb"), false}};
    for (const auto& c : cases) {
        const bool opened = onFileThread([&] { return files->journal()->open(c.file); });
        EXPECT_EQ(opened, c.accepted) << c.file.toStdString();
        EXPECT_EQ(onFileThread([this] { return files->journal()->fileName(); }), c.accepted ? c.file : QString());
    }
    EXPECT_FALSE(QFileInfo::exists(path("none.otdb")));
}

} // namespace
