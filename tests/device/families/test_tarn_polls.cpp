// The Tarn poll groups and the periodic poll against the simulated unit:
// which queries fill which parameters, the full first poll, the status and
// time schedule on a test clock, and the lost-device rule.

#include "DeviceTestValues.h"
#include "TarnRig.h"

#include "device/LogEntry.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using devtest::num;
using devtest::quantity;
using devtest::same;
using devtest::str;
using devtest::text;

const QByteArray kDiagnostics = "DIAG:GAIN?;RFAM?;TEMP?;CURR:BEAM?;CFI?;PUMP?;:DIAG:VOLT:COV?;EMUL?;HWI?;MSP?;PLL?;"
                                "ROSC?;SUPP?;:ROSC:CONT?\r\n";
const QByteArray kStatus = "DIAG:CONT?;STAT?;STAT:SUPP?;:STAT:OPER:COND?;:STAT:QUES:COND?\r\n";
const QByteArray kTime = "PTIM:MJD?;TIME?\r\n";

kest::Value number(double value) { return kest::Value::fromDouble(value); }

// What one tick of the poll timer asked the device.
struct Tick {
    bool diagnostics = false;
    bool status = false;
    bool time = false;
};

Tick tick(TarnRig& rig)
{
    rig.tarn->periodicPoll();
    const QByteArray sent = rig.receivedSinceMark();
    rig.mark();
    return Tick{sent.contains(kDiagnostics), sent.contains(kStatus), sent.contains(kTime)};
}

TEST(TarnPolls, TheFirstPollReadsEveryGroupOnce)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open({"--set", "status=WARMUP", "--set", "mjd=60001"})) << rig.error().toStdString();
    QSignalSpy updates(&rig.parameters, &ParameterManager::valuesUpdated);
    // initialize queued it: it runs once the port's thread is free again.
    QCoreApplication::processEvents();
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates.at(0).at(1).toStringList().size(), 39);
    EXPECT_EQ(rig.receivedSinceMark(), "PTIM:STAN?;LEAP:STAT?;DUR?;MJD?\r\n"
                                       "SYST:COMM:SER:BAUD?;BITS?;PAR?;SBIT?\r\n"
                                       "ROSC:FREQ1?;FREQ2?;STE?\r\n"
                                       "DISP:ENAB?\r\n" +
                                           kDiagnostics + kStatus + kTime);

    struct Expected {
        const char* name;
        kest::Value value;
    };
    const Expected expected[] = {
        {"GlobalStatus", str("WARMUP")},
        {"ContinuousOp", str("ON")},
        {"PowerSource", str("AC")},
        {"OperationStatus", number(0)},
        {"Remote", kest::Value(true)},
        {"Port1Freq", quantity(10e6, "[Hz]")},
        {"Port2Freq", quantity(5e6, "[Hz]")},
        {"FrequencyOffset", number(0)},
        {"DisplayEnabled", kest::Value(true)},
        {"SerialBaud", number(57600)},
        {"SerialBits", number(8)},
        {"SerialParity", str("NONE")},
        {"SerialStop", number(1)},
        {"Standby", kest::Value(false)},
        {"LeapEnabled", kest::Value(false)},
        {"LeapDuration", quantity(60, "[s]")},
        {"LeapMJD", number(60000)},
        {"MJD", num(60001)},
        {"Time", num(47107)},
        {"SignalGain", number(1.5)},
        {"RFAmplitude1", quantity(2.1, "[V]")},
        {"RFAmplitude2", quantity(2.2, "[V]")},
        {"Temperature", quantity(45.5, "[dC]")},
        {"BeamCurrent", quantity(1.2e-8, "[A]")},
        {"CFieldCurrent", quantity(0.011, "[A]")},
        {"IonPump", quantity(2e-6, "[A]")},
        {"CBTOven", quantity(3.3, "[V]")},
        {"EMultiplier", quantity(1250, "[V]")},
        {"HWIonizer", quantity(5.6, "[V]")},
        {"MassSpec", quantity(4.4, "[V]")},
        // The second of the four PLL values is not used.
        {"PLL9GHz", quantity(1.1, "[V]")},
        {"PLL87MHz", quantity(3.3, "[V]")},
        {"PLL9MHz", quantity(4.4, "[V]")},
        {"OscOvenMonitor", quantity(6.5, "[V]")},
        {"SupplyP5V", quantity(5.02, "[V]")},
        {"SupplyP12V", quantity(12.1, "[V]")},
        {"SupplyN12V", quantity(-12.05, "[V]")},
        {"OscFreqControl", quantity(1.25, "[V]")},
    };
    for (const Expected& e : expected)
        EXPECT_TRUE(same(rig.value(e.name), e.value)) << e.name << ": " << text(rig.value(e.name));

    // Afterwards "?" only republishes.
    rig.mark();
    rig.tarn->poll("?");
    EXPECT_EQ(rig.receivedSinceMark(), "");
    ASSERT_EQ(updates.size(), 2);
    EXPECT_EQ(updates.at(1).at(1).toStringList().size(), 39);
}

