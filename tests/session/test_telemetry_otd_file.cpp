// Whole telemetries to and from telemetry data files (.otd): the round trip
// through telemetry-cli, an independent decoder of what the writer wrote,
// version 1 files made by that decoder's fixture writer, the format's limits,
// hostile files and failed writes.

#include "tests/device/DevtestEnvironment.h"

#include "core/io/Memory_Stream.h"
#include "qtvalue/QtStream.h"
#include "qtvalue/QtValue.h"
#include "session/Telemetry.h"
#include "session/TelemetryFileOTD.h"
#include "session/TelemetryOutputFile.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetryReader.h"
#include "session/TelemetrySeries.h"
#include "session/TelemetryWriter.h"
#include "tests/session/SqliteCli.h"
#include "tests/session/TelemetryFileTesting.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/QtPrinters.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>

using namespace telemetryfiles;

namespace {

const QString kCli = QStringLiteral(OSC_TELEMETRY_CLI);
const QString kOracle = QStringLiteral(OSC_OTD_ORACLE);

QByteArray le32(quint32 v)
{
    const quint32 le = qToLittleEndian(v);
    return QByteArray(reinterpret_cast<const char*>(&le), 4);
}

// A version 2 header of the given series names with lists of the same length.
kest::Value headerFor(const QStringList& names)
{
    kest::Value series = kest::Value::makeList(16), types = kest::Value::makeList(16);
    kest::Value natives = kest::Value::makeList(16), displays = kest::Value::makeList(16);
    kest::Value formats = kest::Value::makeList(16);
    for (const QString& name : names) {
        series.append(QtValue::fromString(name), true);
        types.append(kest::Value(int32_t(3)), true);
        natives.append(kest::Value::makeVector(1.0, kest::Unit()), true);
        displays.append(kest::Value::makeVector(1.0, kest::Unit()), true);
        formats.append(QtValue::fromString(QStringLiteral("%g")), true);
    }
    kest::Value map = kest::Value::makeMap();
    map.set(key("company"), QtValue::fromString(QStringLiteral("Maker")), true);
    map.set(key("DeviceInfo"), kest::Value::makeMap(), true);
    map.set(key("series"), series, true);
    map.set(key("types"), types, true);
    map.set(key("nativeUnits"), natives, true);
    map.set(key("displayUnits"), displays, true);
    map.set(key("formats"), formats, true);
    return map;
}

QByteArray valueBytes(const kest::Value& v)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QDataStream data(&buffer);
    QtStream out(&data);
    v.write(out);
    return buffer.data();
}

QByteArray pointBytes(const QList<QPointF>& points)
{
    QByteArray out = le32(quint32(points.size()));
    for (const QPointF& p : points) {
        const double xy[2] = {qToLittleEndian(p.x()), qToLittleEndian(p.y())};
        out.append(reinterpret_cast<const char*>(xy), sizeof xy);
    }
    return out;
}

QByteArray version2(const kest::Value& header, const QByteArray& data = {})
{
    return QByteArray("QOTF") + le32(2) + valueBytes(header) + data;
}

struct OtdFileTest : ::testing::Test {
    QTemporaryDir dir;

    QString file(const QString& name) const { return dir.filePath(name); }

    // Reads a file: the status, and the telemetry when it was read.
    std::unique_ptr<Telemetry> read(const QString& path, int& status) const
    {
        TelemetryReader reader;
        status = reader.read(path);
        return std::unique_ptr<Telemetry>(reader.takeTelemetry());
    }
    int statusOf(const QByteArray& bytes, const QString& name = QStringLiteral("case.otd")) const
    {
        const QString path = file(name);
        if (!writeBytes(path, bytes))
            return -1;
        MessageCapture quiet;
        int status = -1;
        read(path, status);
        return status;
    }
    // A version 1 file written by the decoder's fixture writer.
    QString version1(const QJsonObject& fixture, const QString& name = QStringLiteral("v1.otd")) const
    {
        const QString path = file(name);
        const ProgramRun run = runProgram(QStringLiteral("python3"), {kOracle, QStringLiteral("v1"), path},
                                          QJsonDocument(fixture).toJson(QJsonDocument::Compact));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return path;
    }
    QString demo() const
    {
        const QString path = file(QStringLiteral("demo.otdb"));
        const QString sql = QString::fromUtf8(fileBytes(QStringLiteral(OSC_TELEMETRY_DATA "/demo.sql")));
        EXPECT_EQ(SqliteCli::run(path, sql), QString());
        return path;
    }
};

