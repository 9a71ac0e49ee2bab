// The telemetry database store: the file it makes, the files it refuses,
// its transactions and the rows its statements leave. The sqlite3 program
// reads what the store wrote and makes the fixtures it reads.

#include "qtvalue/QtValue.h"
#include "session/TelemetryDatabase.h"
#include "tests/session/SqliteCli.h"
#include "tests/support/QtPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

QString rows(const QString& path, const char* sql) { return SqliteCli::run(path, QString::fromLatin1(sql)); }

SeriesRecord series(qint64 id, const QString& name, QMap<QString, QVariant> properties = {})
{
    SeriesRecord r;
    r.seriesId = id;
    r.name = name;
    r.valueType = 3;
    r.nativeUnits = QStringLiteral("[V]");
    r.properties = std::move(properties);
    return r;
}

struct TelemetryDatabaseTest : ::testing::Test {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("run.otdb"));

    std::unique_ptr<TelemetryDatabase> created()
    {
        auto db = std::make_unique<TelemetryDatabase>(path);
        EXPECT_TRUE(db->create()) << db->lastError().text().toStdString();
        return db;
    }
    QString points() const { return rows(path, "SELECT seriesId, x, y FROM SeriesData ORDER BY seriesDataId;"); }
    // A fixture trigger that makes every insert of a point at x = 99 fail.
    void failInsertsAt99() const
    {
        ASSERT_EQ(rows(path, "CREATE TRIGGER fail99 BEFORE INSERT ON SeriesData WHEN NEW.x = 99 "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
                  QString());
    }
};

TEST_F(TelemetryDatabaseTest, NewFileCarriesItsIdentityAndTables)
{
    auto db = created();
    EXPECT_EQ(rows(path, "PRAGMA application_id;"), QStringLiteral("1364153414"));
    EXPECT_EQ(rows(path, "PRAGMA user_version;"), QStringLiteral("3"));
    const QString expected =
        QString::fromUtf8(fileBytes(QStringLiteral(OSC_TELEMETRY_DATA "/otdb_schema.sql"))).trimmed();
    EXPECT_EQ(rows(path, ".schema"), expected);
    EXPECT_EQ(rows(path, "SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'SeriesIdIndex';"), QString());
    ASSERT_TRUE(db->createIndex());
    EXPECT_EQ(rows(path, "SELECT sql FROM sqlite_master WHERE name = 'SeriesIdIndex';"),
              QStringLiteral("CREATE INDEX SeriesIdIndex ON SeriesData (    seriesId ASC)"));
    EXPECT_EQ(rows(path, "PRAGMA integrity_check;"), QStringLiteral("ok"));
    EXPECT_EQ(db->connectionName(), path);
}

TEST_F(TelemetryDatabaseTest, JournalFileLivesAsLongAsTheStore)
{
    {
        auto db = created();
        ASSERT_TRUE(db->writeProperty(QStringLiteral("notes"), QStringLiteral("n")));
        EXPECT_TRUE(QFile::exists(path + QStringLiteral("-journal")));
    }
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    TelemetryDatabase again(path);
    ASSERT_TRUE(again.open());
    ASSERT_TRUE(again.writeProperty(QStringLiteral("notes"), QStringLiteral("m")));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-journal")));
}

TEST_F(TelemetryDatabaseTest, CreateReplacesAnOldFile)
{
    created()->writeProperty(QStringLiteral("notes"), QStringLiteral("old"));
    auto db = created();
    EXPECT_EQ(rows(path, "SELECT count(*) FROM Properties;"), QStringLiteral("0"));
}

