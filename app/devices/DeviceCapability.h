#pragma once

// One named fact about a device that depends on its family, type,
// application, firmware or authentication mode and that the program does not
// hard-code: whether a tool offers a command, the text of an alarm code, the
// characters a console command must escape. Each is a device database entry
// "capability." plus the name whose variants are guarded by tag filters on
// the device; `value` looks it up for the device of a DeviceInfo record on
// every read.
//
// GUI thread only.

#include "session/DeviceInfo.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class PackManager;

class DeviceCapability : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariant defaultValue READ defaultValue WRITE setDefaultValue NOTIFY defaultValueChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(DeviceInfo* deviceInfo READ deviceInfo WRITE setDeviceInfo NOTIFY deviceInfoChanged)
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)

public:
    // Looks up in the Application's device database and asks its pack
    // manager for the pack of a device type.
    explicit DeviceCapability(QObject* parent = nullptr);
    // Looks up through the given pack manager and its database (none: value
    // is always the default).
    DeviceCapability(const PackManager* packs, QObject* parent);

    QVariant defaultValue() const { return m_defaultValue; }
    QString name() const { return m_name; }
    DeviceInfo* deviceInfo() const { return m_deviceInfo; }

    // The default while no record is set or the name is empty; otherwise
    // the entry's value for the record's device (tags "dev", "app", "ver":
    // the firmware up to its first ",", and "factory": "1" when the
    // authentication mode contains "factory" in any case), searched in the
    // segment of the device's pack, then in the default segment. Without a
    // matching variant the default, after a round trip through the value
    // type. Lists come back as variant lists, maps as variant maps.
    QVariant value() const;

    // valueChanged when a record is set and available, then nameChanged.
    void setName(const QString& name);
    // Follows the record: a new device type chooses the pack again, any
    // change of the record announces a new value. Emits valueChanged, then
    // deviceInfoChanged. The caller keeps the record alive while it is set.
    void setDeviceInfo(DeviceInfo* deviceInfo);
    // valueChanged when value shows the default (no record, record not
    // available, or no name), then defaultValueChanged.
    void setDefaultValue(const QVariant& defaultValue);

signals:
    void defaultValueChanged();
    void deviceInfoChanged();
    void nameChanged();
    void valueChanged();

private:
    // Chooses the segment of the pack that serves the record's device type;
    // emits nothing.
    void refreshSegment();

    const PackManager* m_packs;
    QVariant m_defaultValue;
    QString m_name;
    QPointer<DeviceInfo> m_deviceInfo;
    QByteArray m_segment; // the pack's name, empty while no record is set
};
