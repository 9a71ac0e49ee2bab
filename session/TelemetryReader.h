#pragma once

// The telemetry files the program reads: its own data files and the
// formats it imports.

#include <QString>

namespace TelemetryReader {

// Whether the file's suffix is one of "csv", "qxd", "phd", "otd", "otdb"
// (in any letter case). Only the name is looked at.
bool isTelemetryFile(const QString& path);

} // namespace TelemetryReader
