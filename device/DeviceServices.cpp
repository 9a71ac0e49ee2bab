/*
 * Keeps the process-wide services pointer in an atomic and gives the base class its empty answers.
 * current() reads the pointer on every call and falls back to one function-local default instance,
 * so a caller always gets an object and never needs to check what is installed.
 */
#include "device/DeviceServices.h"

#include <atomic>

namespace {

std::atomic<DeviceServices*> installed{nullptr};

DeviceServices& defaults()
{
    static DeviceServices services;
    return services;
}

} // namespace

const TagDB& DeviceServices::tagDB() const
{
    static const TagDB empty;
    return empty;
}

QString DeviceServices::packSegment(const QString&) const { return QString(); }

QVariant DeviceServices::preference(const QString&) const { return QVariant(); }

void DeviceServices::setPreference(const QString&, const QVariant&) {}

std::optional<bool> DeviceServices::connectModeBaudDetectable(unsigned) const { return std::nullopt; }

kest::NVDB* DeviceServices::settingsStore() const { return nullptr; }

DeviceServices& DeviceServices::current()
{
    DeviceServices* services = installed.load();
    return services ? *services : defaults();
}

DeviceServices* DeviceServices::install(DeviceServices* services) { return installed.exchange(services); }

bool DeviceServices::withdraw(DeviceServices* services)
{
    // compare_exchange_strong clears the pointer only when it still equals services. On a mismatch
    // it writes the installed pointer into the local copy, which is then discarded, so the
    // services installed by another owner stay in place.
    return services != nullptr && installed.compare_exchange_strong(services, nullptr);
}

bool lookupDeviceEntry(const QString& segment, const QString& name, const TagDB::Tags& tags, kest::Value& out)
{
    return DeviceServices::current().tagDB().lookup(segment.toStdString(), name.toStdString(), tags, out);
}
