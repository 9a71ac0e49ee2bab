/*
 * Saves a whole telemetry to a binary file and loads it back. A file starts with four magic bytes
 * and a version. Version 2 then holds one header value that describes every series in parallel
 * lists, followed per series by a little-endian point count and its points as raw 16-byte x/y
 * pairs. readFile checks the magic and version and hands version 1 files to readVersion1, which
 * rereads from the start and decodes the older tagged values point by point. Both readers report
 * progress through Progress and pass each non-empty series to the reader through addSeries.
 */
#include "session/TelemetryFileOTD.h"

#include "core/units/Unit.h"
#include "device/DeviceInterface.h"
#include "qtvalue/QtStream.h"
#include "qtvalue/QtValue.h"
#include "session/IncreasingPoints.h"
#include "session/Telemetry.h"
#include "session/TelemetryOutputFile.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetryReader.h"
#include "session/TelemetrySeries.h"
#include "session/TelemetryWriter.h"

#include <QDataStream>
#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr char kMagic[4] = {'Q', 'O', 'T', 'F'};
constexpr int kPointBytes = 16; // x and y, two doubles
// Points written per chunk; progress is set before each chunk.
constexpr qsizetype kWriteProgressStep = 8192;
// Reading reports progress whenever the running point count across all series reaches a multiple
// of this.
constexpr qint64 kReadProgressStep = 3000;

kest::Value fieldKey(const char* text) { return kest::Value::fromStatic(text); }

// Points in their file form: little-endian doubles, x then y. QPointF is two
// doubles in that order, so on a little-endian machine the list's memory is
// the file's bytes.
void toFileOrder(QPointF* points, qsizetype count)
{
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    // Swapping is its own inverse, so the same call turns file bytes back into native doubles
    // after a read.
    for (qsizetype i = 0; i < count; ++i)
        points[i] = QPointF(qToLittleEndian(points[i].x()), qToLittleEndian(points[i].y()));
#else
    Q_UNUSED(points);
    Q_UNUSED(count);
#endif
}

// The series a file holds: the linked series of every parameter, in
// ascending parameter id.
QList<const TelemetrySeries*> chosenSeries(const Telemetry& telemetry)
{
    QList<const TelemetrySeries*> list;
    for (int id : telemetry.parameterIds()) {
        const TelemetryParameter* parameter = telemetry.findParameter(id);
        // A parameter with seriesId 0, or whose series is missing, is left out of the file.
        if (parameter == nullptr || parameter->seriesId() == 0)
            continue;
        if (const TelemetrySeries* series = telemetry.findSeries(parameter->seriesId()))
            list.append(series);
    }
    return list;
}

// Builds the header map. Its six lists hold one entry per series in the order of series, so index
// i of every list describes the same series, which readFile relies on.
kest::Value header(const Telemetry& telemetry, const QList<const TelemetrySeries*>& series)
{
    kest::Value names = kest::Value::makeList(16), types = kest::Value::makeList(16);
    kest::Value natives = kest::Value::makeList(16), displays = kest::Value::makeList(16);
    kest::Value formats = kest::Value::makeList(16), categories = kest::Value::makeList(16);
    for (const TelemetrySeries* s : series) {
        names.append(QtValue::fromString(s->name()), true);
        types.append(kest::Value(int32_t(s->valueType())), true);
        // Units are stored as vectors of magnitude 1.0, so the reader can take them back with
        // vectorUnit.
        natives.append(kest::Value::makeVector(1.0, s->nativeUnit()), true);
        displays.append(kest::Value::makeVector(1.0, s->displayUnit()), true);
        formats.append(QtValue::fromString(s->displayFormat()), true);
        categories.append(kest::Value::makeString(""), true);
    }
    kest::Value map = kest::Value::makeMap();
    map.set(fieldKey("company"), QtValue::fromString(telemetry.organization()), true);
    map.set(fieldKey("deviceAddress"), QtValue::fromString(telemetry.address()), true);
    map.set(fieldKey("notes"), QtValue::fromString(telemetry.notes()), true);
    map.set(fieldKey("DeviceInfo"), telemetry.deviceInfo(), true);
    map.set(fieldKey("series"), names, true);
    map.set(fieldKey("types"), types, true);
    map.set(fieldKey("nativeUnits"), natives, true);
    map.set(fieldKey("displayUnits"), displays, true);
    map.set(fieldKey("formats"), formats, true);
    map.set(fieldKey("categories"), categories, true);
    map.set(fieldKey("start"), QtValue::fromDateTime(telemetry.startTime()), true);
    return map;
}

