#include "device/families/PollDispatch.h"

#include "device/DeviceInterface.h"
#include "device/ParameterManager.h"

PollDispatch::PollDispatch(DeviceInterface& device) : m_device(device) {}

void PollDispatch::registerPollHandler(const QByteArray& group, PollHandler handler)
{
    m_pollHandlers.insert(group.toLower(), std::move(handler));
}

void PollDispatch::registerSetValueHandler(const QByteArray& name, SetValueHandler handler)
{
    m_setValueHandlers.insert(name, std::move(handler));
}

bool PollDispatch::runPollGroup(const QByteArray& group)
{
    const auto it = m_pollHandlers.constFind(group.toLower());
    if (it == m_pollHandlers.cend())
        return false;
    // A copy: the handler may register handlers, which can move the entry.
    const PollHandler handler = *it;
    return handler();
}

void PollDispatch::poll(const QString& group)
{
    m_device.syncLogComms();
    ParameterManager* manager = m_device.parameterManager();
    if (group != QLatin1String("?")) {
        runPollGroup(group.toUtf8());
        if (manager != nullptr)
            manager->publishChanged(m_clock());
        return;
    }
    if (!m_initialPollDone)
        runPollGroup(QByteArray());
    if (manager != nullptr)
        manager->publishAll(m_clock());
}

kest::Value PollDispatch::setValue(const QString& name, const kest::Value& value)
{
    m_device.syncLogComms();
    ParameterManager* manager = m_device.parameterManager();
    ParameterDefinition definition;
    if (manager == nullptr || !manager->findParameter(name, definition))
        return kest::Value();
    const QByteArray key = name.toUtf8();
    const auto it = m_setValueHandlers.constFind(key);
    if (it == m_setValueHandlers.cend() || kest::Value::compare(value, definition.value) == 0)
        return definition.value;
    const SetValueHandler handler = *it;
    const kest::Value result = handler(key, value, definition.value);
    manager->publishChanged(m_clock());
    return result;
}

bool PollDispatch::publishValue(const QString& name, const kest::Value& value)
{
    ParameterManager* manager = m_device.parameterManager();
    ParameterDefinition definition;
    if (manager == nullptr || !manager->findParameter(name, definition))
        return false;
    kest::Value converted;
    switch (definition.valueType) {
    case kest::Value::TypeBoolean:
        // Truthy exactly when its negation is false: a value without a
        // truth value (a text, a list) counts as false.
        converted = kest::Value(kest::Value::logicalNot(value).word() == kest::Value::kFalseWord);
        break;
    case kest::Value::TypeVector:
        converted = kest::Value::multiply(value, definition.archetype);
        break;
    default:
        converted = value.clone();
        break;
    }
    if (converted.type() != definition.valueType)
        return false;
    return manager->setValue(name, converted);
}
