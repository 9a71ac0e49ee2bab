#pragma once

// A telemetry as comma-separated text (".csv", ".qxd"): the time-stamped
// series merged into one table of rows in time order, or, without any, the
// first other series as plain x,y pairs.

#include "core/value/Status.h"

#include <QString>

class QTextStream;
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
