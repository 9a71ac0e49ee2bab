#pragma once
// A short exact text of a value for operator tables: it shows the word's
// representation, so an int32, an int48 and a double of the same number
// differ. i:7 int32, L:7 int48, d:7 double, E65 code-only error,
// E65'text' error with message, 'ab' string, [..] list, {k:v} map,
// date:<time>, v:<magnitude><unit> vector.

#include "core/units/Unit.h"
#include "core/value/Value.h"

#include <cstdio>
#include <string>

namespace fixtures {

inline std::string describe(const kest::Value& v)
{
    using kest::Value;
    char buf[64];
    if (!v.isBoxed()) {
        std::snprintf(buf, sizeof buf, "d:%.17g", v.number());
        return buf;
    }
    switch (v.tag()) {
    case Value::TagInt32:
        return "i:" + std::to_string(int32_t(v.lo()));
    case Value::TagInt48:
        return "L:" + std::to_string(v.toInt64(0));
    case Value::TagCodeError:
        return "E" + std::to_string(v.errorCode());
    case Value::TagError:
        return "E" + std::to_string(v.errorCode()) + "'" + v.errorMessage() + "'";
    case Value::TagString:
        return "'" + std::string(v.chars(), size_t(v.size())) + "'";
    case Value::TagDate:
        return "date:" + std::to_string(v.dateTime());
    case Value::TagList: {
        std::string s = "[";
        for (int i = 1; i <= v.size(); ++i)
            s += (i > 1 ? "," : "") + describe(v.at(i));
        return s + "]";
    }
    case Value::TagMap: {
        std::string s = "{";
        const Value keys = v.keys();
        for (int i = 1; i <= keys.size(); ++i)
            s += (i > 1 ? "," : "") + describe(keys.at(i)) + ":" + describe(v.get(keys.at(i)));
        return s + "}";
    }
    case Value::TagVector: {
        char text[kest::Unit::kMaxText + 1];
        v.vectorUnit().format(text);
        std::snprintf(buf, sizeof buf, "v:%.17g%s", v.vectorMagnitude(), text);
        return buf;
    }
    case Value::TagFunction:
        return "function";
    default:
        switch (v.type()) {
        case Value::TypeNull:
            return "null";
        case Value::TypeBoolean:
            return v.toBool(false) ? "true" : "false";
        default:
            return "ref";
        }
    }
}

} // namespace fixtures
