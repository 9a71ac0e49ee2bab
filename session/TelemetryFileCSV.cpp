#include "session/TelemetryFileCSV.h"

#include "core/time/Calendar.h"
#include "core/value/Value.h"
#include "qtvalue/QtValue.h"
#include "session/ClampedTime.h"
#include "session/Telemetry.h"
#include "device/DeviceIdentity.h"
#include "session/TelemetryOutputFile.h"
#include "session/TelemetryReader.h"
#include "session/TextImport.h"
#include "session/TelemetrySeries.h"
#include "session/TelemetryWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kLongestStep = 10000000.0; // seconds between rows across a gap
// The rows that fill gaps are at most as many as the table's points, or this
// many when it has fewer, so that the table's length follows its points
// whatever their times.
constexpr qint64 kLeastFillRows = 1000;
constexpr qint64 kProgressRows = 2048;
constexpr int kPlainDecimals = 15;

bool timeStamped(const TelemetrySeries& series) { return series.startDate().toMSecsSinceEpoch() > 0; }

// The exact double in the fewest digits; readers parse any double.
QString shortest(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }

// The MJD of a row time, with 8 decimals. It is a plain number of the
// milliseconds since the epoch, so it is written also for times the date
// types cannot hold (before 1970, or beyond their last year).
QString mjdText(qint64 ms)
{
    constexpr qint64 msPerDay = qint64(kest::calendar::kSecondsPerDay) * 1000;
    qint64 day = ms / msPerDay;
    qint64 intoDay = ms % msPerDay;
    if (intoDay < 0) {
        --day;
        intoDay += msPerDay;
    }
    const double fraction = double(intoDay * 1000000) / double(msPerDay * 1000000);
    auto digits = qint64(std::llround(fraction * 1e8));
    if (digits >= 100000000) { // rounds up into the next day
        ++day;
        digits -= 100000000;
    }
    return QStringLiteral("%1.%2").arg(day + kest::calendar::kEpochMjd).arg(digits, 8, 10, QLatin1Char('0'));
}

// The row time in milliseconds since the epoch: the start plus d seconds,
// truncated; false when that is beyond what 64 bits hold.
bool rowMilliseconds(qint64 startMs, double d, qint64& ms)
{
    const double offset = std::trunc(d * 1000.0);
    if (!(std::abs(offset) < 9.0e18)) // also false for a NaN
        return false;
    return !__builtin_add_overflow(startMs, qint64(offset), &ms);
}

// The MJD, DateTime and Seconds fields of the row d seconds after the start
// (startMs: the start in milliseconds since the epoch).
// DateTime stays empty where no date can be written: ISO text ends with the
// year 9999, and beyond 64 bits of milliseconds there is no date at all.
void writeRowTime(QTextStream& out, const QDateTime& start, qint64 startMs, double d)
{
    qint64 ms = 0;
    if (rowMilliseconds(startMs, d, ms)) {
        out << mjdText(ms) << ',' << start.addMSecs(ms - startMs).toString(Qt::ISODateWithMs);
    } else {
        const double days = (double(startMs) / 1000.0 + d) / double(kest::calendar::kSecondsPerDay);
        out << QString::number(double(kest::calendar::kEpochMjd) + days, 'f', 8) << ',';
    }
    out << ',' << shortest(d);
}

// One series of the merge: its points and a cursor on one of them.
struct Cursor {
    const TelemetrySeries* series;
    const QList<QPointF>* points;
    qsizetype at;

    // The next point the cursor may move to: points whose x is no finite
    // number, or not after the cursor's, are stepped over, so that every
    // move goes forward in time and the merge ends. size() when none.
    qsizetype next() const
    {
        const double x = (*points)[at].x();
        qsizetype j = at + 1;
        while (j < points->size() && !(std::isfinite((*points)[j].x()) && (*points)[j].x() > x))
            ++j;
        return j;
    }
    double nextX() const { return (*points)[next()].x(); }
    bool hasNext() const { return next() < points->size(); }
};