TEST_F(TelemetryDatabaseTest, FlatRunsFoldIntoTwoRows)
{
    auto db = created();
    ASSERT_TRUE(db->addSeries(series(1, QStringLiteral("A")), {}, {}));
    for (const QPointF p : {QPointF(1, 5), QPointF(2, 5), QPointF(3, 5), QPointF(4, 7)})
        ASSERT_TRUE(db->appendPoints({1}, {p})) << db->lastError().text().toStdString();
    EXPECT_EQ(points(), QStringLiteral("1|1.0|5.0\n1|3.0|5.0\n1|4.0|7.0"));

    // A run that starts with the last point of a whole series.
    ASSERT_TRUE(db->addSeries(series(2, QStringLiteral("B")), {QPointF(9, 1), QPointF(10, 2)}, {}));
    ASSERT_TRUE(db->appendPoints({2}, {QPointF(11, 2)}));
    EXPECT_EQ(rows(path, "SELECT x FROM SeriesData WHERE seriesId = 2 ORDER BY seriesDataId;"),
              QStringLiteral("9.0\n10.0\n11.0"));
    ASSERT_TRUE(db->appendPoints({2}, {QPointF(12, 2)}));
    EXPECT_EQ(rows(path, "SELECT x FROM SeriesData WHERE seriesId = 2 ORDER BY seriesDataId;"),
              QStringLiteral("9.0\n10.0\n12.0"));

    // A point that does not move forward is stored as it comes.
    ASSERT_TRUE(db->appendPoints({2}, {QPointF(12, 2)}));
    EXPECT_EQ(rows(path, "SELECT count(*) FROM SeriesData WHERE seriesId = 2;"), QStringLiteral("4"));
}

TEST_F(TelemetryDatabaseTest, FailedBatchLeavesRowsAndFoldingAsBefore)
{
    auto db = created();
    ASSERT_TRUE(db->appendPoints({1, 2}, {QPointF(1, 5), QPointF(1, 6)}));
    ASSERT_TRUE(db->appendPoints({1, 2}, {QPointF(2, 5), QPointF(2, 6)}));
    ASSERT_NO_FATAL_FAILURE(failInsertsAt99());
    const QString before = points();
    const auto lastBefore = db->lastRows();

    // Series 1 would move its run end, series 2 fails to insert.
    EXPECT_FALSE(db->appendPoints({1, 2}, {QPointF(3, 5), QPointF(99, 7)}));
    EXPECT_TRUE(db->lastError().text().contains(QStringLiteral("refused")));
    EXPECT_EQ(db->transactionDepth(), 0);
    EXPECT_EQ(points(), before);
    EXPECT_EQ(db->lastRows().keys(), lastBefore.keys());
    EXPECT_EQ(db->lastRows().value(1).x, 2.0);

    ASSERT_TRUE(db->appendPoints({1, 2}, {QPointF(4, 5), QPointF(4, 6)}));
    EXPECT_EQ(points(), QStringLiteral("1|1.0|5.0\n2|1.0|6.0\n1|4.0|5.0\n2|4.0|6.0"));
}

TEST_F(TelemetryDatabaseTest, ListsOfDifferentLengthsWriteNothing)
{
    auto db = created();
    EXPECT_FALSE(db->appendPoints({1, 2}, {QPointF(1, 1)}));
    EXPECT_EQ(db->lastError().text(), QStringLiteral("Invalid arguments"));
    EXPECT_EQ(points(), QString());
    EXPECT_TRUE(db->lastRows().isEmpty());
}

TEST_F(TelemetryDatabaseTest, OnlyTheOutermostCommitReachesTheFile)
{
    auto db = created();
    ASSERT_TRUE(db->beginTransaction());
    ASSERT_TRUE(db->beginTransaction());
    ASSERT_TRUE(db->writeProperty(QStringLiteral("notes"), QStringLiteral("kept")));
    ASSERT_TRUE(db->commitTransaction());
    EXPECT_EQ(db->transactionDepth(), 1);
    EXPECT_EQ(rows(path, "SELECT count(*) FROM Properties;"), QStringLiteral("0"));
    ASSERT_TRUE(db->commitTransaction());
    EXPECT_EQ(db->transactionDepth(), 0);
    EXPECT_EQ(rows(path, "SELECT value FROM Properties WHERE name = 'notes';"), QStringLiteral("kept"));
}

