/*
 * Keeps one device's parameter definitions in a name-ordered map, together with a set of public
 * names changed since the last publication and a device-info record. setValue fills the change
 * set, and publishChanged or publishAll drain it into valuesUpdated. Every value that leaves goes
 * as a clone. reset starts a connection afresh. clear drops the definitions but keeps the record,
 * so deviceInfo still answers after the device closes.
 */
#include "device/ParameterManager.h"

ParameterManager::ParameterManager(QObject* parent) : QObject(parent) {}

void ParameterManager::reset(DeviceInterface* interface)
{
    m_interface = interface;
    m_definitions.clear();
    m_changed.clear();
    // Unlike clear, reset also drops the record, so deviceInfo returns the defaults until the new
    // device sets one.
    m_deviceInfo = kest::Value();
}

void ParameterManager::clear()
{
    m_interface = nullptr;
    m_definitions.clear();
    m_changed.clear();
}

// A name is valid only if sanitizeName(name, false) returns it unchanged as UTF-8. Any difference
// rejects it.
bool ParameterManager::isValidName(const QString& name) { return sanitizeName(name, false) == name.toUtf8(); }

void ParameterManager::defineParameter(const QString& name, const ParameterDefinition& definition)
{
    // An invalid name is dropped without any sign to the caller.
    if (isValidName(name))
        m_definitions.insert(name, definition.deepCopy());
}

bool ParameterManager::findParameter(const QString& name, ParameterDefinition& out) const
{
    const auto it = m_definitions.constFind(name);
    if (it == m_definitions.cend())
        return false;
    out = it->deepCopy();
    return true;
}

kest::Value ParameterManager::value(const QString& name, const kest::Value& fallback) const
{
    const auto it = m_definitions.constFind(name);
    return it == m_definitions.cend() ? fallback : it->value.clone();
}

bool ParameterManager::setValue(const QString& name, const kest::Value& value)
{
    const auto it = m_definitions.find(name);
    // An equal value is not stored, so repeated polls of an unchanged reading never mark the
    // parameter changed.
    if (it == m_definitions.end() || kest::Value::compare(it->value, value) == 0)
        return false;
    it->value = value.clone();
    // Private parameters keep their value but are never queued for publication.
    if (!it->isPrivate)
        m_changed.insert(name);
    return true;
}

void ParameterManager::publishChanged(const QDateTime& timestamp)
{
    QStringList names;
    QList<QtValue> values;
    names.reserve(m_changed.size());
    values.reserve(m_changed.size());
    for (const QString& name : std::as_const(m_changed)) {
        const auto it = m_definitions.constFind(name);
        names.append(name);
        // A name without a definition publishes null, so names and values stay paired by index.
        values.append(it == m_definitions.cend() ? kest::Value() : it->value.clone());
    }
    m_changed.clear();
    emit valuesUpdated(timestamp, names, values);
}

void ParameterManager::publishAll(const QDateTime& timestamp)
{
    // Pending changes are dropped because the full list already covers them.
    m_changed.clear();
    QStringList names;
    QList<QtValue> values;
    for (auto it = m_definitions.cbegin(); it != m_definitions.cend(); ++it) {
        if (it->isPrivate)
            continue;
        names.append(it.key());
        values.append(it->value.clone());
    }
    emit valuesUpdated(timestamp, names, values);
}

void ParameterManager::setDeviceInfo(const kest::Value& record) { m_deviceInfo = record.clone(); }

void ParameterManager::setDeviceInfoValue(const QString& key, const kest::Value& value)
{
    // A null or non-map record becomes an empty map first. Setting a single key after reset
    // therefore creates the record, and deviceInfo stops returning the defaults.
    if (!m_deviceInfo.isMap())
        m_deviceInfo = kest::Value::makeMap();
    m_deviceInfo.set(QtValue::fromString(key), value, false);
    emit deviceInfoChanged(m_deviceInfo.clone());
}

kest::Value ParameterManager::deviceInfo() const
{
    return m_deviceInfo.isMap() ? m_deviceInfo.clone() : defaultDeviceInfo();
}

kest::Value ParameterManager::defaultDeviceInfo()
{
    kest::Value record = kest::Value::makeMap();
    const auto put = [&record](const char* key, const kest::Value& item) {
        record.set(kest::Value::fromStatic(key), item, true);
    };
    const kest::Value unknown = kest::Value::fromStatic("Unknown");
    for (const char* key : {"type", "app", "platform", "swRev", "hwRev"})
        put(key, unknown);
    put("name", kest::Value::fromStatic("Unknown Device"));
    put("serial", kest::Value::fromStatic(""));
    put("part", kest::Value::fromStatic(""));
    put("hasTimeSeries", kest::Value(false));
    return record;
}

ParameterDefinitionList ParameterManager::parameters() const
{
    ParameterDefinitionList list;
    for (const ParameterDefinition& definition : m_definitions) {
        if (definition.isPrivate)
            continue;
        ParameterDefinition copy = definition.deepCopy();
        // The value is nulled so the list carries only each parameter's shape. Current values come
        // from value() or valuesUpdated.
        copy.value = kest::Value();
        list.append(copy);
    }
    return list;
}
