/*
 * Checks the session log as a Qt list model: its role names and header texts, the data each role
 * returns for an entry, how appended text becomes rows in a single insertion, which entries are
 * kept or echoed to the Qt message log at a given verbosity, the attributes and levels the append
 * helpers set, and when verbosity changes are signalled. Each test gets a fresh Session from the
 * fixture and works on that session's log, while MessageCapture records or silences the warnings
 * and echo lines the log writes.
 */
#include "session/Session.h"
#include "session/SessionLog.h"

#include "tests/support/MessageCapture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Members initialise in declaration order, so session must come before log, which is read from it.
struct SessionLogTest : ::testing::Test {
    Session session{7};
    SessionLog* log = session.log();
};

TEST_F(SessionLogTest, RolesAndHeader)
{
    // The roles start at 256, which is Qt::UserRole, so they do not clash with Qt's built-in
    // roles.
    EXPECT_EQ(log->roleNames(),
              (QHash<int, QByteArray>{
                  {256, "timestamp"}, {257, "timestr"}, {258, "text"}, {259, "attributes"}, {260, "verbosity"}}));
    const struct {
        int role;
        const char* header;
    } headers[] = {{256, "Timestamp"}, {257, "Formatted Time"},   {258, "Text"},         {259, "Attributes"},
                   {260, "Verbosity"}, {Qt::DisplayRole, "Text"}, {Qt::EditRole, "Text"}};
    // Only horizontal section 0 has header texts, and DisplayRole and EditRole give the same
    // header as the text role 258.
    for (const auto& h : headers)
        EXPECT_EQ(log->headerData(0, Qt::Horizontal, h.role).toString(), QString::fromUtf8(h.header)) << h.role;
    // A section other than 0, the vertical orientation or an unlisted role all give an invalid
    // QVariant.
    EXPECT_FALSE(log->headerData(1, Qt::Horizontal, 256).isValid());
    EXPECT_FALSE(log->headerData(0, Qt::Vertical, 256).isValid());
    EXPECT_FALSE(log->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

TEST_F(SessionLogTest, EntryData)
{
    // The stamp is checked against two clock readings taken around the append, with one
    // millisecond of slack below the first.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    log->append(QStringLiteral("reply"), 0x18, 1);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(log->rowCount(), 1);
    const QModelIndex row = log->index(0);

    const QDateTime stamp = log->data(row, 256).toDateTime();
    // Stamps are kept in UTC, and role 257 shows the same instant in local time, formatted to
    // whole seconds.
    EXPECT_EQ(stamp.timeSpec(), Qt::UTC);
    EXPECT_GE(stamp, before.addMSecs(-1));
    EXPECT_LE(stamp, after);
    EXPECT_EQ(log->data(row, 257).toString(), stamp.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    EXPECT_EQ(log->data(row, 258).toString(), QStringLiteral("reply"));
    EXPECT_EQ(log->data(row, Qt::DisplayRole).toString(), QStringLiteral("reply"));
    EXPECT_EQ(log->data(row, Qt::EditRole).toString(), QStringLiteral("reply"));
    // Roles 259 and 260 return the attributes and verbosity that were passed to append, unchanged.
    EXPECT_EQ(log->data(row, 259).toUInt(), 0x18u);
    EXPECT_EQ(log->data(row, 260).toInt(), 1);
}

TEST_F(SessionLogTest, UnknownRoleWarnsAndOutOfRangeIsQuiet)
{
    log->appendMessage(QStringLiteral("m"));
    MessageCapture capture;
    // DecorationRole is not one of the log's roles, so data returns an invalid value and writes
    // exactly one warning.
    EXPECT_FALSE(log->data(log->index(0), Qt::DecorationRole).isValid());
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("SessionLog: unrecognized role")), 1);

    capture.clear();
    // A row past the end or a column other than 0 gives an invalid value without any warning.
    EXPECT_FALSE(log->data(log->index(1), 258).isValid());
    EXPECT_FALSE(log->data(log->index(0).siblingAtColumn(1), 258).isValid());
    EXPECT_TRUE(capture.messages().isEmpty());
}

struct SplitCase {
    const char* text;
    QStringList rows;
};

TEST_F(SessionLogTest, LinesAreSplitAndStrippedIntoOneInsertion)
{
    // Only "\n" splits the text, so n newlines give n+1 rows: "\n\n" gives three empty rows, and
    // an empty text still gives one empty row.
    const SplitCase cases[] = {
        {"one", {"one"}},
        {"", {""}},
        {"a\nb", {"a", "b"}},
        {"a \t\r\nb\r\n", {"a", "b", ""}}, // trailing blanks and CR go, the last empty part stays
        {"\n\n", {"", "", ""}},
        {"  lead", {"  lead"}}, // leading blanks stay
    };
    QSignalSpy inserted(log, &QAbstractItemModel::rowsInserted);
    for (const SplitCase& c : cases) {
        const int first = log->rowCount();
        inserted.clear();
        log->append(QString::fromUtf8(c.text), 0, 2);
        // For "a\nb" appended at row 0, rowsInserted fires once for rows 0 to 1, not once per
        // line.
        ASSERT_EQ(inserted.count(), 1) << c.text;
        EXPECT_EQ(inserted.at(0).at(1).toInt(), first);
        EXPECT_EQ(inserted.at(0).at(2).toInt(), first + c.rows.size() - 1);
        QStringList rows;
        QDateTime stamp;
        for (int r = first; r < log->rowCount(); ++r) {
            rows.append(log->data(log->index(r), 258).toString());
            // Every row from the same append must carry the timestamp of its first row.
            if (r == first)
                stamp = log->data(log->index(r), 256).toDateTime();
            EXPECT_EQ(log->data(log->index(r), 256).toDateTime(), stamp) << "one time stamp for all parts";
        }
        EXPECT_EQ(rows, c.rows) << c.text;
    }
}

TEST_F(SessionLogTest, EchoGoesToTheApplicationLogAtEveryLevel)
{
    session.setTitle(QStringLiteral("COM3"));
    MessageCapture capture;
    // At verbosity 2, errors (level 1) and messages (level 2) become rows, info (level 3) is only
    // echoed, and level 4 is dropped. Each split line of an error is echoed as a separate warning.
    log->setVerbosity(2);
    log->appendError(QStringLiteral("bad\nworse"));
    log->appendInfo(QStringLiteral("note"));     // verbosity 3: echoed, not kept
    log->append(QStringLiteral("debug"), 0, 4);  // not even echoed
    session.setTitle(QStringLiteral("renamed")); // the name is made once
    log->appendMessage(QStringLiteral("hello"));

    const QList<MessageCapture::Message> expected = {
        {QtWarningMsg, QStringLiteral("Session[COM3] Log: bad")},
        {QtWarningMsg, QStringLiteral("Session[COM3] Log: worse")},
        {QtInfoMsg, QStringLiteral("Session[COM3] Log: note")},
        {QtInfoMsg, QStringLiteral("Session[COM3] Log: hello")},
    };
    const QList<MessageCapture::Message> got = capture.messages();
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got.at(i).type, expected.at(i).type) << i;
        EXPECT_EQ(got.at(i).text, expected.at(i).text) << i;
    }

    // "note" and "debug" are missing from the rows, although "note" was echoed.
    QStringList kept;
    for (int r = 0; r < log->rowCount(); ++r)
        kept.append(log->data(log->index(r), 258).toString());
    EXPECT_EQ(kept, (QStringList{"bad", "worse", "hello"}));
}