void writeTimeTable(TelemetryWriter& writer, QTextStream& out, const QList<const TelemetrySeries*>& list)
{
    const Telemetry& telemetry = *writer.telemetry();
    QList<Cursor> cursors;
    out << "MJD,DateTime,Seconds";
    for (const TelemetrySeries* s : list) {
        const QList<QPointF>& points = s->points();
        qsizetype first = 0;
        while (first < points.size() && !std::isfinite(points[first].x()))
            ++first;
        if (first == points.size())
            continue;
        cursors.append(Cursor{s, &points, first});
        out << ',' << WriterCSV::field((s->name() + QLatin1Char(' ') + s->units()).trimmed());
    }
    out << kTextFileEol;
    if (cursors.isEmpty())
        return;

    double a = cursors.first().points->at(cursors.first().at).x(), b = a;
    for (const Cursor& c : cursors) {
        a = std::min(a, c.points->at(c.at).x());
        for (qsizetype i = c.points->size() - 1; i >= c.at; --i) {
            if (std::isfinite(c.points->at(i).x())) {
                b = std::max(b, c.points->at(i).x());
                break;
            }
        }
    }
    const double span = std::max(b - a, 1.0);
    const QDateTime start = telemetry.startTime().toLocalTime();
    const qint64 startMs = start.toMSecsSinceEpoch();
    qint64 rows = 0;
    qint64 fillBudget = kLeastFillRows;
    {
        qint64 points = 0;
        for (const Cursor& c : cursors)
            points += c.points->size();
        fillBudget = std::max(fillBudget, points);
    }
    double fillingUntil = 0; // the far end of the gap being filled
    bool filling = false;
    for (double d = a;;) {
        writeRowTime(out, start, startMs, d);
        for (const Cursor& c : cursors) {
            out << ',';
            c.series->writeValueText(c.points->at(c.at).y() * c.series->scale(), &out);
        }
        out << kTextFileEol;
        if (++rows % kProgressRows == 0)
            writer.setProgress(std::min((d - a) / span, 1.0));

        // Every cursor's next point lies after d, so the next row time is
        // the nearest of them, or a fill row across a gap.
        double next = std::numeric_limits<double>::infinity();
        for (const Cursor& c : cursors) {
            if (c.hasNext() && c.nextX() > d)
                next = std::min(next, c.nextX());
        }
        if (std::isinf(next))
            break;
        double e = next;
        if (next - d > kLongestStep) {
            // A gap is filled whole or not at all: one that needs more rows
            // than the budget still holds gets none.
            if (!(filling && fillingUntil == next)) {
                filling = std::ceil((next - d) / kLongestStep) - 1 <= double(fillBudget);
                fillingUntil = next;
            }
            if (filling && fillBudget > 0 && d + kLongestStep > d) {
                e = d + kLongestStep;
                --fillBudget;
            }
        }
        for (Cursor& c : cursors) {
            if (c.hasNext() && c.nextX() <= e)
                c.at = c.next();
        }
        d = e;
    }
}

void writePlainTable(TelemetryWriter& writer, QTextStream& out, const TelemetrySeries& series)
{
    const kest::Value record = writer.telemetry()->deviceInfo();
    const QString extras[] = {QtValue::toString(record.get(kest::Value::fromStatic("type"))),
                              QtValue::toString(record.get(kest::Value::fromStatic("serial"))),
                              QtValue::toString(record.get(kest::Value::fromStatic("swRev")))};
    const char* titles[] = {",Type", ",SN", ",FWver"};
    out << WriterCSV::field(series.name()) << ',' << WriterCSV::field(series.axisTitleY());
    for (int i = 0; i < 3; ++i) {
        if (!extras[i].isEmpty())
            out << titles[i];
    }
    out << kTextFileEol;
    bool first = true;
    for (const QPointF& p : series.points()) {
        out << QString::number(p.x(), 'f', kPlainDecimals) << ','
            << QString::number(p.y() * series.scale(), 'f', kPlainDecimals);
        if (first) {
            for (const QString& extra : extras) {
                if (!extra.isEmpty())
                    out << ',' << WriterCSV::field(extra);
            }
            first = false;
        }
        out << kTextFileEol;
    }
}

} // namespace

QString WriterCSV::field(const QString& text)
{
    static const QString special = QStringLiteral(",\"\r\n");
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return special.contains(c); }))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

kest::Status WriterCSV::writeBody(TelemetryWriter& writer, QTextStream& stream)
{
    writer.setProgress(0);
    if (writer.telemetry() == nullptr)
        return kest::StatusException;
    const Telemetry& telemetry = *writer.telemetry();
    stream.setEncoding(QStringConverter::Utf8);
    stream.setGenerateByteOrderMark(false);
    QList<const TelemetrySeries*> stamped, others;
    for (int id : telemetry.seriesIds()) { // ascending
        const TelemetrySeries* s = telemetry.findSeries(id);
        (timeStamped(*s) ? stamped : others).append(s);
    }
    if (!stamped.isEmpty())
        writeTimeTable(writer, stream, stamped);
    else if (!others.isEmpty())
        writePlainTable(writer, stream, *others.first());
    stream.flush();
    writer.setProgress(1.0);
    return stream.status() == QTextStream::Ok ? kest::StatusOk : kest::StatusException;
}

kest::Status WriterCSV::writeFile(TelemetryWriter& writer, const QString& path)
{
    writer.setProgress(0);
    TelemetryOutputFile file(QFileInfo(path).absoluteFilePath());
    if (!file.open(QIODevice::WriteOnly)) {
        writer.setProgress(1.0);
        return kest::StatusReadonlyParameter;
    }
    kest::Status status = kest::StatusOk;
    {
        QTextStream stream(&file);
        status = writeBody(writer, stream);
    }
    if (status != kest::StatusOk) {
        file.cancelWriting();
        file.commit();
        return status;
    }
    writer.setProgress(1.0);
    return file.finish() ? kest::StatusOk : kest::StatusException;
}