QStringList lines(const QByteArray& out) { return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

// The info lines without the ones the data file does not carry (the session
// log) and without the ids the reader hands out.
QStringList comparable(const QByteArray& info)
{
    QStringList kept;
    for (QString line : lines(info)) {
        if (line.startsWith(QLatin1String("log_entries:")))
            continue;
        if (line.startsWith(QLatin1String("series ")))
            line = line.section(QLatin1Char(' '), 2).prepend(QLatin1String("series "));
        kept.append(line);
    }
    return kept;
}

QJsonObject dateTag(qint64 ns) { return QJsonObject{{"date", ns}}; }
QJsonObject number(double v, int kind, const QJsonArray& unit = {})
{
    return QJsonObject{{"num", v}, {"kind", kind}, {"unit", unit}};
}
QJsonObject raw(const QByteArray& bytes) { return QJsonObject{{"raw", QString::fromLatin1(bytes.toHex())}}; }
QJsonArray factor(int prefix, int base)
{
    QJsonArray unit;
    unit.append(QJsonArray{prefix, base, 1});
    return unit;
}
constexpr int kHz = 6, kV = 13;

// A list of one point; QJsonArray{QJsonArray{...}} would copy the inner list.
QJsonArray onePoint(const QJsonValue& x, const QJsonValue& y)
{
    QJsonArray points;
    points.append(QJsonArray{x, y});
    return points;
}
constexpr qint64 kSecond = 1000000000;

} // namespace

// ---- round trip ----

TEST_F(OtdFileTest, ConvertedDemoReadsBackAsTheSource)
{
    const QString in = demo();
    const QString out = file(QStringLiteral("sub/out.otd"));
    const ProgramRun convert = runProgram(kCli, {QStringLiteral("convert"), in, out});
    ASSERT_EQ(convert.exitCode, 0) << convert.err.toStdString();
    const ProgramRun a = runProgram(kCli, {QStringLiteral("info"), in});
    const ProgramRun b = runProgram(kCli, {QStringLiteral("info"), out});
    ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
    EXPECT_EQ(comparable(b.out), comparable(a.out));
    EXPECT_TRUE(b.out.contains("series 2 'Tuning' type 4 units '[V]' format '%g.4[V]' count 5")) << b.out.constData();
    EXPECT_TRUE(b.out.contains("device swRev: 2.10")) << b.out.constData();
    for (const char* name : {"Locked", "Tuning", "Offset"}) {
        const QStringList args{QStringLiteral("points"), out, QString::fromLatin1(name)};
        EXPECT_EQ(runProgram(kCli, args).out, runProgram(kCli, {args[0], in, args[2]}).out) << name;
    }
}

