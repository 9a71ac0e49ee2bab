// Comma-separated and phase data files read into telemetries: headers,
// column roles, row times, odd lines, and files the CSV export wrote.

#include "qtvalue/QtValue.h"
#include "tests/device/DevtestEnvironment.h"
#include "session/Telemetry.h"
#include "session/TelemetryFileCSV.h"
#include "session/TelemetryReader.h"
#include "session/TelemetrySeries.h"
#include "session/TelemetryWriter.h"
#include "session/TextImport.h"
#include "tests/session/SqliteCli.h"
#include "tests/session/TelemetryFileTesting.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/QtPrinters.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <iterator>
#include <random>

#include <sys/stat.h>

using namespace telemetryfiles;

namespace {

struct TextImportTest : ::testing::Test {
    QTemporaryDir dir;

    QString file(const QString& name) const { return dir.filePath(name); }
    // Writes the text, sets the file's modification time, and reads it.
    std::unique_ptr<Telemetry> read(const QString& name, const QByteArray& text, int& status,
                                    const QDateTime& modified = QDateTime::fromMSecsSinceEpoch(1600000000000,
                                                                                               Qt::UTC)) const
    {
        const QString path = file(name);
        writeBytes(path, text);
        QFile f(path);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(modified, QFileDevice::FileModificationTime);
        f.close();
        MessageCapture quiet;
        TelemetryReader reader;
        status = reader.read(path);
        return std::unique_ptr<Telemetry>(reader.takeTelemetry());
    }
};

QStringList seriesNames(const Telemetry& t)
{
    QStringList names;
    for (int id : t.seriesIds())
        names.append(t.findSeries(id)->name());
    return names;
}

QList<double> xs(const TelemetrySeries* s)
{
    QList<double> out;
    for (const QPointF& p : s->points())
        out.append(p.x());
    return out;
}

QList<double> ys(const TelemetrySeries* s)
{
    QList<double> out;
    for (const QPointF& p : s->points())
        out.append(p.y());
    return out;
}

QString text(const Telemetry& t, const char* k) { return QtValue::toString(t.deviceInfo().get(key(k))); }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Equal lists, a NaN matching a NaN.
bool sameValues(const QList<double>& a, const QList<double>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double u, double v) {
               return u == v || (std::isnan(u) && std::isnan(v));
           });
}

// The same double to the bit, or both NaN.
bool sameNumber(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST_F(TextImportTest, HeadersAndColumns)
{
    const struct {
        const char* what;
        QByteArray text;
        QStringList names;
    } cases[] = {
        {"a short header", "A,B\r\n1,2,3,4\r\n", {"A", "B", "Unknown2", "Unknown3"}}, // headers Unknown_2, Unknown_3
        {"a number as header", "1.5,B\n1,2\n", {"Num15", "B"}},
        {"equal headers", "Value,Value,Value\n1,2,3\n", {"Value", "Value1", "Value2"}},
        {"text columns and roles", "SN,Name,Volt (mV),FWver\nX1,abc,5,1.2\n", {"Volt"}},
        {"quoted fields", "\"A,B\",\"C \"\"q\"\"\"\n1,2\n", {"AB", "C_q"}},
    };
    for (const auto& c : cases) {
        int status = -1;
        const auto t = read(QStringLiteral("h.csv"), c.text, status);
        ASSERT_EQ(status, 0) << c.what;
        EXPECT_EQ(seriesNames(*t), c.names) << c.what;
    }
    int status = -1;
    const auto t = read(QStringLiteral("id.csv"), "SN,Version,Type,A\n00412,\"2,10\",Custom,1\n", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(text(*t, "serial"), QStringLiteral("00412"));
    EXPECT_EQ(text(*t, "swRev"), QStringLiteral("2,10"));
    EXPECT_EQ(text(*t, "type"), QStringLiteral("Custom"));
    EXPECT_EQ(text(*t, "name"), QStringLiteral("Custom (CSV File)"));
    const auto unknown = read(QStringLiteral("code.csv"), "Type,A\n987654,1\n", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(text(*unknown, "type"), QStringLiteral("csv"));
    EXPECT_EQ(text(*unknown, "name"), QStringLiteral("CSV File"));
    EXPECT_TRUE(unknown->deviceInfo().get(key("hasTimeSeries")).toBool(false));
}

namespace {

// The rule of the headers as written: trimmed, "Unknown_<i>" for an empty
// one, "Num_" before a number; then every header compared with each one
// before it, "_<i>" of the later column appended on a match, the whole pass
// repeated until no two are equal.
QList<QByteArray> headersComparedPairwise(const QList<QByteArray>& header)
{
    QList<QByteArray> names;
    for (const QByteArray& text : header) {
        QByteArray name = text.trimmed();
        bool number = false;
        name.toDouble(&number);
        if (name.isEmpty())
            name = "Unknown_" + QByteArray::number(names.size());
        else if (number)
            name.prepend("Num_");
        names.append(name);
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (qsizetype i = 1; i < names.size(); ++i) {
            for (qsizetype j = 0; j < i; ++j) {
                if (names[i] == names[j]) {
                    names[i] += "_" + QByteArray::number(i);
                    changed = true;
                }
            }
        }
    }
    return names;
}

// The rule of unique parameter names as written: each compared with the
// non-empty names before it, nearest first, "_<j>" of the earlier column
// appended on a match, until none is equal.
QStringList parametersComparedPairwise(QStringList names)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].isEmpty())
            continue;
        for (bool changed = true; changed;) {
            changed = false;
            for (qsizetype j = i - 1; j >= 0; --j) {
                if (!names[j].isEmpty() && names[j] == names[i]) {
                    names[i] += QLatin1Char('_') + QString::number(j);
                    changed = true;
                }
            }
        }
    }
    return names;
}

