// How columns of imported text files become series: header units, parameter
// names, the numeric test and the device database's column mapping.

#include "device/DeviceServices.h"
#include "qtvalue/QtValue.h"
#include "session/ImportColumn.h"
#include "tagdb/TagDB.h"
#include "tests/session/TelemetryFileTesting.h"

#include <gtest/gtest.h>

using namespace telemetryfiles;

namespace {

// Formats a unit into a buffer one larger than Unit::kMaxText. Results look like "[mV]", and "[]"
// when there is no unit.
QString unitText(const kest::Unit& u)
{
    char text[kest::Unit::kMaxText + 1];
    u.format(text);
    return QString::fromLatin1(text);
}

// A device database with column mappings for comma-separated and phase
// data files, installed for the test's lifetime.
class MappingServices : public DeviceServices
{
public:
    // Builds two "importing.columns" entries, one tagged ext=csv and one tagged ext=phd. Each maps
    // a column header to a record with archetype, parameter and units. The services then install
    // themselves, keeping the previous ones for the destructor to restore.
    MappingServices()
    {
        kest::Value csv = kest::Value::makeMap();
        kest::Value status = kest::Value::makeMap();
        // This mapping names the parameter and unit and overrides the header and the first value.
        // Header "abc" with the non-numeric value "abc" still becomes DeviceStatus in [mA].
        status.set(key("archetype"), kest::Value(int32_t(0)), true);
        status.set(key("parameter"), QtValue::fromString(QStringLiteral("DeviceStatus")), true);
        status.set(key("units"), kest::Value::makeVector(1, unit("[mA]")), true);
        csv.set(key("abc"), status, true);
        // Units without a parameter: the column is left out, yet its unit [V] still applies.
        kest::Value noName = kest::Value::makeMap();
        noName.set(key("units"), kest::Value::makeVector(1, unit("[V]")), true);
        csv.set(key("Skipped"), noName, true);
        // A string archetype makes the column text, and it is left out.
        kest::Value text = kest::Value::makeMap();
        text.set(key("archetype"), QtValue::fromString(QStringLiteral("x")), true);
        text.set(key("parameter"), QtValue::fromString(QStringLiteral("Label")), true);
        csv.set(key("Label"), text, true);
        m_db.add("", "importing.columns", {{"ext", "csv"}}, csv);
        kest::Value phd = kest::Value::makeMap();
        kest::Value phase = kest::Value::makeMap();
        phase.set(key("parameter"), QtValue::fromString(QStringLiteral("PhaseDiff")), true);
        phd.set(key("abc"), phase, true);
        m_db.add("", "importing.columns", {{"ext", "phd"}}, phd);
        // install returns the services it replaces, so the destructor can put them back for later
        // tests.
        m_previous = DeviceServices::install(this);
    }
    ~MappingServices() override { DeviceServices::install(m_previous); }
    const TagDB& tagDB() const override { return m_db; }

private:
    TagDB m_db;
    DeviceServices* m_previous = nullptr;
};

} // namespace