TEST(TarnPolls, TheTimeOfDayBecomesSecondsOfTheDay)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    ASSERT_TRUE(rig.control({{"cmd", "set"}, {"values", QJsonObject{{"mjd", 61234}, {"time", "23,59,58"}}}}));
    rig.tarn->poll("TIME");
    EXPECT_TRUE(same(rig.value("MJD"), num(61234))) << text(rig.value("MJD"));
    EXPECT_TRUE(same(rig.value("Time"), num(86398))) << text(rig.value("Time"));
    EXPECT_EQ(rig.receivedSinceMark(), kTime);

    // The done-when figures: 60000 and 13,5,7.
    ASSERT_TRUE(rig.control({{"cmd", "set"}, {"values", QJsonObject{{"mjd", 60000}, {"time", "13,5,7"}}}}));
    rig.tarn->poll("time");
    EXPECT_TRUE(same(rig.value("MJD"), num(60000)));
    EXPECT_TRUE(same(rig.value("Time"), num(47107)));
}

TEST(TarnPolls, GroupsReadOnlyTheirOwnParameters)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    // The full first poll publishes everything (and "Remote", which
    // initialize set); after it, a group publishes only its own changes.
    QCoreApplication::processEvents();
    ASSERT_TRUE(same(rig.value("DisplayEnabled"), kest::Value(true)));
    ASSERT_TRUE(rig.control({{"cmd", "set"}, {"key", "display"}, {"value", false}}));
    rig.mark();
    QSignalSpy updates(&rig.parameters, &ParameterManager::valuesUpdated);
    rig.tarn->poll("Display");
    EXPECT_EQ(rig.receivedSinceMark(), "DISP:ENAB?\r\n");
    EXPECT_TRUE(same(rig.value("DisplayEnabled"), kest::Value(false)));
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates.at(0).at(1).toStringList(), QStringList({"DisplayEnabled"}));

    rig.mark();
    ASSERT_FALSE(rig.tarn->command("SYST:REM 0", {}).isError());
    ASSERT_TRUE(rig.control({{"cmd", "set"}, {"key", "remote"}, {"value", true}}));
    ASSERT_TRUE(rig.control({{"cmd", "reset"}}));
    rig.tarn->poll("remote");
    EXPECT_TRUE(same(rig.value("Remote"), kest::Value(true)));

    // A group nobody registered asks nothing.
    rig.mark();
    rig.tarn->poll("nothing");
    EXPECT_EQ(rig.receivedSinceMark(), "");
}

TEST(TarnPolls, AnswersOfTheWrongCountChangeNothing)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    // One value short: only the two RF amplitudes are skipped.
    ASSERT_TRUE(rig.control({{"cmd", "set"}, {"key", "answer.RFAM?"}, {"value", "1.0,2.0,3.0"}}));
    EXPECT_TRUE(rig.tarn->runPollGroup("telemetry"));
    EXPECT_TRUE(rig.value("RFAmplitude1").isNull());
    EXPECT_TRUE(same(rig.value("SignalGain"), number(1.5)));
    EXPECT_TRUE(same(rig.value("GlobalStatus"), str("OK")));

    // One answer too many: the whole diagnostics line is dropped.
    ASSERT_TRUE(rig.control({{"cmd", "set"}, {"key", "answer.DIAG:GAIN?"}, {"value", "7;8"}}));
    ASSERT_TRUE(rig.control({{"cmd", "set"}, {"key", "temp"}, {"value", 50.0}}));
    EXPECT_FALSE(rig.tarn->runPollGroup("telemetry"));
    EXPECT_TRUE(same(rig.value("SignalGain"), number(1.5)));
    EXPECT_TRUE(same(rig.value("Temperature"), quantity(45.5, "[dC]")));
}