qint64 ReaderCSV::readHeaderLine(QTextStream& stream, QString& line, QList<QByteArray>& fields)
{
    return textimport::readLine(stream, line, fields, false);
}

qint64 ReaderCSV::readDataLine(QTextStream& stream, QString& line, QList<QByteArray>& fields)
{
    return textimport::readLine(stream, line, fields, true);
}

namespace {

bool oneOf(const QByteArray& header, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(),
                       [&header](const char* n) { return header.compare(n, Qt::CaseInsensitive) == 0; });
}

bool isFirmwareHeader(const QByteArray& header)
{
    return oneOf(header, {"FirmwareVer", "Firmware#", "Version", "Ver", "FWver"});
}

// A column of the time or the device's identity, which never becomes a series.
bool hasRole(const QByteArray& header)
{
    return oneOf(header, {"MJD", "Seconds", "SN", "Type"}) || isFirmwareHeader(header);
}

QDateTime fileTime(const QString& path)
{
    const QFileInfo info(path);
    QDateTime t = info.birthTime().isValid() ? info.birthTime().toUTC() : QDateTime::currentDateTimeUtc();
    const QDateTime modified = info.lastModified();
    if (modified.isValid() && modified < t)
        t = modified.toUTC();
    return QDateTime::fromMSecsSinceEpoch(t.toMSecsSinceEpoch(), Qt::UTC);
}

void setText(kest::Value& record, const char* key, const QString& text)
{
    record.set(kest::Value::fromStatic(key), QtValue::fromString(text), true);
}

} // namespace

kest::Status ReaderCSV::readFile(TelemetryReader& reader, QFile& file)
{
    reader.setProgress(0);
    file.seek(0);
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    textimport::Table table(reader, stream);
    table.size = file.size();
    QDateTime t = fileTime(reader.path());
    if (const kest::Status status = table.readFirstLines(); status != kest::StatusOk)
        return status;

    kest::Value record = textimport::fileRecord(QStringLiteral("csv"), QStringLiteral("CSV File"));
    reader.setStartTime(t);

    const QList<QByteArray> headers = textimport::normalisedHeaders(table.header, table.fields.size());
    // The export writes a value that is no number (NaN) as an empty field,
    // so a column may begin with gaps: its first value that is there says
    // whether it holds numbers.
    QList<int> gapped;
    for (int i = 0; i < headers.size(); ++i) {
        if (table.fields[i].trimmed().isEmpty() && !hasRole(headers[i]))
            gapped.append(i);
    }
    const QList<QByteArray> kinds = table.kindValues(reader.path(), gapped);
    for (int i = 0; i < headers.size(); ++i)
        table.columns.append(ImportColumn::forFile(QStringLiteral("csv"), i, headers[i], kinds[i]));
    textimport::makeParametersUnique(table.columns);
    double s0 = 0;
    for (ImportColumn& column : table.columns) {
        const int i = column.index;
        const QByteArray& h = headers[i];
        const QByteArray first = table.fields[i];
        double v = 0;
        if (oneOf(h, {"MJD"})) {
            if (textimport::fieldNumber(table.fields, i, v) && v >= 40000 && v <= 100000) {
                t = textimport::timeOfMjd(v);
                table.mjdColumn = i;
            }
        } else if (oneOf(h, {"Seconds"})) {
            if (textimport::fieldNumber(table.fields, i, v)) {
                table.secondsColumn = i;
                s0 = v;
            }
        } else if (oneOf(h, {"SN"})) {
            setText(record, "serial", QString::fromLatin1(first));
        } else if (isFirmwareHeader(h)) {
            setText(record, "swRev", QString::fromLatin1(first));
        } else if (oneOf(h, {"Type"})) {
            bool code = !first.isEmpty() &&
                        std::all_of(first.begin(), first.end(), [](char c) { return c >= '0' && c <= '9'; });
            const int product = code ? first.toInt(&code) : 0;
            if (code) {
                const DeviceIdentity identity(product);
                if (identity.found) {
                    setText(record, "type", identity.type);
                    setText(record, "name", identity.name + QStringLiteral(" (CSV File)"));
                    setText(record, "hwRev", identity.hwRev);
                }
            } else if (!first.isEmpty()) {
                setText(record, "type", QString::fromLatin1(first));
                setText(record, "name", QString::fromLatin1(first) + QStringLiteral(" (CSV File)"));
            }
        } else {
            if (!column.parameter.isEmpty())
                table.addSeries(column);
            continue;
        }
        column.parameter.clear();
    }

    if (table.series.isEmpty())
        return reader.refuse(kest::StatusInvalidFileFormat, textimport::kNoSeries);

    const QDateTime firstRow = t;
    const QDateTime start = table.mjdColumn >= 0 ? t.addMSecs(-fileSecondsAsMilliseconds(s0)) : t;
    reader.setStartTime(start);
    reader.setDeviceInfo(record);
    if (!table.readRows(start, firstRow))
        return kest::StatusInvalidFileFormat;
    reader.updateCaptureLength();
    reader.setProgress(1.0);
    return kest::StatusOk;
}
