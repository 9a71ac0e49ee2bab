#pragma once

// What the parameter-view tests share: telemetries with a chosen device
// record and parameters, and the bit-field descriptors of the device type
// "bitdev" (tests/data/tdb/bitfields) served as the device database.

#include "device/DeviceServices.h"
#include "session/Telemetry.h"
#include "tagdb/TagDB.h"

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <memory>
#include <utility>

class TelemetryParameter;

namespace paramsfixture {

// A device record of the given text entries.
kest::Value record(std::initializer_list<std::pair<const char*, const char*>> entries);

// A telemetry with that record.
std::unique_ptr<Telemetry> telemetry(const kest::Value& record);

// A parameter as a device family defines it for a telemetry.
struct ParameterShape {
    QByteArray name;
    int valueType = kest::Value::TypeNumber;
    bool readonly = true;
    double scale = 1.0; // from the device's units to the units shown
    kest::Unit units;   // the units shown
    QString displayFormat;
};

// Adds a parameter with the next id and gives it the value when the value
// is not null.
TelemetryParameter* addParameter(Telemetry& telemetry, const ParameterShape& shape,
                                 const kest::Value& value = kest::Value());
// The same for a writable parameter without units.
TelemetryParameter* addParameter(Telemetry& telemetry, const QByteArray& name, int valueType,
                                 const kest::Value& value = kest::Value());

// The fixture descriptors, installed for the lifetime of the object.
class BitfieldDatabase : public DeviceServices
{
public:
    BitfieldDatabase();
    ~BitfieldDatabase() override;
    const TagDB& tagDB() const override { return m_database; }
    // The messages loading reported, empty when it went well.
    QString loadErrors() const { return m_errors; }

private:
    TagDB m_database;
    QString m_errors;
};

} // namespace paramsfixture
