// What the session log journals, archives, buffers, hands on and saves.

#include "session/Session.h"
#include "session/SessionLog.h"
#include "session/Telemetry.h"
#include "tests/session/LiveTelemetry.h"
#include "tests/support/MessageCapture.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// The spy counts each entry that storeMessage hands on for journaling. Its arguments are the
// timestamp, text, attributes and verbosity.
struct SessionLogStoreTest : ::testing::Test {
    Session session{7};
    SessionLog* log = session.log();
    QSignalSpy stored{log, &SessionLog::storeMessage};

    // A telemetry that started `msBefore` milliseconds before the log.
    Telemetry* installTelemetry(qint64 msBefore)
    {
        auto* telemetry = new Telemetry;
        // The telemetry's start is msBefore earlier than the log's start, so stored timestamps are
        // shifted by msBefore.
        telemetry->setStartTime(log->startTime().addMSecs(-msBefore));
        session.setTelemetry(telemetry);
        return telemetry;
    }

    // Returns the text of each visible row, from top to bottom.
    QStringList rows() const
    {
        QStringList texts;
        for (int r = 0; r < log->rowCount(); ++r)
            texts.append(log->data(log->index(r), SessionLog::TextRole).toString());
        return texts;
    }
};

// A message handler that drops everything, for the floods of echo lines.
struct QuietLog {
    // Installs a handler that does nothing, and the destructor puts back the previous handler when
    // the test ends.
    QuietLog() : previous(qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {})) {}
    ~QuietLog() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

