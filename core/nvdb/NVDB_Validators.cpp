// Validators that check a written value's kind, or keep it within a list.
// The unit and range validators are in NvdbRangeValidators.cpp.
#include "core/nvdb/NVDB_Validators.h"

#include "core/nvdb/NVDB_ValidatorHelpers.h"

#include <string_view>

namespace kest {

bool namesType(const Value& name, const Value& v)
{
    if (!name.isString())
        return false;
    const std::string_view n(name.chars(), size_t(name.size()));
    switch (v.type()) {
    case Value::TypeBoolean:
        return n == "boolean";
    case Value::TypeNumber:
        return n == "number";
    case Value::TypeVector:
        return n == "vector";
    case Value::TypeDate:
        return n == "date";
    case Value::TypeString:
        return n == "string";
    case Value::TypeList:
        return n == "list";
    case Value::TypeMap:
        return n == "map";
    case Value::TypeFunction:
        return n == "function";
    default: // null, references and errors have no type name
        return false;
    }
}

bool anyItemNamesType(const Value& list, const Value& v)
{
    for (int p = 1; p <= list.size(); ++p) {
        if (namesType(list.at(p), v))
            return true;
    }
    return false;
}

namespace {

// ---- kinds ----

// "Type_Exclude": a list of type names the value must not have.
Value typeExclude(const Value& a, const Value& c, const Value& cur)
{
    if (!a.isList() || c.isNull() || c.isError())
        return c;
    return anyItemNamesType(a, c) ? cur : c;
}

// "Type_Include": a list of type names, one of which the value must have.
Value typeInclude(const Value& a, const Value& c, const Value& cur)
{
    if (!a.isList() || c.isNull() || c.isError())
        return c;
    return anyItemNamesType(a, c) ? c : cur;
}

// "Type": the one type name the value must have; null and errors pass.
Value type(const Value& a, const Value& c, const Value& cur)
{
    if (!a.isString() || c.isNull() || c.isError())
        return c;
    return namesType(a, c) ? c : cur;
}

// "Container_Type_Exclude": no item of a list value may have a listed type.
Value containerTypeExclude(const Value& a, const Value& c, const Value& cur)
{
    if (!a.isList() || !c.isList())
        return c;
    for (int p = 1; p <= c.size(); ++p) {
        if (anyItemNamesType(a, c.at(p)))
            return cur;
    }
    return c;
}

// "Container_Type_Include": every item of a list value must have a listed type.
Value containerTypeInclude(const Value& a, const Value& c, const Value& cur)
{
    if (!a.isList() || !c.isList())
        return c;
    for (int p = 1; p <= c.size(); ++p) {
        if (!anyItemNamesType(a, c.at(p)))
            return cur;
    }
    return c;
}

// ---- lists of values ----

// "Exclude": values the node refuses (compared with Value::compare, so 2
// and 2.0 are the same value).
Value exclude(const Value& a, const Value& c, const Value& cur)
{
    if (!a.isList() || c.isNull())
        return c;
    return a.indexOf(c, 1) > 0 ? cur : c;
}

// "Include": the only values the node accepts.
Value include(const Value& a, const Value& c, const Value& cur)
{
    if (!a.isList() || c.isNull())
        return c;
    return a.indexOf(c, 1) > 0 ? c : cur;
}

} // namespace

const StandardValidator kStandardValidators[11] = {
    {"Units", validateUnits},
    {"Type_Exclude", typeExclude},
    {"Type_Include", typeInclude},
    {"Type", type},
    {"Container_Type_Exclude", containerTypeExclude},
    {"Container_Type_Include", containerTypeInclude},
    {"Max", validateMax},
    {"Min", validateMin},
    {"Step", validateStep},
    {"Exclude", exclude},
    {"Include", include},
};

} // namespace kest
