#include "session/TextImport.h"

#include "core/value/Value.h"
#include "platform/RegularFile.h"
#include "qtvalue/QtValue.h"
#include "session/ClampedTime.h"
#include "session/Telemetry.h"
#include "session/TelemetryReader.h"
#include "session/TelemetrySeries.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QTextStream>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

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

qint64 readLineText(QTextStream& stream, QString& line)
{
    // Two characters beyond the limit, so that a line of exactly the limit
    // is read whole with its "\r\n", and a longer one shows as longer.
    if (!stream.readLineInto(&line, kMaxLineChars + 2))
        return 0;
    if (line.size() > kMaxLineChars)
        return kLineTooLong;
    return line.size() + 1;
}

qint64 readLine(QTextStream& stream, QString& line, QList<QByteArray>& fields, bool latin1)
{
    fields.clear();
    const qint64 n = readLineText(stream, line);
    if (n > 0 && !line.isEmpty())
        splitFields(latin1 ? line.toLatin1() : line.toUtf8(), fields);
    return n;
}

QList<QByteArray> normalisedHeaders(const QList<QByteArray>& header, qsizetype count)
{
    // Each name is settled against the settled names before it: a later
    // name only ever grows by its own suffix, and an earlier one never
    // changes for a later one, so one look-up per step gives what comparing
    // every pair, pass after pass, gives, without the square of the count.
    QList<QByteArray> names;
    names.reserve(count);
    QSet<QByteArray> taken;
    taken.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray name = header.value(i).trimmed();
        bool number = false;
        name.toDouble(&number);
        if (name.isEmpty())
            name = "Unknown_" + QByteArray::number(i);
        else if (number)
            name.prepend("Num_");
        const QByteArray suffix = "_" + QByteArray::number(i);
        while (taken.contains(name))
            name += suffix;
        taken.insert(name);
        names.append(name);
    }
    return names;
}

void makeParametersUnique(QList<ImportColumn>& columns)
{
    // The settled names are unique, so a name meets at most one earlier
    // column: the one whose index it takes as its suffix.
    QHash<QString, qsizetype> earlier;
    earlier.reserve(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i) {
        QString& name = columns[i].parameter;
        if (name.isEmpty())
            continue;
        for (auto at = earlier.constFind(name); at != earlier.cend(); at = earlier.constFind(name))
            name += QLatin1Char('_') + QString::number(at.value());
        earlier.insert(name, i);
    }
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// [-] digits [. [digits]] or [-] . digits, then [(e|E) [+|-] digits]: texts
// that both Qt and std::from_chars read whole, to the same double (each
// rounds correctly). Longer texts are left to Qt, whose conversion rounds
// correctly only up to several hundred digits.
bool plainDecimal(const char* p, const char* end)
{
    if (end - p > 100)
        return false;
    if (p < end && *p == '-')
        ++p;
    const char* digits = p;
    while (p < end && isDigit(*p))
        ++p;
    bool mantissa = p > digits;
    if (p < end && *p == '.') {
        const char* fraction = ++p;
        while (p < end && isDigit(*p))
            ++p;
        mantissa = mantissa || p > fraction;
    }
    if (!mantissa)
        return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        const char* exponent = p;
        while (p < end && isDigit(*p))
            ++p;
        if (p == exponent)
            return false;
    }
    return p == end;
}

} // namespace

bool parseNumber(const char* text, qsizetype size, double& out)
{
    if (plainDecimal(text, text + size)) {
        double v = 0;
        const auto [end, error] = std::from_chars(text, text + size, v);
        if (error == std::errc() && end == text + size) {
            out = v;
            return true;
        }
    }
    // Out of range, or not plain: as Qt reads it (spaces, "+1", "inf", ...).
    const QByteArray bytes(text, size);
    bool ok = false;
    out = bytes.toDouble(&ok);
    if (!ok)
        out = bytes.trimmed().toDouble(&ok);
    return ok;
}

bool fieldNumber(const QList<QByteArray>& fields, int column, double& out)
{
    if (column < 0 || column >= fields.size())
        return false;
    return parseNumber(fields[column].constData(), fields[column].size(), out);
}

void LineFields::split(const QString& line)
{
    m_line = &line;
    m_ends.clear();
    m_quoted = line.contains(QLatin1Char('"'));
    if (m_quoted) {
        splitFields(line.toLatin1(), m_texts);
        return;
    }
    m_texts.clear();
    qsizetype from = 0;
    for (qsizetype comma; (comma = line.indexOf(QLatin1Char(','), from)) >= 0; from = comma + 1)
        m_ends.append(comma);
    m_ends.append(line.size());
}

bool LineFields::isBlank(int column) const
{
    if (m_quoted)
        return m_texts[column].trimmed().isEmpty();
    const qsizetype begin = column == 0 ? 0 : m_ends[column - 1] + 1;
    return QStringView(*m_line).sliced(begin, m_ends[column] - begin).trimmed().isEmpty();
}

