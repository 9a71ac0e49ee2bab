#include "session/TelemetryFileCSV.h"

#include "core/value/Value.h"
#include "qtvalue/QtValue.h"
#include "session/Telemetry.h"
#include "session/TelemetryOutputFile.h"
#include "session/TelemetrySeries.h"
#include "session/TelemetryWriter.h"

#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLongestStep = 10000000.0; // seconds between rows across a gap
constexpr qint64 kProgressRows = 2048;
constexpr int kPlainDecimals = 15;
const QLatin1String kEol("\r\n");

bool timeStamped(const TelemetrySeries& series) { return series.startDate().toMSecsSinceEpoch() > 0; }

// The exact double in the fewest digits; readers parse any double.
QString shortest(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }

QString mjdText(const QDateTime& time)
{
    int day = 0;
    double fraction = 0;
    kest::timeToMjd(QtValue::fromDateTime(time).dateTime(), day, fraction);
    auto digits = qint64(std::llround(fraction * 1e8));
    if (digits >= 100000000) { // rounds up into the next day
        ++day;
        digits -= 100000000;
    }
    return QStringLiteral("%1.%2").arg(day).arg(digits, 8, 10, QLatin1Char('0'));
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
    out << kEol;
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
    qint64 rows = 0;
    for (double d = a;;) {
        const QDateTime time = start.addMSecs(qint64(std::trunc(d * 1000.0)));
        out << mjdText(time) << ',' << time.toString(Qt::ISODateWithMs) << ',' << shortest(d);
        for (const Cursor& c : cursors) {
            out << ',';
            c.series->writeValueText(c.points->at(c.at).y() * c.series->scale(), &out);
        }
        out << kEol;
        if (++rows % kProgressRows == 0)
            writer.setProgress(std::min((d - a) / span, 1.0));

        double e = d + kLongestStep;
        bool more = false;
        for (const Cursor& c : cursors) {
            if (!c.hasNext())
                continue;
            more = true;
            if (c.nextX() > d)
                e = std::min(e, c.nextX());
        }
        if (!more)
            break;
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
    out << kEol;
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
        out << kEol;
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