TEST_F(TelemetryDatabaseTest, FailureInsideNestedTransactionsUndoesAll)
{
    auto db = created();
    ASSERT_NO_FATAL_FAILURE(failInsertsAt99());
    ASSERT_TRUE(db->beginTransaction());
    ASSERT_TRUE(db->writeProperty(QStringLiteral("notes"), QStringLiteral("lost")));
    ASSERT_TRUE(db->beginTransaction());
    EXPECT_FALSE(db->addSeries(series(1, QStringLiteral("A")), {QPointF(1, 1), QPointF(99, 1)}, {}));
    EXPECT_EQ(db->transactionDepth(), 0);
    EXPECT_FALSE(db->commitTransaction());
    EXPECT_EQ(rows(path, "SELECT count(*) FROM Properties;"), QStringLiteral("0"));
    EXPECT_EQ(rows(path, "SELECT count(*) FROM Series;"), QStringLiteral("0"));
    EXPECT_TRUE(db->lastRows().isEmpty());
}

struct Refusal {
    const char* name;
    const char* fixtureSql; // run by the sqlite3 program; null: a text file
    const char* message;
};

TEST_F(TelemetryDatabaseTest, OpenRefusesForeignAndOtherVersionFilesUnchanged)
{
    const Refusal cases[] = {
        {"older version", "PRAGMA application_id = 1364153414; PRAGMA user_version = 2; CREATE TABLE t (a);",
         "Failed to update database schema"},
        {"newer version", "PRAGMA application_id = 1364153414; PRAGMA user_version = 4; CREATE TABLE t (a);",
         "Unsupported file version"},
        {"foreign database", "CREATE TABLE t (a); INSERT INTO t VALUES (1);", "Invalid database id"},
        {"foreign database in WAL mode", "PRAGMA journal_mode = wal; CREATE TABLE t (a); INSERT INTO t VALUES (1);",
         "Invalid database id"},
        {"older version in WAL mode",
         "PRAGMA journal_mode = wal; PRAGMA application_id = 1364153414; PRAGMA user_version = 2; "
         "CREATE TABLE t (a);",
         "Failed to update database schema"},
        {"text file", nullptr, "Invalid database id"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        if (c.fixtureSql != nullptr) {
            ASSERT_EQ(SqliteCli::run(path, QString::fromLatin1(c.fixtureSql)).startsWith(QLatin1String("<exit")),
                      false);
        } else {
            QFile text(path);
            ASSERT_TRUE(text.open(QIODevice::WriteOnly));
            text.write("time,value\n1,2\n");
        }
        const QByteArray before = fileBytes(path);
        for (auto access : {TelemetryDatabase::Access::Write, TelemetryDatabase::Access::Read}) {
            TelemetryDatabase db(path);
            EXPECT_FALSE(db.open(access));
            EXPECT_FALSE(db.isOpen());
            EXPECT_EQ(db.lastError().type(), QSqlError::ConnectionError);
            EXPECT_EQ(db.lastError().databaseText(), QString::fromLatin1(c.message));
            EXPECT_EQ(db.lastError().driverText(), QString());
            EXPECT_EQ(db.lastError().text(), QString::fromLatin1(c.message));
        }
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
        // A second store on a refused file is not taken for a live one.
        EXPECT_FALSE(TelemetryDatabase::isHeldForWriting(path));
    }
}

TEST_F(TelemetryDatabaseTest, NamesWithUrlCharactersOpen)
{
    path = dir.filePath(QStringLiteral("a b#1?%20&x=ü.otdb"));
    created()->writeProperty(QStringLiteral("notes"), QStringLiteral("here"));
    for (auto access : {TelemetryDatabase::Access::Write, TelemetryDatabase::Access::Read}) {
        TelemetryDatabase db(path);
        ASSERT_TRUE(db.open(access)) << db.lastError().text().toStdString();
        QMap<QString, QVariant> read;
        ASSERT_TRUE(db.readProperties(read));
        EXPECT_EQ(read.value(QStringLiteral("notes")).toString(), QStringLiteral("here"));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a b#1?%20&x=ü.otdb")});
}

TEST_F(TelemetryDatabaseTest, OpeningAMissingFileMakesNone)
{
    TelemetryDatabase db(path);
    EXPECT_FALSE(db.open());
    EXPECT_FALSE(db.lastError().text().isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(TelemetryDatabaseTest, PropertiesKeepTheirValues)
{
    auto db = created();
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    ASSERT_TRUE(db->writeProperty(QStringLiteral("startTime"), start));
    ASSERT_TRUE(db->writeProperty(QStringLiteral("notes"), QStringLiteral("it's \"quoted\"; DROP TABLE Series;")));
    ASSERT_TRUE(db->writeProperty(QStringLiteral("notes"), QStringLiteral("second")));
    // The column's TEXT affinity keeps the milliseconds as their decimal text.
    EXPECT_EQ(rows(path, "SELECT name, value FROM Properties ORDER BY name;"),
              QStringLiteral("notes|second\nstartTime|1700000000123"));
    QMap<QString, QVariant> read;
    ASSERT_TRUE(db->readProperties(read));
    EXPECT_EQ(read.value(QStringLiteral("startTime")).toLongLong(), 1700000000123);
    EXPECT_EQ(read.value(QStringLiteral("notes")).toString(), QStringLiteral("second"));

    ASSERT_TRUE(db->addSeries(series(4, QStringLiteral("A")), {}, {}));
    ASSERT_TRUE(db->writeSeriesProperty(4, QStringLiteral("startTime"), start));
    ASSERT_TRUE(db->writeSeriesProperty(4, QStringLiteral("format"), QStringLiteral("007")));
    ASSERT_TRUE(db->writeSeriesProperty(4, QStringLiteral("axisTitleY"), QStringLiteral("[s]")));
    QList<SeriesRecord> list;
    ASSERT_TRUE(db->readSeriesList(list));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].property(QStringLiteral("startTime")), QStringLiteral("1700000000123"));
    // STRING columns turn number-like text into a number.
    EXPECT_EQ(list[0].property(QStringLiteral("format")), QStringLiteral("7"));
    EXPECT_EQ(list[0].property(QStringLiteral("axisTitleY")), QStringLiteral("[s]"));
    EXPECT_FALSE(list[0].hasProperty(QStringLiteral("displayUnits")));
    EXPECT_EQ(list[0].property(QStringLiteral("displayUnits")), QString());
}

TEST_F(TelemetryDatabaseTest, DeviceRecordReadsBackAsTextButItsTimeSeriesFlag)
{
    auto db = created();
    kest::Value record = kest::Value::makeMap();
    record.set(QtValue::fromString(QStringLiteral("type")), QtValue::fromString(QStringLiteral("nimb")), false);
    record.set(QtValue::fromString(QStringLiteral("channels")), kest::Value::parseNumber("4", 1), false);
    record.set(QtValue::fromString(QStringLiteral("hasTimeSeries")), kest::Value(true), false);
    record.set(QtValue::fromString(QStringLiteral("locked")), kest::Value(false), false);
    ASSERT_TRUE(db->writeDeviceInfo(record));
    EXPECT_EQ(rows(path, "SELECT name, value FROM DeviceInfo ORDER BY deviceInfoId;"),
              QStringLiteral("channels|4\nhasTimeSeries|1\nlocked|0\ntype|nimb"));

    struct Flag {
        const char* stored;
        bool read;
    };
    for (const Flag f : {Flag{"1", true}, Flag{"'true'", true}, Flag{"0", false}, Flag{"''", false}}) {
        SCOPED_TRACE(f.stored);
        ASSERT_EQ(SqliteCli::run(path, QStringLiteral("UPDATE DeviceInfo SET value = %1 WHERE name = 'hasTimeSeries';")
                                           .arg(QLatin1String(f.stored))),
                  QString());
        const kest::Value read = db->readDeviceInfo();
        ASSERT_TRUE(read.isMap());
        EXPECT_EQ(read.get(QtValue::fromString(QStringLiteral("hasTimeSeries"))).type(), kest::Value::TypeBoolean);
        EXPECT_EQ(read.get(QtValue::fromString(QStringLiteral("hasTimeSeries"))).toBool(!f.read), f.read);
        EXPECT_EQ(QtValue::toString(read.get(QtValue::fromString(QStringLiteral("channels")))), QStringLiteral("4"));
        EXPECT_EQ(QtValue::toString(read.get(QtValue::fromString(QStringLiteral("locked")))), QStringLiteral("0"));
        EXPECT_EQ(QtValue::toString(read.get(QtValue::fromString(QStringLiteral("type")))), QStringLiteral("nimb"));
    }
}

TEST_F(TelemetryDatabaseTest, LogEntriesComeBackInOrder)
{
    auto db = created();
    const QList<LogRecord> entries{{-5, QStringLiteral("before start"), 0x10, 1},
                                   {1200, QStringLiteral("ünïcode; '); DROP TABLE LogEntries; --"), 0x08, 3},
                                   {1200, QString(), 0x02, 2}}; // a null text is stored as empty
    for (const LogRecord& e : entries)
        ASSERT_TRUE(db->appendLogEntry(e));
    QList<LogRecord> read;
    ASSERT_TRUE(db->readLogEntries(read));
    ASSERT_EQ(read.size(), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(read[i].timestamp, entries[i].timestamp);
        EXPECT_EQ(read[i].text, entries[i].text);
        EXPECT_EQ(read[i].attributes, entries[i].attributes);
        EXPECT_EQ(read[i].verbosity, entries[i].verbosity);
    }
}

TEST_F(TelemetryDatabaseTest, SeriesWithPointsAndProgress)
{
    auto db = created();
    EXPECT_EQ(db->countPoints(), 0);
    EXPECT_FALSE(db->lastError().isValid());
    QList<SeriesRecord> none;
    ASSERT_TRUE(db->readSeriesList(none));
    EXPECT_TRUE(none.isEmpty());

    QList<QPointF> many;
    for (int i = 0; i < 20000; ++i)
        many.append(QPointF(i, i * 0.5));
    std::vector<int> calls;
    const QString odd = QStringLiteral("Freq'); DELETE FROM Series; --");
    ASSERT_TRUE(db->addSeries(series(7, odd,
                                     {{QStringLiteral("format"), QStringLiteral("%g.7")},
                                      {QStringLiteral("timeSeries"), 1},
                                      {QStringLiteral("empty"), QVariant()}}),
                              many, [&](int n) { calls.push_back(n); }));
    EXPECT_EQ(calls, (std::vector<int>{0, 8192, 16384}));
    EXPECT_EQ(db->countPoints(), 20000);
    EXPECT_EQ(db->lastRows().value(7).x, 19999.0);
    EXPECT_FALSE(db->lastRows().value(7).held);
    EXPECT_EQ(SqliteCli::run(path, QStringLiteral("SELECT seriesId, name, valueType, nativeUnits FROM Series;")),
              QStringLiteral("7|%1|3|[V]").arg(odd));
    EXPECT_EQ(rows(path, "SELECT name, value FROM SeriesProperties ORDER BY name;"),
              QStringLiteral("empty|\nformat|%g.7\ntimeSeries|1"));

    ASSERT_TRUE(db->addSeries(series(8, QStringLiteral("Short")), many.mid(0, 16384), {}));
    calls.clear();
    QList<QPointF> read;
    ASSERT_TRUE(db->readSeriesPoints(8, read, [&](int n) { calls.push_back(n); }));
    EXPECT_EQ(calls, (std::vector<int>{8192, 16384}));
    EXPECT_EQ(read, many.mid(0, 16384));

    QList<SeriesRecord> list;
    ASSERT_TRUE(db->readSeriesList(list));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, odd);
    EXPECT_TRUE(list[1].properties.isEmpty());
}

TEST_F(TelemetryDatabaseTest, DuplicateSeriesWritesNothing)
{
    auto db = created();
    ASSERT_TRUE(db->addSeries(series(1, QStringLiteral("A")), {QPointF(1, 1)}, {}));
    const QString before = points();
    struct Duplicate {
        const char* what;
        qint64 id;
        const char* name;
    };
    for (const Duplicate d : {Duplicate{"name", 2, "A"}, Duplicate{"id", 1, "B"}}) {
        SCOPED_TRACE(d.what);
        EXPECT_FALSE(db->addSeries(series(d.id, QString::fromLatin1(d.name), {{QStringLiteral("format"), 1}}),
                                   {QPointF(5, 5)}, {}));
        EXPECT_TRUE(db->lastError().isValid());
        EXPECT_EQ(db->transactionDepth(), 0);
        EXPECT_EQ(rows(path, "SELECT count(*) FROM Series;"), QStringLiteral("1"));
        EXPECT_EQ(rows(path, "SELECT count(*) FROM SeriesProperties;"), QStringLiteral("0"));
        EXPECT_EQ(points(), before);
        EXPECT_EQ(db->lastRows().value(1).x, 1.0);
    }
}

TEST_F(TelemetryDatabaseTest, NanSamplesAreStoredAndNeverFold)
{
    auto db = created();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ASSERT_TRUE(db->appendPoints({1, 2, 3}, {QPointF(1, 1), QPointF(1, nan), QPointF(1, -inf)}))
        << db->lastError().text().toStdString();
    ASSERT_TRUE(db->appendPoints({1, 2, 3}, {QPointF(2, 1), QPointF(2, nan), QPointF(2, -inf)}));
    ASSERT_TRUE(db->appendPoints({2}, {QPointF(3, nan)}));
    EXPECT_EQ(rows(path, "SELECT seriesId, typeof(y) FROM SeriesData ORDER BY seriesDataId;"),
              QStringLiteral("1|real\n2|text\n3|real\n1|real\n2|text\n3|real\n2|text"));
    QList<QPointF> read;
    ASSERT_TRUE(db->readSeriesPoints(2, read, [](int) {}));
    ASSERT_EQ(read.size(), 3);
    for (const QPointF& p : read)
        EXPECT_TRUE(std::isnan(p.y()));
    ASSERT_TRUE(db->readSeriesPoints(3, read, [](int) {}));
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].y(), -inf);

    // A NaN x of a whole series is kept too (and a null unit text is stored empty).
    SeriesRecord plain = series(9, QStringLiteral("N"));
    plain.nativeUnits = QString();
    ASSERT_TRUE(db->addSeries(plain, {QPointF(nan, 2)}, {})) << db->lastError().text().toStdString();
    EXPECT_EQ(rows(path, "SELECT quote(nativeUnits) FROM Series WHERE seriesId = 9;"), QStringLiteral("''"));
    ASSERT_TRUE(db->readSeriesPoints(9, read, [](int) {}));
    ASSERT_EQ(read.size(), 1);
    EXPECT_TRUE(std::isnan(read[0].x()));
}

