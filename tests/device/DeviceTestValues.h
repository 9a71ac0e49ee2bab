#pragma once

// Small value makers and printers for the device tests.

#include "core/units/Unit.h"
#include "core/value/Value.h"
#include "qtvalue/QtValue.h"

#include <QString>

#include <cstring>
#include <initializer_list>
#include <utility>

namespace devtest {

inline kest::Value str(const char* text) { return kest::Value::makeString(text); }

inline kest::Value num(int n) { return kest::Value(int32_t(n)); }

// A quantity of a bracketed unit ("[Hz]"); null when the unit does not parse.
inline kest::Value quantity(double magnitude, const char* unit)
{
    kest::Unit parsed;
    if (!kest::Unit::parse(unit, int(std::strlen(unit)), parsed))
        return kest::Value();
    return kest::Value::makeVector(magnitude, parsed);
}

// A map of text keys.
inline kest::Value map(std::initializer_list<std::pair<const char*, kest::Value>> items)
{
    kest::Value result = kest::Value::makeMap();
    for (const auto& [key, item] : items)
        result.set(str(key), item, false);
    return result;
}

inline bool same(const kest::Value& a, const kest::Value& b) { return kest::Value::compare(a, b) == 0; }

// Like same, but two errors (which never compare equal) match by code and
// message.
inline bool sameResult(const kest::Value& a, const kest::Value& b)
{
    if (a.isError() || b.isError())
        return a.isError() && b.isError() && a.errorCode() == b.errorCode() &&
               std::strcmp(a.errorMessage(), b.errorMessage()) == 0;
    return same(a, b);
}

// What a failed comparison prints.
inline std::string text(const kest::Value& value) { return QtValue::toDisplayString(value).toStdString(); }

} // namespace devtest
