#pragma once

// One phase or frequency series of a telemetry as the plain text input of
// the Driftscope analysis program (".txt").

#include "core/value/Status.h"

#include <QString>

class TelemetryWriter;

class WriterDriftscope
{
public:
    // Writes the first series that qualifies: 0; 100, touching nothing, when
    // none does; 102 when the file cannot be opened; 21 when a write or
    // putting the file in place fails (an older file then stays as it was).
    static kest::Status writeFile(TelemetryWriter& writer, const QString& path);
};
