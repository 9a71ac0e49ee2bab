#include "scripting/TelemetrySerials.h"

#include "session/Telemetry.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>

namespace telemetryserials {
namespace {

// Telemetries live on the GUI thread, but the lock keeps the maps sound
// should a caller ask from elsewhere.
struct Registry {
    QMutex mutex;
    quint64 lastSerial = 0;
    QHash<const Telemetry*, quint64> serials;
    QHash<quint64, Telemetry*> telemetries;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

void forget(const Telemetry* telemetry)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    const quint64 serial = r.serials.take(telemetry);
    r.telemetries.remove(serial);
}

} // namespace

quint64 serialOf(Telemetry* telemetry)
{
    if (!telemetry)
        return 0;
    Registry& r = registry();
    quint64 serial = 0;
    {
        QMutexLocker lock(&r.mutex);
        const auto found = r.serials.constFind(telemetry);
        if (found != r.serials.constEnd())
            return found.value();
        serial = ++r.lastSerial;
        r.serials.insert(telemetry, serial);
        r.telemetries.insert(serial, telemetry);
    }
    // destroyed() comes from ~QObject, after ~Telemetry: only the address is
    // used, as the key it was stored under.
    QObject::connect(telemetry, &QObject::destroyed, [telemetry] { forget(telemetry); });
    return serial;
}

Telemetry* telemetryOf(quint64 serial)
{
    if (serial == 0)
        return nullptr;
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.telemetries.value(serial, nullptr);
}

} // namespace telemetryserials
