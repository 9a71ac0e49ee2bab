// The Tessel3 interface started against the simulator with the device test
// pack: the device record, the parameters, the reply forms of the poll
// groups (with replies scripted to the byte where the simulator's own would
// not show the case) and the schedule of the poll timer.

#include "DevtestEnvironment.h"
#include "MessageCapture.h"
#include "TestClock.h"
#include "Tessel3Rig.h"
#include "Tessel3Unit.h"

#include "device/ParameterManager.h"
#include "qtvalue/QtValue.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Unit = Tessel3Unit;

// Strings give their own text; other kinds give the display form, which for a quantity carries its
// unit, as in "38.5[dC]".
std::string plainText(const kest::Value& value)
{
    return (value.isString() ? QtValue::toString(value) : QtValue::toDisplayString(value)).toStdString();
}

kest::Value number(double x) { return kest::Value::fromDouble(x); }
kest::Value staticText(const char* s) { return kest::Value::fromStatic(s); }

// A "D*4" reply with every field "0" but the ones given.
QByteArray hollinFields(int count, const QList<QPair<int, QByteArray>>& set)
{
    // For hollinFields(53, {{36, "2.5"}}): 53 fields of "0", then fields 1 to 3 set to 17, 5 and
    // 2024, then field 36 set to 2.5. The fields are joined by commas between CR LF pairs.
    QList<QByteArray> fields(count, "0");
    // A valid date, so that nothing but the field under test matters.
    for (const auto& [index, value] : QList<QPair<int, QByteArray>>{{1, "17"}, {2, "5"}, {3, "2024"}})
        fields[index] = value;
    for (const auto& [index, value] : set)
        fields[index] = value;
    return "\r\n" + fields.join(',') + "\r\n";
}

// A "D*5" reply of 36 fields with these set.
QByteArray settingsFields(const QList<QPair<int, QByteArray>>& set)
{
    QList<QByteArray> fields(36, "0");
    fields[0] = "12345";
    // Overrides come after the default, so an entry for field 0 replaces the unit id 12345.
    for (const auto& [index, value] : set)
        fields[index] = value;
    return "\r\n" + fields.join(',') + "\r\n";
}

QByteArray labelled(const QByteArray& line2, const QByteArray& oven = "OLc")
{
    // Three lines separated by CR LF: the status line, the given second line, and the analog line,
    // whose oven token is "OLc" unless another is passed.
    return "\r\nD1 12345 05/17/2024 10:20:30 OK STAT05,00,00,00,00,00,00000 F-12 21.1V Ct10\r\n" + line2 +
           "\r\n5.02V T41.5 15.5V -15.4V " + oven + " FO3.1 VS0.45 VF2.1 IC3.4 HT1500 IP0.02 0.001 X\r\n";
}

// The second line with every label present, including "RR " before the Rabi value.
const QByteArray kLine2 = "R+1.2 RR -0.05 Z+0.3 RZ +0.04 AR2.500 PR12.3 AZ1.200 PZ45.6 A00.120 GN*1.00 Pu3.300";

} // namespace

