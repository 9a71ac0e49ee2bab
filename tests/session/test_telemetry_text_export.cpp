// Telemetries as comma-separated text (the merged time-stamped table, the
// plain x,y table, the clipboard text) and as Driftscope phase or frequency
// text: rows, fields, the table choice, the series choice and failed writes.

#include "qtvalue/QtValue.h"
#include "session/Telemetry.h"
#include "session/TelemetryFileCSV.h"
#include "session/TelemetryOutputFile.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"
#include "session/TelemetryWriter.h"
#include "tests/session/TelemetryFileTesting.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>

using namespace telemetryfiles;

namespace {

const QString kCsvCheck = QStringLiteral(OSC_CSV_ORACLE);
constexpr qint64 kStartMs = 1700000000000; // 2023-11-14T22:13:20Z

struct SeriesSpec {
    QByteArray name;
    QList<QPointF> points;
    const char* units = "";       // the display unit
    const char* native = nullptr; // the unit of the points; the display unit when null
    int valueType = 3;
};

// A telemetry whose parameters, in order, own the given series; all start
// at kStartMs.
std::unique_ptr<Telemetry> telemetryOf(const QList<SeriesSpec>& list)
{
    auto t = std::make_unique<Telemetry>();
    t->setStartTime(QDateTime::fromMSecsSinceEpoch(kStartMs, Qt::UTC));
    for (const SeriesSpec& s : list) {
        const kest::Unit display = unit(s.units[0] ? s.units : "[]");
        const kest::Unit native = s.native ? unit(s.native) : display;
        const int id = t->addParameter(0, s.name, s.valueType, true, 1, display, QStringLiteral("%g.7"));
        t->addSeries(id, 0, native, s.points);
    }
    return t;
}

// A series without a start date (x is no time), not owned by a parameter.
void addPlainSeries(Telemetry& t, const QString& name, const QList<QPointF>& points)
{
    auto* s = new TelemetrySeries(nullptr, 0, name, kest::Unit(), points);
    s->setStartDate(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    t.insertSeries(s);
}

QByteArray render(Telemetry& t)
{
    QByteArray out;
    TelemetryWriter writer;
    writer.renderCsv(&t, &out);
    return out;
}

QList<QStringList> table(const QByteArray& text)
{
    QList<QStringList> rows;
    for (const QString& line : QString::fromUtf8(text).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        rows.append(line.split(QLatin1Char(',')));
    return rows;
}

// Column c of every data row, as numbers.
QList<double> column(const QByteArray& text, int c)
{
    QList<double> values;
    const QList<QStringList> rows = table(text);
    for (qsizetype i = 1; i < rows.size(); ++i)
        values.append(rows[i].value(c).toDouble());
    return values;
}

struct TextExportTest : ::testing::Test {
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }
};

} // namespace

// ---- the merged table ----

TEST_F(TextExportTest, MergedRowsHoldValuesBothWays)
{
    QList<QPointF> tenSeconds;
    for (int i = 0; i <= 10; ++i)
        tenSeconds.append(QPointF(i, 100 + i));
    const struct {
        const char* what;
        QList<SeriesSpec> series;
        QList<double> seconds;
        QList<double> a;
        QList<double> b;
    } cases[] = {
        {"interleaved",
         {{"A", {{0, 10}, {1, 11}, {2, 12}}}, {"B", {{0.5, 20}, {1.5, 21}}}},
         {0, 1, 1.5, 2},
         {10, 11, 11, 12},
         {20, 20, 21, 21}},
        {"B starts later",
         {{"A", tenSeconds}, {"B", {{20, 1}, {21, 2}}}},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 21},
         {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 110},
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
        {"a gap of 10^8 s",
         {{"A", {{0, 1}, {1, 2}}}, {"B", {{1e8, 5}, {1e8 + 1, 6}}}},
         {0, 1, 10000001, 20000001, 30000001, 40000001, 50000001, 60000001, 70000001, 80000001, 90000001, 100000001},
         {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
         {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6}},
    };
    for (const auto& c : cases) {
        auto t = telemetryOf(c.series);
        const QByteArray text = render(*t);
        EXPECT_EQ(column(text, 2), c.seconds) << c.what;
        EXPECT_EQ(column(text, 3), c.a) << c.what;
        EXPECT_EQ(column(text, 4), c.b) << c.what;
    }
}

TEST_F(TextExportTest, GapsAreFilledOnlyWithinABudgetOfRows)
{
    // Points at 0 .. n - 1 s, then at two gaps of 10^10 s, each of which
    // would take 999 fill rows; the fill rows in all are at most as many as
    // the points, or 1000 when there are fewer.
    const struct {
        int n;
        int filledGaps;
    } cases[] = {{2, 1}, {1000, 1}, {1995, 1}, {1996, 2}};
    for (const auto& c : cases) {
        QList<QPointF> points;
        for (int i = 0; i < c.n; ++i)
            points.append(QPointF(i, i));
        const double last = c.n - 1;
        points.append({QPointF(last + 1e10, -1), QPointF(last + 2e10, -2)});
        auto t = telemetryOf({{"A", points}});
        const QList<double> seconds = column(render(*t), 2);
        ASSERT_EQ(seconds.size(), c.n + 2 + 999 * c.filledGaps) << c.n;
        EXPECT_EQ(seconds[c.n], last + 1e7) << c.n;
        EXPECT_EQ(seconds[c.n + 998], last + 999e7) << c.n;
        EXPECT_EQ(seconds[c.n + 999], last + 1e10) << c.n;
        EXPECT_EQ(seconds[c.n + 1000], c.filledGaps == 2 ? last + 1e10 + 1e7 : last + 2e10) << c.n;
        EXPECT_EQ(seconds.last(), last + 2e10) << c.n;
    }
}

TEST_F(TextExportTest, AFarPointIsARowOfItsOwn)
{
    const struct {
        const char* what;
        QList<SeriesSpec> series;
        QList<double> seconds;
        QList<double> a;
    } cases[] = {
        {"one series", {{"A", {{0, 1}, {1, 2}, {1e15, 3}}}}, {0, 1, 1e15}, {1, 2, 3}},
        {"a second series far away",
         {{"A", {{0, 1}, {1, 2}}}, {"B", {{1e15, 5}, {1e15 + 2, 6}}}},
         {0, 1, 1e15 + 2},
         {1, 2, 2}},
        {"far before", {{"A", {{-1e15, 1}, {0, 2}, {1, 3}}}}, {-1e15, 0, 1}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        auto t = telemetryOf(c.series);
        const QByteArray text = render(*t);
        EXPECT_EQ(column(text, 2), c.seconds) << c.what;
        EXPECT_EQ(column(text, 3), c.a) << c.what;
    }
}

TEST_F(TextExportTest, RepeatedAndMissingTimesStillEndTheTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto t = telemetryOf({});
    const QList<QPointF> odd{{nan, 9}, {0, 1}, {0, 2}, {nan, 3}, {2, 4}, {1, 5}, {inf, 6}, {3, 7}};
    auto* s = new TelemetrySeries(nullptr, 0, QStringLiteral("Odd"), kest::Unit(), odd);
    s->setStartDate(t->startTime());
    t->insertSeries(s);
    auto* other = new TelemetrySeries(nullptr, 0, QStringLiteral("Other"), kest::Unit(), {{0.5, 1}, {0.5, 2}});
    other->setStartDate(t->startTime());
    t->insertSeries(other);
    const QByteArray text = render(*t);
    EXPECT_EQ(column(text, 2), (QList<double>{0, 2, 3}));
    EXPECT_EQ(column(text, 3), (QList<double>{1, 4, 7}));
    EXPECT_EQ(column(text, 4), (QList<double>{1, 1, 1}));
}

TEST_F(TextExportTest, FileFieldsCheckedIndependently)
{
    // A day boundary (UTC midnight after the start) and seconds that need
    // every digit.
    const double toMidnight = 6400.0; // 22:13:20 + 6400 s = 24:00:00
    const QList<QPointF> a{{0, 1.25}, {toMidnight - 0.001, -2.5}, {toMidnight, 3e-12}, {1234567.125, 4}};
    const QList<QPointF> b{{12.5, 0.000123456789012345}, {86400, 7}, {30000000.001, 8}};
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        ScopedVariable tz("TZ", QByteArray(zone));
        tzset();
        auto t = telemetryOf({{"A", a, "[mV]", "[V]"}, {"B", b}});
        const QString path = file(QStringLiteral("table.csv"));
        TelemetryWriter writer;
        QSignalSpy progress(&writer, &TelemetryWriter::progressChanged);
        ASSERT_EQ(writer.write(path, t.get(), {}, TelemetryWriter::KindCsv), kest::StatusOk);
        EXPECT_EQ(progressOf(progress).last(), 1.0);
        EXPECT_EQ(fileBytes(path), render(*t)) << zone;

        QJsonArray rows;
        // B's first point is no row time of its own; the gap after
        // 1234567.125 s gets a row every 10^7 s.
        const double times[] = {0,           toMidnight - 0.001, toMidnight,   86400,
                                1234567.125, 11234567.125,       21234567.125, 30000000.001};
        const double av[] = {1250, -2500, 3e-9, 3e-9, 4000, 4000, 4000, 4000};
        const double b0 = 0.000123456789012345;
        const double bv[] = {b0, b0, b0, 7, 7, 7, 7, 8};
        for (int i = 0; i < 8; ++i)
            rows.append(QJsonArray{times[i], av[i], bv[i]});
        const QJsonObject expect{{"header", QJsonArray{"MJD", "DateTime", "Seconds", "A [mV]", "B"}},
                                 {"start_ms", double(kStartMs)},
                                 {"rows", rows}};
        const QString expectPath = file(QStringLiteral("expect.json"));
        ASSERT_TRUE(writeBytes(expectPath, QJsonDocument(expect).toJson()));
        const ProgramRun check = runProgram(QStringLiteral("python3"), {kCsvCheck, path, expectPath});
        EXPECT_EQ(check.exitCode, 0) << zone << "\n" << check.out.constData() << check.err.toStdString();
    }
    tzset();
}

TEST_F(TextExportTest, TimesBeyondTheDatesKeepTheirMjd)
{
    // Before 1970, in the 27th century (beyond the library's dates), in the
    // last ISO year and beyond it: the MJD is always the row time's.
    ScopedVariable tz("TZ", QByteArray("UTC"));
    tzset();
    const QList<QPointF> points{{-1e12, 1}, {-1e11, 2}, {0, 3}, {2e10, 4}, {2.5e11, 5}, {2.65e11, 6}, {1e12, 7}};
    auto t = telemetryOf({{"A", points}});
    const QString path = file(QStringLiteral("far.csv"));
    TelemetryWriter writer;
    ASSERT_EQ(writer.write(path, t.get(), {}, TelemetryWriter::KindCsv), kest::StatusOk);
    QJsonArray rows;
    for (const QPointF& p : points)
        rows.append(QJsonArray{p.x(), p.y()});
    const QJsonObject expect{
        {"header", QJsonArray{"MJD", "DateTime", "Seconds", "A"}}, {"start_ms", double(kStartMs)}, {"rows", rows}};
    const QString expectPath = file(QStringLiteral("expect.json"));
    ASSERT_TRUE(writeBytes(expectPath, QJsonDocument(expect).toJson()));
    const ProgramRun check = runProgram(QStringLiteral("python3"), {kCsvCheck, path, expectPath});
    EXPECT_EQ(check.exitCode, 0) << check.out.constData() << check.err.toStdString();
    const QList<QStringList> lines = table(fileBytes(path));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[4][0], QStringLiteral("291744.40740741")); // 2023-11-14T22:13:20 + 2e10 s
    EXPECT_EQ(lines[4][1], QStringLiteral("2657-08-24T09:46:40.000"));
    EXPECT_EQ(lines[7][1], QString());
    tzset();

    // Beyond the milliseconds that 64 bits hold: the MJD as a plain number.
    for (double x : {1e300, -1e300, 1e17}) {
        auto far = telemetryOf({{"A", x > 0 ? QList<QPointF>{{0, 1}, {x, 2}} : QList<QPointF>{{x, 1}, {0, 2}}}});
        QList<QStringList> farRows = table(render(*far));
        ASSERT_EQ(farRows.size(), 3) << x;
        const QStringList& row = farRows[x > 0 ? 2 : 1];
        const double mjd = 40587.0 + (double(kStartMs) / 1000.0 + x) / 86400.0;
        EXPECT_NEAR(row[0].toDouble(), mjd, std::abs(mjd) * 1e-15) << x;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?[0-9]+\\.[0-9]{8}$")).match(row[0]).hasMatch()) << x;
        EXPECT_EQ(row[1], QString()) << x;
        EXPECT_EQ(row[2].toDouble(), x);
    }
}

TEST_F(TextExportTest, SecondsTextsReadBackExactly)
{
    for (double d : {0.0, 12.5, 86400.0, 1234567.125, 30000000.001, 0.1}) {
        auto t = telemetryOf({{"A", {{d, 1}}}});
        const QList<QStringList> rows = table(render(*t));
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[1][2].toDouble(), d) << rows[1][2].toStdString();
    }
}

