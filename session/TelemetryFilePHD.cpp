/*
 * Reads a phase data text file through the shared text importer. The first lines give a header and
 * a first data row, and each header becomes an import column. A column headed "MJD" never becomes
 * a series: when its first value is a plausible date it sets the start time and is marked as the
 * table's MJD column. Every other named column gets a series, the rows are read into them, and the
 * capture length is then set from the points read.
 */
#include "session/TelemetryFilePHD.h"

#include "session/TelemetryReader.h"
#include "session/TextImport.h"

#include <QFile>
#include <QTextStream>

kest::Status ReaderPHD::readFile(TelemetryReader& reader, QFile& file)
{
    reader.setProgress(0);
    file.seek(0);
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    textimport::Table table(reader, stream);
    table.size = file.size();
    // The epoch start, kept when no MJD column gives a usable first value.
    QDateTime t = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    if (const kest::Status status = table.readFirstLines(); status != kest::StatusOk)
        return status;
    kest::Value record = textimport::fileRecord(QStringLiteral("phd"), QStringLiteral("Stable32 File"));
    reader.setStartTime(t);

    const QList<QByteArray> headers = textimport::normalisedHeaders(table.header, table.fields.size());
    for (int i = 0; i < headers.size(); ++i)
        table.columns.append(ImportColumn::forFile(QStringLiteral("phd"), i, headers[i], "0"));
    textimport::makeParametersUnique(table.columns);
    for (ImportColumn& column : table.columns) {
        if (headers[column.index] == "MJD") {
            double v = 0;
            // Only values from 40000 to 100000 are taken; a first value outside that range, or not
            // a number, leaves the epoch start.
            if (textimport::fieldNumber(table.fields, column.index, v) && v >= 40000 && v <= 100000) {
                t = textimport::timeOfMjd(v);
                reader.setStartTime(t);
                table.mjdColumn = column.index;
            }
            // Cleared in both cases, so the MJD column is never added as a series.
            column.parameter.clear();
        } else if (!column.parameter.isEmpty()) {
            table.addSeries(column);
        }
    }
    if (table.series.isEmpty())
        return reader.refuse(kest::StatusInvalidFileFormat, textimport::kNoSeries);
    reader.setDeviceInfo(record);
    if (!table.readRows(t, t))
        return kest::StatusInvalidFileFormat;
    reader.updateCaptureLength();
    reader.setProgress(1.0);
    return kest::StatusOk;
}