TEST(Tessel3StartUp, RecordParametersAndTheFirstPollAfterwards)
{
    Unit unit;
    // Opening with the varden preset fills the device record checked below without running any
    // poll yet.
    ASSERT_TRUE(unit.open({"--preset", "varden"})) << unit.rig.errorString().toStdString();
    EXPECT_EQ(plainText(unit.info("name")), "Devtest Varden");
    EXPECT_EQ(plainText(unit.info("hwRev")), "V1");
    EXPECT_EQ(plainText(unit.info("platform")), "tessel3");
    EXPECT_EQ(plainText(unit.info("type")), "varden");
    EXPECT_EQ(plainText(unit.info("serial")), "12345");
    EXPECT_EQ(plainText(unit.info("swRev")), "2.0");
    EXPECT_EQ(plainText(unit.info("authMode")), "Customer");
    // The capabilities of the type decide the parameter set.
    EXPECT_TRUE(unit.defined("SupplyP5V"));
    EXPECT_TRUE(unit.defined("E1Config"));
    EXPECT_TRUE(unit.defined("SecurityEnabled"));
    EXPECT_FALSE(unit.defined("OCXOOven"));   // Hollin only
    EXPECT_FALSE(unit.defined("Background")); // factory mode only
    EXPECT_TRUE(unit.device->pollTimer().isActive());

    // Nothing was read during the start-up itself.
    EXPECT_EQ(unit.rig.receivedSinceLastLook().count("D*5"), 0);
    // runQueued runs the queued first full poll, which sends the five requests below,
    // identification included.
    unit.runQueued();
    const QByteArray sent = unit.rig.receivedSinceLastLook();
    for (const char* request : {"D*2 12345 ", "D*5 12345 ", "C10 12345 ", "D*1 12345 ", "A08 12345 "})
        EXPECT_TRUE(sent.contains(S + request + E)) << request;
    EXPECT_EQ(plainText(unit.value("SerialBaud")), "9600");
    EXPECT_EQ(plainText(unit.value("PowerOnHours")), "1234");
    EXPECT_EQ(plainText(unit.value("Date")), "2024/05/17");
    EXPECT_EQ(plainText(unit.value("OCXOStatus")), "Ready");
    EXPECT_EQ(plainText(unit.value("TelecomCh2")), "5,6,7,8");
    EXPECT_EQ(kest::Value::compare(unit.value("SecurityEnabled"), kest::Value(true)), 0);
    EXPECT_NEAR(unit.value("MJD").number(), 60447 + 37230.0 / 86400, 1e-6); // 2024-05-17 10:20:30
}

TEST(Tessel3StartUp, AMissingDescriptorIsWarnedAboutAndTheTelemetryStillReads)
{
    Unit unit;
    MessageCapture capture;
    // Setting the simulator's temperature to 38.5 gives the Hollin telemetry a known value to
    // read.
    ASSERT_TRUE(unit.open({"--preset", "hollin", "--set", "temperature=38.5"}));
    // Exactly one warning is logged. The parameter without a descriptor is left undefined, while
    // the rest of the Hollin set, such as MicrowaveError, is defined.
    EXPECT_EQ(capture.texts(QtWarningMsg),
              QStringList{QStringLiteral("Tessel3Interface: Missing parameter definition for OCXOOven")});
    EXPECT_FALSE(unit.defined("OCXOOven"));
    EXPECT_TRUE(unit.defined("MicrowaveError"));
    EXPECT_FALSE(unit.defined("E1Config"));
    EXPECT_EQ(plainText(unit.info("name")), "Devtest Hollin");
    // The reader still succeeds without OCXOOven, and both the temperature and the oven status are
    // published.
    EXPECT_TRUE(unit.device->pollTelemetryHollin());
    EXPECT_EQ(plainText(unit.value("Temperature")), "38.5[dC]");
    EXPECT_EQ(plainText(unit.value("OCXOStatus")), "Ready");
}

TEST(Tessel3StartUp, FirmwareVersionKeepsOneCharacterAfterTheLastDot)
{
    // Each probe maps to the version text kept: "2.05" is cut to "2.0", and a word after the
    // number is dropped. The spaces after "Version" are skipped, and "1.2.34" loses only the tail
    // after its last dot.
    const struct {
        QByteArray probe;
        QByteArray version;
    } cases[] = {
        {"Cesium Standard, Version 2.05", "2.0"},
        {"Cesium Standard, Version 2.1 build 7", "2.1"},
        {"Version  1.2.34\r\n", "1.2.3"},
        {"Version 205", "2"},
        {"1234567 3.14", "3.1"}, // no "Version ": from the eighth character
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tessel3Interface::firmwareVersion(c.probe), c.version) << c.probe.toStdString();
}

