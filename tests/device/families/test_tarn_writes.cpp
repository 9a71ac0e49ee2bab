// Tarn parameter writes and meta commands against the simulated unit over
// TCP: the lines they send, what they store, refused values and bad
// arguments that send nothing.

#include "DeviceTestValues.h"
#include "TarnRig.h"

#include "device/LogEntry.h"
#include "qtvalue/QtValue.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using devtest::num;
using devtest::quantity;
using devtest::same;
using devtest::sameResult;
using devtest::str;
using devtest::text;

kest::Value number(double value) { return kest::Value::fromDouble(value); }

kest::Value invalid(const char* message) { return kest::Value::makeError(44, message); }

class TarnWrites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.open()) << rig.error().toStdString();
        // Every parameter read once, as after connecting.
        rig.tarn->poll("?");
        rig.mark();
        rig.log.clear();
    }

    kest::Value write(const char* name, const kest::Value& value)
    {
        return rig.tarn->setValue(QString::fromLatin1(name), value);
    }

    TarnRig rig;
};

TEST_F(TarnWrites, EachWriteSendsItsLineAndStoresTheAnswer)
{
    struct Case {
        const char* name;
        kest::Value requested;
        QByteArray line;
        kest::Value stored;
    };
    const Case cases[] = {
        {"FrequencyOffset", number(1e-12), "ROSC:STE 1.000000e-12;STE?\r\n", number(1e-12)},
        {"Port2Freq", quantity(5, "[MHz]"), "ROSC:FREQ2 5.0E+06;FREQ2?\r\n", quantity(5e6, "[Hz]")},
        {"Port1Freq", quantity(12, "[MHz]"), "ROSC:FREQ1 1.2E+07;FREQ1?\r\n", quantity(12e6, "[Hz]")},
        // One day too many is dropped.
        {"Time", num(90061), "PTIM 1,1,1;PTIM?\r\n", num(3661)},
        {"Time", number(59.6), "PTIM 0,1,0;PTIM?\r\n", num(60)},
        {"LeapMJD", number(60100.4), "PTIM:LEAP:MJD 60100;MJD?\r\n", number(60100)},
        {"LeapEnabled", kest::Value(true), "PTIM:LEAP 1;LEAP?\r\n", kest::Value(true)},
        {"LeapDuration", quantity(61, "[s]"), "PTIM:LEAP:DUR 61;DUR?\r\n", quantity(61, "[s]")},
        {"DisplayEnabled", kest::Value(false), "DISP:ENAB 0\r\n", kest::Value(false)},
        {"Standby", kest::Value(true), "PTIM:STAN 1\r\n", kest::Value(true)},
        {"Remote", kest::Value(false), "SYST:REM 0\r\n", kest::Value(false)},
    };
    // Port 2 away from the 5 MHz it is asked for below.
    ASSERT_TRUE(rig.control({{"cmd", "set"}, {"key", "freq2"}, {"value", 1e6}}));
    rig.tarn->poll("rosc");
    for (const Case& c : cases) {
        rig.mark();
        const kest::Value result = write(c.name, c.requested);
        EXPECT_TRUE(same(result, c.stored)) << c.name << ": " << text(result);
        EXPECT_TRUE(same(rig.value(c.name), c.stored)) << c.name << ": " << text(rig.value(c.name));
        EXPECT_EQ(rig.receivedSinceMark(), c.line) << c.name;
    }
    // Writes are user traffic.
    EXPECT_EQ(rig.log.first().text, "[Tarn] << ROSC:STE 1.000000e-12;STE?");
}

