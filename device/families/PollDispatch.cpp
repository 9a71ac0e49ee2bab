#include "device/families/PollDispatch.h"

#include "device/ParameterManager.h"

void PollDispatch::registerPollHandler(const QByteArray& group, PollHandler handler)
{
    m_pollHandlers.insert(group.toLower(), std::move(handler));
}

void PollDispatch::registerSetValueHandler(const QByteArray& name, SetValueHandler handler)
{
    m_setValueHandlers.insert(name, std::move(handler));
}

bool PollDispatch::hasPollGroup(const QByteArray& group) const { return m_pollHandlers.contains(group.toLower()); }

bool PollDispatch::hasSetValueHandler(const QByteArray& name) const { return m_setValueHandlers.contains(name); }

bool PollDispatch::runPollGroup(const QByteArray& group) const
{
    const auto it = m_pollHandlers.constFind(group.toLower());
    if (it == m_pollHandlers.cend())
        return false;
    // A copy: the handler may register handlers of its own.
    const PollHandler handler = *it;
    return handler();
}

void PollDispatch::poll(const QString& group, bool initialPollDone, ParameterManager& parameters,
                        const QDateTime& timestamp) const
{
    if (group != QLatin1String("?")) {
        runPollGroup(group.toUtf8());
        parameters.publishChanged(timestamp);
        return;
    }
    if (!initialPollDone)
        runPollGroup(QByteArray());
    parameters.publishAll(timestamp);
}

kest::Value PollDispatch::setValue(const QString& name, const kest::Value& requested, ParameterManager& parameters,
                                   const QDateTime& timestamp) const
{
    ParameterDefinition definition;
    if (!parameters.findParameter(name, definition))
        return kest::Value();
    const QByteArray key = name.toUtf8();
    const auto it = m_setValueHandlers.constFind(key);
    if (it == m_setValueHandlers.cend() || kest::Value::compare(requested, definition.value) == 0)
        return definition.value;
    const SetValueHandler handler = *it;
    const kest::Value result = handler(key, requested, definition.value);
    parameters.publishChanged(timestamp);
    return result;
}

bool PollDispatch::publishValue(ParameterManager& parameters, const QString& name, const kest::Value& value)
{
    ParameterDefinition definition;
    if (!parameters.findParameter(name, definition))
        return false;
    kest::Value typed;
    switch (definition.valueType) {
    case kest::Value::TypeBoolean:
        typed = kest::Value(kest::Value::compare(kest::Value::logicalNot(value), kest::Value(false)) == 0);
        break;
    case kest::Value::TypeVector:
        typed = kest::Value::multiply(value, definition.archetype);
        break;
    default:
        typed = value.clone();
        break;
    }
    if (typed.type() != definition.valueType)
        return false;
    return parameters.setValue(name, typed);
}