TEST_F(SessionLogStoreTest, AppendStoresTheWholeTextOnceCountedFromTheTelemetry)
{
    installTelemetry(5000);
    log->setVerbosity(2);
    MessageCapture capture;
    // The text is split into three rows, each echoed as info, but storeMessage fires once with the
    // whole text, CRs included.
    log->append(QStringLiteral("a\r\nb\r\n"), 0, 2);

    EXPECT_EQ(rows(), (QStringList{"a", "b", ""}));
    EXPECT_EQ(capture.texts(QtInfoMsg), (QStringList{"Session[] Log: a", "Session[] Log: b", "Session[] Log: "}));
    ASSERT_EQ(stored.count(), 1);
    const QList<QVariant> message = stored.at(0);
    // The stored time counts from the telemetry start: an entry 12 ms after the log start is
    // stored as 12 + 5000 = 5012.
    const qint64 entryMs = log->startTime().msecsTo(log->data(log->index(0), SessionLog::TimestampRole).toDateTime());
    EXPECT_EQ(message.at(0).toLongLong(), entryMs + 5000);
    EXPECT_EQ(message.at(1).toString(), QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(message.at(2).toUInt(), 0u);
    EXPECT_EQ(message.at(3).toInt(), 2);
}

// One case: an append action, whether a telemetry is set, and whether a row and a storeMessage are
// expected.
struct StoreCase {
    const char* what;
    void (*append)(SessionLog* log);
    bool withTelemetry;
    bool shown;
    bool stored;
};

TEST_F(SessionLogStoreTest, OnlyRecordedStoredEntriesOfATelemetryAreJournaled)
{
    // An entry is journaled only when a telemetry is set, its level is within the verbosity and
    // its attributes lack 0x10000000, which the helpers set when storeIt is false. For example, a
    // stored info entry at level 3 is above 2, so it gives neither a row nor a storeMessage.
    const StoreCase cases[] = {
        {"no telemetry", [](SessionLog* l) { l->append(QStringLiteral("x"), 0, 2); }, false, true, false},
        {"above the level", [](SessionLog* l) { l->append(QStringLiteral("x"), 0, 3); }, true, false, false},
        {"not-stored bit", [](SessionLog* l) { l->append(QStringLiteral("x"), 0x1000000A, 2); }, true, true, false},
        {"error, shown only", [](SessionLog* l) { l->appendError(QStringLiteral("x")); }, true, true, false},
        {"error, stored", [](SessionLog* l) { l->appendError(QStringLiteral("x"), true); }, true, true, true},
        {"message, stored", [](SessionLog* l) { l->appendMessage(QStringLiteral("x"), true); }, true, true, true},
        {"info, stored, above level", [](SessionLog* l) { l->appendInfo(QStringLiteral("x"), true); }, true, false,
         false},
    };
    log->setVerbosity(2);
    MessageCapture quiet;
    for (const StoreCase& c : cases) {
        // Each case gets a new Telemetry or none, and the spy is cleared so every case is counted
        // alone.
        session.setTelemetry(c.withTelemetry ? new Telemetry : nullptr);
        stored.clear();
        const int before = log->rowCount();
        c.append(log);
        EXPECT_EQ(log->rowCount() > before, c.shown) << c.what;
        EXPECT_EQ(stored.count(), c.stored ? 1 : 0) << c.what;
    }
}

TEST_F(SessionLogStoreTest, ErrorsAreEchoedAsWarningsWhetherStoredOrNot)
{
    installTelemetry(0);
    MessageCapture capture;
    // Both errors are echoed as warnings, but only the one with storeIt reaches storeMessage, with
    // attributes 0x10 alone.
    log->appendError(QStringLiteral("lost"));
    log->appendError(QStringLiteral("kept"), true);
    EXPECT_EQ(capture.texts(QtWarningMsg), (QStringList{"Session[] Log: lost", "Session[] Log: kept"}));
    ASSERT_EQ(stored.count(), 1);
    EXPECT_EQ(stored.at(0).at(1).toString(), QStringLiteral("kept"));
    EXPECT_EQ(stored.at(0).at(2).toUInt(), 0x10u);
}

TEST_F(SessionLogStoreTest, ArchiveHidesAndUnarchiveRestoresInOrder)
{
    MessageCapture quiet;
    QAbstractItemModelTester tester(log, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy archived(log, &SessionLog::archivedChanged);
    QSignalSpy removed(log, &QAbstractItemModel::rowsRemoved);

    // Archiving an empty log changes nothing and emits no signals.
    log->archiveAll();
    EXPECT_EQ(archived.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_FALSE(log->archived());

    log->appendMessage(QStringLiteral("one\ntwo"));
    // archiveAll takes every visible row out of the model, and archivedChanged fires only when the
    // archive goes from empty to not empty.
    log->archiveAll();
    EXPECT_EQ(archived.count(), 1);
    EXPECT_TRUE(log->archived());
    EXPECT_EQ(log->rowCount(), 0);

    log->appendMessage(QStringLiteral("three"));
    // A second archiveAll adds "three" to the archive without a second signal.
    log->archiveAll();
    EXPECT_EQ(archived.count(), 1) << "the archive was not empty";
    log->appendMessage(QStringLiteral("four"));

    // unarchiveAll puts the archived rows back ahead of the visible ones, in their order. A second
    // call, with the archive empty, emits nothing.
    log->unarchiveAll();
    EXPECT_EQ(archived.count(), 2);
    EXPECT_FALSE(log->archived());
    EXPECT_EQ(rows(), (QStringList{"one", "two", "three", "four"}));
    log->unarchiveAll();
    EXPECT_EQ(archived.count(), 2);
}

TEST_F(SessionLogStoreTest, AnnouncementsAreNumberedWithoutGaps)
{
    MessageCapture quiet;
    // Ids start at 1, and each kept announcement takes the next id.
    const quint64 first = log->nextAnnouncementId();
    EXPECT_EQ(first, 1u);
    for (const char* text : {"> alarm", "status 1", "status 2"})
        log->onAnnouncement(QByteArray(text));
    EXPECT_EQ(log->nextAnnouncementId(), first + 3);

    // fromId 0 and the first id both return everything. first + 2 returns only the third
    // announcement, and any id past the last returns nothing.
    const struct {
        quint64 fromId;
        QList<QByteArray> expected;
    } cases[] = {
        {0, {"> alarm", "status 1", "status 2"}},
        {first, {"> alarm", "status 1", "status 2"}},
        {first + 2, {"status 2"}},
        {first + 3, {}},
        {first + 100, {}},
    };
    for (const auto& c : cases) {
        // out starts non-empty to show that getAnnouncements replaces its contents rather than
        // appending to them.
        QList<QByteArray> out{"left over"};
        log->getAnnouncements(out, c.fromId);
        EXPECT_EQ(out, c.expected) << c.fromId;
        EXPECT_EQ(log->countAnnouncements(c.fromId), c.expected.size()) << c.fromId;
    }

    // Logged as device lines: a leading ">" is a message, the rest information.
    ASSERT_EQ(log->rowCount(), 3);
    // Each announcement also becomes a log row: "> alarm" gets attributes 0x08 and level 2, and
    // the others get level 3.
    EXPECT_EQ(log->data(log->index(0), SessionLog::AttributesRole).toUInt(), 0x08u);
    EXPECT_EQ(log->data(log->index(0), SessionLog::VerbosityRole).toInt(), 2);
    EXPECT_EQ(log->data(log->index(1), SessionLog::VerbosityRole).toInt(), 3);
}

TEST_F(SessionLogStoreTest, TheByteLimitEvictsAndAHugeAnnouncementIsNotKept)
{
    QuietLog quiet;
    log->setVerbosity(0);
    // Two 8 MiB announcements total exactly 16 MiB, which is still within the limit.
    const QByteArray half(8 * 1024 * 1024, 'h');
    log->onAnnouncement(half);
    log->onAnnouncement(half); // exactly 16 MiB: both stay
    EXPECT_EQ(log->countAnnouncements(0), 2);
    // The extra "x" goes over the limit and evicts the oldest, so there are still two entries from
    // id 0, and also two from id 2.
    log->onAnnouncement("x");
    EXPECT_EQ(log->countAnnouncements(0), 2);
    EXPECT_EQ(log->countAnnouncements(2), 2) << "the first one went";

    const quint64 next = log->nextAnnouncementId();
    // A 17 MiB announcement is over the limit on its own, so it is dropped before it takes an id.
    log->onAnnouncement(QByteArray(17 * 1024 * 1024, 'z'));
    EXPECT_EQ(log->nextAnnouncementId(), next) << "neither kept nor numbered";
    EXPECT_EQ(log->countAnnouncements(0), 2);
}

TEST_F(SessionLogStoreTest, ANewTelemetryEmptiesTheBufferButKeepsCounting)
{
    MessageCapture quiet;
    log->onAnnouncement("a");
    log->onAnnouncement("b");
    // A new telemetry empties the buffer but keeps the id counter, so "c" gets id 3 and ids are
    // not reused.
    session.setTelemetry(new Telemetry);
    EXPECT_EQ(log->countAnnouncements(0), 0);
    EXPECT_EQ(log->nextAnnouncementId(), 3u);
    log->onAnnouncement("c");
    QList<QByteArray> out;
    log->getAnnouncements(out, 0);
    EXPECT_EQ(out, (QList<QByteArray>{"c"}));
}

// LogEntry fields go timestamp in ms, attributes, verbosity, text. This helper fixes attributes at
// 0 and level at 2.
LogEntry entry(qint64 ms, const char* text) { return LogEntry{ms, 0, 2, QString::fromUtf8(text)}; }

TEST_F(SessionLogStoreTest, EntriesSinceTakesArchivedAndVisibleFromTheStart)
{
    const QDateTime start = QDateTime::currentDateTimeUtc();
    log->loadEntries(start, {entry(0, "a0"), entry(100, "a100")});
    log->archiveAll();
    ASSERT_EQ(log->rowCount(), 0);

    // entriesSince returns archived and visible entries at or after the given time, restamped
    // relative to it. From -1000 the stamps become 1000 and 1100, from 50 only a100 remains at 50,
    // and from 101 nothing remains.
    const struct {
        qint64 fromMs;
        QStringList texts;
        QList<qint64> stamps;
    } cases[] = {
        {-1000, {"a0", "a100"}, {1000, 1100}},
        {0, {"a0", "a100"}, {0, 100}},
        {50, {"a100"}, {50}},
        {101, {}, {}},
    };
    for (const auto& c : cases) {
        const LogEntryVector got = log->entriesSince(start.addMSecs(c.fromMs));
        QStringList texts;
        QList<qint64> stamps;
        for (const LogEntry& e : got) {
            texts.append(e.text);
            stamps.append(e.timestamp);
        }
        EXPECT_EQ(texts, c.texts) << c.fromMs;
        EXPECT_EQ(stamps, c.stamps) << c.fromMs;
    }
}

TEST_F(SessionLogStoreTest, EntriesSinceJoinsTheArchiveAndTheRows)
{
    // The start is ten seconds in the past, so the appended "now" comes after both loaded entries.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-10);
    log->loadEntries(start, {entry(0, "old"), entry(200, "older")});
    log->archiveAll();
    MessageCapture quiet;
    log->appendMessage(QStringLiteral("now"));
    // This stamp counts from the log start, so measured from 500 ms before that start it becomes
    // nowMs + 500.
    const qint64 nowMs = log->entries().last().timestamp;

    const LogEntryVector all = log->entriesSince(start.addMSecs(-500));
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all.at(0).text, QStringLiteral("old"));
    EXPECT_EQ(all.at(0).timestamp, 500);
    EXPECT_EQ(all.at(1).timestamp, 700);
    EXPECT_EQ(all.at(2).text, QStringLiteral("now"));
    EXPECT_EQ(all.at(2).timestamp, nowMs + 500);

    // From 100 ms, "old" at 0 is dropped and "older" at 200 becomes 100.
    const LogEntryVector recent = log->entriesSince(start.addMSecs(100));
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(recent.at(0).text, QStringLiteral("older"));
    EXPECT_EQ(recent.at(0).timestamp, 100);
}

TEST_F(SessionLogStoreTest, LoadEntriesReplacesEverythingAndSplitsLines)
{
    MessageCapture quiet;
    QAbstractItemModelTester tester(log, QAbstractItemModelTester::FailureReportingMode::Fatal);
    log->appendMessage(QStringLiteral("before"));
    log->archiveAll();
    log->appendMessage(QStringLiteral("visible"));
    // loadEntries emits a single modelReset, discards both the archive and the visible rows, and
    // adopts the given start time.
    QSignalSpy reset(log, &QAbstractItemModel::modelReset);

    const QDateTime start = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    log->setVerbosity(1); // no recording level applies to stored entries
    // "x \r\ny" becomes rows "x" and "y", both at 1500 ms with attributes 0x18. Loaded entries are
    // not handed to storeMessage.
    log->loadEntries(start, {LogEntry{1500, 0x18, 3, QStringLiteral("x \r\ny")}, entry(2000, "z")});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_FALSE(log->archived());
    EXPECT_EQ(rows(), (QStringList{"x", "y", "z"}));
    EXPECT_EQ(log->startTime(), start);
    EXPECT_EQ(log->data(log->index(1), SessionLog::TimestampRole).toDateTime(), start.addMSecs(1500));
    EXPECT_EQ(log->data(log->index(1), SessionLog::AttributesRole).toUInt(), 0x18u);
    EXPECT_EQ(stored.count(), 0);
}

// Returns a marker that no expected content can equal when the file cannot be opened.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST_F(SessionLogStoreTest, SaveToFileWritesVisibleLinesWithCrLf)
{
    const QDateTime start = QDateTime::currentDateTimeUtc();
    log->loadEntries(start, {LogEntry{0, 0, 1, QStringLiteral("err")}, LogEntry{1000, 0, 2, QStringLiteral("msg")},
                             LogEntry{2000, 0, 3, QString::fromUtf8("\xc2\xb5s info")}});
    // Timestamps use local time in the same format as role 257.
    const QString t0 = start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString t1 = start.addMSecs(1000).toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString t2 = start.addMSecs(2000).toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));

    const struct {
        int maxVerbosity;
        bool timestamps;
        QString expected;
    } cases[] = {
        {2, false, QStringLiteral("err\r\nmsg\r\n")},
        {3, false, QString::fromUtf8("err\r\nmsg\r\n\xc2\xb5s info\r\n")},
        {1, true, t0 + QStringLiteral(" | err\r\n")},
        {3, true,
         t0 + QStringLiteral(" | err\r\n") + t1 + QStringLiteral(" | msg\r\n") + t2 +
             QString::fromUtf8(" | \xc2\xb5s info\r\n")},
        {0, true, QString()},
    };
    // Every case writes to the same path, and each shorter result must match exactly, so each save
    // replaces the previous file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    // maxVerbosity filters the lines, timestamps adds a "time | " prefix, and each line ends in
    // CRLF in UTF-8. Level 0 writes an empty file and still reports success.
    for (const auto& c : cases) {
        ASSERT_TRUE(log->saveToFile(path, c.maxVerbosity, c.timestamps));
        EXPECT_EQ(fileBytes(path), c.expected.toUtf8()) << c.maxVerbosity << c.timestamps;
    }
    // Only visible rows are saved, and a path in a missing directory makes saveToFile return
    // false.
    log->archiveAll();
    ASSERT_TRUE(log->saveToFile(path, 3, false));
    EXPECT_EQ(fileBytes(path), QByteArray()) << "archived entries are not saved";
    EXPECT_FALSE(log->saveToFile(dir.filePath(QStringLiteral("missing/log.txt")), 3));
}

TEST(SessionLogCapture, CaptureStartAndStopAreLogged)
{
    LiveTelemetry live;
    ASSERT_TRUE(live.connectPort());
    Session session(9);
    SessionLog* log = session.log();
    MessageCapture quiet;
    // Setting a telemetry that is capturing logs "Capture started" with attributes 0x08 at level
    // 3, which the default verbosity of 3 keeps as a row.
    session.setTelemetry(live.create());
    ASSERT_EQ(log->rowCount(), 1);
    EXPECT_EQ(log->data(log->index(0), SessionLog::TextRole).toString(), QStringLiteral("Capture started"));
    EXPECT_EQ(log->data(log->index(0), SessionLog::AttributesRole).toUInt(), 0x08u);
    EXPECT_EQ(log->data(log->index(0), SessionLog::VerbosityRole).toInt(), 3);

    session.telemetry()->stopCapture();
    ASSERT_EQ(log->rowCount(), 2);
    EXPECT_EQ(log->data(log->index(1), SessionLog::TextRole).toString(), QStringLiteral("Capture stopped"));
    // A second stopCapture adds no row.
    session.telemetry()->stopCapture();
    EXPECT_EQ(log->rowCount(), 2);
}

} // namespace
