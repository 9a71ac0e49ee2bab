#pragma once

// A telemetry as comma-separated text (".csv", ".qxd"): the time-stamped
// series merged into one table of rows in time order, or, without any, the
// first other series as plain x,y pairs.

#include "core/value/Status.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QFile;
class QTextStream;
class TelemetryReader;
class TelemetryWriter;

class WriterCSV
{
public:
    // Writes the file: 0, 102 when it cannot be opened, 21 when a write or
    // putting the file in place fails (an older file then stays as it was).
    static kest::Status writeFile(TelemetryWriter& writer, const QString& path);
    // The header and data lines, UTF-8 with CR LF line ends; 21 when the
    // stream refused them.
    static kest::Status writeBody(TelemetryWriter& writer, QTextStream& stream);

    // A field as the table holds it: quoted, with quotes doubled, when it
    // holds a comma, a double quote, CR or LF; else as it is.
    static QString field(const QString& text);
};

class ReaderCSV
{
public:
    // Fills the reader's new telemetry: one series per numeric column, the
    // device record from the identification columns, the start time from an
    // MJD column or the file's times. 304 without a header or data line,
    // 27 for a line longer than textimport::kMaxLineChars. A column is
    // numeric by its first value that is not blank, so that one whose
    // first values are gaps (exported NaN) still becomes a series.
    static kest::Status readFile(TelemetryReader& reader, QFile& file);

    // One line, split into fields (header lines as UTF-8, data lines as
    // Latin-1): the characters consumed, 0 at the end of the stream,
    // textimport::kLineTooLong (no fields) for a line longer than
    // textimport::kMaxLineChars.
    static qint64 readHeaderLine(QTextStream& stream, QString& line, QList<QByteArray>& fields);
    static qint64 readDataLine(QTextStream& stream, QString& line, QList<QByteArray>& fields);
};
