#pragma once

// One parameter of a chip-scale clock: a column of its telemetry line, or a
// parameter the device database describes that is read and written with
// commands of its own. Beside the published definition it keeps what the
// device side needs: the header name, the column, the raw archetype that
// governs every conversion, the numeric base of the device's text, and the
// query and set commands with their reply patterns.
//
// Used only in the port's thread, by its interface.

#include "core/units/Unit.h"
#include "core/value/Value.h"
#include "device/ParameterDefinition.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class NimbInterface;

class NimbParameter : public QObject
{
public:
    // From a device-database descriptor (a map).
    NimbParameter(NimbInterface* owner, const QString& header, const kest::Value& descriptor);
    // From a column without descriptor and its first value: a decimal or
    // hexadecimal number in the header's unit, else a private text.
    NimbParameter(NimbInterface* owner, const QString& header, int column, const QString& valueText);

    // Device text to value; false (out untouched) when it does not read.
    bool parseValue(const QByteArray& text, kest::Value& out) const;
    // Value to device text; false for a value of the wrong kind or unit.
    bool formatValue(const kest::Value& value, QByteArray& out) const;

    // The published name the header gives ("Temp (degC)" is "Temp_degC").
    QByteArray identifierFromHeader() const;
    // The quantity the end of the header names, or the number 1.
    kest::Value unitFromHeader() const;
    // A unit from the bracketed syntax or a short device name ("mV").
    static bool unitFromName(const QString& text, kest::Unit& out);

    ParameterDefinition definition;
    int column = 0;
    QString header;
    kest::Value rawArchetype;
    int base = 10;
    QByteArray queryCommand;
    QByteArray queryPattern;
    QByteArray setCommand;
    QByteArray setPattern;
};
