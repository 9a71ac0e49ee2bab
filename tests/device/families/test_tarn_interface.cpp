// The Tarn interface against its simulated unit over TCP: the opening line,
// identification and parameters, the transaction with its device errors,
// remote-mode retry, chatter and echo handling, the raw command's side
// effects, shutdown, and the detector's creator.

#include "DeviceTestValues.h"
#include "MessageCapture.h"
#include "TarnRig.h"

#include "device/DeviceCreators.h"
#include "device/DeviceServices.h"
#include "device/LogEntry.h"
#include "device/families/ScpiErrors.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using devtest::quantity;
using devtest::same;
using devtest::str;
using devtest::text;

const QByteArray kOpening = "SYST:REM 1;:DIAG:LOG:VERB DIS\r\n";

kest::Value field(const kest::Value& record, const char* key) { return record.get(kest::Value::fromStatic(key)); }

// ---- opening line, identification, parameters ----

TEST(TarnOpening, TheOpeningLineSwitchesToRemoteMode)
{
    TarnRig rig;
    ASSERT_TRUE(rig.start()) << rig.error().toStdString();
    rig.build(rig.probe());
    EXPECT_EQ(rig.sim.receivedByDevice(), QByteArray("\x11\x18*IDN?\r\n") + kOpening);
    EXPECT_EQ(rig.simValue("remote"), QJsonValue(true));
    // Nothing of it reaches the session log.
    EXPECT_TRUE(rig.log.isEmpty());
}

TEST(TarnOpening, AnErrorPromptAtIdentificationIsClearedFirst)
{
    TarnRig rig;
    ASSERT_TRUE(rig.start()) << rig.error().toStdString();
    ASSERT_EQ(rig.exchange("NO:SUCH:HEADER\r\n"), "NO:SUCH:HEADER\r\nE-113> ");
    const QByteArray idn = rig.probe();
    ASSERT_TRUE(idn.endsWith("\r\nE-113> ")) << idn.constData();
    rig.mark();
    rig.build(idn);
    EXPECT_EQ(rig.receivedSinceMark(), "*CLS;" + kOpening);
    EXPECT_EQ(rig.simValue("errors"), QJsonValue(QJsonArray()));
}

TEST(TarnIdentity, TheRecordComesFromTheIdentityLineAndTheBeamTube)
{
    struct Case {
        QStringList options;
        const char* hwRev;
        const char* swRev;
        const char* serial;
        const char* name;
    };
    const Case cases[] = {
        {{"--set", "model=TarnA", "--version", "4.2", "--set", "tube=T-77"}, "TarnA", "4.2", "T-77", "Quellstar Tarn"},
        {{"--set", "model=TarnB", "--set", "tube=T9(H)"}, "TarnB", "1.00", "T9(H)", "Quellstar Tarn High Performance"},
        // "(H)" counts only after the first character; another model word
        // leaves the hardware revision empty.
        {{"--preset", "kestrelmoor", "--set", "model=Tarn5", "--set", "tube=(H)12"},
         "",
         "1.00",
         "(H)12",
         "Quellstar Tarn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        TarnRig rig;
        ASSERT_TRUE(rig.open(c.options)) << rig.error().toStdString();
        const kest::Value record = rig.parameters.deviceInfo();
        EXPECT_TRUE(same(field(record, "hwRev"), str(c.hwRev))) << text(record);
        EXPECT_TRUE(same(field(record, "swRev"), str(c.swRev))) << text(record);
        EXPECT_TRUE(same(field(record, "serial"), str(c.serial))) << text(record);
        EXPECT_TRUE(same(field(record, "name"), str(c.name))) << text(record);
        EXPECT_TRUE(same(field(record, "type"), str("Tarn")));
        EXPECT_TRUE(same(field(record, "app"), str("metronome")));
        EXPECT_TRUE(same(field(record, "platform"), str("Tarn")));
        EXPECT_TRUE(same(field(record, "part"), str("")));
        EXPECT_TRUE(same(field(record, "hasTimeSeries"), kest::Value(true)));
        EXPECT_TRUE(same(field(record, "hasTelemetry"), kest::Value(true)));
        // Identification is no user traffic.
        EXPECT_TRUE(rig.log.isEmpty());
    }
}

TEST(TarnIdentity, TheParametersComeFromThePackAndStartInRemoteMode)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    EXPECT_EQ(rig.parameters.parameters().size(), 39);
    EXPECT_TRUE(same(rig.value("Remote"), kest::Value(true)));
    ParameterDefinition frequency;
    ASSERT_TRUE(rig.parameters.findParameter("Port1Freq", frequency));
    EXPECT_TRUE(same(frequency.archetype, quantity(1, "[Hz]")));
    EXPECT_FALSE(frequency.readonly);
    // Polling runs at the default interval.
    EXPECT_TRUE(rig.tarn->pollTimer().isActive());
    EXPECT_EQ(rig.tarn->pollTimer().interval(), 1000);
}