TEST_F(TelemetryDatabaseTest, LiveFileIsReadButNeverTakenOver)
{
    auto journal = created();
    ASSERT_TRUE(journal->addSeries(series(1, QStringLiteral("A")), {QPointF(1, 1)}, {}));
    EXPECT_TRUE(TelemetryDatabase::isHeldForWriting(path));
    EXPECT_TRUE(TelemetryDatabase::isHeldForWriting(dir.path() + QStringLiteral("/./run.otdb")));
    {
        TelemetryDatabase reader(path);
        ASSERT_TRUE(reader.open(TelemetryDatabase::Access::Read)) << reader.lastError().text().toStdString();
        EXPECT_EQ(reader.countPoints(), 1);
        EXPECT_EQ(reader.connectionName(), path);
    }
    const QByteArray before = fileBytes(path);
    {
        TelemetryDatabase other(path);
        EXPECT_FALSE(other.create());
        EXPECT_EQ(other.lastError().text(), QStringLiteral("Failed to write file"));
        EXPECT_FALSE(other.open());
        EXPECT_EQ(other.lastError().text(), QStringLiteral("Failed to write file"));
    }
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_TRUE(TelemetryDatabase::isHeldForWriting(path));
    ASSERT_TRUE(journal->appendPoints({1}, {QPointF(2, 3)})) << journal->lastError().text().toStdString();
    EXPECT_EQ(points(), QStringLiteral("1|1.0|1.0\n1|2.0|3.0"));
    journal.reset();
    EXPECT_FALSE(TelemetryDatabase::isHeldForWriting(path));
}