// Header units in brackets or parentheses are taken off the name, and a factor before a unit
// scales the archetype: "(0.1mv)" gives [mV] with magnitude 0.1. When the header yields no usable
// name, the column becomes "Column" plus index+1, so index 3 gives Column4. Non-numeric first
// values ("cafe", "abc") leave the column out, while "---", "1F" and "0x1f" do not.
TEST(ImportColumn, ColumnsFromHeadersValuesAndMapping)
{
    MappingServices services;
    const struct {
        const char* kind;
        int index;
        const char* header;
        const char* first;
        const char* parameter; // "" when the column is left out
        int valueType;
        const char* units;
        double magnitude; // of the archetype, when it is a vector
    } cases[] = {
        {"csv", 0, "Voltage (mV)", "1.5", "Voltage", 4, "[mV]", 1.0},
        {"csv", 1, "Freq [Hz]", "10e6", "Freq", 4, "[Hz]", 1.0},
        {"csv", 2, "Temp(degC)", "21", "Temp", 4, "[dC]", 1.0},
        {"csv", 3, "EFC (0.1mv)", "5", "EFC", 4, "[mV]", 0.1},
        {"csv", 4, "Phase (ns)", "1", "Phase_ns", 3, "[]", 0},
        {"csv", 5, "10MHz Out", "1", "P10MHz_Out", 3, "[]", 0},
        {"csv", 6, "_offset", "1", "offset", 3, "[]", 0},
        {"csv", 3, "#%&!", "1", "Column4", 3, "[]", 0},
        {"csv", 7, "Missing", "---", "Missing", 3, "[]", 0},
        {"csv", 8, "Hex", "1F", "Hex", 3, "[]", 0},
        {"csv", 8, "Hex", "0x1f", "Hex", 3, "[]", 0},
        {"csv", 8, "Word", "cafe", "", 6, "[]", 0},
        {"csv", 9, "Text", "abc", "", 6, "[]", 0},
        {"csv", 10, "abc", "abc", "DeviceStatus", 3, "[mA]", 0},
        {"csv", 11, "Skipped", "1", "", 3, "[V]", 0},
        {"csv", 12, "Label", "1", "", 6, "[]", 0},
        {"csv", 13, "Level (0.001mdegc)", "1", "Level_0001mdegc", 3, "[]", 0},
        {"csv", 14, "Mode mdeg", "1", "Mode", 4, "[mdC]", 1.0},
        {"csv", 15, "Offset (0.25)", "1", "Offset_025", 3, "[]", 0},
        {"phd", 0, "abc", "1", "PhaseDiff", 3, "[]", 0},
        {"phd", 1, "Skipped", "1", "Skipped", 3, "[]", 0}, // the csv mapping does not apply
    };
    for (const auto& c : cases) {
        // The same index and first value are reused across rows, and each call depends only on the
        // arguments given.
        const ImportColumn column = ImportColumn::forFile(QString::fromLatin1(c.kind), c.index, c.header, c.first);
        EXPECT_EQ(column.index, c.index) << c.header;
        EXPECT_EQ(column.header, QString::fromUtf8(c.header));
        EXPECT_EQ(column.parameter, QString::fromUtf8(c.parameter)) << c.header;
        // A string archetype is scored as 6 here, so one integer can be compared for text and
        // numeric columns alike.
        const int type = column.archetype.isString() ? 6 : column.valueType();
        EXPECT_EQ(type, c.valueType) << c.header;
        EXPECT_EQ(unitText(column.unit()), QString::fromLatin1(c.units)) << c.header;
        // nativeUnits is a vector even when the unit is "[]".
        EXPECT_TRUE(column.nativeUnits.isVector()) << c.header;
        // A magnitude of 0 in the table means it is not checked. Only rows with a parsed unit
        // carry the vector's scale.
        if (c.magnitude != 0) {
            EXPECT_DOUBLE_EQ(column.archetype.vectorMagnitude(), c.magnitude) << c.header;
        }
    }
}

// position is the index where the unit text starts, at its bracket: "Voltage (mV)" gives 8 and
// "Freq [Hz]" gives 5. It is -1 when no unit is recognised, as with a bare factor, an unclosed
// parenthesis, an overlong number or an unknown unit. "MV" reads as [mV].
TEST(ImportColumn, HeaderUnitsAndTheirPosition)
{
    const struct {
        const char* text;
        int position;
        const char* unit;
    } cases[] = {
        {"Voltage (mV)", 8, "[mV]"}, {"Freq [Hz]", 5, "[Hz]"}, {"Acc [m*s^-2]", 4, "[m*s^-2]"},
        {"X (MV)", 2, "[mV]"},       {"ab", -1, ""},           {"a (0.5)", -1, ""},
        {"Tuning (V", -1, ""},       {"NoUnit", -1, ""},       {"Temp (123456789)", -1, ""},
        {"T (0.1)", -1, ""},         {"T (0.1[s])", 2, "[s]"}, {"Level (0.001mdegc)", -1, ""},
    };
    for (const auto& c : cases) {
        // Starting at 99 shows that every call writes position, including -1 when nothing is
        // found.
        int position = 99;
        const kest::Value v = ImportColumn::parseHeaderUnit(QString::fromUtf8(c.text), position, kest::Value());
        EXPECT_EQ(position, c.position) << c.text;
        EXPECT_EQ(v.isVector() ? unitText(v.vectorUnit()) : QString(), QString::fromLatin1(c.unit)) << c.text;
    }
    kest::Unit u;
    // "ns" is rejected, while "UA" is accepted and formatted as micro-amperes, the same case
    // folding seen with "MV".
    EXPECT_FALSE(ImportColumn::parseUnitText(QStringLiteral("ns"), u));
    EXPECT_TRUE(ImportColumn::parseUnitText(QStringLiteral("UA"), u));
    EXPECT_EQ(unitText(u), QStringLiteral("[uA]"));
}