QByteArray LineFields::text(int column) const
{
    if (m_quoted)
        return m_texts[column];
    const qsizetype begin = column == 0 ? 0 : m_ends[column - 1] + 1;
    return QStringView(*m_line).sliced(begin, m_ends[column] - begin).toLatin1();
}

bool LineFields::number(int column, double& out) const
{
    if (column < 0 || column >= size())
        return false;
    if (m_quoted)
        return parseNumber(m_texts[column].constData(), m_texts[column].size(), out);
    const qsizetype begin = column == 0 ? 0 : m_ends[column - 1] + 1;
    const QStringView field = QStringView(*m_line).sliced(begin, m_ends[column] - begin);
    char ascii[128];
    if (field.size() <= qsizetype(sizeof ascii)) {
        qsizetype i = 0;
        for (; i < field.size() && field[i].unicode() < 0x80; ++i)
            ascii[i] = char(field[i].unicode());
        if (i == field.size())
            return parseNumber(ascii, i, out);
    }
    const QByteArray latin1 = field.toLatin1();
    return parseNumber(latin1.constData(), latin1.size(), out);
}

double LineFields::value(int column) const
{
    // The export writes a value that is no number as an empty field.
    if (column >= 0 && column < size() && isBlank(column))
        return std::numeric_limits<double>::quiet_NaN();
    double v = 0;
    return number(column, v) ? v : 0.0;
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

kest::Status Table::readFirstLines()
{
    QString line;
    qint64 n = readLine(stream, line, header, false);
    if (n == kLineTooLong)
        return kest::StatusInvalidFileFormat;
    consumed += n;
    ++linesRead;
    if (header.isEmpty())
        return kest::StatusFileIncomplete;
    do {
        n = readLine(stream, line, fields, true);
        if (n == kLineTooLong)
            return kest::StatusInvalidFileFormat;
        consumed += n;
        ++linesRead;
    } while (n > 0 && fields.isEmpty());
    return fields.isEmpty() ? kest::StatusFileIncomplete : kest::StatusOk;
}

QList<QByteArray> Table::kindValues(const QString& path, const QList<int>& blankColumns) const
{
    QList<QByteArray> values = fields;
    QList<int> pending = blankColumns;
    if (pending.isEmpty())
        return values;
    // Opened again by its name, which may name something else by now.
    QFile file(path);
    if (platform::openRegularFile(file) != platform::RegularFileOpen::Opened)
        return values;
    QTextStream ahead(&file);
    ahead.setEncoding(QStringConverter::Utf8);
    QString line;
    for (qint64 i = 0; i < linesRead; ++i) {
        if (readLineText(ahead, line) <= 0)
            return values;
    }
    LineFields later;
    while (!pending.isEmpty()) {
        // At the end, or at a line the import refuses anyway.
        const qint64 n = readLineText(ahead, line);
        if (n <= 0)
            break;
        if (line.isEmpty())
            continue;
        later.split(line);
        pending.removeIf([&](int column) {
            if (column >= later.size() || later.isBlank(column))
                return false;
            values[column] = later.text(column);
            return true;
        });
    }
    return values;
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

bool Table::readRows(const QDateTime& start, const QDateTime& firstRow)
{
    const qint64 startMs = start.toMSecsSinceEpoch();
    qint64 row = firstRow.toMSecsSinceEpoch();
    for (const auto& s : std::as_const(series))
        s.second->setStartDate(start);
    // The first data line is in fields; each later one in line, split in place.
    QString line;
    LineFields later;
    for (qint64 rows = 0;; ++rows) {
        if (rows > 0) {
            const qsizetype count = later.size();
            qint64 candidate = 0;
            bool timed = true;
            double v = 0;
            if (secondsColumn >= 0 && secondsColumn < count) {
                later.number(secondsColumn, v);
                candidate = startMs + fileSecondsAsMilliseconds(v);
            } else if (mjdColumn >= 0 && mjdColumn < count) {
                later.number(mjdColumn, v);
                candidate = timeOfMjd(v).toMSecsSinceEpoch();
            } else {
                timed = false;
            }
            row = timed ? (candidate > row ? candidate : row + 1) : row + 1000;
        }
        const double x = double(row - startMs) / 1000.0;
        for (const auto& s : std::as_const(series))
            s.second->appendPoint(QPointF(x, rows == 0 ? fieldValue(fields, s.first) : later.value(s.first)));
        // The next data line; empty lines are skipped.
        qint64 n = 0;
        do {
            n = readLineText(stream, line);
            if (n == kLineTooLong)
                return false;
            consumed += n;
        } while (n > 0 && line.isEmpty());
        if (n == 0)
            return true;
        later.split(line);
        if ((rows + 1) % kProgressRows == 0)
            reader.setProgress(size > 0 ? double(consumed) / double(size) : 0.0);
    }
}

} // namespace textimport