TEST(TarnIdentity, AParameterWithoutDescriptorIsWarnedAboutAndLeftOut)
{
    TarnRig rig;
    ASSERT_TRUE(rig.start()) << rig.error().toStdString();
    rig.build(rig.probe());
    // No pack: no descriptor at all.
    DeviceServices bare;
    DeviceServices* installed = DeviceServices::install(&bare);
    MessageCapture capture;
    rig.attach();
    DeviceServices::install(installed);
    const QStringList warnings = capture.texts(QtWarningMsg);
    EXPECT_EQ(warnings.size(), 39);
    EXPECT_TRUE(warnings.contains("CsTarnInterface: Missing parameter definition for GlobalStatus"));
    EXPECT_TRUE(warnings.contains("CsTarnInterface: Missing parameter definition for SupplyN12V"));
    EXPECT_TRUE(rig.parameters.parameters().isEmpty());
}

TEST(TarnCreator, TheTableBuildsATarnInterface)
{
    TarnRig rig;
    ASSERT_TRUE(rig.start()) << rig.error().toStdString();
    const QByteArray idn = rig.probe();
    DeviceCreators creators;
    registerTarnCreator(creators);
    ASSERT_TRUE(bool(creators.tarn));
    rig.mark();
    std::unique_ptr<DeviceInterface> built(creators.tarn(rig.values, rig.connection.get(), idn));
    EXPECT_NE(qobject_cast<CsTarnInterface*>(built.get()), nullptr);
    EXPECT_EQ(built->connection(), rig.connection.get());
    EXPECT_EQ(rig.receivedSinceMark(), kOpening);
}

// ---- the transaction ----

TEST(TarnErrors, TheTableHasTheStandardsAndTheDevicesOwnNumbers)
{
    EXPECT_STREQ(scpiErrorText(-113), "Undefined header");
    EXPECT_STREQ(scpiErrorText(-100), "Command error");
    EXPECT_STREQ(scpiErrorText(-350), "Queue overflow");
    EXPECT_STREQ(scpiErrorText(201), "SYSTem:REMote must be ON");
    EXPECT_STREQ(scpiErrorText(203), "Valid only in Standby");
    EXPECT_STREQ(scpiErrorText(0), "Unknown error");
    EXPECT_STREQ(scpiErrorText(113), "Unknown error");
}

TEST(TarnTransaction, ADeviceErrorIsReportedAndTheQueueCleared)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    const kest::Value result = rig.tarn->command("BOGUS:CMD", {});
    EXPECT_TRUE(devtest::sameResult(result, kest::Value::makeError(83, "Device error -113: Undefined header")))
        << text(result);
    EXPECT_EQ(rig.receivedSinceMark(), "BOGUS:CMD\r\n*CLS\r\n");
    EXPECT_EQ(rig.simValue("errors"), QJsonValue(QJsonArray()));
    // The next command sees a clean prompt.
    EXPECT_TRUE(same(rig.tarn->command("SYST:REM?", {}), str("1")));
}

