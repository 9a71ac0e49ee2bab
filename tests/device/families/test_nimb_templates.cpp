// Command templates and reply patterns of the chip-scale clocks: fields
// filled from the written value or a parameter, scaled and rounded, and
// captures taken from replies.

#include "DevtestEnvironment.h"

#include "device/DeviceConnection.h"
#include "device/ValueTable.h"
#include "device/families/NimbInterface.h"
#include "device/families/NimbParameter.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct NimbTemplates : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(environment.isValid());
        // Never opened: templates need parameters, not a line.
        connection.reset(DeviceConnection::create(QStringLiteral("127.0.0.1:9")));
        nimb = std::make_unique<NimbInterface>(QSharedPointer<ValueTable>::create(), connection.get(), "nimb", "clock",
                                               "nimb", false);
        // Vref has a descriptor in millivolts; A/B is a bare column.
        nimb->defineHeaderParameter(QStringLiteral("Vref"), QStringLiteral("150"), 0);
        nimb->defineHeaderParameter(QStringLiteral("A/B"), QStringLiteral("21"), 1);
    }
    void TearDown() override
    {
        nimb.reset();
        connection.reset();
    }

    DevtestEnvironment environment;
    std::unique_ptr<DeviceConnection> connection;
    std::unique_ptr<NimbInterface> nimb;
};

TEST_F(NimbTemplates, ExpandTemplateFillsAndScalesFields)
{
    const struct {
        const char* pattern;
        const char* value;
        const char* expected;
    } cases[] = {
        {"SET %=*1000%", "2.5", "SET 2500"},
        {"SET %=*0.4%", "2.5", "SET 1"},
        {"SET %=/3%", "2.5", "SET 0.833333"},
        {"SET %=/10i%", "25", "SET 3"},
        {"SET %=/10i%", "-25", "SET -3"},
        {"SET %=/10%", "25", "SET 2.500000"},
        {"Vref=%Vref%", "", "Vref=150"},
        {"Vref=%Vref*2%", "", "Vref=300"},
        {"Q %=%;", "", "Q ;"},
        {"X%Unknown%Y", "9", "XY"},
        {"X%%Y", "9", "XY"},
        {"SET %=*abc%", "7.25", "SET 7.25"},
        {"SET %=i%", "7", "SET "},
        {"%A/B*2%", "", "42"},
        {"SET %=", "5", "SET "},
        {"SET %=*2%", "high", "SET high"},
        {"plain", "5", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(nimb->expandTemplate(c.pattern, c.value), QByteArray(c.expected));
    }
}

TEST_F(NimbTemplates, MatchReplyCapturesNumbers)
{
    const struct {
        const char* pattern;
        const char* reply;
        bool matches;
        QStringList names;
        QStringList values;
    } cases[] = {
        {"OK", "OK", true, {}, {}},
        {"OK", "NO", false, {}, {}},
        {"OK", "OK,1", true, {}, {}},
        {"T=%Temp/100%;", "T=2150;", true, {"Temp"}, {"21.500000"}},
        {"T=%Temp/100%;", "T=21.5;", true, {"Temp"}, {"0.215000"}},
        {"T=%Temp/100i%", "T=2150", true, {"Temp"}, {"22"}},
        {"T=%Temp*2%", "T=2150", true, {"Temp"}, {"4300"}},
        {"[+]%Offset%", "+12", true, {"Offset"}, {"12"}},
        {"[+]%Offset%", "12", true, {"Offset"}, {"12"}},
        {"[+]%Offset%", "-12", true, {"Offset"}, {"-12"}},
        {"OK,%%", "OK,42", true, {""}, {"42"}},
        {"V=%%", "V=1e3", true, {""}, {"1e3"}},
        {"V=%%", "V=1.5e3", true, {""}, {"1.5"}},
        {"V=%%", "V=.5", true, {""}, {""}},
        {"%a%,%b%", "1,-2.5", true, {"a", "b"}, {"1", "-2.5"}},
        {"%a%,%b%", "1,x", true, {"a", "b"}, {"1", ""}},
        {"%a%,%b%x", "1,", true, {"a"}, {"1"}},
        {"T=%Temp%", "T=", true, {}, {}},
        {"anything", "", true, {}, {}},
        {"A[]B", "AB", false, {}, {}},
        {"A[B", "AB", false, {}, {}},
        {"A%B", "AC", false, {}, {}},
        {"A[B]", "A[B]", true, {}, {}},
        {"%x/abc%", "12", true, {"x"}, {"12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.reply);
        QStringList names;
        QStringList values;
        EXPECT_EQ(
            NimbInterface::matchReply(QString::fromLatin1(c.reply), QString::fromLatin1(c.pattern), names, values),
            c.matches);
        if (c.matches) {
            EXPECT_EQ(names, c.names);
            EXPECT_EQ(values, c.values);
        }
    }
}

TEST_F(NimbTemplates, ColumnDescriptorsAndRedefinition)
{
    // The descriptor gives the unit: 150 on the line is 0.15 V.
    const kest::Value vref = nimb->headerValue(QStringLiteral("Vref"));
    kest::Unit volt;
    ASSERT_TRUE(kest::Unit::parse("[V]", 3, volt));
    double volts = 0;
    ASSERT_TRUE(vref.magnitudeIn(volt, &volts));
    EXPECT_NEAR(volts, 0.15, 1e-12);
    // A column without descriptor is named after its header; defining it
    // again leaves one parameter, under the new name only.
    nimb->defineHeaderParameter(QStringLiteral("LaserI"), QStringLiteral("1.25"), 2);
    EXPECT_TRUE(nimb->parametersByName().contains(QStringLiteral("LaserCurrent")));
    nimb->defineHeaderParameter(QStringLiteral("Vref"), QStringLiteral("7"), 0);
    nimb->defineHeaderParameter(QStringLiteral("Vref"), QStringLiteral("8"), 0);
    int vrefs = 0;
    for (NimbParameter* parameter : nimb->parametersByName())
        vrefs += parameter->header == QLatin1String("Vref") ? 1 : 0;
    EXPECT_EQ(vrefs, 1);
    // A virtual entry that is no map, or has no variant for the unit's
    // tags, defines nothing.
    nimb->defineHeaderParameter(QStringLiteral("Ghost"), QString(), -1);
    nimb->defineHeaderParameter(QStringLiteral("Elsewhere"), QString(), -1);
    EXPECT_EQ(nimb->parameterByHeader(QStringLiteral("Ghost")), nullptr);
    EXPECT_EQ(nimb->parameterByHeader(QStringLiteral("Elsewhere")), nullptr);
    // A bare column of the same name is still defined.
    nimb->defineHeaderParameter(QStringLiteral("Ghost"), QStringLiteral("4"), 3);
    EXPECT_NE(nimb->parameterByHeader(QStringLiteral("Ghost")), nullptr);
}

} // namespace
