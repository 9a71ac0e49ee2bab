// Whole telemetries to and from telemetry database files: the writer kinds,
// the writer's progress and failures, and the reader over files that the
// sqlite3 program made.

#include "qtvalue/QtValue.h"
#include "session/Telemetry.h"
#include "session/TelemetryDatabase.h"
#include "session/TelemetryFileOTDB.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetryReader.h"
#include "session/TelemetrySeries.h"
#include "session/TelemetryWriter.h"
#include "tests/session/SqliteCli.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Checks telemetry database files from end to end: TelemetryWriter builds them, TelemetryReader
// reads them, and the command-line tool converts and describes them. The fixture files are built
// by running SQL through the sqlite3 program (SqliteCli), and each case then changes them with
// extra SQL. killedAfter leaves a sqlite3 process dead inside a transaction, so the reader's
// recovery can be checked. Tests share only the fixture's temporary directory and the process-wide
// WriterOTDB build hook. Any test that sets that hook restores the previous one right after its
// write, so later writes build files normally.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as a marker text rather than as empty bytes, so a
    // vanished file shows up as a mismatch against any real content.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // An ASSERT here only returns from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test itself.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

kest::Unit unit(const char* text)
{
    kest::Unit u;
    // The length comes from strlen, so the text must be NUL-terminated.
    kest::Unit::parse(text, int(strlen(text)), u);
    return u;
}

QList<double> progressOf(const QSignalSpy& spy)
{
    QList<double> values;
    // Each emission's first argument is taken as the progress value, kept in emission order.
    for (const QList<QVariant>& call : spy)
        values.append(call.at(0).toDouble());
    return values;
}

QStringList messagesOf(const MessageCapture& capture, QtMsgType type)
{
    QStringList texts;
    // Keeps only messages of the requested type, in the order they were captured.
    for (const auto& m : capture.messages()) {
        if (m.type == type)
            texts.append(m.text);
    }
    return texts;
}

struct Cli {
    // Stays -1 when the program did not finish within the wait, which no real exit code in these
    // tests matches.
    int exitCode = -1;
    QString out;
    QString err;
};

Cli telemetryCli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(OSC_TELEMETRY_CLI), args);
    Cli r;
    // waitForFinished also returns false when the program never started, so both cases give a
    // result with exit code -1 and empty output.
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitCode();
    // Output is read only after the process ends. Both streams are decoded as UTF-8.
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Runs the SQL in the sqlite3 program on the file, then kills the program
// (SIGKILL) as soon as it has said so: a transaction the SQL opened stays
// unfinished, as a capture's is when its process dies. False when the
// program never got there.
bool killedAfter(const QString& path, const QString& sql)
{
    QProcess cli;
    cli.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
    // Standard input stays open, so the program waits for more.
    cli.write((sql + QStringLiteral("\nSELECT 'ready';\n")).toUtf8());
    QByteArray out;
    // Output is gathered across reads because the marker may arrive split over several chunks. A
    // 60 s stretch with no output ends the wait.
    while (!out.contains("ready") && cli.waitForReadyRead(60000))
        out += cli.readAllStandardOutput();
    // On Unix kill() sends SIGKILL, so sqlite3 gets no chance to roll back or delete its journal.
    cli.kill();
    cli.waitForFinished(60000);
    // The marker is printed only after the SQL before it has run, so its presence proves that the
    // SQL ran before the kill.
    return out.contains("ready");
}

// Rows enough that the sqlite3 program's small cache spills some of them
// into the database file before the transaction ends.
const QString kUnfinishedInsert = QStringLiteral(
    "PRAGMA journal_mode=persist; PRAGMA cache_size=10; BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
    "SELECT i + 1 FROM n WHERE i < 20000) INSERT INTO %1 SELECT %2 FROM n;");

// Each test gets a fresh temporary directory, which is removed with the fixture, so file names can
// repeat across tests.
struct OtdbFileTest : ::testing::Test {
    QTemporaryDir dir;

    // Only builds a path inside the directory. Nothing is created.
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The demo fixture, made by the sqlite3 program, with extra SQL run after it.
    QString demo(const char* name = "demo.otdb", const QString& extraSql = QString()) const
    {
        const QString path = file(name);
        // The old file is removed first, since sqlite3 would otherwise run the fixture SQL on top
        // of an existing database.
        QFile::remove(path);
        const QString sql = QString::fromUtf8(fileBytes(QStringLiteral(OSC_TELEMETRY_DATA "/demo.sql"))) + extraSql;
        // A clean fixture run prints nothing, so any text returned here (such as an error) fails
        // the test but still returns the path.
        EXPECT_EQ(SqliteCli::run(path, sql), QString());
        return path;
    }
    // A telemetry with the given series (name, points), one parameter each.
    static std::unique_ptr<Telemetry> telemetryWith(const QList<QPair<QByteArray, QList<QPointF>>>& series)
    {
        auto t = std::make_unique<Telemetry>();
        t->setOrganization(QStringLiteral("Lab"));
        for (const auto& s : series) {
            // Each series gets its own parameter and is added under the id that addParameter
            // returns. The value type 4 reappears as valueType in the written Series table, and
            // the series' own unit [mV] appears as nativeUnits.
            const int id = t->addParameter(0, s.first, 4, true, 1, unit("[V]"), QStringLiteral("%g.5[V]"));
            t->addSeries(id, 0, unit("[mV]"), s.second);
        }
        return t;
    }
};

// ---- writer kinds and progress ----

TEST(TelemetryWriterKinds, SuffixesChooseTheWriter)
{
    // kind is the writer number the suffix selects. 77 is a sentinel that no suffix maps to.
    struct Case {
        const char* suffix;
        bool known;
        int kind;
    };
    // "OtDb" shows that matching ignores case. "otd " shows that surrounding spaces are not
    // trimmed. An empty suffix is unknown.
    const Case cases[] = {{"OTD", true, 1}, {"otdb", true, 0}, {"OtDb", true, 0},  {"CSV", true, 2},   {"QXD", true, 2},
                          {"TXT", true, 3}, {"", false, 77},   {"dat", false, 77}, {"otd ", false, 77}};
    for (const Case& c : cases) {
        // Preset to the sentinel, so an unknown suffix is also shown to leave kind untouched.
        int kind = 77;
        EXPECT_EQ(TelemetryWriter::kindForSuffix(QString::fromLatin1(c.suffix), kind), c.known) << c.suffix;
        EXPECT_EQ(kind, c.kind) << c.suffix;
    }
}