bool writeSeries(TelemetryOutputFile& file, TelemetryWriter& writer, const TelemetrySeries& series, qint64 before,
                 double denominator)
{
    const QList<QPointF>& points = series.points();
    // The count precedes the points as a little-endian 32-bit integer, telling a reader how many
    // 16-byte pairs follow.
    const quint32 count = qToLittleEndian(quint32(points.size()));
    if (!file.writeAll(reinterpret_cast<const char*>(&count), sizeof count))
        return false;
    QList<QPointF> chunk;
    for (qsizetype first = 0; first < points.size(); first += kWriteProgressStep) {
        // Progress counts the points of earlier series (before) plus this chunk's offset, over all
        // points of the file.
        writer.setProgress(double(before + first) / denominator);
        const qsizetype n = std::min(kWriteProgressStep, points.size() - first);
        const QPointF* data = points.constData() + first;
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
        // On big-endian machines a copy of the chunk is swapped, leaving the series' own points
        // untouched.
        chunk = points.mid(first, n);
        toFileOrder(chunk.data(), n);
        data = chunk.constData();
#endif
        if (!file.writeAll(reinterpret_cast<const char*>(data), n * kPointBytes))
            return false;
    }
    return true;
}

// ---- reading ----

// The file stream with the library's rule for whole reads: a read that asks
// for all its bytes and gets fewer sets end of input, so that a value cut by
// the end of the file is never taken as read.
class FileInput : public kest::Filter_Stream
{
public:
    explicit FileInput(QFile& file) : kest::Filter_Stream(new QtStream(&m_data), true), m_data(&file) {}

    // A short whole read sets end of input unless the stream has already failed. This keeps a cut
    // file distinct from a malformed one.
    int read(char* buffer, int length, bool all) override
    {
        const int n = kest::Filter_Stream::read(buffer, length, all);
        if (all && n < length && !isFailed())
            setEof();
        return n;
    }

private:
    QDataStream m_data;
};

struct Progress {
    TelemetryReader& reader;
    const QFile& file;
    qint64 size;
    // Progress is the file position over the size captured at the start; a size of 0 reports 0.
    void report() const { reader.setProgress(size > 0 ? double(file.pos()) / double(size) : 0.0); }
};

// Reads up to count points into points (which it grows), in blocks that end
// at every kReadProgressStep-th point of the file; false when the stream
// ended before count points.
bool readPoints(kest::Stream& in, quint32 count, QList<QPointF>& points, qint64& pointsRead, const Progress& progress)
{
    // Room only for what the rest of the file can hold: a count the file
    // cannot back costs nothing.
    const qint64 left = std::max<int64_t>(in.remaining(), 0);
    // Example: count 1000 with 8000 bytes left gives possible 500. Those 500 are read, and the
    // call returns false because the file is short.
    const qint64 possible = std::min<qint64>(count, left / kPointBytes);
    points.resize(possible);
    qint64 done = 0;
    while (done < possible) {
        // Blocks end at report points. With pointsRead at 2900 the block is at most 100 points, so
        // pointsRead reaches 3000 and progress is reported.
        const qint64 untilReport = kReadProgressStep - pointsRead % kReadProgressStep;
        const qint64 n = std::min(possible - done, untilReport);
        const int bytes = int(n * kPointBytes);
        // On a short read the list is cut to the points fully read, and false is returned.
        if (in.read(reinterpret_cast<char*>(points.data() + done), bytes, true) != bytes) {
            points.resize(done);
            return false;
        }
        toFileOrder(points.data() + done, n);
        done += n;
        pointsRead += n;
        if (pointsRead % kReadProgressStep == 0)
            progress.report();
    }
    return possible == count;
}

void addSeries(TelemetryReader& reader, const QByteArray& name, int type, const kest::Unit& native,
               const kest::Unit& display, const QString& format, const QList<QPointF>& points)
{
    // The points are stored as seriesPointsInOrder returns them for this file and series name.
    const QList<QPointF> kept = seriesPointsInOrder(reader, reader.path(), QString::fromUtf8(name), points);
    reader.addSeriesParameter(0, 0, name, type, native, display, format, kept);
}

