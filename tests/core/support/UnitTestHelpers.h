#pragma once
// Small helpers for the unit tests: units from text and back.

#include "core/units/Unit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace unit_test {

inline kest::Unit unitOf(const char* text)
{
    kest::Unit u;
    EXPECT_TRUE(kest::Unit::parse(text, int(std::strlen(text)), u)) << "test unit " << text;
    return u;
}

inline std::string textOf(const kest::Unit& u)
{
    char text[kest::Unit::kMaxText + 1];
    const int n = u.format(text);
    EXPECT_EQ(n, int(std::strlen(text)));
    return text;
}

} // namespace unit_test
