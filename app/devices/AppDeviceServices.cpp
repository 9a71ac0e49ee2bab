#include "app/devices/AppDeviceServices.h"

#include "app/devices/ConnectModesModel.h"
#include "app/packs/PackManager.h"
#include "app/settings/Preferences.h"

AppDeviceServices::AppDeviceServices(const TagDB& database, const PackManager* packs)
    : m_database(database)
    , m_packs(packs)
{}

QString AppDeviceServices::packSegment(const QString& deviceType) const
{
    return m_packs ? m_packs->packForDevice(deviceType).name : QString();
}

QVariant AppDeviceServices::preference(const QString& key) const
{
    // Asked each time: the settings go before the Application does.
    const Preferences* preferences = Preferences::instance();
    if (!preferences)
        return QVariant();
    // Preferences tell a missing value by a null-pointer variant.
    const QVariant value = preferences->get(key);
    return value.metaType().id() == QMetaType::Nullptr ? QVariant() : value;
}

void AppDeviceServices::setPreference(const QString& key, const QVariant& value)
{
    if (Preferences* preferences = Preferences::instance())
        preferences->set(key, value);
}

std::optional<bool> AppDeviceServices::connectModeBaudDetectable(unsigned hint) const
{
    // Detection runs on a port's thread: the model lives and dies there,
    // without a parent, and reads only the database, which guards itself.
    const ConnectModesModel modes(&m_database, nullptr);
    const ConnectMode* mode = modes.getMode(modes.findRowByHint(int(hint)));
    if (!mode)
        return std::nullopt;
    return mode->baudDetectable();
}

kest::NVDB* AppDeviceServices::settingsStore() const
{
    const Preferences* preferences = Preferences::instance();
    return preferences ? preferences->store() : nullptr;
}