TEST_F(TarnWrites, ValuesOfTheWrongKindOrNoTimeOfDaySendNothing)
{
    struct Case {
        const char* name;
        kest::Value requested;
    };
    const Case cases[] = {
        // Negative seconds name no time of day.
        {"Time", num(-5)},
        {"Time", str("12:00")},
        {"DisplayEnabled", num(0)},
        {"FrequencyOffset", quantity(1, "[Hz]")},
        // A frequency that is no quantity, one in a unit that is no
        // frequency, and none at all.
        {"Port1Freq", number(5e6)},
        {"Port1Freq", quantity(5, "[V]")},
        {"Port2Freq", quantity(0, "[Hz]")},
        {"LeapDuration", num(60)},
        {"LeapMJD", kest::Value(true)},
    };
    for (const Case& c : cases) {
        const kest::Value before = rig.value(c.name);
        const kest::Value result = write(c.name, c.requested);
        EXPECT_TRUE(same(result, before)) << c.name << ": " << text(result);
        EXPECT_TRUE(same(rig.value(c.name), before)) << c.name;
    }
    EXPECT_EQ(rig.receivedSinceMark(), "");
    // A read-only parameter has no handler; an unknown one is null.
    EXPECT_TRUE(same(write("SignalGain", number(9)), number(1.5)));
    EXPECT_TRUE(write("NoSuchThing", number(1)).isNull());
    EXPECT_EQ(rig.receivedSinceMark(), "");
}

TEST_F(TarnWrites, AFailedWriteReportsTheErrorAndStoresNothing)
{
    ASSERT_TRUE(rig.control({{"cmd", "scenario"}, {"name", "silent"}}));
    const kest::Value result = write("FrequencyOffset", number(2e-12));
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(4, "Response timed out"))) << text(result);
    EXPECT_TRUE(same(rig.value("FrequencyOffset"), number(0)));
}

TEST_F(TarnWrites, ALeapDayOfSixtySecondsHasNoLeapSecond)
{
    ASSERT_TRUE(same(write("LeapEnabled", kest::Value(true)), kest::Value(true)));
    ASSERT_TRUE(same(write("LeapDuration", quantity(61, "[s]")), quantity(61, "[s]")));
    EXPECT_TRUE(same(rig.value("LeapEnabled"), kest::Value(true)));
    rig.mark();
    EXPECT_TRUE(same(write("LeapDuration", quantity(60, "[s]")), quantity(60, "[s]")));
    EXPECT_EQ(rig.receivedSinceMark(), "PTIM:LEAP:DUR 60;DUR?\r\n");
    EXPECT_TRUE(same(rig.value("LeapEnabled"), kest::Value(false)));
}

TEST_F(TarnWrites, AnMjdPastTheLeapDayMovesTheLeapDay)
{
    ASSERT_TRUE(same(rig.value("LeapMJD"), number(60000)));
    EXPECT_TRUE(same(write("MJD", num(59990)), number(59990)));
    EXPECT_TRUE(same(rig.value("LeapMJD"), number(60000)));
    EXPECT_EQ(rig.receivedSinceMark(), "PTIM:MJD 59990;MJD?\r\n");
    EXPECT_TRUE(same(write("MJD", num(60010)), number(60010)));
    EXPECT_TRUE(same(rig.value("LeapMJD"), number(60010))) << text(rig.value("LeapMJD"));
}

// ---- setLeap ----

TEST_F(TarnWrites, SetLeapSchedulesALeapSecond)
{
    QSignalSpy updates(&rig.parameters, &ParameterManager::valuesUpdated);
    kest::Value result = rig.tarn->metaCommand("setLeap", {60000, 60});
    EXPECT_TRUE(same(result, kest::Value(false))) << text(result);
    EXPECT_EQ(rig.receivedSinceMark(), "PTIM:LEAP:MJD 60000;MJD?;DUR 60\r\n");
    EXPECT_TRUE(same(rig.value("LeapEnabled"), kest::Value(false)));

    rig.mark();
    result = rig.tarn->metaCommand("setLeap", {61000.0, 61});
    EXPECT_TRUE(same(result, kest::Value(true))) << text(result);
    EXPECT_EQ(rig.receivedSinceMark(), "PTIM:LEAP:MJD 61000;MJD?;DUR 61;:PTIM:LEAP 1;LEAP?\r\n");
    EXPECT_TRUE(same(rig.value("LeapMJD"), num(61000)));
    EXPECT_TRUE(same(rig.value("LeapDuration"), quantity(61, "[s]"))) << text(rig.value("LeapDuration"));
    EXPECT_TRUE(same(rig.value("LeapEnabled"), kest::Value(true)));
    EXPECT_EQ(updates.size(), 2);
    EXPECT_EQ(rig.log.first().text, "[Tarn] << PTIM:LEAP:MJD 60000;MJD?;DUR 60");
}

