/*
 * Reads text from a telemetry's device record; a missing telemetry, a missing key or a non-string
 * entry gives an empty string.
 */
#include "charts/DeviceRecord.h"

#include "qtvalue/QtValue.h"
#include "session/Telemetry.h"

namespace deviceRecord {

QString text(const Telemetry* telemetry, const char* key)
{
    if (telemetry == nullptr)
        return {};
    const kest::Value entry = telemetry->deviceInfo().get(kest::Value::fromStatic(key));
    return entry.isString() ? QtValue::toString(entry) : QString();
}

bool isFactory(const Telemetry* telemetry)
{
    // An empty record entry reads as not factory.
    return text(telemetry, "authMode").compare(QLatin1String("factory"), Qt::CaseInsensitive) == 0;
}

} // namespace deviceRecord
