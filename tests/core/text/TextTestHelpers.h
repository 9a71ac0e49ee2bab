#pragma once
// Helpers for the tests of the value text forms and the formatters.

#include "tests/core/support/LocaleTestHelpers.h"
#include "tests/core/support/UnitTestHelpers.h"
#include "tests/core/support/ValueFixtures.h"
#include "core/text/Format.h"
#include "core/io/String_Stream.h"
#include "core/units/Unit.h"
#include "core/value/Value.h"

#include <gtest/gtest.h>

#include <string>

namespace text_test {

using kest::Value;

inline std::string printed(const Value& v)
{
    kest::String_Stream s(0);
    v.print(s);
    EXPECT_TRUE(s.isGood());
    return std::string(s.text(), size_t(s.length()));
}

inline std::string serialized(const Value& v)
{
    kest::String_Stream s(0);
    v.serialize(s);
    EXPECT_TRUE(s.isGood());
    return std::string(s.text(), size_t(s.length()));
}

// A vector of a magnitude in a unit given as text ("[mV]").
inline Value vec(double magnitude, const char* unitText)
{
    return Value::makeVector(magnitude, unit_test::unitOf(unitText));
}

inline std::string formatted(std::initializer_list<Value> args)
{
    const Value r = kest::format(int(args.size()), args.begin());
    EXPECT_TRUE(r.isString()) << "format gave no string";
    return fixtures::bytes(r);
}

using locale_test::withDecimalComma;

} // namespace text_test