// Points to one append helper, with the storeIt flag to pass it and the attributes and verbosity
// its row should get.
struct HelperCase {
    void (SessionLog::*append)(const QString&, bool);
    bool storeIt;
    uint attributes;
    int verbosity;
};

TEST_F(SessionLogTest, HelpersSetAttributesAndLevel)
{
    // Each helper has a fixed level: error 1, message 2, info 3. Errors carry 0x10, and storeIt
    // false adds 0x10000000 to the attributes.
    const HelperCase cases[] = {
        {&SessionLog::appendError, false, 0x10000010, 1},   {&SessionLog::appendError, true, 0x10, 1},
        {&SessionLog::appendInfo, false, 0x10000000, 3},    {&SessionLog::appendInfo, true, 0, 3},
        {&SessionLog::appendMessage, false, 0x10000000, 2}, {&SessionLog::appendMessage, true, 0, 2},
    };
    MessageCapture quiet;
    for (const HelperCase& c : cases) {
        (log->*c.append)(QStringLiteral("x"), c.storeIt);
        const QModelIndex last = log->index(log->rowCount() - 1);
        EXPECT_EQ(log->data(last, 259).toUInt(), c.attributes);
        EXPECT_EQ(log->data(last, 260).toInt(), c.verbosity);
    }
}

TEST_F(SessionLogTest, VerbositySignalsOnlyOnChange)
{
    QSignalSpy changed(log, &SessionLog::verbosityChanged);
    // The default verbosity is 3, so of the three calls only the change to 1 emits
    // verbosityChanged.
    EXPECT_EQ(log->verbosity(), 3);
    log->setVerbosity(3);
    log->setVerbosity(1);
    log->setVerbosity(1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(log->verbosity(), 1);
}

TEST_F(SessionLogTest, ModelTesterWatchesAppends)
{
    MessageCapture quiet; // the tester asks for roles the log does not know
    // In Fatal mode the tester stops the test at the first model inconsistency it sees while rows
    // are inserted.
    QAbstractItemModelTester tester(log, QAbstractItemModelTester::FailureReportingMode::Fatal);
    log->appendMessage(QStringLiteral("one"));
    log->appendMessage(QStringLiteral("two\nthree"));
    log->append(QStringLiteral("dropped"), 0, 9);
    // The three rows are "one", "two" and "three". The level-9 entry is above the default
    // verbosity of 3, so it adds no row.
    EXPECT_EQ(log->rowCount(), 3);
}

} // namespace
