// Nimb parameters: what a telemetry column or a device-database descriptor
// makes of them, and the conversions between device text and values.

#include "device/families/NimbParameter.h"

#include "qtvalue/QtValue.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

kest::Unit unit(const char* text)
{
    kest::Unit u;
    EXPECT_TRUE(kest::Unit::parse(text, int(std::strlen(text)), u)) << text;
    return u;
}

kest::Value text(const char* s) { return kest::Value::fromStatic(s); }

kest::Value list(std::initializer_list<const char*> items)
{
    kest::Value l = kest::Value::makeList(int(items.size()));
    for (const char* item : items)
        l.append(text(item), false);
    return l;
}

kest::Value descriptor(std::initializer_list<std::pair<const char*, kest::Value>> entries)
{
    kest::Value map = kest::Value::makeMap();
    for (const auto& [key, item] : entries)
        map.set(text(key), item, false);
    return map;
}

// A quantity's magnitude in the unit, or NaN for anything else.
double in(const kest::Value& value, const char* unitText)
{
    double d = 0;
    if (!value.isVector() || !value.magnitudeIn(unit(unitText), &d))
        return std::nan("");
    return d;
}

TEST(NimbParameter, ColumnsReadTheirHeaderAndFirstValue)
{
    struct Case {
        const char* header;
        const char* value;
        QByteArray name;
        bool timeSeries;
        int base;
        QString format;
        const char* unitText; // the value's unit; null for a plain value
        double number;        // the value (in that unit)
    };
    const Case cases[] = {
        {"Temp(mdegC)", "512", "TempmdegC", true, 10, "", "[mdC]", 512},
        {"Delay_ns", "12.5", "Delay_ns", true, 10, "", nullptr, 12.5},
        {"Voltage_mV", "330", "Voltage_mV", true, 10, "", "[mV]", 330},
        {"Status", "0x1A", "Status", true, 16, "0x%X", nullptr, 26},
        {"Reg", "ABC123", "Reg", true, 16, "%X", nullptr, 0xABC123},
        {"Temp (0.01degC)", "4500", "Temp_001degC", true, 10, "", "[dC]", 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        NimbParameter p(nullptr, QString::fromLatin1(c.header), 3, QString::fromLatin1(c.value));
        EXPECT_EQ(p.definition.name, c.name);
        EXPECT_EQ(p.definition.timeSeries, c.timeSeries);
        EXPECT_FALSE(p.definition.isPrivate);
        EXPECT_TRUE(p.definition.readonly);
        EXPECT_EQ(p.base, c.base);
        EXPECT_EQ(p.definition.format, c.format);
        if (c.unitText) {
            EXPECT_NEAR(in(p.definition.value, c.unitText), c.number, 1e-9);
        } else {
            ASSERT_TRUE(p.definition.value.isNumber());
            EXPECT_DOUBLE_EQ(p.definition.value.number(), c.number);
        }
    }
}

TEST(NimbParameter, ColumnThatIsNoNumberIsPrivateText)
{
    NimbParameter p(nullptr, QStringLiteral("SN"), 2, QStringLiteral("1234-5678"));
    EXPECT_TRUE(p.definition.isPrivate);
    EXPECT_FALSE(p.definition.timeSeries);
    EXPECT_TRUE(p.rawArchetype.isString());
    EXPECT_EQ(QtValue::toByteArray(p.definition.value), "1234-5678");
}

TEST(NimbParameter, DashesReadAsZeroAndGarbageFails)
{
    NimbParameter p(nullptr, QStringLiteral("Voltage_mV"), 1, QStringLiteral("330"));
    kest::Value out = kest::Value(int32_t(7));
    ASSERT_TRUE(p.parseValue(" --", out));
    EXPECT_DOUBLE_EQ(in(out, "[mV]"), 0);
    kest::Value kept = kest::Value(int32_t(7));
    EXPECT_FALSE(p.parseValue("abc", kept));
    EXPECT_EQ(kept.roundToInt(), 7);
}

TEST(NimbParameter, DescriptorsSetBaseFormatAndWriting)
{
    struct Case {
        const char* what;
        kest::Value descriptor;
        int base;
        QString format;
        bool readonly;
        QByteArray setCommand;
    };
    const Case cases[] = {
        {"base 16 without format", descriptor({{"base", kest::Value(int32_t(16))}}), 16, "0x%X", true, ""},
        {"base 12", descriptor({{"base", kest::Value(int32_t(12))}}), 10, "", true, ""},
        {"base 16 with format", descriptor({{"base", kest::Value::fromDouble(16.2)}, {"format", text("%04X")}}), 16,
         "%04X", true, ""},
        {"set of one item", descriptor({{"set", list({"S%=%"})}}), 10, "", true, ""},
        {"set of two items", descriptor({{"set", list({"S%=%", "OK"})}}), 10, "", false, "S%=%"},
        {"set, read-only", descriptor({{"set", list({"S%=%", "OK"})}, {"readonly", kest::Value(true)}}), 10, "", true,
         "S%=%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NimbParameter p(nullptr, QStringLiteral("Level"), c.descriptor);
        EXPECT_EQ(p.base, c.base);
        EXPECT_EQ(p.definition.format, c.format);
        EXPECT_EQ(p.definition.readonly, c.readonly);
        EXPECT_EQ(p.setCommand, c.setCommand);
        EXPECT_EQ(p.definition.name, "Level");
    }
}

TEST(NimbParameter, ValuesBecomeDeviceText)
{
    const kest::Value milliVolt = kest::Value::makeVector(0.001, unit("[V]"));
    const struct {
        const char* what;
        kest::Value archetype;
        int base;
        kest::Value value;
        QByteArray text; // empty: formatValue fails
    } cases[] = {
        {"volts", milliVolt, 10, kest::Value::makeVector(0.25, unit("[V]")), "250"},
        {"millivolts", milliVolt, 10, kest::Value::makeVector(250, unit("[mV]")), "250"},
        {"seconds", milliVolt, 10, kest::Value::makeVector(3, unit("[s]")), ""},
        {"fraction", kest::Value(int32_t(1)), 10, kest::Value::fromDouble(1.25), "1.25"},
        {"hexadecimal", kest::Value(int32_t(1)), 16, kest::Value(int32_t(26)), "1a"},
        {"half away from zero", kest::Value(int32_t(1)), 16, kest::Value::fromDouble(-2.5), "-3"},
        {"text for a number", kest::Value(int32_t(1)), 10, text("5"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NimbParameter p(nullptr, QStringLiteral("Level"),
                        descriptor({{"archetype", c.archetype}, {"base", kest::Value(int32_t(c.base))}}));
        QByteArray out = "untouched";
        const bool ok = p.formatValue(c.value, out);
        EXPECT_EQ(ok, !c.text.isEmpty());
        if (ok) {
            EXPECT_EQ(out, c.text);
        }
    }
}

TEST(NimbParameter, NamesComeFromTheHeader)
{
    const struct {
        const char* header;
        QByteArray name;
    } cases[] = {
        {"1PPS", "1PPS"},           {"__x", "x"},
        {"#", "Column9"},           {"Temp (degC)", "Temp_degC"},
        {"Temp(degC)", "TempdegC"}, {"Phase_ns", "Phase_ns"},
    };
    for (const auto& c : cases) {
        NimbParameter p(nullptr, QString::fromLatin1(c.header), 9, QStringLiteral("x-y"));
        EXPECT_EQ(p.identifierFromHeader(), c.name) << c.header;
    }
}

} // namespace