TEST(TarnTransaction, ACommandRefusedForRemoteModeIsRepeatedInRemoteMode)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    ASSERT_TRUE(same(rig.tarn->command("SYST:REM", {"0"}), str("")));
    ASSERT_TRUE(same(rig.value("Remote"), kest::Value(false)));
    rig.mark();

    QSignalSpy updates(&rig.parameters, &ParameterManager::valuesUpdated);
    EXPECT_TRUE(same(rig.tarn->command("PTIM:STAN 1", {}), str("")));
    EXPECT_EQ(rig.receivedSinceMark(), "PTIM:STAN 1\r\nSYST:REM 1;*CLS;:PTIM:STAN 1\r\n");
    EXPECT_TRUE(same(rig.value("Remote"), kest::Value(true)));
    ASSERT_FALSE(updates.isEmpty());
    EXPECT_TRUE(updates.at(0).at(1).toStringList().contains("Remote"));
    EXPECT_EQ(rig.simValue("standby"), QJsonValue(true));
    // Both the refused line and its repetition are user traffic.
    QStringList sent;
    for (const TarnRig::LogLine& line : rig.log) {
        if (line.text.startsWith("[Tarn] << "))
            sent << line.text;
    }
    EXPECT_EQ(sent.mid(sent.size() - 2),
              QStringList({"[Tarn] << PTIM:STAN 1", "[Tarn] << SYST:REM 1;*CLS;:PTIM:STAN 1"}));
}

TEST(TarnTransaction, ALineThatSwitchesRemoteModeItselfIsNotRepeated)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    rig.mark();
    const kest::Value result = rig.tarn->command("SYST:REM 0;:PTIM:STAN 1", {});
    EXPECT_TRUE(devtest::sameResult(result, kest::Value::makeError(83, "Device error +201: SYSTem:REMote must be ON")))
        << text(result);
    EXPECT_EQ(rig.receivedSinceMark(), "SYST:REM 0;:PTIM:STAN 1\r\n*CLS\r\n");
    EXPECT_TRUE(same(rig.value("Remote"), kest::Value(false)));

    // A line that begins with ":" is repeated as it is.
    rig.mark();
    EXPECT_TRUE(same(rig.tarn->command(":PTIM:STAN", {"1"}), str("")));
    EXPECT_EQ(rig.receivedSinceMark(), ":PTIM:STAN 1\r\nSYST:REM 1;*CLS;:PTIM:STAN 1\r\n");
}

TEST(TarnTransaction, BytesWaitingBeforeARequestAreReadAway)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    ASSERT_TRUE(rig.control({{"cmd", "inject"}, {"data", "Event 1: door open\r\n"}}));
    QThread::msleep(50);
    EXPECT_TRUE(same(rig.tarn->command("SYST:REM?", {}), str("1")));
}

TEST(TarnTransaction, ADeviceThatKeepsTalkingIsNeverWrittenTo)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    ASSERT_TRUE(rig.control({{"cmd", "scenario"}, {"name", "chatter:20"}}));
    QThread::msleep(100);
    rig.mark();
    // Each reading of the clock is a second later: the limit passes after a
    // few reads instead of ten seconds.
    rig.clock.setStep(1000);
    const kest::Value result = rig.tarn->command("SYST:REM?", {});
    EXPECT_TRUE(devtest::sameResult(result, kest::Value::makeError(5, "Too much chatter"))) << text(result);
    EXPECT_EQ(rig.receivedSinceMark(), "");
    ASSERT_FALSE(rig.log.isEmpty());
    EXPECT_EQ(rig.log.last().attributes, LogAttributes::Device | LogAttributes::Error);
    EXPECT_TRUE(rig.log.last().text.startsWith("Client: ")) << rig.log.last().text.toStdString();
}

TEST(TarnTransaction, ALineThatBreaksWhileTalkingEndsTheDrainAtOnce)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    ASSERT_TRUE(rig.control({{"cmd", "scenario"}, {"name", "chatter:20"}}));
    ASSERT_TRUE(rig.control({{"cmd", "scenario"}, {"name", "drop-after:300"}}));
    QThread::msleep(50);
    // The clock crawls: waiting out the chatter limit on the dead line would
    // take ten thousand failed reads.
    rig.clock.setStep(1);
    const kest::Value result = rig.tarn->command("SYST:REM?", {});
    EXPECT_TRUE(devtest::sameResult(result, kest::Value::makeError(5, "Read failed"))) << text(result);
}

