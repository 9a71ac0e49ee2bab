#pragma once
// A GUI process takes LC_NUMERIC from its environment; the number texts of
// values and streams must not follow it. This runs a test body under a
// locale whose decimal point is a comma.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace locale_test {

// Runs body with LC_NUMERIC set to de_DE.UTF-8, restoring the locale
// afterwards however the body ends. False, with nothing run, when that
// locale is not installed.
template <class Body>
bool withDecimalComma(Body body)
{
    struct Restore {
        std::string saved;
        ~Restore() { std::setlocale(LC_NUMERIC, saved.c_str()); }
    } restore{std::setlocale(LC_NUMERIC, nullptr)};
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        return false;
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5") << "the locale must really use a decimal comma";
    body();
    return true;
}

} // namespace locale_test