TEST_F(OtdFileTest, WriterKeepsParameterSeriesAndReaderTheirFacts)
{
    Telemetry t;
    t.setOrganization(QStringLiteral("Lab"));
    t.setAddress(QStringLiteral("COM4:9600,8N1"));
    t.setNotes(QStringLiteral("night run"));
    t.setStartTime(QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC));
    kest::Value record = kest::Value::makeMap();
    record.set(key("serial"), QtValue::fromString(QStringLiteral("0042")), true);
    t.setDeviceInfo(record);
    // Parameter ids 1..3: the third's series has no points.
    const int volt = t.addParameter(0, "Volt", 4, true, 0.001, unit("[V]"), QStringLiteral("%g.6[V]"));
    t.addSeries(volt, 0, unit("[mV]"), {{0, 1500}, {0.5, 1499.5}});
    const int flag = t.addParameter(0, "Flag", 1, true, 1, kest::Unit(), QStringLiteral("%b"));
    t.addSeries(flag, 0, kest::Unit(), {{1, 1}});
    const int empty = t.addParameter(0, "Empty", 3, true, 1, kest::Unit(), QStringLiteral("%g"));
    t.addSeries(empty, 0, kest::Unit(), {});
    // A series that belongs to no parameter.
    t.insertSeries(new TelemetrySeries(nullptr, 0, QStringLiteral("Loose"), kest::Unit(), {{0, 7}}));

    const QString path = file(QStringLiteral("facts.otd"));
    TelemetryWriter writer;
    ASSERT_EQ(writer.write(path, &t, {}, TelemetryWriter::KindDataFile), kest::StatusOk);

    // The decoder sees the header lists as written, series without points
    // included.
    const ProgramRun dump = runProgram(QStringLiteral("python3"), {kOracle, QStringLiteral("dump"), path});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    EXPECT_EQ(lines(dump.out),
              (QStringList{QStringLiteral("company: Lab"),
                           QStringLiteral("start_ns: %1").arg(QtValue::fromDateTime(t.startTime()).dateTime()),
                           QStringLiteral("series 'Volt' type 4 units '[V]' format '%g.6[V]' count 2 first 0 1500 "
                                          "last 0.5 1499.5"),
                           QStringLiteral("series 'Flag' type 1 units '' format '%b' count 1 first 1 1 last 1 1")}));

    int status = -1;
    const auto back = read(path, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(back->organization(), QStringLiteral("Lab"));
    EXPECT_EQ(back->address(), QStringLiteral("COM4:9600,8N1"));
    EXPECT_EQ(back->notes(), QStringLiteral("night run"));
    EXPECT_EQ(back->startTime().toMSecsSinceEpoch(), 1700000000250);
    EXPECT_EQ(QtValue::toString(back->deviceInfo().get(key("serial"))), QStringLiteral("0042"));
    EXPECT_EQ(back->seriesIds().size(), 2);
    EXPECT_EQ(back->findSeriesByName(QStringLiteral("Empty")), nullptr);
    EXPECT_EQ(back->findSeriesByName(QStringLiteral("Loose")), nullptr);
    const TelemetrySeries* v = back->findSeriesByName(QStringLiteral("Volt"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->nativeUnitsText(), QStringLiteral("[mV]"));
    EXPECT_EQ(v->displayUnitsText(), QStringLiteral("[V]"));
    EXPECT_DOUBLE_EQ(v->scale(), 0.001);
    EXPECT_EQ(v->points(), (QList<QPointF>{{0, 1500}, {0.5, 1499.5}}));
}

TEST_F(OtdFileTest, NaNAndInfinitiesReadBackBitForBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QList<QPointF> points{{0, 1}, {1, nan}, {2, -nan}, {3, -inf}, {4, inf}, {5, 2}};
    Telemetry t;
    const int id = t.addParameter(0, "A", 3, true, 1, kest::Unit(), QStringLiteral("%g"));
    t.addSeries(id, 0, kest::Unit(), points);
    const QString path = file(QStringLiteral("nan.otd"));
    TelemetryWriter writer;
    ASSERT_EQ(writer.write(path, &t, {}, TelemetryWriter::KindDataFile), kest::StatusOk);
    int status = -1;
    const auto back = read(path, status);
    ASSERT_EQ(status, 0);
    const TelemetrySeries* a = back->findSeriesByName(QStringLiteral("A"));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->points().size(), points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        EXPECT_EQ(a->points()[i].x(), points[i].x());
        EXPECT_EQ(std::bit_cast<quint64>(a->points()[i].y()), std::bit_cast<quint64>(points[i].y())) << i;
    }
}