bool readMagic(kest::Stream& in)
{
    // Each magic byte is read and compared in turn; a failed read or a mismatch ends the check.
    for (char expected : kMagic) {
        char c = 0;
        in >> c;
        if (!in.isGood() || c != expected)
            return false;
    }
    return true;
}

int seriesType(const kest::Value& v)
{
    // Boxed numbers are taken as integers, booleans as 1 or 0, and other numbers are rounded. Any
    // result other than 1 or 4 becomes 3, so false, 0 and 2 all yield 3.
    int type = 3;
    if (v.isNumber() && v.isBoxed())
        type = int(v.toInt64(3));
    else if (v.type() == kest::Value::TypeBoolean)
        type = v.toBool(false) ? 1 : 0;
    else if (v.isNumber())
        type = v.roundToInt();
    return type == 1 || type == 4 ? type : 3;
}

// ---- version 1's tagged values ----

enum Tag : quint8 { TagNull = 0, TagBool = 1, TagNumber = 2, TagDate = 3, TagString = 4, TagList = 5, TagMap = 6 };

// A count the rest of the stream cannot hold (each item takes at least
// minBytes) ends the value as a cut file would, before anything is made.
bool backed(kest::Stream& in, quint32 count, int minBytes)
{
    // A negative remaining means the length is unknown, and the count then passes unchecked.
    const int64_t left = in.remaining();
    // count times minBytes is computed in 64 bits, so even the largest 32-bit count cannot
    // overflow.
    if (left >= 0 && int64_t(count) * minBytes > left) {
        in.setEof();
        return false;
    }
    return true;
}

kest::Value readNumber(kest::Stream& in)
{
    // The kind byte picks the width of the magnitude; an unknown kind gives null.
    quint8 kind = 0;
    in >> kind;
    if (!in.isGood())
        return {};
    double magnitude = 0;
    bool integral = false;
    switch (kind) {
    case 0: {
        int8_t v = 0;
        in >> v;
        magnitude = v;
        integral = true;
        break;
    }
    case 1: {
        int32_t v = 0;
        in >> v;
        magnitude = v;
        integral = true;
        break;
    }
    case 2: {
        int64_t v = 0;
        in >> v;
        // 64-bit integers become doubles and are not marked integral, so they come back as doubles
        // rather than 32-bit ints.
        magnitude = double(v);
        break;
    }
    case 3: {
        // Kind 3 carries two doubles. Only the first is kept; the second is read just to stay in
        // step with the stream.
        double ignored = 0;
        in >> magnitude;
        if (in.isGood())
            in >> ignored;
        break;
    }
    default:
        return {};
    }
    if (!in.isGood())
        return {};
    // Every number is followed by a unit, and a non-empty unit turns the number into a vector.
    const kest::Unit unit = kest::Unit::read(in);
    if (!in.isGood())
        return {};
    if (!unit.isEmpty())
        return kest::Value::makeVector(magnitude, unit);
    return integral ? kest::Value(int32_t(magnitude)) : kest::Value::fromDouble(magnitude);
}