TEST(TelemetryWriterProgress, ClampedAndReportedOnlyOnChange)
{
    TelemetryWriter writer;
    QSignalSpy spy(&writer, &TelemetryWriter::progressChanged);
    for (double p : {0.0, 0.5, 0.5, 1.7, 1.0, -0.2, std::numeric_limits<double>::quiet_NaN(), 0.25})
        writer.setProgress(p);
    EXPECT_EQ(progressOf(spy), (QList<double>{0.5, 1.0, 0.0, 0.25}));
}

TEST_F(OtdbFileTest, ProgressClimbsToOneAndRestartsAtZero)
{
    QList<QPointF> many;
    for (int i = 0; i < 20000; ++i)
        many.append(QPointF(i, i % 7));
    // 20000 + 9000 + 0 points make 29000 in all. The empty series C still gets written.
    auto telemetry = telemetryWith({{"A", many}, {"B", many.mid(0, 9000)}, {"C", {}}});
    TelemetryWriter writer;
    QSignalSpy spy(&writer, &TelemetryWriter::progressChanged);
    // The folders deep/er do not exist yet. The writer has to make them, as the check below
    // confirms.
    ASSERT_EQ(writer.write(file("deep/er/run.otdb"), telemetry.get(), {}, 0), kest::StatusOk);
    const QList<double> first = progressOf(spy);
    ASSERT_FALSE(first.isEmpty());
    for (int i = 1; i < first.size(); ++i)
        EXPECT_GT(first[i], first[i - 1]) << i;
    EXPECT_EQ(first.last(), 1.0);
    // After series A, 20000 of the 29000 points are done. This exact ratio must be among the
    // reports, so progress is counted in points, not in series.
    EXPECT_TRUE(first.contains(20000.0 / 29000.0));
    EXPECT_TRUE(QFile::exists(file("deep/er/run.otdb")));

    spy.clear();
    ASSERT_EQ(writer.write(file("again.otdb"), telemetry.get(), {}, 0), kest::StatusOk);
    ASSERT_FALSE(spy.isEmpty());
    // The writer ended the first write at 1.0, so the reset to 0 at the start of the next write is
    // a change and is reported first.
    EXPECT_EQ(spy.first().at(0).toDouble(), 0.0);

    // A call that ended at 0 does not report 0 again.
    TelemetryWriter fresh;
    QSignalSpy freshSpy(&fresh, &TelemetryWriter::progressChanged);
    // The unknown suffix fails the write as unsupported. A fresh writer already stands at 0, so
    // any reset to 0 is not a change and nothing is emitted.
    EXPECT_EQ(fresh.write(file("x.dat"), telemetry.get(), {}, 9), kest::StatusUnsupported);
    EXPECT_TRUE(freshSpy.isEmpty());
}

// ---- round trip through the command-line tool ----

