#pragma once
// Helpers for the tests of the value text forms and the formatters.

#include "ValueFixtures.h"
#include "core/Format.h"
#include "core/String_Stream.h"
#include "core/Unit.h"
#include "core/Value.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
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

inline kest::Unit unit(const char* text)
{
    kest::Unit u;
    EXPECT_TRUE(kest::Unit::parse(text, int(std::strlen(text)), u)) << "test unit " << text;
    return u;
}

// A vector of a magnitude in a unit given as text ("[mV]").
inline Value vec(double magnitude, const char* unitText)
{
    return Value::makeVector(magnitude, unit(unitText));
}

inline std::string formatted(std::initializer_list<Value> args)
{
    const Value r = kest::format(int(args.size()), args.begin());
    EXPECT_TRUE(r.isString()) << "format gave no string";
    return fixtures::bytes(r);
}

// Runs body with LC_NUMERIC set to a locale whose decimal point is a comma,
// restoring the locale afterwards. False when that locale is missing.
template <class Body> bool withDecimalComma(Body body)
{
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        return false;
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5") << "the locale must really use a decimal comma";
    body();
    std::setlocale(LC_NUMERIC, saved.c_str());
    return true;
}

} // namespace text_test
