#include "DeviceTestValues.h"
#include "DevtestEnvironment.h"

#include "device/DeviceInterface.h"

#include <gtest/gtest.h>

using namespace devtest;

namespace {

class ParameterUnits : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(environment.isValid()); }
    DevtestEnvironment environment;
    const QString devtest = QStringLiteral("devtest");
};

struct UnitsCase {
    const char* app;
    const char* name;
    const char* format;
    kest::Value units;
};

TEST_F(ParameterUnits, TheFormatsUnitUnlessTheUnitsAttributeIsAQuantity)
{
    const kest::Value fallback = quantity(1, "[V]");
    const UnitsCase cases[] = {
        // "alt" describes Freq without attributes: the format decides.
        {"alt", "Freq", "%.3f [Hz]", quantity(1, "[Hz]")},
        {"alt", "Freq", "%.1f [km*s^-2]", quantity(1, "[km*s^-2]")},
        {"alt", "Freq", "[Hz]", fallback},         // the bracket opens the format
        {"alt", "Freq", "%.3f []", fallback},      // no unit named
        {"alt", "Freq", "%.3f", fallback},         // none at all
        {"alt", "Freq", "%.3f [Hz] ", fallback},   // not at the end
        {"alt", "Freq", "%.3f [bogus]", fallback}, // no unit the core knows
        {"alt", "Nothing", "%.3f [Hz]", quantity(1, "[Hz]")},
        // "main" gives Freq the Units attribute 1 mHz, which wins.
        {"main", "Freq", "%.3f [Hz]", quantity(1, "[mHz]")},
        {"main", "Freq", "%.3f", quantity(1, "[mHz]")},
        // Mode's Units attribute is a text: ignored.
        {"main", "Mode", "%.3f [Hz]", quantity(1, "[Hz]")},
        {"main", "Mode", "%d", fallback},
        // Label's attributes are no map.
        {"main", "Label", "%s", fallback},
    };
    for (const UnitsCase& c : cases) {
        const kest::Value units = DeviceInterface::parameterUnits(
            devtest, QString::fromLatin1(c.app), QString::fromLatin1(c.name), fallback, QString::fromUtf8(c.format));
        EXPECT_TRUE(same(units, c.units)) << c.app << " " << c.name << " " << c.format << ": " << text(units);
    }
}

TEST_F(ParameterUnits, FormatAndNativeUnitsTakeOnlyTheirOwnKind)
{
    struct Case {
        const char* name;
        const char* format;        // parameterFormat with the fallback "%g"
        kest::Value nativeUnits;   // parameterNativeUnits with the fallback 1 V
        kest::Value unitAttribute; // parameterAttribute "Units"
    };
    const kest::Value volt = quantity(1, "[V]");
    const Case cases[] = {
        {"Freq", "%f.3[Hz]", quantity(1, "[Hz]"), quantity(1, "[mHz]")},
        {"Mode", "%g", volt, str("Hz")},        // attributes of the wrong kind
        {"Temp", "%g", volt, kest::Value()},    // no attributes
        {"Label", "%g", volt, kest::Value()},   // attributes that are no map
        {"Nothing", "%g", volt, kest::Value()}, // no descriptor
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(DeviceInterface::parameterFormat(devtest, "main", name, "%g"), QString::fromLatin1(c.format))
            << c.name;
        const kest::Value native = DeviceInterface::parameterNativeUnits(devtest, "main", name, volt);
        EXPECT_TRUE(same(native, c.nativeUnits)) << c.name << ": " << text(native);
        const kest::Value attribute = DeviceInterface::parameterAttribute(name, "Units", devtest, "main");
        EXPECT_TRUE(same(attribute, c.unitAttribute)) << c.name << ": " << text(attribute);
    }
    // Attribute names are exact.
    EXPECT_TRUE(DeviceInterface::parameterAttribute("Freq", "units", devtest, "main").isNull());
    // Attributes are read without the factory tag's variants.
    EXPECT_TRUE(DeviceInterface::parameterAttribute("Cal", "Units", devtest, "main").isNull());
}

} // namespace
