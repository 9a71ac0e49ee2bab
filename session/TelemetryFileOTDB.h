#pragma once

// A whole telemetry to and from a telemetry database file, in one call each.

#include "core/value/Status.h"

#include <QString>

#include <functional>

class QFile;
class TelemetryReader;
class TelemetryWriter;

class WriterOTDB
{
public:
    // Writes the writer's telemetry and log to path. The file is built under
    // a sibling name and replaces the target only once it is complete, so a
    // failed write leaves an old target as it was.
    static kest::Status writeFile(TelemetryWriter& writer, const QString& path);

    // Tests only: called with the name of the file being built, right after
    // its empty schema exists; returns the hook it replaces.
    using BuildHook = std::function<void(const QString& buildPath)>;
    static BuildHook setBuildHook(BuildHook hook);
};

class ReaderOTDB
{
public:
    // Fills the reader's new telemetry from the file's name.
    static kest::Status readFile(TelemetryReader& reader, QFile& file);
};