QStringList uniqueParameters(const QStringList& names)
{
    QList<ImportColumn> columns;
    for (const QString& name : names) {
        ImportColumn column(int(columns.size()), name, QStringLiteral("1"), kest::Value());
        column.parameter = name;
        columns.append(column);
    }
    textimport::makeParametersUnique(columns);
    QStringList out;
    for (const ImportColumn& column : columns)
        out.append(column.parameter);
    return out;
}

} // namespace

// Headers and parameter names are made unique by one look-up per step; the
// names are those that comparing every pair, pass after pass, gives: names
// that already end in another column's suffix, names a suffix makes equal to
// a later header, long runs of equal names, and random names of a few
// letters.
TEST_F(TextImportTest, UniqueNamesAsEveryPairComparedGivesThem)
{
    const QList<QList<QByteArray>> headerCases = {
        {"a", "a", "a"},
        {"a_2", "a", "a"},
        {"a", "a_1", "a", "a_1_2"},
        {"x", "x", "x_1", "x_1_2", "x"},
        {"", "", "Unknown_1", "Unknown_0", ""},
        {"1.5", "Num_1.5", " 1.5 ", "b", "b_3", "b"},
        {"v", "v_2_2", "v", "v_2", "v"},
    };
    for (const QList<QByteArray>& header : headerCases)
        EXPECT_EQ(textimport::normalisedHeaders(header, header.size()), headersComparedPairwise(header))
            << header.join('|').constData();
    const QList<QStringList> parameterCases = {
        {"a", "a", "a", "a"},
        {"a_1", "a", "a"},
        {"a", "", "a", "a_0", "a"},
        {"b_0_2", "b", "b", "b_1", "b"},
    };
    for (const QStringList& names : parameterCases)
        EXPECT_EQ(uniqueParameters(names), parametersComparedPairwise(names)) << names.join('|').toStdString();

    std::mt19937 random(149);
    const char* pieces[] = {"a", "b", "_1", "_2", "_3", "_0", "Unknown"};
    for (int round = 0; round < 300; ++round) {
        QList<QByteArray> header;
        QStringList names;
        const int n = 1 + int(random() % 9);
        for (int i = 0; i < n; ++i) {
            QByteArray name;
            for (unsigned k = random() % 4; k > 0; --k)
                name += pieces[random() % std::size(pieces)];
            header.append(name);
            names.append(random() % 5 == 0 ? QString() : QString::fromLatin1(header.last()));
        }
        ASSERT_EQ(textimport::normalisedHeaders(header, n), headersComparedPairwise(header))
            << header.join('|').constData();
        ASSERT_EQ(uniqueParameters(names), parametersComparedPairwise(names)) << names.join('|').toStdString();
    }
}

