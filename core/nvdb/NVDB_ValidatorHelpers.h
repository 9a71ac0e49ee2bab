#pragma once
// Shared by the validator files of the settings store.

#include "core/value/Value.h"

namespace kest {

// True when name is a string naming the kind of v: "boolean", "number" (a
// double, int32 or int48), "vector", "date", "string", "list", "map" or
// "function". Case matters; null, errors and other names match nothing.
bool namesType(const Value& name, const Value& v);
// True when some string item of the list names the kind of v.
bool anyItemNamesType(const Value& list, const Value& v);

// The unit and range validators (NvdbRangeValidators.cpp).
Value validateUnits(const Value& a, const Value& c, const Value& cur);
Value validateMax(const Value& a, const Value& c, const Value& cur);
Value validateMin(const Value& a, const Value& c, const Value& cur);
Value validateStep(const Value& a, const Value& c, const Value& cur);

} // namespace kest