// ---- which table ----

TEST_F(TextExportTest, TableChoiceAndTextFields)
{
    auto withRecord = [](Telemetry& t, const char* swRev) {
        kest::Value record = kest::Value::makeMap();
        record.set(kest::Value::fromStatic("type"), QtValue::fromString(QStringLiteral("nimb")), true);
        record.set(kest::Value::fromStatic("serial"), QtValue::fromString(QStringLiteral("00412")), true);
        record.set(kest::Value::fromStatic("swRev"), QtValue::fromString(QString::fromUtf8(swRev)), true);
        t.setDeviceInfo(record);
    };
    {
        SCOPED_TRACE("time-stamped and other series");
        auto t = telemetryOf({{"A", {{0, 1}}, "[mV]"}});
        addPlainSeries(*t, QStringLiteral("Plain"), {{0, 5}});
        const QList<QStringList> rows = table(render(*t));
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0], (QStringList{"MJD", "DateTime", "Seconds", "A [mV]"}));
        EXPECT_EQ(rows[1].size(), 4);
    }
    {
        SCOPED_TRACE("only series without a start date");
        auto t = telemetryOf({});
        withRecord(*t, "2.10");
        addPlainSeries(*t, QStringLiteral("First"), {{0, 0.5}, {1.25, -2}});
        addPlainSeries(*t, QStringLiteral("Second"), {{0, 9}});
        t->findSeriesByName(QStringLiteral("First"))->setAxisTitleY(QStringLiteral("[V]"));
        EXPECT_EQ(render(*t), QByteArray("First,[V],Type,SN,FWver\r\n"
                                         "0.000000000000000,0.500000000000000,nimb,00412,2.10\r\n"
                                         "1.250000000000000,-2.000000000000000\r\n"));
    }
    {
        SCOPED_TRACE("delimiters in text fields");
        auto t = telemetryOf({});
        withRecord(*t, "2,10 \"beta\"");
        addPlainSeries(*t, QStringLiteral("Run, one"), {{0, 1}});
        EXPECT_EQ(render(*t), QByteArray("\"Run, one\",,Type,SN,FWver\r\n"
                                         "0.000000000000000,1.000000000000000,nimb,00412,\"2,10 \"\"beta\"\"\"\r\n"));
        auto s = telemetryOf({{"Volt, out", {{0, 1}}, "[V]"}, {"Plain", {{0, 2}}}});
        EXPECT_EQ(table(render(*s)).value(0).mid(3).join(QLatin1Char('|')), QStringLiteral("\"Volt| out [V]\"|Plain"));
        EXPECT_EQ(WriterCSV::field(QStringLiteral("a\nb")), QStringLiteral("\"a\nb\""));
        EXPECT_EQ(WriterCSV::field(QStringLiteral("plain [V]")), QStringLiteral("plain [V]"));
    }
    {
        SCOPED_TRACE("nothing to write");
        auto empty = telemetryOf({});
        EXPECT_EQ(render(*empty), QByteArray());
        const QString path = file(QStringLiteral("empty.qxd"));
        TelemetryWriter writer;
        EXPECT_EQ(writer.write(path, empty.get(), {}, TelemetryWriter::KindCsv), kest::StatusOk);
        EXPECT_EQ(fileBytes(path), QByteArray());
        auto noPoints = telemetryOf({{"A", {}}});
        EXPECT_EQ(render(*noPoints), QByteArray("MJD,DateTime,Seconds\r\n"));
    }
}

