#pragma once

// What one connected device is and what it measures: the device information
// record and the named parameter definitions with their current values. The
// device's interface fills both while it initialises and keeps the values
// current while it polls; the manager publishes value changes in batches and
// hands copies to the port.
//
// Lives in the port's thread and is used only there, so it has no lock:
// everything that leaves it (signals, copies) is a deep copy.

#include "device/ParameterDefinition.h"
#include "qtvalue/QtValue.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class DeviceInterface;

class ParameterManager : public QObject
{
    Q_OBJECT

public:
    explicit ParameterManager(QObject* parent = nullptr);

    // A new connection: remembers the interface and forgets the
    // definitions, the pending changes and the record.
    void reset(DeviceInterface* interface);
    // The device closed: forgets the interface, the definitions and the
    // pending changes; the record stays.
    void clear();
    DeviceInterface* interface() const { return m_interface; }

    // Parameter names are identifiers: at most 64 bytes of UTF-8, each an
    // ASCII letter, digit or "_" (the empty name passes).
    static bool isValidName(const QString& name);

    // Stores a deep copy under the name, replacing an earlier definition and
    // its value, without any signal. A name that is no identifier is not
    // defined.
    void defineParameter(const QString& name, const ParameterDefinition& definition);
    // A deep copy of the definition into out; false when the name is not
    // defined.
    bool findParameter(const QString& name, ParameterDefinition& out) const;
    // The current value, or the fallback for a name not defined.
    kest::Value value(const QString& name, const kest::Value& fallback = kest::Value()) const;
    // Stores a deep copy of the value and marks the parameter changed
    // (unless private); false, and nothing changed, when the name is not
    // defined or the value equals the current one. Emits nothing.
    bool setValue(const QString& name, const kest::Value& value);

    // Emits valuesUpdated with the changed parameters and their values and
    // forgets the changes. Always emits, also with two empty lists.
    void publishChanged(const QDateTime& timestamp);
    // Forgets the changes and emits valuesUpdated with every public
    // parameter, in name order.
    void publishAll(const QDateTime& timestamp);

    // Stores a deep copy of the record; emits nothing.
    void setDeviceInfo(const kest::Value& record);
    // Sets (or with null removes) one key of the record, making the record
    // an empty map first when it is none, and emits deviceInfoChanged.
    void setDeviceInfoValue(const QString& key, const kest::Value& value);
    // A deep copy of the record; when no record (map) was set, the defaults:
    // "Unknown" type, app, platform, swRev and hwRev, "Unknown Device" as
    // name, empty serial and part, hasTimeSeries false.
    kest::Value deviceInfo() const;
    static kest::Value defaultDeviceInfo();

    // The public definitions in name order, as deep copies with null values.
    ParameterDefinitionList parameters() const;

signals:
    void deviceInfoChanged(QtValue deviceInfo);
    // The n-th name belongs to the n-th value.
    void valuesUpdated(QDateTime timestamp, QStringList parameters, QList<QtValue> values);

private:
    DeviceInterface* m_interface = nullptr; // not owned
    kest::Value m_deviceInfo;
    QMap<QString, ParameterDefinition> m_definitions; // case-sensitive name order
    QSet<QString> m_changed;                          // public names changed since the last publication
};
