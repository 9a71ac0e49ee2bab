#pragma once

// What the comma-separated and phase data importers share: line reading
// and splitting, header normalisation, the column records and the row loop
// that fills the series one line at a time.

#include "core/value/Status.h"
#include "core/value/Value.h"
#include "session/ImportColumn.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class QTextStream;
class TelemetryReader;
class TelemetrySeries;

namespace textimport {

// The longest line the importers read. A longer one is no row of a table
// they can read: cut into pieces it would give rows and columns the file
// does not hold, so the file is refused.
constexpr qint64 kMaxLineChars = 65536;
// What the line readers give for a line longer than kMaxLineChars.
constexpr qint64 kLineTooLong = -1;
// Why a file none of whose columns is a series of numbers is refused (a
// file of another separator reads as one column of text): opened, it would
// show an empty page.
inline const QString kNoSeries = QStringLiteral("No series could be read from the file");

// Reads one line into line. Returns the characters consumed (line length
// + 1), 0 at the end of the stream, kLineTooLong for a line over the limit
// (its rest stays unread).
qint64 readLineText(QTextStream& stream, QString& line);
// Reads one line as readLineText and splits it into fields (UTF-8 for
// header lines, Latin-1 for data lines); an empty line, the end of the
// stream and a line over the limit give no fields.
qint64 readLine(QTextStream& stream, QString& line, QList<QByteArray>& fields, bool latin1);
// Splits at commas outside double quotes; "" in a quoted part is one quote.
void splitFields(const QByteArray& text, QList<QByteArray>& fields);

// Trimmed, "Unknown_<i>" when empty, "Num_" before a number, and unique
// ("_<i>" appended to a later equal one), for the first count columns.
QList<QByteArray> normalisedHeaders(const QList<QByteArray>& header, qsizetype count);
// The parameter names made unique against the earlier columns' names.
void makeParametersUnique(QList<ImportColumn>& columns);

// A number as the importers read it: QByteArray::toDouble of the text, else
// of the text trimmed (out is 0 when neither is a number). Plain decimal
// texts are read by std::from_chars, which gives the same correctly rounded
// double; everything else by Qt itself.
bool parseNumber(const char* text, qsizetype size, double& out);
// A field's number as above; false (out untouched) for a missing field.
bool fieldNumber(const QList<QByteArray>& fields, int column, double& out);
// A field's number as the row loop reads it: an empty field (blanks only)
// is NaN; any other text, and a missing field, 0.
double fieldValue(const QList<QByteArray>& fields, int column);

// The fields of one data line as pieces of the line, for the row loop: the
// same fields (Latin-1) and numbers as splitFields and fieldNumber give,
// without a copy per line or field. A line with a double quote anywhere is
// split by splitFields.
class LineFields
{
public:
    // The line must outlive the fields' use.
    void split(const QString& line);
    qsizetype size() const { return m_quoted ? m_texts.size() : m_ends.size(); }
    bool number(int column, double& out) const;
    // As fieldValue: blanks only give NaN, other texts and missing fields 0.
    double value(int column) const;
    // Whether the field holds blanks only (column in range).
    bool isBlank(int column) const;
    // The field's text as Latin-1, as splitFields gives it (column in range).
    QByteArray text(int column) const;

private:
    const QString* m_line = nullptr;
    bool m_quoted = false;
    QList<qsizetype> m_ends;   // each field's end in the line; fields are comma-separated
    QList<QByteArray> m_texts; // a quoted line's fields
};
// The time of a Modified Julian Date, to the millisecond.
QDateTime timeOfMjd(double mjd);

// The device record of an imported text file: its type and name, empty
// serial and revisions, telemetry with time series.
kest::Value fileRecord(const QString& type, const QString& name);

struct Table {
    Table(TelemetryReader& r, QTextStream& s) : reader(r), stream(s) {}

    TelemetryReader& reader;
    QTextStream& stream;
    qint64 size = 0;      // of the file, for progress
    qint64 consumed = 0;  // characters read so far
    qint64 linesRead = 0; // by readFirstLines, empty ones included
    QList<QByteArray> header;
    QList<QByteArray> fields; // the first data line
    QList<ImportColumn> columns;
    QList<QPair<int, TelemetrySeries*>> series;
    int mjdColumn = -1;
    int secondsColumn = -1;

    // Reads the header line and the first data line: StatusFileIncomplete
    // when either is missing, StatusInvalidFileFormat for a line over the
    // limit.
    kest::Status readFirstLines();
    // The text that decides whether each column is numeric: its field in
    // the first data line, or, for the columns asked for whose field there
    // is blank, their first later field that is not blank (the blank one
    // when there is none). The later lines are read from the file at path
    // by a stream of their own, only as far as those columns need.
    QList<QByteArray> kindValues(const QString& path, const QList<int>& blankColumns) const;
    // The series of a column that keeps its parameter (series id = column + 1).
    void addSeries(const ImportColumn& column);
    // Every data line from the current one on, as points of the series;
    // false when a line is over the limit (the series then hold only the
    // rows before it).
    bool readRows(const QDateTime& start, const QDateTime& firstRow);
};

} // namespace textimport