kest::Value readTagged(kest::Stream& in, int depth)
{
    quint8 tag = 0;
    in >> tag;
    if (!in.isGood())
        return {};
    switch (tag) {
    // A null value and an error both return null; callers tell them apart by the stream state.
    case TagNull:
        return {};
    case TagBool: {
        bool b = false;
        in >> b;
        return in.isGood() ? kest::Value(b) : kest::Value();
    }
    case TagNumber:
        return readNumber(in);
    case TagDate: {
        int64_t time = 0;
        in >> time;
        return in.isGood() ? kest::Value::makeTimestamp(uint64_t(time)) : kest::Value();
    }
    case TagString: {
        quint32 length = 0;
        in >> length;
        // A string needs at least one byte per character, so a length beyond what remains sets end
        // of input before any buffer is made.
        if (!in.isGood() || length > ReaderOTD::kMaxTaggedText || !backed(in, length, 1))
            return {};
        QByteArray bytes(qsizetype(length), Qt::Uninitialized);
        // An empty string skips the read.
        if (length > 0 && in.read(bytes.data(), int(length), true) != int(length))
            return {};
        return kest::Value::makeString(bytes.constData(), int(length));
    }
    case TagList:
    case TagMap: {
        const bool map = tag == TagMap;
        quint32 count = 0;
        in >> count;
        // Each map entry takes at least two bytes (a key tag and a value tag) and each list item
        // one; backed checks this before anything is allocated.
        if (!in.isGood() || count > (map ? ReaderOTD::kMaxTaggedMap : ReaderOTD::kMaxTaggedList) ||
            !backed(in, count, map ? 2 : 1))
            return {};
        // The depth check comes after the count is read. It fails the stream instead of returning
        // a plain null, so every enclosing level stops too.
        if (depth >= kest::Value::kBinaryMaxDepth) {
            // Deeper than any value may nest: the rest cannot be read in step.
            in.setFailed();
            return {};
        }
        kest::Value result = map ? kest::Value::makeMap() : kest::Value::makeList(int(std::min<quint32>(count, 16)));
        for (quint32 i = 0; i < count; ++i) {
            if (map) {
                const kest::Value k = readTagged(in, depth + 1);
                // Map keys must be strings; any other key ends the value with null.
                if (!in.isGood() || !k.isString())
                    return {};
                const kest::Value v = readTagged(in, depth + 1);
                if (!in.isGood())
                    return {};
                result.set(k, v, true);
            } else {
                const kest::Value v = readTagged(in, depth + 1);
                if (!in.isGood())
                    return {};
                result.append(v, true);
            }
        }
        return result;
    }
    default:
        return {};
    }
}

// The y of a version 1 point as a number, with its kind; false for a kind
// that carries no number.
bool pointValue(const kest::Value& y, double& out)
{
    // Strings count as 0 and vectors as their magnitude; dates, lists and maps yield false.
    if (y.isString())
        out = 0;
    else if (y.isVector())
        out = y.vectorMagnitude();
    else if (y.isNumber() || y.type() == kest::Value::TypeBoolean)
        out = y.toDouble(0);
    else
        return false;
    return true;
}

} // namespace

kest::Status WriterOTD::writeFile(TelemetryWriter& writer, const QString& path)
{
    writer.setProgress(0);
    if (writer.telemetry() == nullptr)
        return kest::StatusUnknownError;
    const Telemetry& telemetry = *writer.telemetry();
    const QList<const TelemetrySeries*> series = chosenSeries(telemetry);
    qint64 total = 0;
    for (const TelemetrySeries* s : series)
        total += s->points().size();
    // With no points, dividing by 1 keeps progress defined.
    const double denominator = total == 0 ? 1.0 : double(total);

    TelemetryOutputFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return kest::StatusUnknownError;
    // The version is written as a little-endian 32-bit integer right after the magic.
    const quint32 version = qToLittleEndian(quint32(2));
    bool ok =
        file.writeAll(kMagic, sizeof kMagic) && file.writeAll(reinterpret_cast<const char*>(&version), sizeof version);
    if (ok) {
        // The header goes through a QDataStream on the same file, so its bytes sit after the
        // version and before the first series.
        QDataStream data(&file);
        QtStream out(&data);
        header(telemetry, series).write(out);
        ok = out.isGood() && data.status() == QDataStream::Ok;
    }
    qint64 done = 0;
    // The loop stops at the first failed write, whether in the header or in a series.
    for (const TelemetrySeries* s : series) {
        if (!ok)
            break;
        ok = writeSeries(file, writer, *s, done, denominator);
        done += s->points().size();
        writer.setProgress(double(done) / denominator);
    }
    if (!ok) {
        // Any failure cancels the output before commit and returns without calling finish.
        file.cancelWriting();
        file.commit();
        return kest::StatusUnknownError;
    }
    if (!file.finish())
        return kest::StatusUnknownError;
    writer.setProgress(1.0);
    return kest::StatusOk;
}

// Top-level tagged values start at nesting depth 0.
kest::Value ReaderOTD::readTaggedValue(kest::Stream& in) { return readTagged(in, 0); }