TEST_F(OtdFileTest, DecoderAgreesWithTheReaderOnEveryPoint)
{
    Telemetry t;
    QList<QPointF> many;
    for (int i = 0; i < 20000; ++i)
        many.append(QPointF(i * 0.125, std::sin(i) * 1e-7));
    const int a = t.addParameter(0, "Phase", 4, true, 1e9, unit("[ns]"), QStringLiteral("%g.9[ns]"));
    t.addSeries(a, 0, unit("[s]"), many);
    const QString path = file(QStringLiteral("many.otd"));
    TelemetryWriter writer;
    QSignalSpy spy(&writer, &TelemetryWriter::progressChanged);
    ASSERT_EQ(writer.write(path, &t, {}, TelemetryWriter::KindDataFile), kest::StatusOk);
    const QList<double> progress = progressOf(spy);
    EXPECT_TRUE(progress.contains(8192.0 / 20000)) << ::testing::PrintToString(progress);
    EXPECT_TRUE(progress.contains(16384.0 / 20000));
    EXPECT_EQ(progress.last(), 1.0);

    const QStringList args{QStringLiteral("points"), path, QStringLiteral("Phase")};
    const ProgramRun ours = runProgram(kCli, args);
    const ProgramRun theirs = runProgram(QStringLiteral("python3"), QStringList{kOracle} + args);
    ASSERT_EQ(theirs.exitCode, 0) << theirs.err.toStdString();
    EXPECT_EQ(lines(ours.out).size(), 20000);
    EXPECT_EQ(ours.out, theirs.out);
    const ProgramRun info = runProgram(kCli, {QStringLiteral("info"), path});
    const ProgramRun dump = runProgram(QStringLiteral("python3"), {kOracle, QStringLiteral("dump"), path});
    EXPECT_EQ(comparable(info.out).filter(QStringLiteral("series ")),
              lines(dump.out).filter(QStringLiteral("series ")));
}

TEST_F(OtdFileTest, HeaderEntriesThatReadAsDefaults)
{
    // Types 6 and 2 read as 3; entries of the wrong kind fall back.
    kest::Value head = headerFor({QStringLiteral("Text"), QStringLiteral("Two"), QStringLiteral("Bool")});
    kest::Value types = kest::Value::makeList(3);
    types.append(kest::Value(int32_t(6)), true);
    types.append(kest::Value::fromDouble(2.0), true);
    types.append(kest::Value(true), true);
    head.set(key("types"), types, true);
    kest::Value natives = kest::Value::makeList(3);
    natives.append(kest::Value::makeVector(1, unit("[mV]")), true);
    natives.append(QtValue::fromString(QStringLiteral("[V]")), true);
    natives.append(kest::Value::makeVector(1, unit("[Hz]")), true);
    head.set(key("nativeUnits"), natives, true);
    kest::Value displays = kest::Value::makeList(3);
    displays.append(kest::Value(int32_t(1)), true);
    displays.append(kest::Value::makeVector(1, unit("[V]")), true);
    displays.append(kest::Value::makeVector(1, unit("[kHz]")), true);
    head.set(key("displayUnits"), displays, true);
    head.set(key("company"), QtValue::fromString(QString()), true);
    const QByteArray data = pointBytes({{0, 1}}) + pointBytes({{0, 2}}) + pointBytes({{0, 3}});
    ASSERT_TRUE(writeBytes(file(QStringLiteral("d.otd")), version2(head, data)));
    int status = -1;
    const auto t = read(file(QStringLiteral("d.otd")), status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(t->organization(), QCoreApplication::organizationName() + QStringLiteral(" (imported)"));
    const struct {
        const char* name;
        const char* native;
        const char* display;
    } cases[] = {{"Text", "[mV]", "[mV]"}, {"Two", "", ""}, {"Bool", "[Hz]", "[kHz]"}};
    for (const auto& c : cases) {
        const TelemetrySeries* s = t->findSeriesByName(QString::fromLatin1(c.name));
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->nativeUnitsText(), QString::fromLatin1(c.native)) << c.name;
        EXPECT_EQ(s->displayUnitsText(), QString::fromLatin1(c.display)) << c.name;
    }
    EXPECT_EQ(t->findParameterByName("Text")->valueType(), 3);
    EXPECT_EQ(t->findParameterByName("Two")->valueType(), 3);
    // A boolean type entry counts 1: a boolean series.
    EXPECT_EQ(t->findParameterByName("Bool")->valueType(), 1);
}