// A header of 65,000 empty names over a line of one number and blanks
// (tests/data/telemetry/empty-names.csv): every column is named for its
// place, and the one column of numbers is the file's one series.
TEST_F(TextImportTest, AHeaderOfManyEmptyNames)
{
    const QString path = QStringLiteral(OSC_TELEMETRY_DATA "/empty-names.csv");
    QList<QByteArray> header(65000);
    const QList<QByteArray> names = textimport::normalisedHeaders(header, header.size());
    ASSERT_EQ(names.size(), 65000);
    EXPECT_EQ(names.first(), QByteArray("Unknown_0"));
    EXPECT_EQ(names.last(), QByteArray("Unknown_64999"));
    EXPECT_EQ(QSet<QByteArray>(names.begin(), names.end()).size(), 65000);

    MessageCapture quiet;
    TelemetryReader reader;
    ASSERT_EQ(reader.read(path), kest::StatusOk);
    std::unique_ptr<Telemetry> t(reader.takeTelemetry());
    EXPECT_EQ(seriesNames(*t), QStringList{QStringLiteral("Unknown0")});
    const ProgramRun info = runProgram(QStringLiteral(OSC_TELEMETRY_CLI), {QStringLiteral("info"), path});
    EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains("series 1 'Unknown0' type 3 units '' format '%g.7' count 1")) << info.out.constData();
}

// Files from which no series can be read (another separator makes one column
// of text; a table of words has no numbers) are refused with that reason,
// rather than opened as an empty page.
TEST_F(TextImportTest, AFileWithoutASeriesIsRefusedWithItsReason)
{
    const QString reason = QStringLiteral("No series could be read from the file");
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"semicolons", QStringLiteral(OSC_TELEMETRY_DATA "/semicolons.csv")},
        {"no numbers", QStringLiteral(OSC_TELEMETRY_DATA "/no-numbers.csv")},
        {"times only", file(QStringLiteral("times.csv"))},
        {"phase data of times only", file(QStringLiteral("times.phd"))},
    };
    writeBytes(file(QStringLiteral("times.csv")), "MJD,Seconds\n60000.5,0\n60000.6,1\n");
    writeBytes(file(QStringLiteral("times.phd")), "MJD\n60000.5\n60000.6\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageCapture quiet;
        TelemetryReader reader;
        EXPECT_EQ(reader.read(c.path), kest::StatusInvalidFileFormat);
        EXPECT_EQ(reader.takeTelemetry(), nullptr);
        EXPECT_EQ(reader.errorText(), reason);
        const ProgramRun info = runProgram(QStringLiteral(OSC_TELEMETRY_CLI), {QStringLiteral("info"), c.path});
        EXPECT_EQ(info.exitCode, 1);
        EXPECT_EQ(info.err.trimmed().split(QLatin1Char('\n')).last(), reason);
        EXPECT_TRUE(info.out.isEmpty()) << info.out.constData();
    }
    // One column of numbers beside them is enough.
    int status = -1;
    const auto t = read(QStringLiteral("one.csv"), "Name,MJD,Count\nalpha,60000.5,3\n", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(seriesNames(*t), QStringList{QStringLiteral("Count")});
}