kest::Status ReaderOTD::readFile(TelemetryReader& reader, QFile& file)
{
    reader.setProgress(0);
    // Seeking to 0 makes reading start at the magic whatever the file's current position.
    file.seek(0);
    const Progress progress{reader, file, file.size()};
    FileInput in(file);
    if (!readMagic(in))
        return kest::StatusInvalidFileFormat;
    int32_t version = 0;
    in >> version;
    if (!in.isGood())
        return kest::StatusInvalidFileFormat;
    // Version 1 goes to readVersion1, which rewinds and builds its own stream instead of reusing
    // this one.
    if (version == 1)
        return readVersion1(reader, file);
    if (version != 2)
        return kest::StatusInvalidFileFormat;

    const kest::Value head = kest::Value::read(in);
    // The value reader fails a record that breaks the form or a limit, and
    // leaves only end of input for one the file cuts short.
    if (in.isFailed())
        return kest::StatusInvalidFileFormat;
    if (!in.isGood())
        return kest::StatusFileIncomplete;
    if (!head.isMap())
        return kest::StatusInvalidFileFormat;
    reader.setOrganization(QtValue::toString(head.get(fieldKey("company"))));
    reader.setAddress(QtValue::toString(head.get(fieldKey("deviceAddress"))));
    reader.setNotes(QtValue::toString(head.get(fieldKey("notes"))));

    const kest::Value names = head.get(fieldKey("series"));
    // These lists are indexed from 1, as the loops over 1..n show.
    if (!names.isList() || names.size() > kMaxSeries)
        return kest::StatusInvalidFileFormat;
    const int n = names.size();
    for (int j = 1; j <= n; ++j) {
        if (!names.at(j).isString() || names.at(j).size() == 0)
            return kest::StatusInvalidFileFormat;
    }
    const kest::Value types = head.get(fieldKey("types"));
    const kest::Value displays = head.get(fieldKey("displayUnits"));
    const kest::Value natives = head.get(fieldKey("nativeUnits"));
    const kest::Value formats = head.get(fieldKey("formats"));
    // Each of the four lists must match the name count, so index j describes the same series in
    // all of them.
    for (const kest::Value* list : {&types, &displays, &natives, &formats}) {
        if (!list->isList() || list->size() != n)
            return kest::StatusInvalidFileFormat;
    }
    const kest::Value record = head.get(fieldKey("DeviceInfo"));
    if (!record.isMap())
        return kest::StatusInvalidFileFormat;
    reader.setDeviceInfo(record);
    const kest::Value start = head.get(fieldKey("start"));
    // A missing or non-date start falls back to the current UTC time.
    reader.setStartTime(start.isDate() ? QtValue::toDateTime(start) : QDateTime::currentDateTimeUtc());

    qint64 pointsRead = 0;
    for (int j = 1; j <= n; ++j) {
        const int type = seriesType(types.at(j));
        const kest::Value nativeEntry = natives.at(j), displayEntry = displays.at(j);
        const kest::Unit native = nativeEntry.isVector() ? nativeEntry.vectorUnit() : kest::Unit();
        // A missing display unit falls back to the native unit.
        const kest::Unit display = displayEntry.isVector() ? displayEntry.vectorUnit() : native;
        const QString format = QtValue::toString(formats.at(j));
        quint32 count = 0;
        in >> count;
        if (!in.isGood())
            return kest::StatusFileIncomplete;
        // A count above the format limit is rejected as invalid before any reading; a count the
        // file merely cannot hold ends as incomplete.
        if (count > kMaxPointsVersion2)
            return kest::StatusInvalidFileFormat;
        QList<QPointF> points;
        if (!readPoints(in, count, points, pointsRead, progress))
            return kest::StatusFileIncomplete;
        // A series with no points is not added, though its count was still read, so the next
        // series' count follows directly.
        if (!points.isEmpty())
            addSeries(reader, QtValue::toByteArray(names.at(j)), type, native, display, format, points);
        progress.report();
    }
    reader.setProgress(1.0);
    return kest::StatusOk;
}