// ---- version 1 ----

TEST_F(OtdFileTest, Version1FixtureReadsWithItsRules)
{
    DevtestEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    // Dates count on the leap-second scale.
    const qint64 t0 = qint64(QtValue::fromDateTime(QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC)).dateTime());
    const QJsonObject header{
        {"company", ""},
        {"DeviceInfo", QJsonObject{{"type", "devtest"}, {"app", "main"}}},
        {"displayUnits", QJsonObject{{"Volt", number(1, 0, factor(1, kV))}}},
        {"start", dateTag(t0)},
        {"ignored", QJsonArray{QJsonValue(), true, number(7, 2)}},
    };
    const QJsonArray freq{
        QJsonArray{dateTag(t0 + 10 * kSecond), number(10, 3, factor(0, kHz))},
        // Another unit: the magnitude as it stands.
        QJsonArray{dateTag(t0 + 11 * kSecond + kSecond / 2), number(20, 1, factor(-1, kHz))},
        QJsonArray{dateTag(t0 + 12 * kSecond), "no number"},
        // Before the series' first point: negative x, which a series cannot take.
        QJsonArray{dateTag(t0 + 5 * kSecond), number(1, 0, factor(0, kHz))},
    };
    const QJsonArray series{
        QJsonObject{{"name", "Freq"}, {"points", freq}},
        QJsonObject{{"name", "Volt"}, {"points", onePoint(dateTag(t0), number(-5, 2, factor(0, kV)))}},
        QJsonObject{{"name", "Flag"}, {"points", onePoint(dateTag(t0 + kSecond), true)}},
        QJsonObject{{"name", "Empty"}},
    };
    const QString path = version1(QJsonObject{{"header", header}, {"series", series}});
    MessageCapture capture;
    int status = -1;
    const auto t = read(path, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(t->organization(), QCoreApplication::organizationName() + QStringLiteral(" (imported)"));
    EXPECT_EQ(t->startTime().toMSecsSinceEpoch(), 1700000000000);
    EXPECT_EQ(t->seriesIds().size(), 3);
    EXPECT_EQ(t->findSeriesByName(QStringLiteral("Empty")), nullptr);

    const TelemetrySeries* f = t->findSeriesByName(QStringLiteral("Freq"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->points(), (QList<QPointF>{{0, 10}, {1.5, 20}, {2, 0}}));
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("Telemetry: %1: 1 points of series 'Freq' do not move "
                                                         "forward in time and were skipped")
                                              .arg(path)),
              1);
    EXPECT_EQ(f->valueType(), 4);
    EXPECT_EQ(f->nativeUnitsText(), QStringLiteral("[Hz]"));
    // From the device database: the format and the "Units" attribute.
    EXPECT_EQ(f->displayFormat(), QStringLiteral("%f.3[Hz]"));
    EXPECT_EQ(f->displayUnitsText(), QStringLiteral("[mHz]"));

    const TelemetrySeries* v = t->findSeriesByName(QStringLiteral("Volt"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->valueType(), 4);
    EXPECT_EQ(v->displayUnitsText(), QStringLiteral("[mV]")); // from the header's "displayUnits"
    EXPECT_EQ(v->points(), (QList<QPointF>{{0, -5}}));
    const TelemetrySeries* b = t->findSeriesByName(QStringLiteral("Flag"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(t->findParameterByName("Flag")->valueType(), 1);
    EXPECT_EQ(b->points(), (QList<QPointF>{{0, 1}}));
}

TEST_F(OtdFileTest, TaggedValuesOfEveryKind)
{
    kest::Value list = kest::Value::makeList(2);
    list.append(kest::Value(), true);
    list.append(kest::Value(true), true);
    kest::Value map = kest::Value::makeMap();
    map.set(key("a"), kest::Value(true), true);
    const struct {
        QByteArray bytes;
        kest::Value expected;
        bool good; // the stream after the value
    } cases[] = {
        {QByteArray::fromHex("00"), kest::Value(), true},
        {QByteArray::fromHex("0102"), kest::Value(true), true},
        {QByteArray::fromHex("0200f600"), kest::Value(int32_t(-10)), true},
        {QByteArray::fromHex("02017856341200"), kest::Value(int32_t(0x12345678)), true},
        {QByteArray::fromHex("0202ffffffffffffffff00"), kest::Value::fromDouble(-1.0), true},
        {QByteArray::fromHex("0203000000000000f83f000000000000f0bf00"), kest::Value::fromDouble(1.5), true},
        {QByteArray::fromHex("02000501010601"), kest::Value::makeVector(5, unit("[mHz]")), true},
        {QByteArray::fromHex("0209"), kest::Value(), true}, // an unknown sub-kind
        {QByteArray::fromHex("0300ca9a3b00000000"), kest::Value::makeTimestamp(1000000000), true},
        {QByteArray::fromHex("04030000006162"), kest::Value(), false}, // a cut string
        {QByteArray::fromHex("0402000000c3a9"), kest::Value::makeString("\xc3\xa9"), true},
        {QByteArray::fromHex("0400000000"), kest::Value::makeString(""), true},
        {QByteArray::fromHex("0502000000000101"), list, true},
        {QByteArray::fromHex("050200000000030000"), kest::Value(), false}, // a date cut short
        {QByteArray::fromHex("06010000000401000000610101"), map, true},
        {QByteArray::fromHex("060100000001010101"), kest::Value(), true}, // a key that is no string
        {QByteArray::fromHex("07"), kest::Value(), true},
        {QByteArray::fromHex("ff"), kest::Value(), true},
    };
    for (const auto& c : cases) {
        QByteArray bytes = c.bytes;
        kest::Memory_Stream in(bytes.data(), int(bytes.size()), int(bytes.size()), true);
        const kest::Value v = ReaderOTD::readTaggedValue(in);
        EXPECT_EQ(in.isGood(), c.good) << c.bytes.toHex().constData();
        EXPECT_EQ(v.type(), c.expected.type()) << c.bytes.toHex().constData();
        EXPECT_EQ(kest::Value::compare(v, c.expected), 0) << c.bytes.toHex().constData();
        EXPECT_EQ(v.isBoxed(), c.expected.isBoxed()) << c.bytes.toHex().constData();
    }
}

// ---- limits ----

TEST_F(OtdFileTest, LimitsAndDamagedFiles)
{
    QStringList many;
    for (int i = 0; i < 1025; ++i)
        many.append(QStringLiteral("S%1").arg(i));
    const kest::Value one = headerFor({QStringLiteral("A")});
    const QByteArray good = version2(one, pointBytes({{0, 1}, {1, 2}}));
    auto with = [&one](const char* k, const kest::Value& v) {
        kest::Value h = one.clone();
        h.set(key(k), v, true);
        return h;
    };
    kest::Value twoTypes = kest::Value::makeList(2);
    twoTypes.append(kest::Value(int32_t(3)), true);
    twoTypes.append(kest::Value(int32_t(3)), true);
    kest::Value emptyName = kest::Value::makeList(1);
    emptyName.append(kest::Value::makeString(""), true);
    // A header record with its last count (or length) field replaced: the
    // map's own count, or the count of the list the one pair holds.
    auto countReplaced = [](const kest::Value& header, quint32 count) {
        QByteArray bytes = valueBytes(header);
        return QByteArray("QOTF") + le32(2) + bytes.left(bytes.size() - 4) + le32(count);
    };
    kest::Value holdsList = kest::Value::makeMap();
    holdsList.set(key("series"), kest::Value::makeList(1), true);
    kest::Value holdsText = kest::Value::makeMap();
    holdsText.set(key("notes"), kest::Value::makeString(""), true);
    const struct {
        const char* what;
        QByteArray bytes;
        int status;
    } cases[] = {
        {"good", good, 0},
        {"extra bytes after the last series", good + "trailing", 0},
        {"1025 series", version2(headerFor(many)), 27},
        {"count at the limit, no data", version2(one, le32(35332432)), 304},
        {"count over the limit", version2(one, le32(35332433)), 27},
        {"cut inside the data", good.chopped(5), 304},
        {"cut inside a count", version2(one, le32(1).left(2)), 304},
        {"cut inside the header", good.left(30), 304},
        {"header map count over the limit", countReplaced(kest::Value::makeMap(), 10000001), 27},
        {"header map count at the limit", countReplaced(kest::Value::makeMap(), 10000000), 304},
        {"header list count over the limit", countReplaced(holdsList, 10000001), 27},
        {"header text length over the limit", countReplaced(holdsText, 64 * 1024 * 1024 + 1), 27},
        {"header text length beyond the file", countReplaced(holdsText, 1000), 304},
        {"wrong magic", QByteArray("QOTG") + good.mid(4), 27},
        {"unknown version", QByteArray("QOTF") + le32(3) + good.mid(8), 27},
        {"empty file", QByteArray(), 27},
        {"header no map", version2(kest::Value::makeList(1)), 27},
        {"types of the wrong length", version2(with("types", twoTypes)), 27},
        {"formats missing", version2(with("formats", kest::Value())), 27},
        {"an empty series name", version2(with("series", emptyName)), 27},
        {"device record no map", version2(with("DeviceInfo", kest::Value(int32_t(1)))), 27},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statusOf(c.bytes), c.status) << c.what;
}

TEST_F(OtdFileTest, Version1Limits)
{
    const QJsonObject header{{"DeviceInfo", QJsonObject{}}};
    const QJsonObject point0 = QJsonObject{{"date", 0}};
    auto seriesWith = [](const QJsonValue& name, const QJsonArray& points, int count = -1) {
        QJsonObject s{{"name", name}, {"points", points}};
        if (count >= 0)
            s["count"] = count;
        return QJsonArray{s};
    };
    const QJsonArray good = onePoint(point0, 1);
    const struct {
        const char* what;
        QJsonObject fixture;
        int status;
    } cases[] = {
        {"good", {{"header", header}, {"series", seriesWith("A", good)}}, 0},
        {"no series", {{"header", header}}, 0},
        {"count at the limit", {{"header", header}, {"series", seriesWith("A", {}, 16777215)}}, 304},
        {"count over the limit", {{"header", header}, {"series", seriesWith("A", {}, 16777216)}}, 27},
        {"1025 series", {{"header", header}, {"series_count", 1025}}, 27},
        {"header map of 100001 pairs", {{"header", raw(QByteArray::fromHex("06") + le32(100001))}}, 27},
        {"header no map", {{"header", QJsonArray{1}}}, 27},
        {"header without a device record", {{"header", QJsonObject{{"company", "x"}}}}, 304},
        {"name of 1048577 bytes",
         {{"header", header}, {"series", seriesWith(QString(1048577, QLatin1Char('n')), good)}},
         27},
        {"name of 1048576 bytes",
         {{"header", header}, {"series", seriesWith(QString(1048576, QLatin1Char('n')), good)}},
         0},
        {"name no string", {{"header", header}, {"series", seriesWith(5, good)}}, 27},
        {"x of tag 7", {{"header", header}, {"series", seriesWith("A", onePoint(raw("\x07"), 1))}}, 304},
        {"y of tag 7", {{"header", header}, {"series", seriesWith("A", onePoint(point0, raw("\x07")))}}, 304},
        {"x no date", {{"header", header}, {"series", seriesWith("A", onePoint(1, 1))}}, 27},
        {"y a list", {{"header", header}, {"series", seriesWith("A", onePoint(point0, QJsonArray{1, 2}))}}, 27},
        {"y missing", {{"header", header}, {"series", seriesWith("A", {}, 1)}}, 304},
    };
    // One run of the fixture writer for all the cases.
    QJsonObject fixtures;
    for (const auto& c : cases)
        fixtures[QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('_')) + ".otd"] = c.fixture;
    const ProgramRun run = runProgram(QStringLiteral("python3"), {kOracle, QStringLiteral("v1-many"), dir.path()},
                                      QJsonDocument(fixtures).toJson(QJsonDocument::Compact));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const auto& c : cases) {
        const QString path = file(QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('_')) + ".otd");
        MessageCapture quiet;
        int status = -1;
        read(path, status);
        EXPECT_EQ(status, c.status) << c.what;
    }
}