// ---- Driftscope ----

namespace {

struct Drift {
    int status = -1;
    QByteArray text;
};

Drift driftscope(Telemetry& t, const QString& path)
{
    MessageCapture quiet;
    TelemetryWriter writer;
    Drift d;
    d.status = writer.write(path, &t, {}, TelemetryWriter::KindText);
    d.text = fileBytes(path);
    return d;
}

QStringList dataLines(const QByteArray& text)
{
    return QString::fromUtf8(text).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(3);
}

} // namespace

TEST_F(TextExportTest, DriftscopeChoosesTheSeriesAndScalesPhase)
{
    ScopedVariable tz("TZ", QByteArray("UTC"));
    tzset();
    const QList<QPointF> three{{0, 1}, {1, 2}, {2, 3}};
    const struct {
        const char* what;
        QList<SeriesSpec> series;
        const char* type; // "" when nothing qualifies
        QStringList values;
    } cases[] = {
        {"phase in ns", {{"PhaseError", three, "[ns]"}}, "Phase", {"1e-09", "2e-09", "3e-09"}},
        {"phase in us", {{"phase", three, "[us]"}}, "Phase", {"1e-06", "2e-06", "3e-06"}},
        {"dimensionless phase within half a second",
         {{"phase", {{0, 0.25}, {1, -0.5}, {2, 0.5}}}},
         "Phase",
         {"0.25", "-0.5", "0.5"}},
        {"one value beyond", {{"phase", {{0, 0.25}, {1, 0.6}, {2, 0}}}}, "Phase", {"2.5e-10", "6e-10", "0"}},
        {"phase in volts", {{"Phase", three, "[V]"}}, "", {}},
        {"phase in Hz*s", {{"Phase", three, "[Hz*s]"}}, "", {}},
        {"two points", {{"Phase", {{0, 0.1}, {1, 0.2}}}}, "", {}},
        {"frequency of value type 4 goes on to the next",
         {{"Frequency", {{0, 0.1}, {1, 0.2}, {2, 0.3}}, "", nullptr, 4}, {"Phase", three, "[s]"}},
         "Phase",
         {"1", "2", "3"}},
        {"frequency with a value of 1.0",
         {{"Frequency", {{0, 0.1}, {1, 1.0}, {2, 0.3}}}, {"PhaseB", three, "[ps]"}},
         "Phase",
         {"1e-12", "2e-12", "3e-12"}},
        {"frequency before phase",
         {{"FreqOffset", {{0, 1e-12}, {1, -2e-12}, {2, 0}}}, {"Phase", three, "[s]"}},
         "Freq",
         {"1e-12", "-2e-12", "0"}},
        {"boolean phase", {{"Phase", three, "", nullptr, 1}}, "", {}},
    };
    for (const auto& c : cases) {
        auto t = telemetryOf(c.series);
        const QString path = file(QStringLiteral("My Run.2024.txt"));
        QFile::remove(path);
        const Drift d = driftscope(*t, path);
        if (c.type[0] == '\0') {
            EXPECT_EQ(d.status, kest::StatusInvalidParameter) << c.what;
            EXPECT_FALSE(QFile::exists(path)) << c.what;
            continue;
        }
        ASSERT_EQ(d.status, 0) << c.what;
        const QStringList lines = QString::fromUtf8(d.text).split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.value(0), QStringLiteral("#Type: ") + QLatin1String(c.type)) << c.what;
        EXPECT_EQ(lines.value(1), QStringLiteral("#Start: 2023/11/14 22:13:20")) << c.what;
        EXPECT_EQ(lines.value(2), QStringLiteral("#Title: My Run.2024")) << c.what;
        QStringList values;
        for (const QString& line : dataLines(d.text))
            values.append(line.section(QLatin1Char(','), 1));
        EXPECT_EQ(values, c.values) << c.what;
    }
    tzset();
}

