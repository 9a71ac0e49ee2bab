#pragma once

// The application's side of the device layer's door (DeviceServices): the
// Application's device database, the pack manager's registry of which pack
// serves a device type, the published Preferences, and the connect modes of
// the database. Start-up installs one once the packs are loaded; it is
// removed when the Application goes.

#include "device/DeviceServices.h"

class PackManager;

class AppDeviceServices : public DeviceServices
{
public:
    // Neither is owned; both must outlive the services while installed. A
    // null pack manager registers no packs (every type reads the default
    // segment).
    AppDeviceServices(const TagDB& database, const PackManager* packs);

    const TagDB& tagDB() const override { return m_database; }
    // The name of the pack registered for the device type; "" for the
    // built-in pack.
    QString packSegment(const QString& deviceType) const override;
    // Through the published Preferences; without them nothing is read (an
    // invalid variant) and nothing is stored.
    QVariant preference(const QString& key) const override;
    void setPreference(const QString& key, const QVariant& value) override;
    // From a connect-modes model of the database, made for the call.
    std::optional<bool> connectModeBaudDetectable(unsigned hint) const override;
    // The store of the published Preferences; null without them.
    kest::NVDB* settingsStore() const override;

private:
    const TagDB& m_database;
    const PackManager* m_packs;
};