TEST(TarnPolls, OnTcpTheSerialSettingsComeFromTheDevice)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    rig.tarn->poll("serial");
    EXPECT_EQ(rig.receivedSinceMark(), "SYST:COMM:SER:BAUD?;BITS?;PAR?;SBIT?\r\n");
    EXPECT_TRUE(same(rig.value("SerialBaud"), number(57600)));
    EXPECT_TRUE(same(rig.value("SerialParity"), str("NONE")));
}

// ---- the periodic poll ----

TEST(TarnSchedule, AtShortIntervalsStatusAndTimeTakeTurns)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    ASSERT_EQ(rig.tarn->pollTimer().interval(), 1000);
    QList<int> statusTicks;
    QList<int> timeTicks;
    for (int second = 1; second <= 150; ++second) {
        rig.clock.advance(1000);
        const Tick t = tick(rig);
        ASSERT_TRUE(t.diagnostics) << second;
        EXPECT_FALSE(t.status && t.time) << "both at " << second;
        if (t.status)
            statusTicks << second;
        if (t.time)
            timeTicks << second;
    }
    // Every 30 s and every 60 s, the status one tick late when the time
    // had its turn.
    EXPECT_EQ(statusTicks, QList<int>({30, 61, 91, 121}));
    EXPECT_EQ(timeTicks, QList<int>({60, 120}));
}

TEST(TarnSchedule, AtLongIntervalsBothComeEveryTick)
{
    TarnRig rig;
    ASSERT_TRUE(rig.start()) << rig.error().toStdString();
    rig.build(rig.probe());
    rig.environment.preferences().set("app.pollInterval.d_Tarn.a_metronome", 60000);
    ASSERT_TRUE(rig.attach());
    ASSERT_EQ(rig.tarn->pollTimer().interval(), 60000);
    rig.mark();
    for (int minute = 1; minute <= 3; ++minute) {
        rig.clock.advance(60000);
        const Tick t = tick(rig);
        EXPECT_TRUE(t.diagnostics && t.status && t.time) << minute;
    }
}

TEST(TarnSchedule, AStandbySwitchMakesTheNextTickReadTheStatus)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    rig.clock.advance(1000);
    EXPECT_FALSE(tick(rig).status);
    ASSERT_FALSE(rig.tarn->command("PTIM:STAN", {"1"}).isError());
    rig.mark();
    rig.clock.advance(1000);
    EXPECT_TRUE(tick(rig).status);
    rig.clock.advance(1000);
    EXPECT_FALSE(tick(rig).status);
}

TEST(TarnSchedule, TheDeviceIsLostAfterFourFailuresOverTwoIntervals)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    QSignalSpy lost(rig.tarn.get(), &DeviceInterface::disconnected);
    QSignalSpy updates(&rig.parameters, &ParameterManager::valuesUpdated);
    // The unit goes away: every request fails at once.
    ASSERT_TRUE(rig.sim.stop());

    // Four failures within 400 ms: not yet two intervals.
    for (int failure = 1; failure <= 4; ++failure) {
        rig.clock.advance(100);
        rig.tarn->periodicPoll();
        EXPECT_EQ(lost.size(), 0) << failure;
    }
    EXPECT_EQ(updates.size(), 4);
    EXPECT_TRUE(rig.tarn->pollTimer().isActive());

    rig.clock.advance(1601);
    rig.tarn->periodicPoll();
    EXPECT_EQ(lost.size(), 1);
    EXPECT_EQ(updates.size(), 4);
    EXPECT_FALSE(rig.tarn->pollTimer().isActive());
    ASSERT_FALSE(rig.log.isEmpty());
    EXPECT_EQ(rig.log.last().text, "Disconnecting; Lost device");
    EXPECT_EQ(rig.log.last().attributes, LogAttributes::NotStored | LogAttributes::Error | LogAttributes::Device);
    EXPECT_EQ(rig.log.last().verbosity, 2);
}

TEST(TarnSchedule, ASuccessStartsTheCountAgain)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    QSignalSpy lost(rig.tarn.get(), &DeviceInterface::disconnected);
    // A gain answer that splits in two spoils the diagnostics reply.
    const auto ticks = [&rig](const char* gain, int count) {
        ASSERT_TRUE(rig.control({{"cmd", "set"}, {"key", "answer.DIAG:GAIN?"}, {"value", gain}}));
        for (int i = 0; i < count; ++i) {
            rig.clock.advance(5000);
            rig.tarn->periodicPoll();
        }
    };
    ticks("7;8", 3);
    ticks("1.5", 1);
    ticks("7;8", 3);
    EXPECT_EQ(lost.size(), 0);
    ticks("7;8", 1);
    EXPECT_EQ(lost.size(), 1);
}

} // namespace