TEST_F(OtdbFileTest, ConvertKeepsWhatTheFileHolds)
{
    const QString in = demo();
    const QString out = file("copy/out.otdb");
    // The output lands in a folder that does not exist yet.
    const Cli convert = telemetryCli({QStringLiteral("convert"), in, out});
    ASSERT_EQ(convert.exitCode, 0) << convert.err.toStdString();
    const Cli a = telemetryCli({QStringLiteral("info"), in});
    const Cli b = telemetryCli({QStringLiteral("info"), out});
    ASSERT_EQ(a.exitCode, 0);
    // The tool's description of the copy must match the input's word for word.
    EXPECT_EQ(b.out, a.out);
    EXPECT_TRUE(a.out.contains(QStringLiteral("series 2 'Tuning' type 4 units '[V]' format '%g.4[V]' count 5")));

    // The copy must carry the index on series ids.
    EXPECT_EQ(SqliteCli::run(out, QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'SeriesIdIndex';")),
              QStringLiteral("SeriesIdIndex"));
    // Properties are sorted by name in the subquery, so group_concat lists them in a fixed order.
    // Every series written gets all three.
    EXPECT_EQ(SqliteCli::run(out, QStringLiteral("SELECT s.seriesId, group_concat(p.name, ',') FROM Series s JOIN "
                                                 "(SELECT * FROM SeriesProperties ORDER BY name) p USING (seriesId) "
                                                 "GROUP BY s.seriesId ORDER BY s.seriesId;")),
              QStringLiteral("1|displayUnits,format,timeSeries\n2|displayUnits,format,timeSeries\n"
                             "3|displayUnits,format,timeSeries"));
    EXPECT_EQ(SqliteCli::run(out, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));

    const Cli json = telemetryCli({QStringLiteral("info"), out, QStringLiteral("--json")});
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(o["company"].toString(), QStringLiteral("Demo Labs"));
    // JSON numbers are doubles. This millisecond count fits exactly in a double, so exact equality
    // holds.
    EXPECT_EQ(o["start_ms"].toDouble(), 1700000000000.0);
    EXPECT_EQ(o["log_entries"].toInt(), 3);
    EXPECT_EQ(o["device"]["serial"].toString(), QStringLiteral("00412"));
    EXPECT_EQ(o["device"]["hasTimeSeries"].toBool(), true);
    const QJsonArray series = o["series"].toArray();
    ASSERT_EQ(series.size(), 3);
    EXPECT_EQ(series[2]["name"].toString(), QStringLiteral("Offset"));
    EXPECT_EQ(series[2]["first"][1].toDouble(), 1.25e-9);
    EXPECT_EQ(series[2]["last"][0].toDouble(), 2.5);

    const Cli points = telemetryCli({QStringLiteral("points"), out, QStringLiteral("Offset")});
    // Each point is one line, x and y separated by a tab.
    EXPECT_EQ(points.out, QStringLiteral("0.5\t1.25e-09\n1.5\t-3.4999999999999998e-10\n2.5\t0\n"));
}

// A comma-separated file of odd rows (numbers in every spelling, quoted and
// short lines, times that repeat or go back, runs of equal values, NaN and
// infinite values) converted to a database: every row of every table, reals
// to their eight bytes, as the converter has always written them (the
// expected text was made by the converter before its bulk inserts and
// number reading were made faster; its three empty fields, once read as 0,
// are NaN since the text import reads an empty field as no number). Several
// statements' worth of rows per series, and a remainder.
TEST_F(OtdbFileTest, ConvertedCsvRowsAreWrittenAsAlways)
{
    const QString out = file("rows.otdb");
    const Cli convert =
        telemetryCli({QStringLiteral("convert"), QStringLiteral(OSC_TELEMETRY_DATA "/convert_rows.csv"), out});
    ASSERT_EQ(convert.exitCode, 0) << convert.err.toStdString();
    // The dump SQL file lists every table's rows, and it is compared with the stored expected
    // text.
    const QString dump =
        SqliteCli::run(out, QString::fromUtf8(fileBytes(QStringLiteral(OSC_TELEMETRY_DATA "/convert_rows_dump.sql"))));
    const QString expected =
        QString::fromUtf8(fileBytes(QStringLiteral(OSC_TELEMETRY_DATA "/convert_rows_expected.txt"))).trimmed();
    EXPECT_EQ(dump.toStdString(), expected.toStdString());
    // Guards the comparison: if the expected file were accidentally empty or short, an equally
    // empty dump could otherwise pass.
    EXPECT_GT(expected.count(QStringLiteral("\nrow|")), 700);
}

TEST_F(OtdbFileTest, FailedConvertLeavesTheTargetAlone)
{
    const QString bad = file("bad.otdb");
    // CSV text under a database suffix: the converter must refuse it as a bad format.
    ASSERT_NO_FATAL_FAILURE(writeBytes(bad, "time,value\n1,2\n"));
    const QString out = file("out.otdb");
    ASSERT_NO_FATAL_FAILURE(writeBytes(out, "precious"));
    const Cli convert = telemetryCli({QStringLiteral("convert"), bad, out});
    EXPECT_NE(convert.exitCode, 0);
    EXPECT_TRUE(convert.err.contains(QStringLiteral("Invalid file format")));
    // The target's earlier bytes survive the failed convert untouched.
    EXPECT_EQ(fileBytes(out), QByteArray("precious"));
}

// ---- the reader's cases, each a change to the demo file ----

TEST_F(OtdbFileTest, ReaderCases)
{
    struct Case {
        const char* name;
        const char* sql;
        std::function<void(const Telemetry&, const QList<LogEntry>&)> check;
    };
    // Gives -1 for a series the reader left out, so a missing series cannot pass as a type check.
    auto typeOf = [](const Telemetry& t, const char* name) {
        const TelemetrySeries* s = t.findSeriesByName(QString::fromLatin1(name));
        return s == nullptr ? -1 : s->valueType();
    };
    const Case cases[] = {
        {"as made", "",
         [&](const Telemetry& t, const QList<LogEntry>& log) {
             EXPECT_EQ(t.seriesIds(), (QList<int>{1, 2, 3}));
             EXPECT_EQ(t.organization(), QStringLiteral("Demo Labs"));
             EXPECT_EQ(t.address(), QStringLiteral("COM3:57600,8N1"));
             EXPECT_EQ(t.notes(), QStringLiteral("bench run, door closed"));
             EXPECT_EQ(t.startTime().toMSecsSinceEpoch(), 1700000000000);
             EXPECT_EQ(t.captureLength(), 5.0);
             EXPECT_EQ(typeOf(t, "Locked"), 1);
             EXPECT_EQ(typeOf(t, "Tuning"), 4);
             EXPECT_EQ(t.findSeriesByName(QStringLiteral("Tuning"))->nativeUnitsText(), QStringLiteral("[mV]"));
             EXPECT_EQ(t.findSeriesByName(QStringLiteral("Tuning"))->scale(), 0.001);
             // The series whose timeSeries property is 0 is left out of the telemetry.
             EXPECT_EQ(t.findSeriesByName(QStringLiteral("Setpoint")), nullptr); // "timeSeries" 0
             EXPECT_EQ(t.findSeriesByName(QStringLiteral("Spare")), nullptr);    // no points
             ASSERT_EQ(log.size(), 3);
             EXPECT_EQ(log[2].text, QStringLiteral("Temperature alarm"));
             EXPECT_EQ(log[2].attributes, 16u);
             EXPECT_EQ(log[2].verbosity, 1);
             EXPECT_EQ(log[1].timestamp, 1500);
         }},
        {"journal file without the time series flag", "DELETE FROM SeriesProperties WHERE name = 'timeSeries';",
         [](const Telemetry& t, const QList<LogEntry>&) {
             EXPECT_EQ(t.seriesIds(), (QList<int>{1, 2, 3, 5}));
         }},
        {"text and unknown value types",
         "UPDATE Series SET valueType = 6 WHERE seriesId = 1; "
         "UPDATE Series SET valueType = 2 WHERE seriesId = 2;",
         [&](const Telemetry& t, const QList<LogEntry>&) {
             // Value types 6 and 2 both read back as 3.
             EXPECT_EQ(typeOf(t, "Locked"), 3);
             EXPECT_EQ(typeOf(t, "Tuning"), 3);
         }},
        {"empty company", "UPDATE Properties SET value = '' WHERE name = 'company';",
         [](const Telemetry& t, const QList<LogEntry>&) {
             // An empty company is replaced by a text that ends with " (imported)", the same as a
             // missing one below.
             EXPECT_TRUE(t.organization().endsWith(QStringLiteral(" (imported)")));
         }},
        // Without series, as a series added to a telemetry marks its record.
        {"empty device table", "DELETE FROM DeviceInfo; DELETE FROM SeriesData;",
         [](const Telemetry& t, const QList<LogEntry>&) {
             EXPECT_TRUE(t.seriesIds().isEmpty());
             // An empty DeviceInfo table still gives an empty map, not a null value.
             EXPECT_TRUE(t.deviceInfo().isMap());
             EXPECT_EQ(t.deviceInfo().size(), 0);
         }},
        {"no properties, no log", "DELETE FROM Properties; DELETE FROM LogEntries;",
         [](const Telemetry& t, const QList<LogEntry>& log) {
             EXPECT_TRUE(t.organization().endsWith(QStringLiteral(" (imported)")));
             EXPECT_TRUE(log.isEmpty());
             EXPECT_EQ(t.seriesIds().size(), 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case rebuilds the same file from the demo SQL plus its own change, so cases do not
        // leak into each other.
        const QString path = demo("case.otdb", QString::fromLatin1(c.sql));
        // Taken before reading, so the checks below prove that reading changes neither the file
        // nor its journal.
        const QByteArray before = fileBytes(path);
        TelemetryReader reader;
        QSignalSpy spy(&reader, &TelemetryReader::progressChanged);
        // A failing case stops the loop at this point. SCOPED_TRACE names the case in the failure.
        ASSERT_EQ(reader.read(path), kest::StatusOk);
        std::unique_ptr<Telemetry> telemetry(reader.takeTelemetry());
        ASSERT_NE(telemetry, nullptr);
        QList<LogEntry> log;
        reader.takeLog(log);
        c.check(*telemetry, log);
        const QList<double> progress = progressOf(spy);
        ASSERT_FALSE(progress.isEmpty());
        // Progress must end at 1.0 even when series were skipped.
        EXPECT_EQ(progress.last(), 1.0);
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    }
}

TEST_F(OtdbFileTest, SkippedSeriesStillCountForProgress)
{
    const QString path = demo();
    TelemetryReader reader;
    QSignalSpy spy(&reader, &TelemetryReader::progressChanged);
    // Progress is reported once per series, in file order, counted in points.
    ASSERT_EQ(reader.read(path), kest::StatusOk);
    // 3, 5 and 3 points read and added, then the 2 of the series that is no
    // time series: 13 points in all.
    EXPECT_EQ(progressOf(spy), (QList<double>{3.0 / 13, 8.0 / 13, 11.0 / 13, 1.0}));
}

TEST_F(OtdbFileTest, ReaderKeepsOnlyPointsThatMoveForward)
{
    // 9e999 reads as an infinite x, which would shut out every later point.
    const QString path =
        demo("order.otdb", QStringLiteral("INSERT INTO SeriesData (seriesId, x, y) VALUES "
                                          "(3, 2.0, 7), (3, 'NaN', 8), (3, 9e999, 8.5), (3, 3.5, 9), (3, 1, 10);"));
    MessageCapture capture;
    TelemetryReader reader;
    ASSERT_EQ(reader.read(path), kest::StatusOk);
    std::unique_ptr<Telemetry> telemetry(reader.takeTelemetry());
    const TelemetrySeries* offset = telemetry->findSeriesByName(QStringLiteral("Offset"));
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->points(), (QList<QPointF>{{0.5, 1.25e-9}, {1.5, -3.5e-10}, {2.5, 0}, {3.5, 9}}));
    const QStringList warnings = messagesOf(capture, QtWarningMsg);
    // All the dropped points of one series give a single warning, not one per point.
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("'Offset'")));
}

TEST_F(OtdbFileTest, DamagedAndForeignFilesAreRefused)
{
    const QByteArray whole = fileBytes(demo("whole.otdb"));
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        {"truncated", [&](const QString& p) { writeBytes(p, whole.left(whole.size() / 3)); }},
        {"foreign", [](const QString& p) { SqliteCli::run(p, QStringLiteral("CREATE TABLE t (a);")); }},
        {"older version",
         [this](const QString& p) { QFile::copy(demo("v2.otdb", QStringLiteral("PRAGMA user_version = 2;")), p); }},
        {"text", [](const QString& p) { writeBytes(p, "time,value\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file("refused.otdb");
        // Removed each time because QFile::copy will not overwrite, and a leftover would carry
        // over from the last case.
        QFile::remove(path);
        c.make(path);
        const QByteArray before = fileBytes(path);
        MessageCapture capture;
        TelemetryReader reader;
        EXPECT_EQ(reader.read(path), kest::StatusInvalidFileFormat);
        EXPECT_EQ(reader.takeTelemetry(), nullptr);
        // The critical message names the exact path that failed.
        EXPECT_TRUE(messagesOf(capture, QtCriticalMsg).contains(QStringLiteral("Telemetry: Failed to load ") + path));
        // A refused file is left byte for byte as it was.
        EXPECT_EQ(fileBytes(path), before);
    }
}

// SQLite keeps whatever kind of value a row was given. A file whose values
// are not of the kinds its columns stand for is refused, not opened as
// series it does not hold.
TEST_F(OtdbFileTest, ValuesOfTheWrongKindsRefuseTheFile)
{
    const struct {
        const char* what;
        const char* sql;
        // A word the single warning must contain: the table, or the start time, where the bad
        // value was found.
        const char* reason; // in the warning
    } cases[] = {
        {"a point's x as text", "INSERT INTO SeriesData (seriesId, x, y) VALUES (3, 'soon', 1);", "SeriesData"},
        {"a point's y as bytes", "UPDATE SeriesData SET y = X'0001' WHERE seriesDataId = 2;", "SeriesData"},
        {"a point as nothing",
         "DROP TABLE SeriesData; CREATE TABLE SeriesData (seriesDataId INTEGER PRIMARY KEY, seriesId, x, y); "
         "INSERT INTO SeriesData (seriesId, x, y) VALUES (1, 0, 1), (1, NULL, 2);",
         "SeriesData"},
        {"a series name as bytes", "UPDATE Series SET name = X'C328' WHERE seriesId = 2;", "Series"},
        {"a value type as a word", "UPDATE Series SET valueType = 'vector' WHERE seriesId = 2;", "Series"},
        {"a value type as a fraction", "UPDATE Series SET valueType = 3.5 WHERE seriesId = 2;", "Series"},
        {"a unit as bytes", "UPDATE Series SET nativeUnits = X'5B565D' WHERE seriesId = 2;", "Series"},
        {"a series id as text",
         "CREATE TABLE Other AS SELECT * FROM Series; DROP TABLE Series; "
         "CREATE TABLE Series (seriesId, name, valueType, nativeUnits); "
         "INSERT INTO Series SELECT * FROM Other; UPDATE Series SET seriesId = 'two' WHERE seriesId = 2;",
         "Series"},
        {"a series id beyond 32 bits",
         "UPDATE Series SET seriesId = 4294967297 WHERE seriesId = 1; "
         "UPDATE SeriesData SET seriesId = 4294967297 WHERE seriesId = 1;",
         "Series"},
        {"a series property as bytes",
         "UPDATE SeriesProperties SET value = X'00' WHERE seriesId = 2 AND name = 'format';", "SeriesProperties"},
        {"a property name as bytes", "INSERT INTO Properties (name, value) VALUES (X'41', 'x');", "Properties"},
        {"a property value as bytes", "UPDATE Properties SET value = X'00' WHERE name = 'notes';", "Properties"},
        {"a start time as a word", "UPDATE Properties SET value = 'yesterday' WHERE name = 'startTime';", "start time"},
        {"a device entry as bytes", "UPDATE DeviceInfo SET value = X'01' WHERE name = 'serial';", "DeviceInfo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = demo("kinds.otdb", QString::fromLatin1(c.sql));
        MessageCapture capture;
        TelemetryReader reader;
        EXPECT_EQ(reader.read(path), kest::StatusInvalidFileFormat);
        EXPECT_EQ(reader.takeTelemetry(), nullptr);
        const QStringList warnings = messagesOf(capture, QtWarningMsg);
        // Exactly one warning: the reader stops at the first bad value instead of reporting each
        // one.
        ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
        EXPECT_TRUE(warnings[0].contains(QLatin1String(c.reason))) << warnings[0].toStdString();
    }
}

// Values a file may hold: numbers of either kind and numeric text where
// points belong (NaN is kept as text), numbers among the names and values
// of properties, nothing as a device entry's value.
TEST_F(OtdbFileTest, ValuesOfTheRightKindsStillOpen)
{
    const QString path =
        demo("kinds.otdb",
             QStringLiteral(
                 "DROP TABLE SeriesData; CREATE TABLE SeriesData (seriesDataId INTEGER PRIMARY KEY, seriesId, x, y); "
                 "INSERT INTO SeriesData (seriesId, x, y) VALUES (3, 0, 1), (3, 1.5, '2.5'), (3, '2', 'NaN'), "
                 "(3, 3, 'inf'); "
                 "INSERT INTO DeviceInfo (name, value) VALUES ('empty', NULL); "
                 "INSERT INTO SeriesProperties (seriesId, name, value) VALUES (3, 12, 3.25);"));
    MessageCapture capture;
    TelemetryReader reader;
    ASSERT_EQ(reader.read(path), kest::StatusOk);
    std::unique_ptr<Telemetry> telemetry(reader.takeTelemetry());
    const TelemetrySeries* offset = telemetry->findSeriesByName(QStringLiteral("Offset"));
    ASSERT_NE(offset, nullptr);
    const QList<QPointF> points = offset->points();
    // The dropped table takes the demo's points with it, so Offset holds just the four inserted:
    // (0,1), (1.5,2.5), (2,NaN) and (3,inf).
    ASSERT_EQ(points.size(), 4);
    EXPECT_EQ(points[1], QPointF(1.5, 2.5));
    EXPECT_EQ(points[2].x(), 2);
    // A NaN y is kept, unlike a NaN x.
    EXPECT_TRUE(std::isnan(points[2].y()));
    EXPECT_TRUE(std::isinf(points[3].y()));
    EXPECT_TRUE(messagesOf(capture, QtWarningMsg).isEmpty())
        << messagesOf(capture, QtWarningMsg).join('\n').toStdString();
}

// The log is kept apart from the data: a log of the wrong kinds is left out
// and the data opens, as when the log cannot be read at all.
TEST_F(OtdbFileTest, ALogOfTheWrongKindsIsLeftOut)
{
    // Only the text of entry 2 is made bytes, and yet the whole log is dropped, as the empty log
    // below shows.
    const QString path = demo("log.otdb", QStringLiteral("UPDATE LogEntries SET text = X'00' WHERE logEntryId = 2;"));
    MessageCapture capture;
    TelemetryReader reader;
    ASSERT_EQ(reader.read(path), kest::StatusOk);
    std::unique_ptr<Telemetry> telemetry(reader.takeTelemetry());
    // The data is unaffected by the log's failure: all three series open.
    EXPECT_EQ(telemetry->seriesIds(), (QList<int>{1, 2, 3}));
    QList<LogEntry> log;
    reader.takeLog(log);
    EXPECT_TRUE(log.isEmpty());
    const QStringList warnings = messagesOf(capture, QtWarningMsg);
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("log entries were left out"))) << warnings[0].toStdString();
}

// A database whose tables, declared without types, hold values of the wrong
// kinds: read on, it would open as four one-point series (one named with
// raw bytes, one with no name and the id -1). It is refused, and the user is
// told why.
TEST_F(OtdbFileTest, TheWrongKindsFixtureIsRefusedWithItsReason)
{
    const QString path = file("wrong-kinds.otdb");
    ASSERT_EQ(SqliteCli::run(path, QString::fromUtf8(fileBytes(QStringLiteral(OSC_TELEMETRY_DATA "/wrong-kinds.sql")))),
              QString());
    const Cli info = telemetryCli({QStringLiteral("info"), path});
    // The tool exits with 1, ends its error output with the reason, and prints nothing to standard
    // output.
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_EQ(info.err.trimmed().split('\n').last(), QStringLiteral("Invalid file format"));
    EXPECT_TRUE(info.out.isEmpty()) << info.out.toStdString();
}

// A database in which every tenth point of each series lies 50 s back in
// time (tests/data/telemetry/back-in-time.sql): a series only moves forward,
// so those points are left out, and the reader says which and why for the
// user; the log still says so too.
TEST_F(OtdbFileTest, PointsBackInTimeAreLeftOutAndToldOf)
{
    const QString path = file("back-in-time.otdb");
    ASSERT_EQ(
        SqliteCli::run(path, QString::fromUtf8(fileBytes(QStringLiteral(OSC_TELEMETRY_DATA "/back-in-time.sql")))),
        QString());
    MessageCapture capture;
    TelemetryReader reader;
    ASSERT_EQ(reader.read(path), kest::StatusOk);
    std::unique_ptr<Telemetry> telemetry(reader.takeTelemetry());
    for (const char* name : {"Freq", "Phase"}) {
        const TelemetrySeries* series = telemetry->findSeriesByName(QString::fromLatin1(name));
        ASSERT_NE(series, nullptr) << name;
        // 200 points less the 20 back in time leave 180.
        ASSERT_EQ(series->points().size(), 180) << name;
        EXPECT_EQ(series->points()[8], QPointF(8, 2)) << name;
        // The point after x 8 is x 10: the one at index 9 in the file was a back-in-time point.
        EXPECT_EQ(series->points()[9], QPointF(10, 2.5)) << name;
    }
    // One omission line per series, in series order, with both counts. omissions() keeps these
    // texts for the user.
    EXPECT_EQ(
        reader.omissions(),
        (QStringList{
            QStringLiteral("20 of the 200 points of series 'Freq' were left out: they do not move forward in time."),
            QStringLiteral(
                "20 of the 200 points of series 'Phase' were left out: they do not move forward in time.")}));
    // The same two facts also go out as warnings, one per series.
    EXPECT_EQ(messagesOf(capture, QtWarningMsg).size(), 2)
        << messagesOf(capture, QtWarningMsg).join('\n').toStdString();

    // A file that holds nothing out of order has nothing to tell.
    const QString demoPath = demo("ordered.otdb", QString());
    TelemetryReader ordered;
    ASSERT_EQ(ordered.read(demoPath), kest::StatusOk);
    EXPECT_TRUE(ordered.omissions().isEmpty()) << ordered.omissions().join('\n').toStdString();
}

TEST_F(OtdbFileTest, AWriterKilledInsideATransactionLeavesAFileThatOpens)
{
    // A capture: the whole-file write, then samples the journal committed.
    QList<QPointF> committed;
    for (int i = 0; i < 40; ++i)
        committed.append(QPointF(i, i * 0.5));
    const QString path = file("capture.otdb");
    auto telemetry = telemetryWith({{"A", committed}});
    TelemetryWriter writer;
    ASSERT_EQ(writer.write(path, telemetry.get(), {}, 0), kest::StatusOk);
    {
        TelemetryDatabase journal(path);
        ASSERT_TRUE(journal.open());
        for (int i = 40; i < 50; ++i) {
            // Each call commits on its own, and the first argument names series 1 for the one
            // point.
            ASSERT_TRUE(journal.appendPoints({1}, {QPointF(i, i * 0.5)}));
            committed.append(QPointF(i, i * 0.5));
        }
    }
    // The file as a capture left it: 50 committed points.
    const QByteArray captured = fileBytes(path);
    const QString journalPath = path + QStringLiteral("-journal");

    struct Case {
        const char* name;
        QString sql; // run by a writer that is killed after it
        bool hot;    // the writer died inside a transaction
    };
    const Case cases[] = {
        {"killed inside a transaction",
         kUnfinishedInsert.arg(QStringLiteral("SeriesData (seriesId, x, y)"), QStringLiteral("1, 1000 + i, i")), true},
        // A persistent journal keeps its file, zeroed, between transactions.
        {"killed between transactions",
         QStringLiteral("PRAGMA journal_mode=persist; UPDATE Properties SET value = 'door open' WHERE name = 'notes';"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the captured bytes with no journal, so an earlier case's journal
        // cannot mix in.
        QFile::remove(path);
        QFile::remove(journalPath);
        ASSERT_NO_FATAL_FAILURE(writeBytes(path, captured));
        ASSERT_TRUE(killedAfter(path, c.sql));
        ASSERT_TRUE(QFile::exists(journalPath));
        // Only the killed-inside-a-transaction case leaves a journal that still has to be rolled
        // back.
        ASSERT_EQ(TelemetryDatabase::hasHotJournal(path), c.hot);
        // The unfinished rows reached the file itself, not only the cache.
        if (c.hot) {
            // Guards the setup: without spilled rows, a rollback would have nothing to undo, and
            // the check below would prove nothing.
            ASSERT_NE(fileBytes(path), captured);
        }
        const QByteArray before = fileBytes(path);
        const QByteArray journalBefore = fileBytes(journalPath);

        MessageCapture capture;
        TelemetryReader reader;
        ASSERT_EQ(reader.read(path), kest::StatusOk);
        std::unique_ptr<Telemetry> read(reader.takeTelemetry());
        ASSERT_NE(read, nullptr);
        // The 20000 uncommitted rows (x from 1001 on) must not appear: exactly the 50 committed
        // points come back.
        EXPECT_EQ(read->findSeries(1)->points(), committed);
        const QStringList recovered = messagesOf(capture, QtWarningMsg).filter(QStringLiteral("Recovered"));
        if (c.hot) {
            // Rolled back to what was committed, and the journal is done with.
            EXPECT_EQ(recovered,
                      QStringList{QStringLiteral("Telemetry: ") + path +
                                  QStringLiteral(": Recovered: the write interrupted there was rolled back")});
            // After the rollback, the file is back to the captured bytes exactly.
            EXPECT_EQ(fileBytes(path), captured);
            EXPECT_FALSE(QFile::exists(journalPath));
            EXPECT_EQ(SqliteCli::run(path, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
        } else {
            // Opened without a write: the file and its journal as they were.
            EXPECT_TRUE(recovered.isEmpty()) << recovered.join('\n').toStdString();
            EXPECT_EQ(fileBytes(path), before);
            EXPECT_EQ(fileBytes(journalPath), journalBefore);
        }

        // From now on the file is intact and is read without a write.
        const QByteArray settled = fileBytes(path);
        TelemetryReader again;
        ASSERT_EQ(again.read(path), kest::StatusOk);
        std::unique_ptr<Telemetry> second(again.takeTelemetry());
        EXPECT_EQ(second->findSeries(1)->points(), committed);
        EXPECT_EQ(fileBytes(path), settled);
        EXPECT_EQ(messagesOf(capture, QtWarningMsg).filter(QStringLiteral("Recovered")).size(), c.hot ? 1 : 0);
    }
}

TEST_F(OtdbFileTest, AHotJournalOfAForeignDatabaseIsLeftAlone)
{
    const QString path = file("foreign.otdb");
    ASSERT_EQ(SqliteCli::run(path, QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES (1);")), QString());
    ASSERT_TRUE(killedAfter(path, kUnfinishedInsert.arg(QStringLiteral("t (a)"), QStringLiteral("i"))));
    const QString journalPath = path + QStringLiteral("-journal");
    ASSERT_TRUE(QFile::exists(journalPath));
    // The journal is real, but the database is not a telemetry file, so it is not treated as one
    // to roll back.
    EXPECT_FALSE(TelemetryDatabase::hasHotJournal(path));
    const QByteArray before = fileBytes(path);
    const QByteArray journalBefore = fileBytes(journalPath);
    MessageCapture capture;
    TelemetryReader reader;
    EXPECT_EQ(reader.read(path), kest::StatusInvalidFileFormat);
    // Neither the database nor its journal is touched, so the refusal did not roll back the
    // foreign write.
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(fileBytes(journalPath), journalBefore);
}

TEST_F(OtdbFileTest, NaNAndInfinitiesReadBack)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QList<QPointF> points{{0, 1}, {1, nan}, {2, -inf}, {3, inf}, {4, 2}};
    auto telemetry = telemetryWith({{"A", points}});
    const QString path = file("nan.otdb");
    TelemetryWriter writer;
    ASSERT_EQ(writer.write(path, telemetry.get(), {}, 0), kest::StatusOk);
    // The live journal's samples take the same way into the file.
    {
        TelemetryDatabase journal(path);
        ASSERT_TRUE(journal.open());
        // One series id per point: both samples go to series 1.
        ASSERT_TRUE(journal.appendPoints({1, 1}, {QPointF(5, nan), QPointF(6, 3)}));
    }
    TelemetryReader reader;
    ASSERT_EQ(reader.read(path), kest::StatusOk);
    std::unique_ptr<Telemetry> read(reader.takeTelemetry());
    const QList<QPointF> back = read->findSeries(1)->points();
    // Points from the whole-file write and from the journal come back in order, NaN and infinities
    // included.
    const QList<QPointF> expected = points + QList<QPointF>{{5, nan}, {6, 3}};
    ASSERT_EQ(back.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(back[i].x(), expected[i].x());
        // NaN never equals itself, so NaN entries are checked with isnan instead of equality.
        if (std::isnan(expected[i].y())) {
            EXPECT_TRUE(std::isnan(back[i].y())) << i;
        } else {
            EXPECT_EQ(back[i].y(), expected[i].y()) << i;
        }
    }
}

// ---- the writer's cases ----

TEST_F(OtdbFileTest, EmptyTelemetryMakesAValidFile)
{
    Telemetry telemetry;
    telemetry.setAddress(QStringLiteral("10.0.0.7:5025"));
    TelemetryWriter writer;
    QSignalSpy spy(&writer, &TelemetryWriter::progressChanged);
    const QString path = file("empty.otdb");
    ASSERT_EQ(writer.write(path, &telemetry, {}, 0), kest::StatusOk);
    // Even with no series, progress reaches 1.0.
    EXPECT_EQ(progressOf(spy).last(), 1.0);
    // The four properties are written even when empty, in this order. startTime is the telemetry's
    // own start time in milliseconds.
    EXPECT_EQ(SqliteCli::run(path, QStringLiteral("SELECT name, value FROM Properties ORDER BY propertyId;")),
              QStringLiteral("company|\ndeviceAddress|10.0.0.7:5025\nnotes|\nstartTime|%1")
                  .arg(telemetry.startTime().toMSecsSinceEpoch()));
    EXPECT_EQ(SqliteCli::run(path, QStringLiteral("PRAGMA application_id; PRAGMA integrity_check;")),
              QStringLiteral("1364153414\nok"));
    // The file is built under a temporary name, and none of it may be left behind.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.tmp*")}).isEmpty());
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));

    TelemetryReader reader;
    ASSERT_EQ(reader.read(path), kest::StatusOk);
    std::unique_ptr<Telemetry> read(reader.takeTelemetry());
    EXPECT_TRUE(read->seriesIds().isEmpty());
    EXPECT_EQ(read->address(), QStringLiteral("10.0.0.7:5025"));
}

TEST_F(OtdbFileTest, SeriesWithoutPointsIsWrittenAndLogKept)
{
    auto telemetry = telemetryWith({{"A", {{1, 2}, {2, 3}}}, {"Empty", {}}});
    // Fields are timestamp, attributes, verbosity and text. The query below lists timestamp, text,
    // verbosity, attributes: 10|rx|3|8, then 20 with empty text, verbosity 1 and attributes 0x10 =
    // 16.
    const QList<LogEntry> log{{10, 0x08, 3, QStringLiteral("rx")}, {20, 0x10, 1, QString()}};
    TelemetryWriter writer;
    const QString path = file("w.otdb");
    ASSERT_EQ(writer.write(path, telemetry.get(), log, 0), kest::StatusOk);
    EXPECT_EQ(SqliteCli::run(path, QStringLiteral("SELECT seriesId, name, valueType, nativeUnits FROM Series;")),
              QStringLiteral("1|A|4|[mV]\n2|Empty|4|[mV]"));
    EXPECT_EQ(SqliteCli::run(path, QStringLiteral("SELECT timestamp, text, verbosity, attributes FROM LogEntries;")),
              QStringLiteral("10|rx|3|8\n20||1|16"));
    TelemetryReader reader;
    ASSERT_EQ(reader.read(path), kest::StatusOk);
    std::unique_ptr<Telemetry> read(reader.takeTelemetry());
    // The series with no points is written but not read back.
    EXPECT_EQ(read->seriesIds(), (QList<int>{1}));
    EXPECT_EQ(read->findSeries(1)->displayFormat(), QStringLiteral("%g.5[V]"));
}

TEST_F(OtdbFileTest, FolderThatCannotBeMade)
{
    // "plain" is a file, so the folder plain/sub cannot be made below it.
    ASSERT_NO_FATAL_FAILURE(writeBytes(file("plain"), "x"));
    auto telemetry = telemetryWith({{"A", {{1, 2}}}});
    const QString path = file("plain/sub/run.otdb");
    MessageCapture capture;
    TelemetryWriter writer;
    EXPECT_EQ(writer.write(path, telemetry.get(), {}, 0), kest::StatusDirectoryNotFound);
    EXPECT_EQ(messagesOf(capture, QtCriticalMsg), QStringList{QStringLiteral("Telemetry: Failed to write ") + path});
    // The writer failed before any kind writer ran, so progress never moved.
    EXPECT_EQ(writer.progress(), 0.0); // no kind writer ran
    EXPECT_EQ(fileBytes(file("plain")), QByteArray("x"));
}

TEST_F(OtdbFileTest, StoreThatCannotBeCreated)
{
    // The file is built under a longer sibling name, which here exceeds what
    // the file system allows in one name.
    const QString path = file("") + QString(240, QLatin1Char('n')) + QStringLiteral(".otdb");
    auto telemetry = telemetryWith({{"A", {{1, 2}}}});
    MessageCapture capture;
    TelemetryWriter writer;
    EXPECT_EQ(writer.write(path, telemetry.get(), {}, 0), kest::StatusReadonlyParameter);
    // The failed build leaves no files at all in the directory.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(OtdbFileTest, FailureMidSeriesKeepsTheOldTarget)
{
    const QString path = file("target.otdb");
    ASSERT_NO_FATAL_FAILURE(writeBytes(path, "the user's old file"));
    ASSERT_NO_FATAL_FAILURE(writeBytes(path + QStringLiteral("-journal"), "its journal"));
    auto telemetry = telemetryWith({{"A", {{1, 2}, {2, 3}}}, {"B", {{1, 1}, {99, 1}}}});
    // The hook runs on the file under construction. Its trigger aborts the insert of x 99, so
    // series B fails partway through. setBuildHook returns the hook it replaced.
    const auto previous = WriterOTDB::setBuildHook([](const QString& building) {
        SqliteCli::run(building, QStringLiteral("CREATE TRIGGER fail99 BEFORE INSERT ON SeriesData WHEN NEW.x = 99 "
                                                "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    });
    MessageCapture capture;
    TelemetryWriter writer;
    EXPECT_EQ(writer.write(path, telemetry.get(), {}, 0), kest::StatusException);
    // Restored at once: the hook is process-wide and would break every later write.
    WriterOTDB::setBuildHook(previous);
    EXPECT_EQ(fileBytes(path), QByteArray("the user's old file"));
    EXPECT_EQ(fileBytes(path + QStringLiteral("-journal")), QByteArray("its journal"));
    // Only the old target and its journal remain. The building file is gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("target.otdb"), QStringLiteral("target.otdb-journal")}));
    EXPECT_EQ(messagesOf(capture, QtCriticalMsg), QStringList{QStringLiteral("Telemetry: Failed to write ") + path});

    // Where no file was, none is left either.
    const QString fresh = file("fresh.otdb");
    // Installed again, because the previous hook was restored above.
    WriterOTDB::setBuildHook([](const QString& building) {
        SqliteCli::run(building, QStringLiteral("CREATE TRIGGER fail99 BEFORE INSERT ON SeriesData WHEN NEW.x = 99 "
                                                "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    });
    EXPECT_EQ(writer.write(fresh, telemetry.get(), {}, 0), kest::StatusException);
    WriterOTDB::setBuildHook(previous);
    EXPECT_FALSE(QFile::exists(fresh));
    // Still just the two files from the first part.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(OtdbFileTest, SuccessfulWriteReplacesTheTargetAndItsStaleJournal)
{
    const QString path = file("target.otdb");
    ASSERT_NO_FATAL_FAILURE(writeBytes(path, "old"));
    ASSERT_NO_FATAL_FAILURE(writeBytes(path + QStringLiteral("-journal"), "stale"));
    auto telemetry = telemetryWith({{"A", {{1, 2}}}});
    TelemetryWriter writer;
    ASSERT_EQ(writer.write(path, telemetry.get(), {}, 0), kest::StatusOk);
    // A stale journal beside the old target is removed, so it cannot be replayed against the new
    // file.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    EXPECT_EQ(SqliteCli::run(path, QStringLiteral("SELECT count(*) FROM SeriesData;")), QStringLiteral("1"));
    // Only the new target remains: no temporary file and no journal.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("target.otdb")});
}

TEST_F(OtdbFileTest, LiveJournalIsNeverOverwritten)
{
    auto telemetry = telemetryWith({{"A", {{1, 2}}}});
    const QString path = file("live.otdb");
    TelemetryWriter writer;
    ASSERT_EQ(writer.write(path, telemetry.get(), {}, 0), kest::StatusOk);
    // The open journal database stays alive to the end of the test, which keeps the file live.
    TelemetryDatabase journal(path);
    ASSERT_TRUE(journal.open());
    const QByteArray before = fileBytes(path);

    MessageCapture capture;
    // Writing over a file that a journal has open is refused, and the file keeps its bytes.
    EXPECT_EQ(writer.write(path, telemetry.get(), {}, 0), kest::StatusReadonlyParameter);
    EXPECT_EQ(fileBytes(path), before);
    ASSERT_TRUE(journal.appendPoints({1}, {QPointF(5, 6)})) << journal.lastError().text().toStdString();
    // The journal's append after the refusal adds to the one written point, making 2.
    EXPECT_EQ(SqliteCli::run(path, QStringLiteral("SELECT count(*) FROM SeriesData;")), QStringLiteral("2"));

    // Reading the live file is fine.
    TelemetryReader reader;
    ASSERT_EQ(reader.read(path), kest::StatusOk);
    std::unique_ptr<Telemetry> read(reader.takeTelemetry());
    // The reader sees both the written point and the appended one.
    EXPECT_EQ(read->findSeries(1)->points().size(), 2);
}

} // namespace