kest::Status ReaderOTD::readVersion1(TelemetryReader& reader, QFile& file)
{
    reader.setProgress(0);
    file.seek(0);
    const Progress progress{reader, file, file.size()};
    FileInput in(file);
    int32_t version = 0;
    // The magic and version are checked again because this function can also be called on its own.
    if (!readMagic(in) || !(in >> version).isGood() || version != 1)
        return kest::StatusInvalidFileFormat;

    const kest::Value head = readTaggedValue(in);
    if (!in.isGood())
        return kest::StatusFileIncomplete;
    if (!head.isMap())
        return kest::StatusInvalidFileFormat;
    reader.setOrganization(QtValue::toString(head.get(fieldKey("company"))));
    const kest::Value record = head.get(fieldKey("DeviceInfo"));
    // Without a device record map the file counts as incomplete here, whereas version 2 reports it
    // as invalid.
    if (!record.isMap())
        return kest::StatusFileIncomplete;
    reader.setDeviceInfo(record);
    kest::Value displayUnits = head.get(fieldKey("displayUnits"));
    // A missing display-unit map is replaced by an empty one, so later lookups find no vector.
    if (!displayUnits.isMap())
        displayUnits = kest::Value::makeMap();
    const kest::Value start = head.get(fieldKey("start"));
    reader.setStartTime(start.isDate() ? QtValue::toDateTime(start) : QDateTime::currentDateTimeUtc());
    const QString deviceType = QtValue::toString(record.get(fieldKey("type")));
    const QString app = QtValue::toString(record.get(fieldKey("app")));

    quint32 seriesCount = 0;
    in >> seriesCount;
    if (!in.isGood())
        return kest::StatusFileIncomplete;
    if (seriesCount > quint32(kMaxSeries))
        return kest::StatusInvalidFileFormat;

    qint64 pointsRead = 0;
    // Each series is a tagged name, a 32-bit point count, then count pairs of tagged x and y.
    for (quint32 k = 1; k <= seriesCount; ++k) {
        const kest::Value name = readTaggedValue(in);
        if (!in.isGood())
            return kest::StatusFileIncomplete;
        if (!name.isString() || name.size() == 0)
            return kest::StatusInvalidFileFormat;
        quint32 count = 0;
        in >> count;
        if (!in.isGood())
            return kest::StatusFileIncomplete;
        if (count > kMaxPointsVersion1)
            return kest::StatusInvalidFileFormat;
        // Each point takes at least two tag bytes and a date's eight.
        QList<QPointF> points;
        points.reserve(std::min<qint64>(count, std::max<int64_t>(in.remaining(), 0) / 10));

        kest::Value t0;
        kest::Unit native;
        int type = 3;
        for (quint32 i = 0; i < count; ++i) {
            const kest::Value x = readTaggedValue(in);
            const kest::Value y = in.isGood() ? readTaggedValue(in) : kest::Value();
            // A null x or y is treated as a cut file, whether the stream ended or the tag itself
            // was null.
            if (!in.isGood() || x.isNull() || y.isNull())
                return kest::StatusFileIncomplete;
            double value = 0;
            if (!x.isDate() || !pointValue(y, value))
                return kest::StatusInvalidFileFormat;
            // The first point fixes the time origin, the native unit and the type: a vector gives
            // type 4, a boolean 1 and anything else 3.
            if (i == 0) {
                t0 = x;
                native = y.isVector() ? y.vectorUnit() : kest::Unit();
                type = !native.isEmpty() ? 4 : y.type() == kest::Value::TypeBoolean ? 1 : 3;
            }
            // Signed: a point before the series' first lies at negative x.
            points.append(QPointF(double(x.dateDiff(t0)) / 1e9, value));
            if (++pointsRead % kReadProgressStep == 0)
                progress.report();
        }

        const QString seriesName = QtValue::toString(name);
        // The format comes from DeviceInterface by device type, app and series name.
        const QString format = DeviceInterface::parameterFormat(deviceType, app, seriesName, QString());
        const kest::Value shown = displayUnits.get(name);
        kest::Unit display;
        // A display unit stored in the header under the series' name wins. Otherwise
        // DeviceInterface is asked, and the native unit is the last resort.
        if (shown.isVector()) {
            display = shown.vectorUnit();
        } else {
            const kest::Value units = DeviceInterface::parameterUnits(deviceType, app, seriesName,
                                                                      kest::Value::makeVector(1.0, native), format);
            display = units.isVector() ? units.vectorUnit() : native;
        }
        if (!points.isEmpty())
            addSeries(reader, QtValue::toByteArray(name), type, native, display, format, points);
        // Progress after each series is its share of seriesCount; with zero series the loop never
        // runs, so there is no division by zero.
        reader.setProgress(double(k) / double(seriesCount));
    }
    reader.setProgress(1.0);
    return kest::StatusOk;
}