// ---- hostile files ----

TEST_F(OtdFileTest, DeeplyNestedVersion1ListsEndInAStatus)
{
    QByteArray bytes = QByteArray("QOTF") + le32(1);
    const QByteArray level = QByteArray::fromHex("05") + le32(1);
    bytes.reserve(bytes.size() + 1000000 * level.size() + 1);
    for (int i = 0; i < 1000000; ++i)
        bytes.append(level);
    bytes.append('\0');
    EXPECT_EQ(statusOf(bytes), 304);
}

TEST_F(OtdFileTest, CountsThatTheFileCannotHoldAllocateNothing)
{
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    QByteArray small = version2(headerFor({QStringLiteral("A")}), le32(35000000));
    small.append(QByteArray(100 - small.size() % 100, '\x01'));
    EXPECT_EQ(statusOf(small), 304);
    // A version 1 list and string that claim more than the file holds.
    const QByteArray v1 = QByteArray("QOTF") + le32(1) + QByteArray::fromHex("05") + le32(1048576) + "xx";
    EXPECT_EQ(statusOf(v1), 304);
    const QByteArray text = QByteArray("QOTF") + le32(1) + QByteArray::fromHex("04") + le32(1048576) + "xx";
    EXPECT_EQ(statusOf(text), 304);
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    // Room for 35,000,000 points would be 560 MB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kB";
}

