#include "ParamsFixture.h"

#include "qtvalue/QtValue.h"
#include "session/TelemetryParameter.h"

namespace paramsfixture {

kest::Value record(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    kest::Value map = kest::Value::makeMap();
    for (const auto& [key, text] : entries)
        map.set(kest::Value::fromStatic(key), QtValue::fromString(QString::fromUtf8(text)), false);
    return map;
}

std::unique_ptr<Telemetry> telemetry(const kest::Value& record)
{
    auto t = std::make_unique<Telemetry>();
    t->setDeviceInfo(record);
    return t;
}

TelemetryParameter* addParameter(Telemetry& telemetry, const ParameterShape& shape, const kest::Value& value)
{
    TelemetryParameter* parameter = telemetry.findParameter(telemetry.addParameter(
        0, shape.name, shape.valueType, shape.readonly, shape.scale, shape.units, shape.displayFormat));
    if (parameter != nullptr && !value.isNull())
        parameter->setHistoricValue(value);
    return parameter;
}

TelemetryParameter* addParameter(Telemetry& telemetry, const QByteArray& name, int valueType, const kest::Value& value)
{
    ParameterShape shape;
    shape.name = name;
    shape.valueType = valueType;
    shape.readonly = false;
    return addParameter(telemetry, shape, value);
}

BitfieldDatabase::BitfieldDatabase()
{
    const kest::Value errors = m_database.loadFile("", OSC_BITFIELD_TDB);
    for (int i = 1; i <= errors.size(); ++i)
        m_errors += QtValue::toDisplayString(errors.at(i)) + QLatin1Char('\n');
    DeviceServices::install(this);
}

BitfieldDatabase::~BitfieldDatabase() { DeviceServices::withdraw(this); }

} // namespace paramsfixture