TEST(TarnTransaction, NoiseBeforeTheEchoIsDropped)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open({"--scenario", "noise-before-echo"})) << rig.error().toStdString();
    EXPECT_TRUE(same(rig.tarn->command("SYST:REM?", {}), str("1")));
    EXPECT_TRUE(same(rig.tarn->command("PTIM:MJD?;TIME?", {}), str("60000;13,5,7")));
}

TEST(TarnTransaction, APromptWithoutTheEchoIsNoReply)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    ASSERT_TRUE(rig.control({{"cmd", "set"}, {"key", "echo"}, {"value", false}}));
    // The identity line and prompt are longer than the request and end in
    // "> ", but never begin with its echo.
    const kest::Value result = rig.tarn->command("*IDN?", {});
    EXPECT_TRUE(devtest::sameResult(result, kest::Value::makeError(4, "Response timed out"))) << text(result);
}

TEST(TarnTransaction, TrafficOfRawCommandsIsLogged)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    EXPECT_TRUE(same(rig.tarn->command("  SYST:REM?  ", {}), str("1")));
    ASSERT_EQ(rig.log.size(), 2);
    EXPECT_EQ(rig.log.at(0).text, "[Tarn] << SYST:REM?");
    EXPECT_EQ(rig.log.at(1).text, "[Tarn] >> 1<CR><LF>TARN1> ");
    for (const TarnRig::LogLine& line : rig.log) {
        EXPECT_EQ(line.attributes, LogAttributes::Device);
        EXPECT_EQ(line.verbosity, 3);
    }
}

// ---- the raw command's side effects ----

TEST(TarnCommand, RemoteSwitchesInARawLineSetRemote)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    QSignalSpy updates(&rig.parameters, &ParameterManager::valuesUpdated);
    struct Case {
        const char* line;
        bool remote;
    };
    const Case cases[] = {
        {"syst:rem off", false},
        {"SYSTEM:REMOTE ON", true},
        {"*CLS;:SYST:REM 0", false},
        {"SYST:REM 1;:SYST:REM?", true},
    };
    for (const Case& c : cases) {
        const kest::Value result = rig.tarn->command(c.line, {});
        EXPECT_FALSE(result.isError()) << c.line << ": " << text(result);
        EXPECT_TRUE(same(rig.value("Remote"), kest::Value(c.remote))) << c.line;
        EXPECT_EQ(rig.simValue("remote"), QJsonValue(c.remote)) << c.line;
    }
    EXPECT_EQ(updates.size(), 4);
}

// ---- shutdown ----

TEST(TarnShutdown, InRemoteModeTheFrontPanelIsHandedBack)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    // Without an abort the port is not shutting down: nothing goes out.
    rig.tarn->shutdown();
    EXPECT_EQ(rig.receivedSinceMark(), "");
    EXPECT_FALSE(rig.tarn->pollTimer().isActive());

    rig.connection->abort();
    rig.tarn->shutdown();
    // No reply comes to wait for: wait for the unit to have taken the line.
    ASSERT_TRUE(rig.sim.waitForEvent("request", 3000, {{"text", "SYST:REM 0"}}));
    EXPECT_EQ(rig.receivedSinceMark(), "\x18SYST:REM 0\r\n");
    EXPECT_EQ(rig.simValue("remote"), QJsonValue(false));
}

TEST(TarnShutdown, InLocalModeNothingIsSent)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    ASSERT_FALSE(rig.tarn->command("SYST:REM 0", {}).isError());
    rig.mark();
    rig.connection->abort();
    rig.tarn->shutdown();
    // A line of our own behind it shows that nothing went out before it.
    rig.connection->forceWrite("*CLS\r\n");
    ASSERT_TRUE(rig.sim.waitForEvent("request", 3000, {{"text", "*CLS"}}));
    EXPECT_EQ(rig.receivedSinceMark(), "*CLS\r\n");
}

} // namespace