// ---- failed writes ----

TEST_F(OtdFileTest, FailedWritesLeaveTheOldFile)
{
    Telemetry t;
    QList<QPointF> points;
    for (int i = 0; i < 1000; ++i)
        points.append(QPointF(i, i));
    const int id = t.addParameter(0, "A", 3, true, 1, kest::Unit(), QString());
    t.addSeries(id, 0, kest::Unit(), points);
    const QString path = file(QStringLiteral("old.otd"));
    ASSERT_TRUE(writeBytes(path, "the user's old file"));
    for (qint64 limit : {0, 6, 300, 10000}) {
        const qint64 previous = TelemetryOutputFile::setWriteLimit(limit);
        MessageCapture capture;
        TelemetryWriter writer;
        EXPECT_EQ(writer.write(path, &t, {}, TelemetryWriter::KindDataFile), kest::StatusUnknownError) << limit;
        TelemetryOutputFile::setWriteLimit(previous);
        EXPECT_EQ(fileBytes(path), QByteArray("the user's old file")) << limit;
        EXPECT_EQ(capture.count(QtCriticalMsg, QStringLiteral("Telemetry: Failed to write ") + path), 1);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.otd")});

    // A target that cannot be opened: a folder by its name.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.otd")));
    MessageCapture quiet;
    TelemetryWriter writer;
    EXPECT_EQ(writer.write(file(QStringLiteral("folder.otd")), &t, {}, TelemetryWriter::KindDataFile),
              kest::StatusUnknownError);
    EXPECT_TRUE(QFileInfo(file(QStringLiteral("folder.otd"))).isDir());

    // Without the limit the same write goes through.
    EXPECT_EQ(writer.write(path, &t, {}, TelemetryWriter::KindDataFile), kest::StatusOk);
    EXPECT_EQ(fileBytes(path).left(4), QByteArray("QOTF"));
}