TEST_F(TarnWrites, SetLeapRefusesBadArgumentsBeforeSending)
{
    struct Case {
        QList<QVariant> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{60000}, "Invalid args"},          {{60000, 61, 1}, "Invalid args"},
        {{100000, 61}, "Invalid date"},     {{-1, 61}, "Invalid date"},
        {{60000.5, 61}, "Invalid date"},    {{QStringLiteral("60000"), 61}, "Invalid date"},
        {{QVariant(), 61}, "Invalid date"}, {{60000, 58}, "Invalid duration"},
        {{60000, 62}, "Invalid duration"},  {{60000, 60.5}, "Invalid duration"},
    };
    for (const Case& c : cases) {
        const kest::Value result = rig.tarn->metaCommand("setLeap", c.arguments);
        EXPECT_TRUE(sameResult(result, invalid(c.message))) << c.message << ": " << text(result);
    }
    EXPECT_EQ(rig.receivedSinceMark(), "");
}

// ---- setSerial over TCP ----

TEST_F(TarnWrites, SetSerialRefusesBadArgumentsBeforeSending)
{
    struct Case {
        QList<QVariant> arguments;
        const char* message;
    };
    // Over TCP the line has no baud rate of its own: it must be given.
    const Case cases[] = {
        {{9600, 8, "none"}, "Invalid args"},
        {{19200, 8, "none", 1}, "Unsupported baud rate"},
        {{QVariant(), 8, "none", 1}, "Unsupported baud rate"},
        {{QStringLiteral("9600"), 8, "none", 1}, "Unsupported baud rate"},
        {{9600, 6, "none", 1}, "Unsupported data bits"},
        {{9600, 8, "mark", 1}, "Unsupported parity"},
        {{9600, 8, 1, 1}, "Unsupported parity"},
        {{9600, 8, "odd", 3}, "Unsupported stop bits"},
        // The checks run in order: the baud rate is named first.
        {{19200, 6, "mark", 3}, "Unsupported baud rate"},
    };
    for (const Case& c : cases) {
        const kest::Value result = rig.tarn->metaCommand("setSerial", c.arguments);
        EXPECT_TRUE(sameResult(result, invalid(c.message))) << c.message << ": " << text(result);
    }
    EXPECT_EQ(rig.receivedSinceMark(), "");
}

TEST_F(TarnWrites, SetSerialOverTcpSucceedsOnceTheDeviceTookTheSettings)
{
    // A TCP link has no line settings of its own that could fall out of step.
    QSignalSpy details(rig.tarn.get(), &DeviceInterface::connectionDetailsChanged);
    const int logged = rig.log.size();
    const kest::Value result = rig.tarn->metaCommand("setSerial", {4800, 7, "even", 2});
    EXPECT_TRUE(sameResult(result, kest::Value(true))) << text(result);
    EXPECT_EQ(rig.receivedSinceMark(), "SYST:COMM:SER:BAUD 4800;BITS 7;PAR EVEN;SBIT 2\r\n");
    EXPECT_TRUE(same(rig.value("SerialBaud"), num(4800))) << text(rig.value("SerialBaud"));
    EXPECT_TRUE(same(rig.value("SerialBits"), num(7)));
    EXPECT_TRUE(same(rig.value("SerialParity"), str("EVEN")));
    EXPECT_TRUE(same(rig.value("SerialStop"), num(2)));
    EXPECT_TRUE(rig.sim.waitForEvent("serial", 2000, {{"setting", "4800,7E2"}}));
    EXPECT_EQ(details.size(), 1);
    for (int i = logged; i < rig.log.size(); ++i)
        EXPECT_NE(rig.log.at(i).verbosity, LogVerbosity::Error) << rig.log.at(i).text.toStdString();
}

} // namespace