TEST_F(TextExportTest, DriftscopeTimesInTheShortestExactForm)
{
    const QList<double> xs{0, 1.5, 60, 0.1, 1e-7, 123456.789, 1.0 / 3, 1e22};
    QList<QPointF> points;
    for (double x : xs)
        points.append(QPointF(x, 0.1));
    auto t = telemetryOf({{"Phase", points, "[s]"}});
    const Drift d = driftscope(*t, file(QStringLiteral("x.txt")));
    ASSERT_EQ(d.status, 0);
    QStringList texts;
    for (const QString& line : dataLines(d.text))
        texts.append(line.section(QLatin1Char(','), 0, 0));
    // Python's repr gives the shortest digits that read back exactly; the
    // file writes them as d.dddE+XX.
    const QString script =
        QStringLiteral("import sys, decimal\n"
                       "for x in sys.argv[1:]:\n"
                       "    d = decimal.Decimal(repr(float(x)))\n"
                       "    sign, digits, exp = d.normalize().as_tuple() if d != 0 else (0, (0,), 0)\n"
                       "    s = ''.join(map(str, digits))\n"
                       "    e = exp + len(s) - 1\n"
                       "    m = s[0] + ('.' + s[1:] if len(s) > 1 else '')\n"
                       "    print(('-' if sign else '') + m + 'E' + ('-' if e < 0 else '+') + '%02d' % abs(e))\n");
    QStringList args{QStringLiteral("-c"), script};
    for (double x : xs)
        args.append(QString::number(x, 'g', 17));
    const ProgramRun python = runProgram(QStringLiteral("python3"), args);
    ASSERT_EQ(python.exitCode, 0) << python.err.toStdString();
    EXPECT_EQ(texts, QString::fromUtf8(python.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    EXPECT_EQ(texts.mid(0, 3), (QStringList{"0E+00", "1.5E+00", "6E+01"}));
}

// ---- failures ----

TEST_F(TextExportTest, FailedExportsLeaveTheOldFile)
{
    QList<QPointF> many;
    for (int i = 0; i < 5000; ++i)
        many.append(QPointF(i, 0.001 * i));
    auto t = telemetryOf({{"Phase", many, "[s]"}});
    const struct {
        const char* name;
        int kind;
    } kinds[] = {{"old.csv", TelemetryWriter::KindCsv}, {"old.txt", TelemetryWriter::KindText}};
    for (const auto& k : kinds) {
        const QString path = file(QString::fromLatin1(k.name));
        ASSERT_TRUE(writeBytes(path, "the user's old file"));
        for (qint64 limit : {0, 10, 5000}) {
            const qint64 previous = TelemetryOutputFile::setWriteLimit(limit);
            MessageCapture quiet;
            TelemetryWriter writer;
            EXPECT_EQ(writer.write(path, t.get(), {}, k.kind), kest::StatusException) << k.name << limit;
            TelemetryOutputFile::setWriteLimit(previous);
            EXPECT_EQ(fileBytes(path), QByteArray("the user's old file")) << k.name << limit;
        }
        // A folder by the target's name cannot be opened.
        const QString folder = file(QString::fromLatin1(k.name) + QStringLiteral(".d.") + QFileInfo(path).suffix());
        ASSERT_TRUE(QDir().mkpath(folder));
        MessageCapture quiet;
        TelemetryWriter writer;
        EXPECT_EQ(writer.write(folder, t.get(), {}, k.kind), kest::StatusReadonlyParameter) << k.name;
        EXPECT_TRUE(QFileInfo(folder).isDir());
        QSignalSpy progress(&writer, &TelemetryWriter::progressChanged);
        EXPECT_EQ(writer.write(path, t.get(), {}, k.kind), kest::StatusOk) << k.name;
        EXPECT_EQ(progressOf(progress).last(), 1.0);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"old.csv", "old.txt"}));

    // No series qualifies: the old text file is not touched.
    const QString txt = file(QStringLiteral("old.txt"));
    ASSERT_TRUE(writeBytes(txt, "keep me"));
    auto none = telemetryOf({{"Volt", many, "[V]"}});
    EXPECT_EQ(driftscope(*none, txt).status, kest::StatusInvalidParameter);
    EXPECT_EQ(fileBytes(txt), QByteArray("keep me"));
}
