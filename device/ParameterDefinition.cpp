/*
 * Turns device-database descriptors into parameter definitions and makes unshared copies of them.
 * Every key is read through entry, and every flag by comparing the entry with a boolean, so an
 * absent or non-boolean entry never counts as true or false.
 */
#include "device/ParameterDefinition.h"

#include "qtvalue/QtValue.h"

namespace {

kest::Value entry(const kest::Value& descriptor, const char* key)
{
    return descriptor.get(kest::Value::fromStatic(key));
}

bool equals(const kest::Value& value, bool flag) { return kest::Value::compare(value, kest::Value(flag)) == 0; }

} // namespace

ParameterDefinition ParameterDefinition::deepCopy() const
{
    ParameterDefinition copy = *this;
    copy.archetype = archetype.clone();
    copy.displayUnits = displayUnits.clone();
    copy.value = value.clone();
    return copy;
}

ParameterDefinition ParameterDefinition::fromDescriptor(const QByteArray& name, const kest::Value& descriptor)
{
    ParameterDefinition definition;
    definition.name = name;
    // get answers null for a descriptor that is no map: every fallback below.
    definition.readonly = !equals(entry(descriptor, "readonly"), false);
    definition.isPrivate = equals(entry(descriptor, "private"), true);
    definition.timeSeries = equals(entry(descriptor, "timeSeries"), true);
    const kest::Value archetype = entry(descriptor, "archetype");
    definition.valueType = archetype.type();
    if (archetype.isVector())
        definition.archetype = archetype.clone();
    const kest::Value displayUnits = entry(descriptor, "displayUnits");
    // Falls back to the archetype just stored, so with neither entry a vector, both stay null.
    definition.displayUnits = displayUnits.isVector() ? displayUnits.clone() : definition.archetype;
    definition.format = QtValue::toString(entry(descriptor, "format"));
    return definition;
}