TEST_F(TelemetryDatabaseTest, OnlyAJournalLeftInsideATransactionIsHot)
{
    const QString journalPath = path + QStringLiteral("-journal");
    const QString copy = dir.filePath(QStringLiteral("copy.otdb"));
    auto copyWithJournal = [&] {
        QFile::remove(copy);
        QFile::remove(copy + QStringLiteral("-journal"));
        return QFile::copy(path, copy) && QFile::copy(journalPath, copy + QStringLiteral("-journal"));
    };
    auto journal = created();
    ASSERT_TRUE(journal->addSeries(series(1, QStringLiteral("A")), {QPointF(1, 1)}, {}));
    ASSERT_TRUE(QFile::exists(journalPath));
    // Between transactions the persistent journal is kept, its header zeroed.
    EXPECT_FALSE(TelemetryDatabase::hasHotJournal(path));
    ASSERT_TRUE(copyWithJournal());
    EXPECT_FALSE(TelemetryDatabase::hasHotJournal(copy));

    ASSERT_TRUE(journal->beginTransaction());
    ASSERT_TRUE(journal->appendPoints({1}, {QPointF(2, 2)}));
    // The writer of the live file is alive: its journal is not for a reader.
    EXPECT_FALSE(TelemetryDatabase::hasHotJournal(path));
    {
        TelemetryDatabase reader(path);
        ASSERT_TRUE(reader.open(TelemetryDatabase::Access::Read)) << reader.lastError().text().toStdString();
        EXPECT_EQ(reader.countPoints(), 1);
    }
    // The same bytes without their writer, as a capture killed now leaves
    // them: the journal's header gets its mark only when the journal is
    // synced before the file's first change, and until then there is
    // nothing to play back. A plain read-only open reads the file as it is.
    ASSERT_TRUE(copyWithJournal());
    EXPECT_FALSE(TelemetryDatabase::hasHotJournal(copy));
    const QByteArray copied = fileBytes(copy);
    {
        TelemetryDatabase reader(copy);
        ASSERT_TRUE(reader.open(TelemetryDatabase::Access::Read)) << reader.lastError().text().toStdString();
        EXPECT_EQ(reader.countPoints(), 1);
    }
    EXPECT_EQ(fileBytes(copy), copied);
    ASSERT_TRUE(journal->commitTransaction());

    // Something else by the journal's name is no journal.
    journal.reset();
    ASSERT_FALSE(QFile::exists(journalPath));
    QFile other(journalPath);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not a journal, just text");
    other.close();
    EXPECT_FALSE(TelemetryDatabase::hasHotJournal(path));
}

} // namespace
