#pragma once

// A whole telemetry to and from a telemetry data file (".otd"): a binary
// header value and every series' points. Files of version 2 are written and
// read; the older version 1, with its own tagged value encoding, is read.

#include "core/value/Status.h"
#include "core/value/Value.h"

#include <QString>

class QFile;
class TelemetryReader;
class TelemetryWriter;

namespace kest {
class Stream;
}

class WriterOTD
{
public:
    // Writes the writer's telemetry to path as version 2: 0, or 20 when the
    // file cannot be opened, written or put in place (an older file at path
    // then stays as it was).
    static kest::Status writeFile(TelemetryWriter& writer, const QString& path);
};

class ReaderOTD
{
public:
    // Fills the reader's new telemetry from the open file: 0, 27 for a file
    // of another format or beyond a limit, 304 for one that ends early.
    static kest::Status readFile(TelemetryReader& reader, QFile& file);
    // The same for a file of version 1, read from its start.
    static kest::Status readVersion1(TelemetryReader& reader, QFile& file);

    // One value of version 1's tagged encoding; null when it is malformed,
    // over a limit or the stream fails. Nesting deeper than the binary
    // reader's bound fails the stream.
    static kest::Value readTaggedValue(kest::Stream& in);

    // Limits of the format.
    static constexpr int kMaxSeries = 1024;
    static constexpr quint32 kMaxPointsVersion2 = 35332432;
    static constexpr quint32 kMaxPointsVersion1 = 16777215;
    static constexpr quint32 kMaxTaggedText = 1048576;
    static constexpr quint32 kMaxTaggedList = 1048576;
    static constexpr quint32 kMaxTaggedMap = 100000;
};
