#pragma once

// The device facts the parameter views read from a telemetry's device
// record. A key that is missing, or holds no text, reads as "".

#include <QString>

class Telemetry;

namespace deviceRecord {

// The text of the record's key; "" without a telemetry.
QString text(const Telemetry* telemetry, const char* key);
// Whether the record's "authMode" is "factory" in any letter case.
bool isFactory(const Telemetry* telemetry);

} // namespace deviceRecord
