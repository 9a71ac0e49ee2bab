#pragma once

// Phase data files (".phd", the text format of the Stable32 analysis
// program) into a telemetry.

#include "core/value/Status.h"

class QFile;
class TelemetryReader;

class ReaderPHD
{
public:
    // Every column a series but an "MJD" one, which gives the row times;
    // without it the rows lie 1 s apart from 1970-01-01. 304 without a
    // header or data line, 27 for a line over the text importers' limit.
    static kest::Status readFile(TelemetryReader& reader, QFile& file);
};