// telemetry-cli given a FIFO: refused at once with the reason, where an
// open for reading would wait for a writer for good.
TEST_F(TextImportTest, TheToolRefusesAFifoWithoutWaiting)
{
    const QString fifo = file(QStringLiteral("capture.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const char* command : {"info", "points"}) {
        QStringList args{QString::fromLatin1(command), fifo};
        if (args[0] == QLatin1String("points"))
            args.append(QStringLiteral("Freq"));
        const ProgramRun run = runProgram(QStringLiteral(OSC_TELEMETRY_CLI), args);
        EXPECT_EQ(run.exitCode, 1) << command;
        EXPECT_EQ(run.err.trimmed().split(QLatin1Char('\n')).last(), QStringLiteral("Not a regular file")) << command;
    }
}

TEST_F(TextImportTest, ProductCodeNamesTheDevice)
{
    DevtestEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    int status = -1;
    const auto known = read(QStringLiteral("known.csv"), "Type,A\n401,1\n", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(text(*known, "type"), QStringLiteral("tessel3"));
    EXPECT_EQ(text(*known, "name"), QStringLiteral("Devtest Cesium 401 (CSV File)"));
    EXPECT_EQ(text(*known, "hwRev"), QStringLiteral("Rev C"));
    EXPECT_EQ(seriesNames(*known), QStringList{QStringLiteral("A")});
    const auto unknown = read(QStringLiteral("unknown.csv"), "Type,A\n999,1\n", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(text(*unknown, "type"), QStringLiteral("csv"));
    EXPECT_EQ(text(*unknown, "name"), QStringLiteral("CSV File"));
}

TEST_F(TextImportTest, RowTimesAndValues)
{
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC);
    const struct {
        const char* what;
        QByteArray text;
        qint64 startMs;
        QList<double> x;
        QList<double> y; // of the series "A"
    } cases[] = {
        {"no time columns", "A\n1\n2\n3", 1600000000000, {0, 1, 2}, {1, 2, 3}},
        {"MJD below its range", "MJD,A\n39999,1\n39999,2\n", 1600000000000, {0, 1}, {1, 2}},
        {"MJD and Seconds",
         "MJD,Seconds,A\n60000.5,10,1\n60000.5,11,2\n60000.5,11,3\n60000.5,12.5,4\n",
         1677326400000 - 10000,
         {10, 11, 11.001, 12.5},
         {1, 2, 3, 4}},
        {"Seconds without MJD", "Seconds,A\n5,1\n6,2\n", 1600000000000, {0, 6}, {1, 2}},
        {"missing fields and placeholders",
         "A,B\n1,2\n\n---,5\n,6\n7\n  8 ,1\n  ,2\n",
         1600000000000,
         {0, 1, 2, 3, 4, 5},
         {1, 0, kNaN, 7, 8, kNaN}},
    };
    for (const auto& c : cases) {
        int status = -1;
        const auto t = read(QStringLiteral("rows.csv"), c.text, status, modified);
        ASSERT_EQ(status, 0) << c.what;
        EXPECT_EQ(t->startTime().toMSecsSinceEpoch(), c.startMs) << c.what;
        const TelemetrySeries* a = t->findSeriesByName(QStringLiteral("A"));
        ASSERT_NE(a, nullptr) << c.what;
        EXPECT_EQ(xs(a), c.x) << c.what;
        EXPECT_TRUE(sameValues(ys(a), c.y)) << c.what;
        EXPECT_EQ(seriesNames(*t).filter(QStringLiteral("MJD")), QStringList()) << c.what;
        EXPECT_EQ(a->startDate(), t->startTime()) << c.what;
    }
    for (const QByteArray& incomplete : {QByteArray(), QByteArray("A,B\n"), QByteArray("A,B\n\n\n")}) {
        int status = -1;
        read(QStringLiteral("short.csv"), incomplete, status);
        EXPECT_EQ(status, 304) << incomplete.constData();
    }
}

// A line longer than the importers read is refused with the file: read in
// pieces, its rest would become a row (or columns) the file does not hold.
TEST_F(TextImportTest, ALineOverTheLimitRefusesTheFile)
{
    // A data line of n characters whose last field reads as 4.
    auto lineOf = [](qsizetype n) { return "3," + QByteArray(n - 3, ' ') + "4"; };
    QByteArray wideHeader = "C0";
    for (int i = 1; i < 20000; ++i)
        wideHeader += ",C" + QByteArray::number(i);
    const struct {
        const char* what;
        const char* name;
        QByteArray text;
        int status;
        QList<double> b; // the column B read
    } cases[] = {
        {"the limit, LF", "at.csv", "A,B\n1,2\n" + lineOf(65536) + "\n5,6\n", 0, {2, 4, 6}},
        {"the limit, CR LF", "at.csv", "A,B\r\n1,2\r\n" + lineOf(65536) + "\r\n5,6\r\n", 0, {2, 4, 6}},
        {"the limit, last line", "at.csv", "A,B\n1,2\n" + lineOf(65536), 0, {2, 4}},
        {"the limit, phase data", "at.phd", "A,B\n1,2\n" + lineOf(65536) + "\n5,6\n", 0, {2, 4, 6}},
        {"one more, LF", "over.csv", "A,B\n1,2\n" + lineOf(65537) + "\n5,6\n", 27, {}},
        {"one more, CR LF", "over.csv", "A,B\r\n1,2\r\n" + lineOf(65537) + "\r\n5,6\r\n", 27, {}},
        {"one more, last line", "over.qxd", "A,B\n1,2\n" + lineOf(65537), 27, {}},
        {"one more, phase data", "over.phd", "A,B\n1,2\n" + lineOf(65537) + "\n5,6\n", 27, {}},
        {"the first data line", "first.csv", "A,B\n" + lineOf(100000) + "\n5,6\n", 27, {}},
        {"a header of 20,000 columns", "wide.csv", wideHeader + "\n1,2\n", 27, {}},
        {"one line of 1 MiB", "oneline.csv", QByteArray(1 << 20, '7'), 27, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int status = -1;
        const auto t = read(QString::fromLatin1(c.name), c.text, status);
        ASSERT_EQ(status, c.status);
        if (status != 0) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr);
        const TelemetrySeries* b = t->findSeriesByName(QStringLiteral("B"));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(ys(b), c.b);
    }
}

// A file with a line over the limit: read in pieces, its rest would give a
// row with a Freq of 777, which the file does not hold. It is refused, and
// the user sees why.
TEST_F(TextImportTest, ALongLineFileIsRefusedWithItsReason)
{
    const QString path = QStringLiteral(OSC_TELEMETRY_DATA "/long-line.csv");
    MessageCapture quiet;
    TelemetryReader reader;
    EXPECT_EQ(reader.read(path), kest::StatusInvalidFileFormat);
    EXPECT_EQ(reader.takeTelemetry(), nullptr);
    const ProgramRun info = runProgram(QStringLiteral(OSC_TELEMETRY_CLI), {QStringLiteral("info"), path});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_EQ(info.err.trimmed().split(QLatin1Char('\n')).last(), QStringLiteral("Invalid file format"));
    EXPECT_TRUE(info.out.isEmpty()) << info.out.constData();
}

TEST_F(TextImportTest, SplittingAgreesWithPythonsCsvModule)
{
    const QByteArray lines[] = {"a,b,c", "\"a,b\",c", "\"say \"\"hi\"\"\",x", "a,",
                                ",",     "\"\"",      "\"open, never closed", "\"x\"\"\",\"\"\"y\""};
    QJsonArray ours;
    QStringList args{QStringLiteral("-c"),
                     QStringLiteral("import csv, json, sys\n"
                                    "print(json.dumps([next(csv.reader([l])) for l in sys.argv[1:]]))")};
    for (const QByteArray& line : lines) {
        QList<QByteArray> fields;
        textimport::splitFields(line, fields);
        QJsonArray row;
        for (const QByteArray& f : fields)
            row.append(QString::fromUtf8(f));
        ours.append(row);
        args.append(QString::fromUtf8(line));
    }
    const ProgramRun python = runProgram(QStringLiteral("python3"), args);
    ASSERT_EQ(python.exitCode, 0) << python.err.toStdString();
    EXPECT_EQ(QJsonDocument(ours).toJson(QJsonDocument::Compact).toStdString(),
              QJsonDocument::fromJson(python.out).toJson(QJsonDocument::Compact).toStdString());
    // A quote inside a field opens a quoted part there too (Python's module
    // keeps such quotes as text).
    QList<QByteArray> fields;
    textimport::splitFields("a\"b,c\"d,e", fields);
    EXPECT_EQ(fields, (QList<QByteArray>{"ab,cd", "e"}));
}

TEST_F(TextImportTest, ExportedCsvReadsBack)
{
    const QString db = file(QStringLiteral("demo.otdb"));
    ASSERT_EQ(SqliteCli::run(db, QString::fromUtf8(fileBytes(QStringLiteral(OSC_TELEMETRY_DATA "/demo.sql")))),
              QString());
    const QString csv = file(QStringLiteral("x.csv"));
    const ProgramRun convert = runProgram(QStringLiteral(OSC_TELEMETRY_CLI), {QStringLiteral("convert"), db, csv});
    ASSERT_EQ(convert.exitCode, 0) << convert.err.toStdString();
    MessageCapture quiet;
    TelemetryReader reader;
    ASSERT_EQ(reader.read(csv), 0);
    std::unique_ptr<Telemetry> t(reader.takeTelemetry());
    EXPECT_EQ(seriesNames(*t), (QStringList{"Locked", "Tuning", "Offset"}));
    const TelemetrySeries* tuning = t->findSeriesByName(QStringLiteral("Tuning"));
    ASSERT_NE(tuning, nullptr);
    EXPECT_EQ(tuning->displayUnitsText(), QStringLiteral("[V]"));
    EXPECT_EQ(t->startTime().toMSecsSinceEpoch(), 1700000000000);
    // x are the Seconds as printed; runs of equal values fold.
    EXPECT_EQ(xs(tuning), (QList<double>{0, 1, 4, 5}));
    EXPECT_EQ(ys(tuning), (QList<double>{1.2505, 1.25075, 1.25075, 1.24925}));
}

TEST_F(TextImportTest, NaNSurvivesTheTextExportAndImport)
{
    // The export writes NaN as an empty field; the importers read an empty
    // field back as NaN, so both the sample and the held rows keep it.
    Telemetry source;
    source.setStartTime(QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
    const int a = source.addParameter(0, "A", 3, true, 1, kest::Unit(), QStringLiteral("%g"));
    source.addSeries(a, 0, kest::Unit(), {{0, 1}, {1, kNaN}, {3, 3}});
    const int b = source.addParameter(0, "B", 3, true, 1, kest::Unit(), QStringLiteral("%g"));
    source.addSeries(b, 0, kest::Unit(), {{0, 5}, {2, 6}, {3, kNaN}});
    for (const char* suffix : {"csv", "qxd"}) {
        const QString path = file(QStringLiteral("nan.") + QLatin1String(suffix));
        TelemetryWriter writer;
        ASSERT_EQ(writer.write(path, &source, {}, TelemetryWriter::KindCsv), kest::StatusOk) << suffix;
        MessageCapture quiet;
        TelemetryReader reader;
        ASSERT_EQ(reader.read(path), kest::StatusOk) << suffix;
        std::unique_ptr<Telemetry> t(reader.takeTelemetry());
        const TelemetrySeries* readA = t->findSeriesByName(QStringLiteral("A"));
        const TelemetrySeries* readB = t->findSeriesByName(QStringLiteral("B"));
        ASSERT_NE(readA, nullptr) << suffix;
        ASSERT_NE(readB, nullptr) << suffix;
        // Rows at 0, 1, 2 and 3 s; A holds its NaN through the row of 2 s.
        EXPECT_EQ(xs(readA), (QList<double>{0, 1, 2, 3})) << suffix;
        EXPECT_TRUE(sameValues(ys(readA), {1, kNaN, kNaN, 3})) << suffix;
        EXPECT_TRUE(sameValues(ys(readB), {5, 5, 6, kNaN})) << suffix;
    }
}

TEST_F(TextImportTest, ASeriesThatStartsWithNaNSurvivesTheTextExportAndImport)
{
    // Its first rows are empty fields; the column still holds numbers.
    Telemetry source;
    source.setStartTime(QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
    const int a = source.addParameter(0, "A", 4, true, 1, unit("[V]"), QStringLiteral("%g"));
    source.addSeries(a, 0, unit("[V]"), {{0, kNaN}, {1, kNaN}, {2, 5}, {3, 6}});
    const int b = source.addParameter(0, "B", 3, true, 1, kest::Unit(), QStringLiteral("%g"));
    source.addSeries(b, 0, kest::Unit(), {{0, 1}, {3, 2}});
    for (const char* suffix : {"csv", "qxd"}) {
        SCOPED_TRACE(suffix);
        const QString path = file(QStringLiteral("gap.") + QLatin1String(suffix));
        TelemetryWriter writer;
        ASSERT_EQ(writer.write(path, &source, {}, TelemetryWriter::KindCsv), kest::StatusOk);
        ASSERT_TRUE(fileBytes(path).contains(",0,,1\r\n")) << fileBytes(path).constData();
        MessageCapture quiet;
        TelemetryReader reader;
        ASSERT_EQ(reader.read(path), kest::StatusOk);
        std::unique_ptr<Telemetry> t(reader.takeTelemetry());
        EXPECT_EQ(seriesNames(*t), (QStringList{"A", "B"}));
        const TelemetrySeries* readA = t->findSeriesByName(QStringLiteral("A"));
        ASSERT_NE(readA, nullptr);
        EXPECT_EQ(xs(readA), (QList<double>{0, 1, 2, 3}));
        EXPECT_TRUE(sameValues(ys(readA), {kNaN, kNaN, 5, 6}));
        EXPECT_EQ(readA->displayUnitsText(), QStringLiteral("[V]"));
        const TelemetrySeries* readB = t->findSeriesByName(QStringLiteral("B"));
        ASSERT_NE(readB, nullptr);
        EXPECT_EQ(ys(readB).first(), 1);
        EXPECT_EQ(ys(readB).last(), 2);
    }
}

// Whether a column holds numbers is read from its first value that is not
// blank; a column of text, or of nothing, still makes no series.
TEST_F(TextImportTest, AColumnIsNumericByItsFirstValueThatIsThere)
{
    const struct {
        const char* what;
        QByteArray text;
        QStringList names;
        QList<double> b; // the series B, when there is one
    } cases[] = {
        {"gaps, then a number", "A,B\n1,\n2,  \n3,7\n", {"A", "B"}, {kNaN, kNaN, 7}},
        {"gaps, then text", "A,B\n1,\n2,hello\n3,5\n", {"A"}, {}},
        {"gaps only", "A,B\n1,\n2, \n3,\n", {"A"}, {}},
        {"text first", "A,B\nx,1\ny,2\n", {"B"}, {1, 2}},
        {"blank and short lines before the number", "A,B\n1,\n\n2\n3,4\n", {"A", "B"}, {kNaN, 0, 4}},
        {"quoted gap", "A,B\n1,\"\"\n2,\"9\"\n", {"A", "B"}, {kNaN, 9}},
        {"a placeholder", "A,B\n1,\n2,---\n3,8\n", {"A", "B"}, {kNaN, 0, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int status = -1;
        const auto t = read(QStringLiteral("kinds.csv"), c.text, status);
        ASSERT_EQ(status, 0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(seriesNames(*t), c.names);
        if (const TelemetrySeries* b = t->findSeriesByName(QStringLiteral("B"))) {
            EXPECT_TRUE(sameValues(ys(b), c.b));
        }
    }
    // The look ahead stops at a line over the limit, and the import refuses it.
    int status = -1;
    read(QStringLiteral("kinds.csv"), "A,B\n1,\n2," + QByteArray(70000, ' ') + "3\n", status);
    EXPECT_EQ(status, 27);
}

// A file as the export writes it when a series starts with gaps.
TEST_F(TextImportTest, GapFirstFixture)
{
    MessageCapture quiet;
    TelemetryReader reader;
    ASSERT_EQ(reader.read(QStringLiteral(OSC_TELEMETRY_DATA "/gap-first.csv")), kest::StatusOk);
    std::unique_ptr<Telemetry> t(reader.takeTelemetry());
    EXPECT_EQ(seriesNames(*t), (QStringList{"Offset", "Tuning"}));
    const TelemetrySeries* offset = t->findSeriesByName(QStringLiteral("Offset"));
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(xs(offset), (QList<double>{0, 1, 2, 3}));
    EXPECT_TRUE(sameValues(ys(offset), {kNaN, kNaN, 3.5e-10, -1e-10}));
    EXPECT_EQ(t->findSeriesByName(QStringLiteral("Tuning"))->displayUnitsText(), QStringLiteral("[V]"));
    EXPECT_EQ(t->startTime().toMSecsSinceEpoch(), 1700000000000);
}

TEST_F(TextImportTest, PhaseDataFiles)
{
    const struct {
        const char* what;
        QByteArray text;
        qint64 startMs;
        QStringList names;
        QList<double> x; // of the last series
    } cases[] = {
        {"one column", "Phase\n1e-9\n2e-9\n3e-9", 0, {"Phase"}, {0, 1, 2}},
        {"no header", "0.5\n1.5\n2.5\n", 0, {"Num05"}, {0, 1}}, // the header Num_0.5
        {"MJD", "MJD,Phase\n60000.0,1\n60000.5,2\n", 1677283200000, {"Phase"}, {0, 43200}},
        {"lower-case mjd", "mjd,Phase\n60000.0,1\n60000.5,2\n", 0, {"mjd", "Phase"}, {0, 1}},
    };
    for (const auto& c : cases) {
        int status = -1;
        const auto t = read(QStringLiteral("p.phd"), c.text, status);
        ASSERT_EQ(status, 0) << c.what;
        EXPECT_EQ(t->startTime().toMSecsSinceEpoch(), c.startMs) << c.what;
        EXPECT_EQ(seriesNames(*t), c.names) << c.what;
        const TelemetrySeries* s = t->findSeries(t->seriesIds().last());
        EXPECT_EQ(xs(s), c.x) << c.what;
        EXPECT_EQ(s->startDate().toMSecsSinceEpoch(), c.startMs) << c.what;
        EXPECT_EQ(text(*t, "name"), QStringLiteral("Stable32 File"));
    }
}

// Row times beyond any date (a damaged or hostile file) are cut at about
// 31,700 years rather than wrapped around the 64-bit range: the rows keep
// their order and the start stays a valid date.
TEST_F(TextImportTest, TimesBeyondAnyDateAreCutNotWrapped)
{
    int status = -1;
    const auto seconds = read(QStringLiteral("far.csv"), "Seconds,A\n0,1\n1e30,2\n-1e30,3\n", status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(seconds);
    const TelemetrySeries* a = seconds->findSeriesByName(QStringLiteral("A"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(xs(a), (QList<double>{0, 1e12, 1e12 + 0.001}));

    const auto mjd = read(QStringLiteral("farstart.csv"), "MJD,Seconds,A\n60000,1e30,1\n", status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(mjd);
    const QDateTime expected = textimport::timeOfMjd(60000).addMSecs(-qint64(1e15));
    EXPECT_TRUE(mjd->startTime().isValid());
    EXPECT_EQ(mjd->startTime(), expected);
}

// Numbers as the importers read them: QByteArray::toDouble of the text, else
// of the text trimmed. The fast reading of plain decimals must agree with it
// on every text, in whether it is a number and to the bit in its value.
TEST_F(TextImportTest, NumbersReadAsQtReadsThem)
{
    auto qtNumber = [](const QByteArray& text, double& out) {
        bool ok = false;
        out = text.toDouble(&ok);
        if (!ok)
            out = text.trimmed().toDouble(&ok);
        return ok;
    };
    auto expectAgreement = [&](const QByteArray& text) {
        double expected = -1, actual = -1;
        const bool expectedOk = qtNumber(text, expected);
        const bool actualOk = textimport::parseNumber(text.constData(), text.size(), actual);
        EXPECT_EQ(actualOk, expectedOk) << '[' << text.constData() << ']';
        EXPECT_TRUE(sameNumber(actual, expected))
            << '[' << text.constData() << "] " << actual << " expected " << expected;
    };
    // Plain decimals, and near misses that only Qt reads (or nobody).
    const QByteArray table[] = {
        "0", "-0", "1", "-1", "007", "00.5", "1.", ".5", "-.5", "1e5", "1E5", "1e+5", "1e-5", "0e0", "0.1",
        "0.30000000000000004", "2.2250738585072014e-308", "4.9e-324", "1e-310", "1.7976931348623157e308",
        "123456789012345678901234567890", "1.5e0000000000000000000005", "9007199254740993",
        // out of range: neither reads them
        "1e400", "-1e400", "1e-400",
        // only Qt: spaces, signs, words
        " 1", "1 ", "\t2\r", " ", "+1", "+.5", "inf", "-inf", "nan",
        // nothing
        "", "-", ".", "e5", "1e", "1e+", "1..2", "1e5.5", "1,5", "0x10", "1_0", "NaN", "--1", "1-", ".e1", "-.e1",
        // longer than the fast reading takes
        "0." + QByteArray(120, '1'), QByteArray(150, '9'), "1e" + QByteArray(120, '0')};
    for (const QByteArray& text : table)
        expectAgreement(text);
    // Random texts of the characters numbers are made of.
    std::mt19937 rng(20240301u);
    const char alphabet[] = "0123456789.-+eE 0123456789";
    for (int i = 0; i < 50000; ++i) {
        QByteArray text;
        for (int n = int(rng() % 14); n > 0; --n)
            text += alphabet[rng() % (sizeof alphabet - 1)];
        expectAgreement(text);
        if (HasFailure())
            break;
    }
}

// The row loop's fields (views into the line) against splitFields and
// fieldNumber on the same lines.
TEST_F(TextImportTest, LineFieldsAsSplitFieldsGivesThem)
{
    const QString lines[] = {QStringLiteral("1,2,3"),
                             QStringLiteral(",,"),
                             QStringLiteral("4"),
                             QStringLiteral(" 5 ,6e1,abc,"),
                             QStringLiteral("\"7,5\",8"),
                             QStringLiteral("\"9\",\"1\"\"0\""),
                             QStringLiteral("caf\u00e9,11,\u00b5 12,1\u2009 3"),
                             QStringLiteral("\u0661,14,1e400,nan")};
    for (const QString& line : lines) {
        textimport::LineFields fields;
        fields.split(line);
        QList<QByteArray> expected;
        textimport::splitFields(line.toLatin1(), expected);
        ASSERT_EQ(fields.size(), expected.size()) << line.toStdString();
        for (int c = -1; c <= int(expected.size()); ++c) {
            double expectedValue = -1, value = -1;
            const bool expectedOk = textimport::fieldNumber(expected, c, expectedValue);
            EXPECT_EQ(fields.number(c, value), expectedOk) << line.toStdString() << " column " << c;
            EXPECT_TRUE(sameNumber(value, expectedValue)) << line.toStdString() << " column " << c;
            EXPECT_TRUE(sameNumber(fields.value(c), textimport::fieldValue(expected, c)))
                << line.toStdString() << " column " << c;
        }
    }
}
