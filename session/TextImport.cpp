#include "session/TextImport.h"

#include "core/value/Value.h"
#include "qtvalue/QtValue.h"
#include "session/ClampedTime.h"
#include "session/Telemetry.h"
#include "session/TelemetryReader.h"
#include "session/TelemetrySeries.h"

#include <QTextStream>

#include <cmath>
#include <limits>

namespace textimport {

namespace {

constexpr int kProgressRows = 200;

} // namespace

void splitFields(const QByteArray& text, QList<QByteArray>& fields)
{
    fields.clear();
    QByteArray field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                field.append('"');
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ',' && !quoted) {
            fields.append(field);
            field.clear();
        } else {
            field.append(c);
        }
    }
    fields.append(field);
}

qint64 readLine(QTextStream& stream, QString& line, QList<QByteArray>& fields, bool latin1)
{
    fields.clear();
    if (!stream.readLineInto(&line, kMaxLineChars))
        return 0;
    if (!line.isEmpty())
        splitFields(latin1 ? line.toLatin1() : line.toUtf8(), fields);
    return line.size() + 1;
}

QList<QByteArray> normalisedHeaders(const QList<QByteArray>& header, qsizetype count)
{
    QList<QByteArray> names;
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray name = header.value(i).trimmed();
        bool number = false;
        name.toDouble(&number);
        if (name.isEmpty())
            name = "Unknown_" + QByteArray::number(i);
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

void makeParametersUnique(QList<ImportColumn>& columns)
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        QString& name = columns[i].parameter;
        if (name.isEmpty())
            continue;
        for (bool changed = true; changed;) {
            changed = false;
            for (qsizetype j = i - 1; j >= 0; --j) {
                if (!columns[j].parameter.isEmpty() && columns[j].parameter == name) {
                    name += QLatin1Char('_') + QString::number(j);
                    changed = true;
                }
            }
        }
    }
}

bool fieldNumber(const QList<QByteArray>& fields, int column, double& out)
{
    if (column < 0 || column >= fields.size())
        return false;
    bool ok = false;
    out = fields[column].toDouble(&ok);
    if (!ok)
        out = fields[column].trimmed().toDouble(&ok);
    return ok;
}

double fieldValue(const QList<QByteArray>& fields, int column)
{
    // The export writes a value that is no number as an empty field.
    if (column >= 0 && column < fields.size() && fields[column].trimmed().isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    double v = 0;
    return fieldNumber(fields, column, v) ? v : 0.0;
}

kest::Value fileRecord(const QString& type, const QString& name)
{
    kest::Value record = kest::Value::makeMap();
    record.set(kest::Value::fromStatic("type"), QtValue::fromString(type), true);
    record.set(kest::Value::fromStatic("name"), QtValue::fromString(name), true);
    for (const char* key : {"serial", "swRev", "hwRev"})
        record.set(kest::Value::fromStatic(key), kest::Value::makeString(""), true);
    record.set(kest::Value::fromStatic("hasTelemetry"), kest::Value(true), true);
    record.set(kest::Value::fromStatic("hasTimeSeries"), kest::Value(true), true);
    return record;
}

QDateTime timeOfMjd(double mjd)
{
    const QDateTime t = QtValue::toDateTime(kest::Value::makeTimestamp(kest::timeFromMjd(mjd)));
    return QDateTime::fromMSecsSinceEpoch(t.toMSecsSinceEpoch(), Qt::UTC);
}

bool Table::readFirstLines()
{
    QString line;
    consumed += readLine(stream, line, header, false);
    if (header.isEmpty())
        return false;
    for (;;) {
        const qint64 n = readLine(stream, line, fields, true);
        consumed += n;
        if (n == 0 || !fields.isEmpty())
            return !fields.isEmpty();
    }
}

void Table::addSeries(const ImportColumn& column)
{
    const int seriesId = column.index + 1;
    if (reader.addSeriesParameter(0, seriesId, column.parameter.toUtf8(), column.valueType(), column.unit(),
                                  column.unit(), QString(), {}) == 0)
        return;
    if (TelemetrySeries* s = reader.telemetry()->findSeries(seriesId))
        series.append({column.index, s});
}

void Table::readRows(const QDateTime& start, const QDateTime& firstRow)
{
    const qint64 startMs = start.toMSecsSinceEpoch();
    qint64 row = firstRow.toMSecsSinceEpoch();
    for (const auto& s : std::as_const(series))
        s.second->setStartDate(start);
    QString line;
    for (qint64 rows = 0;; ++rows) {
        if (rows > 0) {
            qint64 candidate = 0;
            bool timed = true;
            double v = 0;
            if (secondsColumn >= 0 && secondsColumn < fields.size()) {
                fieldNumber(fields, secondsColumn, v);
                candidate = startMs + fileSecondsAsMilliseconds(v);
            } else if (mjdColumn >= 0 && mjdColumn < fields.size()) {
                fieldNumber(fields, mjdColumn, v);
                candidate = timeOfMjd(v).toMSecsSinceEpoch();
            } else {
                timed = false;
            }
            row = timed ? (candidate > row ? candidate : row + 1) : row + 1000;
        }
        const double x = double(row - startMs) / 1000.0;
        for (const auto& s : std::as_const(series))
            s.second->appendPoint(QPointF(x, fieldValue(fields, s.first)));
        // The next data line; empty lines are skipped.
        qint64 n = 0;
        do {
            n = readLine(stream, line, fields, true);
            consumed += n;
        } while (n > 0 && fields.isEmpty());
        if (n == 0)
            break;
        if ((rows + 1) % kProgressRows == 0)
            reader.setProgress(size > 0 ? double(consumed) / double(size) : 0.0);
    }
}

} // namespace textimport
