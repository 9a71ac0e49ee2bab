// The T3 interface's parameters, writes, polls and raw commands against its
// simulated unit.

#include "DeviceTestValues.h"
#include "T3Rig.h"

#include "core/value/Status.h"
#include "device/ParameterDefinition.h"

#include <gtest/gtest.h>

namespace {

using devtest::quantity;
using devtest::same;
using devtest::str;
using devtest::text;

// Millivolts; millivolts read-only; millivolts writable at factory level
// only; a 16-bit field; a boolean; seconds; a code without a unit.
const QStringList kParameters{"--set", "param.30=Rail,1250,7168",  "--set", "param.31=Locked,5,7172",
                              "--set", "param.32=Trim,7,7170",     "--set", "param.33=Flags,5,27648",
                              "--set", "param.34=Enabled,1,17408", "--set", "param.35=Gate,2,5120",
                              "--set", "param.36=Odd,3,64512"};

// If the name is missing, this records a non-fatal failure and returns a default definition, so
// the caller's checks still run and report.
ParameterDefinition definitionOf(const T3Rig& rig, const char* name)
{
    ParameterDefinition definition;
    EXPECT_TRUE(rig.parameters.findParameter(QString::fromLatin1(name), definition)) << name;
    return definition;
}

TEST(T3Parameters, UnitCodesAndAttributeBitsShapeTheDefinitions)
{
    T3Rig rig;
    ASSERT_TRUE(rig.open(kParameters)) << rig.error().toStdString();
    struct Expected {
        const char* name;
        int valueType;
        const char* value;
        bool readonly;
        const char* format;
    };
    // Status is not among the simulator options but is still expected, with value 0 and the same
    // time-series and public marks as the others.
    const Expected cases[] = {
        {"Rail", kest::Value::TypeVector, "1250[mV]", false, "%.4f [V]"}, // format from the pack
        {"Locked", kest::Value::TypeVector, "5[mV]", true, ""},
        {"Trim", kest::Value::TypeVector, "7[mV]", true, ""}, // bit 1 below factory level
        {"Flags", kest::Value::TypeNumber, "5", false, "%d"},
        {"Enabled", kest::Value::TypeBoolean, "true", false, "%B"},
        {"Gate", kest::Value::TypeVector, "2[s]", false, ""},
        {"Odd", kest::Value::TypeNumber, "3", false, ""},
        {"Status", kest::Value::TypeNumber, "0", false, ""},
    };
    for (const Expected& c : cases) {
        const ParameterDefinition definition = definitionOf(rig, c.name);
        EXPECT_EQ(definition.valueType, c.valueType) << c.name;
        EXPECT_EQ(text(rig.value(c.name)), c.value) << c.name;
        EXPECT_EQ(definition.readonly, c.readonly) << c.name;
        EXPECT_EQ(definition.format.toStdString(), c.format) << c.name;
        EXPECT_TRUE(definition.timeSeries) << c.name;
        EXPECT_FALSE(definition.isPrivate) << c.name;
    }
}

TEST(T3Parameters, DecodesEveryUnitCode)
{
    // Pairs of attribute word and expected unit text, where an empty string means no unit. 0x1C07
    // differs from 0x1C00 only in its lowest three bits and must give the same unit.
    const std::pair<int, const char*> cases[] = {
        {0x0400, "[ps]"},      {0x1C00, "[mV]"},  {0x2800, "[mdC]"}, {0x3800, "[kHz]"},
        {0x4C00, "[mm*s^-1]"}, {0x6000, "[udC]"}, {0x7800, "[mW]"},  {0x4400, ""},
        {0x6800, ""},          {0xFC00, ""},      {0x1C07, "[mV]"},
    };
    for (const auto& [attributes, expected] : cases) {
        // Zero-filled with room for the terminator, so an empty unit, which is never formatted,
        // compares as "".
        char buffer[kest::Unit::kMaxText + 1] = {};
        const kest::Unit unit = T3Interface::decodeUnit(attributes);
        if (!unit.isEmpty())
            unit.format(buffer);
        EXPECT_STREQ(buffer, expected) << std::hex << attributes;
    }
}

TEST(T3Parameters, AFactoryLoginMakesBitOneWritable)
{
    T3Rig rig;
    // Must be set before open so that the login during initialization reaches level 2.
    rig.values->setValue(QStringLiteral("connection.useFactoryMode"), kest::Value(true));
    QStringList options = kParameters;
    options << "--secret"
            << "2=invented-factory-secret";
    ASSERT_TRUE(rig.open(options)) << rig.error().toStdString();
    ASSERT_EQ(rig.device->authLevel(), 2);
    // At level 2 Trim becomes writable while Locked stays read-only.
    EXPECT_FALSE(definitionOf(rig, "Trim").readonly);
    EXPECT_TRUE(definitionOf(rig, "Locked").readonly);
}

struct WriteCase {
    const char* name;
    kest::Value written;
    QStringList sent; // the "set" arguments, empty: nothing sent
    // Text of both the returned value and the stored value after the write.
    const char* after;
};

TEST(T3Writes, ConvertsToTheUnitsUnitOrSendsNothing)
{
    // 1.5 V goes out as 1500 in the rail's millivolts. A bare 7 is taken as millivolts already.
    // Writing 1.25 V equals the current 1250 mV, so nothing is sent.
    const WriteCase cases[] = {
        {"Rail", quantity(1.5, "[V]"), {"30", "1500"}, "1500[mV]"},
        {"Rail", devtest::num(7), {"30", "7"}, "7[mV]"},
        {"Rail", str("1.5 V"), {}, "1250[mV]"},          // a text is not sent
        {"Rail", quantity(2, "[s]"), {}, "1250[mV]"},    // another dimension
        {"Rail", quantity(1.25, "[V]"), {}, "1250[mV]"}, // the unit has it already
        {"Enabled", kest::Value(false), {"34", "0"}, "false"},
    };
    for (const WriteCase& c : cases) {
        // A fresh rig for each case, so every write starts from Rail at 1250 mV.
        T3Rig rig;
        ASSERT_TRUE(rig.open(kParameters)) << rig.error().toStdString();
        const kest::Value result = rig.device->setValue(QString::fromLatin1(c.name), c.written);
        const QList<T3Rig::Request> requests = rig.requestsSinceLastLook();
        QStringList sent;
        // Keeps the arguments of the last "set" request. It stays empty when no "set" went out.
        for (const T3Rig::Request& request : requests) {
            if (request.command == QLatin1String("set"))
                sent = request.arguments;
        }
        EXPECT_EQ(sent, c.sent) << c.name << " " << text(c.written);
        EXPECT_EQ(text(result), c.after) << c.name << " " << text(c.written);
        EXPECT_EQ(text(rig.value(c.name)), c.after) << c.name;
    }
}

TEST(T3Writes, ARefusedWriteGivesTheDevicesError)
{
    T3Rig rig;
    ASSERT_TRUE(rig.open(kParameters));
    const kest::Value result = rig.device->setValue(QStringLiteral("Locked"), quantity(9, "[mV]"));
    EXPECT_EQ(result.errorCode(), kest::StatusReadonlyParameter);
    EXPECT_EQ(text(rig.value("Locked")), "5[mV]");
    // An unknown name gives a null value, not an error.
    EXPECT_TRUE(rig.device->setValue(QStringLiteral("Nobody"), kest::Value(int32_t(1))).isNull());
}

TEST(T3Polls, ChangesReportedByTheUnitArePublished)
{
    T3Rig rig;
    ASSERT_TRUE(rig.open(kParameters));
    QList<QStringList> published;
    QObject::connect(
        &rig.parameters, &ParameterManager::valuesUpdated,
        [&published](const QDateTime&, const QStringList& names, const QList<QtValue>&) { published.append(names); });
    // Changes parameter 30 in the simulator directly, so only a poll can reveal the change to the
    // interface.
    ASSERT_TRUE(rig.control(QJsonObject{{"cmd", "set"}, {"key", "param.30"}, {"value", "Rail,1300,7168"}}));
    rig.device->poll(QStringLiteral("tick"));
    EXPECT_EQ(text(rig.value("Rail")), "1300[mV]");
    ASSERT_FALSE(published.isEmpty());
    EXPECT_TRUE(published.last().contains(QStringLiteral("Rail")));
    // The poll must be a single "upd" request rather than reading every parameter again.
    EXPECT_EQ(T3Rig::commandsOf(rig.requestsSinceLastLook()), QStringList{"upd"});
}

TEST(T3Parameters, AUnitWithoutAReadableListStaysConnectedWithoutParameters)
{
    T3Rig rig;
    // The simulator refuses the parameter list. Initialization still succeeds with no parameters,
    // and commands still work without a disconnect.
    ASSERT_TRUE(rig.open({"--set", "browse_refused=true"})) << rig.error().toStdString();
    EXPECT_TRUE(rig.initialized);
    EXPECT_EQ(text(rig.info("hasTimeSeries")), "false");
    EXPECT_TRUE(rig.parameters.parameters().isEmpty());
    EXPECT_EQ(text(rig.device->command("serial?", {})), "SIM000001");
    EXPECT_EQ(rig.disconnects, 0);
}

// ---- raw commands ----

struct RawCase {
    const char* typed;
    bool sent;
    // The command word the simulator parsed, without arguments, braces or sequence number.
    const char* command; // as the unit took it
    bool sequenced;
    int error;
};

TEST(T3Commands, TypedFramesAreCheckedBeforeTheyGoOut)
{
    // Surrounding spaces are trimmed and the command is sent unsequenced. A braced frame keeps its
    // sequence. A stray brace, an empty text or a tab is refused before sending. "nothing?" is
    // sent and the unit's own error comes back.
    const RawCase cases[] = {
        {"serial?", true, "serial?", true, 0},
        {"  get,30  ", true, "get", false, 0},
        {"{get#07,30}", true, "get", true, 0},
        {"get,30}", false, "", false, kest::StatusInvalidCommand},
        {"", false, "", false, kest::StatusInvalidCommand},
        {"get\t30", false, "", false, kest::StatusInvalidCommand},
        {"nothing?", true, "nothing?", true, kest::StatusInvalidCommand}, // the unit's own answer
    };
    T3Rig rig;
    ASSERT_TRUE(rig.open(kParameters));
    // A single rig for all cases. The log is read after each command, so the request count covers
    // only that command.
    for (const RawCase& c : cases) {
        const kest::Value result = rig.device->command(c.typed, {});
        const QList<T3Rig::Request> requests = rig.requestsSinceLastLook();
        EXPECT_EQ(result.errorCode(), c.error) << c.typed << " " << text(result);
        ASSERT_EQ(requests.size(), c.sent ? 1 : 0) << c.typed;
        if (c.sent) {
            EXPECT_EQ(requests.first().command.toStdString(), c.command) << c.typed;
            EXPECT_EQ(requests.first().sequenced, c.sequenced) << c.typed;
        }
    }
}

TEST(T3Commands, RepliesAndTrafficLines)
{
    T3Rig rig;
    ASSERT_TRUE(rig.open(kParameters));
    EXPECT_EQ(text(rig.device->command("serial?", {})), "SIM000001");
    EXPECT_EQ(text(rig.device->command("{get#07,30}", {})), "1250");
    const kest::Value refused = rig.device->command("nothing?", {});
    EXPECT_EQ(refused.errorCode(), kest::StatusInvalidCommand);
    const QStringList lines = rig.logTexts();
    // Three commands each give an outgoing line and a reply line, so entry 5 is the reply to
    // "nothing?".
    ASSERT_GE(lines.size(), 6);
    // The outgoing frame shows a backslash before its brace and a sequence number after '#'. Only
    // the part before the number is fixed.
    EXPECT_TRUE(lines.at(0).startsWith(QLatin1String("[t3] << \\{serial?#"))) << lines.at(0).toStdString();
    EXPECT_EQ(lines.at(1), QStringLiteral("[t3] >> SIM000001"));
    EXPECT_EQ(lines.at(5), QStringLiteral("[t3] >> Error 1"));
    // Error text of codes the status table does not know.
    EXPECT_STREQ(T3Interface::errorValue(257).errorMessage(), "Error #257");
    // A negative code maps to the unknown-error status.
    EXPECT_EQ(T3Interface::errorValue(-3).errorCode(), kest::StatusUnknownError);
    // A code the status table knows takes the table's text.
    EXPECT_STREQ(T3Interface::errorValue(102).errorMessage(), "Readonly parameter");
}

} // namespace