// Each case opens a fresh unit with its preset and scripts the reply to one request code. It
// records the checked values, runs one reader through a member pointer, then compares the reader's
// result and each value.
TEST(Tessel3Polls, ReplyFormsAndTheirEdgeCases)
{
    struct Check {
        const char* name;
        std::optional<kest::Value> value; // none: left as it was
    };
    // The Hollin cases read only 53 fields: 52 or 54 leave the values unchanged. A field 36 of 2.5
    // gives "Cold" and 2.49 gives "Ready", field 14 of 0.5 gives OCXO_CV 500, and the date is
    // written unpadded, "2024/5/17". Field 43 "1F" is read as hex 31 for State, while "zz" in
    // field 48 gives Alarm5 0 without failing the read. The two twelve-digit offset words expect
    // opposite signs, 1 and -1.
    const struct {
        const char* what;
        const char* preset;
        QByteArray code;
        QByteArray content;
        // In a varden D*1 reply the oven token "OLc" gives "Ready" and "OL" gives "Cold". When the
        // third line is cut to two tokens the read fails and SupplyP5V is untouched, yet
        // ClockRabiError from the second line is still published.
        bool (Tessel3Interface::*reader)();
        bool read;
        // A non-numeric hours value or February 30 fails the read and leaves every value
        // unchanged. 2/29/2024 is accepted, padded to "2024/02/29", with MJD 60369 plus ten hours
        // as a fraction of a day. In the settings, field 8 of 2 gives parity NONE and 9 gives
        // UNKNOWN. "00042" gives UnitId 42, the four digits "4200" keep 12345, and 35 fields fail
        // the read. "Security 0" needs no line end to read as false.
        QList<Check> checks;
    } cases[] = {
        {"52 fields",
         "hollin",
         "D*4",
         hollinFields(52, {{35, "41.5"}}),
         &Tessel3Interface::pollTelemetryHollin,
         false,
         {{"Temperature", std::nullopt}, {"Date", std::nullopt}}},
        {"54 fields",
         "hollin",
         "D*4",
         hollinFields(54, {{35, "41.5"}}),
         &Tessel3Interface::pollTelemetryHollin,
         false,
         {{"Temperature", std::nullopt}}},
        {"negative offset word",
         "hollin",
         "D*4",
         hollinFields(53, {{12, "FFFFFFFFFFC7"}}),
         &Tessel3Interface::pollTelemetryHollin,
         true,
         {{"FreqOffset", kest::Value(int32_t(1))}}},
        {"positive offset word",
         "hollin",
         "D*4",
         hollinFields(53, {{12, "000000000039"}}),
         &Tessel3Interface::pollTelemetryHollin,
         true,
         {{"FreqOffset", kest::Value(int32_t(-1))}}},
        {"oven at 2.5",
         "hollin",
         "D*4",
         hollinFields(53, {{36, "2.5"}}),
         &Tessel3Interface::pollTelemetryHollin,
         true,
         {{"OCXOStatus", staticText("Cold")}}},
        {"oven at 2.49",
         "hollin",
         "D*4",
         hollinFields(53, {{36, "2.49"}, {14, "0.5"}}),
         &Tessel3Interface::pollTelemetryHollin,
         true,
         {{"OCXOStatus", staticText("Ready")}, {"OCXO_CV", number(500)}, {"Date", staticText("2024/5/17")}}},
        {"hex alarms",
         "hollin",
         "D*4",
         hollinFields(53, {{43, "1F"}, {48, "zz"}}),
         &Tessel3Interface::pollTelemetryHollin,
         true,
         {{"State", number(31)}, {"Alarm5", number(0)}}},
        {"locked oscillator",
         "varden",
         "D*1",
         labelled(kLine2),
         &Tessel3Interface::pollTelemetry,
         true,
         {{"OCXOStatus", staticText("Ready")},
          {"ClockRabiError", number(-0.05)},
          {"DCLevel", number(0.12)},
          {"OCXO_CV", number(2.5)},
          {"Alarm1", number(0)},
          {"State", number(5)},
          {"FreqOffset", number(-12)}}},
        {"oscillator not locked",
         "varden",
         "D*1",
         labelled(kLine2, "OL"),
         &Tessel3Interface::pollTelemetry,
         true,
         {{"OCXOStatus", staticText("Cold")}}},
        // Without "RR " the search for "Z" starts after the "R" value, not
        // at the start of the line.
        {"no RR label",
         "varden",
         "D*1",
         labelled("Z+9.9 R+1.2 Z+0.3 RZ +0.04 AR2.500"),
         &Tessel3Interface::pollTelemetry,
         true,
         {{"ClockRabiError", std::nullopt}, {"ClockRamseyError", number(1.2)}, {"ZeemanRamseyError", number(0.3)}}},
        {"twelve tokens in line 3",
         "varden",
         "D*1",
         "\r\nD1 1 2 3 OK STAT05,00,00,00,00,00,00000 F-12 21.1V Ct10\r\n" + kLine2 + "\r\n5.02V T41.5\r\n",
         &Tessel3Interface::pollTelemetry,
         false,
         {{"SupplyP5V", std::nullopt}, {"ClockRabiError", number(-0.05)}}},
        {"hours",
         "varden",
         "A14",
         "\r\nPowerOnHours = 12345\r\n",
         &Tessel3Interface::pollPowerOn,
         true,
         {{"PowerOnHours", number(12345)}}},
        {"hours not a number",
         "varden",
         "A14",
         "\r\nPowerOnHours = x\r\n",
         &Tessel3Interface::pollPowerOn,
         false,
         {{"PowerOnHours", std::nullopt}}},
        {"no such day",
         "varden",
         "A08",
         "\r\nCurrent Date and Time is 02/30/2024 10:00:00\r\n",
         &Tessel3Interface::pollTime,
         false,
         {{"Date", std::nullopt}, {"Time", std::nullopt}}},
        {"date and time",
         "varden",
         "A08",
         "\r\nCurrent Date and Time is 2/29/2024 10:00:00\r\n",
         &Tessel3Interface::pollTime,
         true,
         {{"Date", staticText("2024/02/29")}, {"Time", staticText("10:00:00")}, {"MJD", number(60369 + 10.0 / 24)}}},
        {"parity NONE, stored baud",
         "varden",
         "D*5",
         settingsFields({{8, "2"}, {6, "-27136"}, {0, "00042"}}),
         &Tessel3Interface::pollNvram,
         true,
         {{"SerialParity", staticText("NONE")}, {"SerialBaud", number(38400)}, {"UnitId", number(42)}}},
        {"parity out of range",
         "varden",
         "D*5",
         settingsFields({{8, "9"}, {0, "4200"}}),
         &Tessel3Interface::pollNvram,
         true,
         {{"SerialParity", staticText("UNKNOWN")}, {"UnitId", number(12345)}}},
        {"35 settings",
         "varden",
         "D*5",
         settingsFields({}).replace(",0\r\n", "\r\n"),
         &Tessel3Interface::pollNvram,
         false,
         {{"UnitId", std::nullopt}}},
        {"security off",
         "varden",
         "C10",
         "\r\nSecurity 0",
         &Tessel3Interface::pollSecurity,
         true,
         {{"SecurityEnabled", kest::Value(false)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Unit unit;
        ASSERT_TRUE(unit.open({"--preset", c.preset}));
        // The scripted content, framed by S and E, answers requests with this code in place of the
        // simulator's own reply.
        ASSERT_TRUE(unit.rig.respond(c.code, {{S + c.content + E, 0}}));
        // Values are recorded before the reader runs, because a check without a value expects
        // exactly this earlier value.
        QList<kest::Value> before;
        for (const Check& check : c.checks)
            before.append(unit.value(check.name));
        EXPECT_EQ((unit.device->*c.reader)(), c.read);
        for (qsizetype i = 0; i < c.checks.size(); ++i) {
            const Check& check = c.checks.at(i);
            const kest::Value expected = check.value.value_or(before.at(i));
            const kest::Value actual = unit.value(check.name);
            // Numbers are compared within 1e-9, because derived values such as 60369 + 10/24 for
            // the MJD need not match to the last bit; other kinds must compare equal.
            if (actual.isNumber() && expected.isNumber())
                EXPECT_NEAR(actual.number(), expected.number(), 1e-9) << check.name;
            else
                EXPECT_EQ(kest::Value::compare(actual, expected), 0)
                    << check.name << " is " << plainText(actual) << ", not " << plainText(expected);
        }
    }
    // A valid unit id in the settings becomes the address of later polls.
    Unit unit;
    // The unit id and the factory code both follow field 0 of the settings once the read succeeds.
    ASSERT_TRUE(unit.open({"--preset", "varden"}));
    ASSERT_TRUE(unit.rig.respond("D*5", {{S + settingsFields({{0, "00042"}}) + E, 0}}));
    EXPECT_TRUE(unit.device->pollNvram());
    EXPECT_EQ(unit.device->unitId(), "00042");
    EXPECT_EQ(unit.device->factoryCode(), "00042");
}

// The first full poll read the time at clock 0, so tick 0 asks only for the never-read power-on
// hours. The time is not due at 59499 ms but is at 59500, and again at 119000. At 899500 ms the
// time and the power-on hours are both due, and 1000 ms later neither is. So both intervals are
// met 500 ms early, and every tick sends D*1 but never D*5.
TEST(Tessel3Schedule, TimeEveryMinuteAndPowerOnHoursEveryQuarterHour)
{
    Unit unit;
    ASSERT_TRUE(unit.open({"--preset", "varden"}));
    unit.runQueued(); // the first full poll reads the time
    unit.rig.receivedSinceLastLook();
    const struct {
        qint64 advanceMs;
        bool time;
        bool powerOn;
    } ticks[] = {
        {0, false, true},                             // the power-on hours were never asked for
        {30000, false, false}, {29499, false, false}, // 59499 ms: not yet
        {1, true, false},      {59500, true, false},  {899500 - 119000, true, true}, // 899500 ms after the first tick
        {1000, false, false},
    };
    for (const auto& tick : ticks) {
        SCOPED_TRACE(tick.advanceMs);
        unit.clock.advance(tick.advanceMs);
        // onPollTimer is called directly, so each tick sees exactly the clock time set above.
        unit.device->onPollTimer();
        const QByteArray sent = unit.rig.receivedSinceLastLook();
        EXPECT_TRUE(sent.contains(S + "D*1 12345 " + E));
        EXPECT_EQ(sent.contains(S + "A08 12345 " + E), tick.time);
        EXPECT_EQ(sent.contains(S + "A14 12345 " + E), tick.powerOn);
        EXPECT_FALSE(sent.contains("D*5"));
    }
}

TEST(Tessel3Schedule, SettingsAreReadAgainAfterAnOutageOfTwoPolls)
{
    // One, two or three refused telemetry polls: only two or more make the recovering poll read
    // the settings again with D*5.
    for (const int failures : {1, 2, 3}) {
        SCOPED_TRACE(failures);
        Unit unit;
        ASSERT_TRUE(unit.open({"--preset", "varden"}));
        unit.runQueued();
        // The device refuses the telemetry request.
        ASSERT_TRUE(unit.rig.respond("D*1", {{S + "\r\nD*1 12345 ?\r\n" + E, 0}}));
        QSignalSpy published(&unit.parameters, &ParameterManager::valuesUpdated);
        for (int i = 0; i < failures; ++i)
            unit.device->onPollTimer();
        // Failed polls are counted and publish nothing.
        EXPECT_EQ(unit.device->failedPolls(), failures);
        EXPECT_EQ(published.count(), 0);
        // An empty script hands D*1 back to the simulator, whose temperature is changed before the
        // recovering poll.
        ASSERT_TRUE(unit.rig.respond("D*1", {}));
        ASSERT_TRUE(unit.rig.sim.control({{"cmd", "set"}, {"key", "temperature"}, {"value", 39.5}}));
        unit.rig.receivedSinceLastLook();
        unit.device->onPollTimer();
        EXPECT_EQ(unit.rig.receivedSinceLastLook().contains(S + "D*5 12345 " + E), failures >= 2);
        // A successful poll resets the failure count and publishes once.
        EXPECT_EQ(unit.device->failedPolls(), 0);
        EXPECT_EQ(published.count(), 1);
    }
}
