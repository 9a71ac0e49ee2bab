#pragma once

// What devcli prints, as JSON: device values, the device record and the
// parameter definitions.

#include "core/value/Value.h"
#include "device/ParameterDefinition.h"

#include <QJsonObject>
#include <QJsonValue>

namespace devcli {

// null, booleans, numbers, strings, lists and maps as themselves; a value
// with a unit as {"value": NUMBER, "units": TEXT}; an error as
// {"error": CODE, "text": TEXT}; dates and anything else as their display
// text.
QJsonValue toJson(const kest::Value& value);

// {"name", "units", "format", "readOnly", "timeSeries"}.
QJsonObject parameterJson(const ParameterDefinition& definition);

// The unit of a quantity without its brackets ("Hz"); empty for anything
// else.
QString unitText(const kest::Value& value);

} // namespace devcli
