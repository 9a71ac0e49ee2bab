// The Tarn serial settings over a socat pty pair, where the simulated unit
// compares the line's settings with its own. A Linux pty keeps only the
// baud rate and the stop bits and ignores parity and data bits, so a parity
// change shows in what the unit was told and what the connection reports,
// never in stty.

#include "DeviceTestValues.h"
#include "TarnRig.h"
#include "StubbornLine.h"

#include "device/LogEntry.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using devtest::num;
using devtest::same;
using devtest::sameResult;
using devtest::str;
using devtest::text;

const QStringList kAt9600 = {"--line", "9600,8N1"};
const QString kSettings9600 = QStringLiteral("9600,8N1");

TEST(TarnSerial, OnASerialLineTheSettingsAreTheLines)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open(kAt9600, SimProcess::Pty, kSettings9600)) << rig.error().toStdString();
    rig.tarn->poll("serial");
    EXPECT_EQ(rig.receivedSinceMark(), "");
    EXPECT_TRUE(same(rig.value("SerialBaud"), num(9600)));
    EXPECT_TRUE(same(rig.value("SerialBits"), num(8)));
    EXPECT_TRUE(same(rig.value("SerialParity"), str("NONE")));
    EXPECT_TRUE(same(rig.value("SerialStop"), num(1)));
    // The poll timer knows the line's rate.
    EXPECT_EQ(rig.tarn->pollTimer().baud(), 9600);
}

TEST(TarnSerial, ANewParityGoesToTheUnitAndTheConnection)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open(kAt9600, SimProcess::Pty, kSettings9600)) << rig.error().toStdString();
    QSignalSpy details(rig.tarn.get(), &DeviceInterface::connectionDetailsChanged);
    const kest::Value result = rig.tarn->metaCommand("setSerial", {QVariant(), QVariant(), "odd", QVariant()});
    // The device was told, in upper case, with the line's other settings.
    EXPECT_EQ(rig.receivedSinceMark(), "SYST:COMM:SER:BAUD 9600;BITS 8;PAR ODD;SBIT 1\r\n");
    EXPECT_TRUE(same(result, kest::Value(true))) << text(result);
    EXPECT_EQ(rig.connection->serialConfig(), (SerialConfig{9600, 8, 3, 1}));
    ASSERT_EQ(details.size(), 1);
    EXPECT_TRUE(details.at(0).at(0).toString().endsWith(QStringLiteral(":9600,8O1")))
        << details.at(0).at(0).toString().toStdString();
    EXPECT_TRUE(same(rig.value("SerialParity"), str("ODD")));
    EXPECT_TRUE(same(rig.value("SerialBaud"), num(9600)));
}

TEST(TarnSerial, TheConnectionFollowsANewBaudRateEvenWhenTheReplyIsLost)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open(kAt9600, SimProcess::Pty, kSettings9600)) << rig.error().toStdString();
    // The unit switches before its reply goes out: the program hears noise.
    ASSERT_TRUE(rig.control({{"cmd", "scenario"}, {"name", "late:200"}}));
    QSignalSpy details(rig.tarn.get(), &DeviceInterface::connectionDetailsChanged);
    const kest::Value result = rig.tarn->metaCommand("setSerial", {4800, 8, "NONE", 1});
    EXPECT_TRUE(same(result, kest::Value(true))) << text(result);
    EXPECT_EQ(rig.receivedSinceMark(), "SYST:COMM:SER:BAUD 4800;BITS 8;PAR NONE;SBIT 1\r\n");

    EXPECT_EQ(rig.connection->serialConfig(), (SerialConfig{4800, 8, 0, 1}));
    ASSERT_EQ(details.size(), 1);
    EXPECT_EQ(details.at(0).at(0).toString(),
              QFileInfo(rig.sim.devicePath()).canonicalFilePath() + QStringLiteral(":4800,8N1"));
    EXPECT_EQ(rig.tarn->pollTimer().baud(), 4800);
    EXPECT_TRUE(same(rig.value("SerialBaud"), num(4800)));

    // Both ends at the new rate: the unit answers again.
    ASSERT_TRUE(rig.control({{"cmd", "scenario"}, {"name", "late:200"}, {"on", false}}));
    EXPECT_TRUE(same(rig.tarn->command("SYST:REM?", {}), str("1")));
}

TEST(TarnSerial, ABaudRateTheUnitDoesNotOfferSendsNothing)
{
    TarnRig rig;
    ASSERT_TRUE(rig.open(kAt9600, SimProcess::Pty, kSettings9600)) << rig.error().toStdString();
    const kest::Value result = rig.tarn->metaCommand("setSerial", {19200, QVariant(), QVariant(), QVariant()});
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(44, "Unsupported baud rate"))) << text(result);
    EXPECT_EQ(rig.receivedSinceMark(), "");
    EXPECT_EQ(rig.connection->serialConfig(), (SerialConfig{9600, 8, 0, 1}));
}

TEST(TarnSerial, ALineThatCannotFollowIsReportedWithTheSettingsInForce)
{
    TarnRig rig;
    ASSERT_TRUE(rig.start()) << rig.error().toStdString();
    rig.connection.reset(new StubbornLine(rig.sim.address(), SerialConfig{9600, 8, 0, 1}));
    ASSERT_EQ(rig.connection->open(), 0);
    rig.build(rig.probe());
    ASSERT_TRUE(rig.attach());
    rig.mark();

    const kest::Value result = rig.tarn->metaCommand("setSerial", {4800, 7, "even", 2});
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(5, "Port could not follow the new serial settings")))
        << text(result);
    // The unit was told; the parameters show the line as it stayed.
    EXPECT_EQ(rig.receivedSinceMark(), "SYST:COMM:SER:BAUD 4800;BITS 7;PAR EVEN;SBIT 2\r\n");
    EXPECT_TRUE(same(rig.value("SerialBaud"), num(9600))) << text(rig.value("SerialBaud"));
    EXPECT_TRUE(same(rig.value("SerialBits"), num(8)));
    EXPECT_TRUE(same(rig.value("SerialParity"), str("NONE")));
    EXPECT_TRUE(same(rig.value("SerialStop"), num(1)));
    EXPECT_EQ(rig.tarn->pollTimer().baud(), 9600);
    ASSERT_FALSE(rig.log.isEmpty());
    EXPECT_TRUE(rig.log.last().text.contains("Port could not follow the new serial settings"));
    EXPECT_EQ(rig.log.last().attributes, LogAttributes::Device | LogAttributes::Error);
    EXPECT_EQ(rig.log.last().verbosity, LogVerbosity::Error);
}

} // namespace
