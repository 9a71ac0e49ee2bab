#pragma once

// One named device parameter as a device family defines it: how it is shown
// and kept, whether the user may set it, and its current value. A plain
// record, copied freely; values that leave the port's thread go as deep
// copies (deepCopy).

#include "core/value/Value.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

struct ParameterDefinition {
    QByteArray name;         // as the device's protocol spells it
    bool timeSeries = false; // the telemetry keeps its values as a series
    // Internal to the family: never published, listed, or set from outside.
    bool isPrivate = true;
    // Writes from outside return the current value instead of reaching the
    // device.
    bool readonly = true;
    int valueType = 0;        // the kest::Value kind of the archetype
    kest::Value archetype;    // the archetype when a quantity: its unit is the native one
    kest::Value displayUnits; // a quantity in the unit the parameter is shown in
    QString format;           // the display format
    kest::Value value;        // the current value

    // The same record with the three values cloned: nothing of it is shared
    // with this one.
    ParameterDefinition deepCopy() const;

    // The definition a device-database descriptor (a map, see
    // DeviceInterface::parameterDescriptor) gives, value null:
    // - "readonly": read-only unless the entry is false (absent keeps it so);
    // - "private", "timeSeries": set only by the entry true;
    // - "archetype": its kind gives valueType; kept when a quantity;
    // - "displayUnits": the entry when a quantity, else the archetype;
    // - "format": the entry's text when a string, else empty.
    // Entries of another kind, and a descriptor that is no map, give these
    // fallbacks; nothing fails.
    static ParameterDefinition fromDescriptor(const QByteArray& name, const kest::Value& descriptor);
};

using ParameterDefinitionList = QList<ParameterDefinition>;

Q_DECLARE_METATYPE(ParameterDefinition)
