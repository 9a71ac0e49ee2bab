#include "app/devices/DeviceCapability.h"

#include "app/Application.h"
#include "app/packs/PackManager.h"
#include "tagdb/TagDB.h"
#include "qtvalue/QtValue.h"
#include "session/DeviceInfo.h"

DeviceCapability::DeviceCapability(QObject* parent) : DeviceCapability(Application::instance()->packManager(), parent)
{}

DeviceCapability::DeviceCapability(const PackManager* packs, QObject* parent) : QObject(parent), m_packs(packs) {}

QVariant DeviceCapability::value() const
{
    if (!m_deviceInfo || m_name.isEmpty())
        return m_defaultValue;
    const kest::Value fallback = QtValue::fromVariant(m_defaultValue);
    const TagDB* database = m_packs ? m_packs->database() : nullptr;
    if (!database)
        return QtValue::toVariant(fallback);

    const QString firmware = m_deviceInfo->firmware();
    const bool factory = m_deviceInfo->authMode().contains(QLatin1String("factory"), Qt::CaseInsensitive);
    const TagDB::Tags tags{
        {"dev", m_deviceInfo->type().toStdString()},
        {"app", m_deviceInfo->app().toStdString()},
        {"ver", firmware.left(firmware.indexOf(QLatin1Char(','))).toStdString()},
        {"factory", factory ? "1" : "0"},
    };
    const QByteArray entry = QByteArrayLiteral("capability.") + m_name.toUtf8();
    return QtValue::toVariant(database->get(m_segment.toStdString(), entry.toStdString(), tags, fallback));
}

void DeviceCapability::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    if (m_deviceInfo && m_deviceInfo->available())
        emit valueChanged();
    emit nameChanged();
}

void DeviceCapability::setDeviceInfo(DeviceInfo* deviceInfo)
{
    if (deviceInfo == m_deviceInfo)
        return;
    if (m_deviceInfo)
        disconnect(m_deviceInfo, nullptr, this, nullptr);
    m_deviceInfo = deviceInfo;
    if (deviceInfo) {
        // The record emits typeChanged before anyInfoChanged, so a reader of
        // the new value already sees the new type's pack.
        connect(deviceInfo, &DeviceInfo::typeChanged, this, &DeviceCapability::refreshSegment);
        connect(deviceInfo, &DeviceInfo::anyInfoChanged, this, &DeviceCapability::valueChanged);
    }
    refreshSegment();
    emit valueChanged();
    emit deviceInfoChanged();
}

void DeviceCapability::setDefaultValue(const QVariant& defaultValue)
{
    if (defaultValue == m_defaultValue)
        return;
    m_defaultValue = defaultValue;
    if (!m_deviceInfo || !m_deviceInfo->available() || m_name.isEmpty())
        emit valueChanged();
    emit defaultValueChanged();
}

void DeviceCapability::refreshSegment()
{
    if (m_deviceInfo && m_packs)
        m_segment = m_packs->packForDevice(m_deviceInfo->type()).name.toUtf8();
    else
        m_segment.clear();
}
