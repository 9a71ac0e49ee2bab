// Number text: numbers and vectors read from text, in every process locale.
#include "tests/core/support/LocaleTestHelpers.h"
#include "tests/core/support/UnitTestHelpers.h"

#include "core/value/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using kest::Value;
using unit_test::textOf;

namespace {

enum Kind { Null, Int32, Int48, Double, Vector };

struct Case {
    std::string text;
    int length; // passed as is; 0 or less means strlen
    Kind kind;
    double number;
    const char* unit; // vectors only
};

const std::string k62 = std::string(60, ' ') + "42"; // the longest number text
const std::string k63 = std::string(61, ' ') + "42";

const Case kCases[] = {
    {"42", 0, Int32, 42, nullptr},
    {"3000000000", 0, Int48, 3000000000.0, nullptr},
    {"2.5", 0, Double, 2.5, nullptr},
    {"1e300", 0, Double, 1e300, nullptr},
    {"12abc", 0, Int32, 12, nullptr},
    {"1.5[mV]", 0, Vector, 1.5, "[mV]"},
    {"7[]", 0, Int32, 7, nullptr},
    {"7[xyz]", 0, Null, 0, nullptr},
    {"", 0, Null, 0, nullptr},
    {k63, 0, Null, 0, nullptr},
    {k63, 63, Null, 0, nullptr},
    {k62, 0, Int32, 42, nullptr},
    {"nan", 0, Null, 0, nullptr},
    {"-NaN", 0, Null, 0, nullptr},
    {"nan[m]", 0, Null, 0, nullptr},
    {"inf", 0, Double, INFINITY, nullptr},
    {"-Infinity", 0, Double, -INFINITY, nullptr},
    {"inf[Hz]", 0, Vector, INFINITY, "[Hz]"},
    {"0x1F", 0, Int32, 31, nullptr},
    {"0x1.8p1", 0, Int32, 3, nullptr},
    {"0x1.4p1", 0, Double, 2.5, nullptr},
    {"  -17", 0, Int32, -17, nullptr},
    {"+5", 0, Int32, 5, nullptr},
    {"-0", 0, Int32, 0, nullptr},
    {"-0.0", 0, Int32, 0, nullptr},
    {"3.25", 0, Double, 3.25, nullptr},
    {"1,5", 0, Int32, 1, nullptr}, // a comma is no decimal point here
    {"2147483647", 0, Int32, 2147483647.0, nullptr},
    {"-2147483648", 0, Int32, -2147483648.0, nullptr},
    {"2147483648", 0, Int48, 2147483648.0, nullptr},
    {"140737488355327", 0, Int48, 140737488355327.0, nullptr},
    {"-140737488355328", 0, Int48, -140737488355328.0, nullptr},
    {"140737488355328", 0, Double, 140737488355328.0, nullptr},
    {"-140737488355329", 0, Double, -140737488355329.0, nullptr},
    {"1e-3[V]", 0, Vector, 0.001, "[V]"},
    {"-2.5e3[km*s^-1]", 0, Vector, -2500, "[km*s^-1]"},
    {"1.5 [mV]", 0, Double, 1.5, nullptr}, // not bracketed straight after: ignored
    {"1.5[mV", 0, Double, 1.5, nullptr},
    {"2[km]x", 0, Int32, 2, nullptr},
    {"abc", 0, Null, 0, nullptr},
    {"[m]", 0, Null, 0, nullptr},
    {".", 0, Null, 0, nullptr},
    {"-", 0, Null, 0, nullptr},
    {"123456", 3, Int32, 123, nullptr}, // the length counts, not the NUL
    {"1.5[mV]junk", 7, Vector, 1.5, "[mV]"},
    {"42", -5, Int32, 42, nullptr},
};

void checkAll()
{
    for (const Case& c : kCases) {
        const Value v = Value::parseNumber(c.text.c_str(), c.length);
        const std::string label = "\"" + c.text + "\" length " + std::to_string(c.length);
        switch (c.kind) {
        case Null:
            EXPECT_TRUE(v.isNull()) << label;
            break;
        case Int32:
            EXPECT_EQ(v.tag(), Value::TagInt32) << label;
            EXPECT_EQ(v.number(), c.number) << label;
            break;
        case Int48:
            EXPECT_EQ(v.tag(), Value::TagInt48) << label;
            EXPECT_EQ(v.number(), c.number) << label;
            break;
        case Double:
            EXPECT_FALSE(v.isBoxed()) << label;
            EXPECT_EQ(v.number(), c.number) << label;
            break;
        case Vector:
            ASSERT_TRUE(v.isVector()) << label;
            EXPECT_EQ(v.vectorMagnitude(), c.number) << label;
            EXPECT_EQ(textOf(v.vectorUnit()), c.unit) << label;
            break;
        }
    }
    EXPECT_TRUE(Value::parseNumber(nullptr, 0).isNull());
    EXPECT_TRUE(Value::parseNumber(nullptr, 5).isNull());
    // -0 reads as the int32 0 itself, not as a negative zero.
    EXPECT_EQ(Value::parseNumber("-0", 0).word(), Value(int32_t(0)).word());
}

TEST(NumberText, ParsesInTheClassicLocale) { checkAll(); }

// A GUI process takes LC_NUMERIC from its environment: a German one must
// read number text exactly the same.
TEST(NumberText, ParsesTheSameUnderAGermanLocale)
{
    if (!locale_test::withDecimalComma([] {
            // The locale is really in force: the plain conversion now stops at the point.
            EXPECT_EQ(std::strtod("3.25", nullptr), 3.0);
            EXPECT_EQ(std::strtod("3,25", nullptr), 3.25);
            checkAll();
        }))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (package locales)";
}

} // namespace
