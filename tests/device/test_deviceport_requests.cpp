// Requests to a device port: on a closed port, parameter writes, polls,
// commands and meta commands on a connected one, the serial settings of the
// next connect, and stop during a blocked transaction.

#include "device/DeviceConnection.h"
#include "device/DeviceKind.h"
#include "device/DeviceServices.h"
#include "tests/device/LineDevice.h"
#include "tests/device/PortTestSupport.h"
#include "tests/device/ScriptedPortTest.h"
#include "tests/device/PtyPair.h"
#include "tests/device/ScriptedInterface.h"
#include "tests/support/QtPrinters.h"

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using PortRequests = ScriptedPortTest;

TEST_F(PortRequests, AClosedPortServesNothing)
{
    PortHolder holder(device.address(), kTerminal);
    EXPECT_EQ(resultText(holder.port()->command("x", {})), QStringLiteral("error 81 Not connected"));
    EXPECT_EQ(resultText(holder.port()->metaCommand("echo", {1})), QStringLiteral("error 81 Not connected"));
    EXPECT_EQ(resultText(holder.port()->setParameter(QStringLiteral("Freq"), kest::Value::fromInteger(5))),
              QStringLiteral("error 81 Not connected"));
    holder.port()->poll(QString());
    EXPECT_TRUE(script.calls().isEmpty());
    // A disconnect request on a closed port still answers.
    holder.disconnectDevice();
    ASSERT_TRUE(holder.recorder().waitFor(QStringLiteral("disconnected")));
    EXPECT_EQ(holder.recorder().events, QStringList{QStringLiteral("disconnected")});
}

TEST_F(PortRequests, AnOpenLineWithoutADeviceYetServesNothing)
{
    script.serveWhileBuilding = true;
    PortHolder holder(device.address(), kTerminal);
    holder.connectDevice();
    ASSERT_TRUE(QTest::qWaitFor([this] { return script.calls().contains(QStringLiteral("building")); }, 10000));
    // Served inside the detection, on an open connection.
    EXPECT_EQ(resultText(holder.port()->command("x", {})), QStringLiteral("error 81 Not connected"));
    EXPECT_EQ(resultText(holder.port()->metaCommand("echo", {1})), QStringLiteral("error 81 Not connected"));
    EXPECT_EQ(resultText(holder.port()->setParameter(QStringLiteral("Freq"), kest::Value::fromInteger(5))),
              QStringLiteral("error 81 Not connected"));
    holder.port()->poll(QString());
    script.release.store(true);
    ASSERT_TRUE(holder.recorder().waitFor(QStringLiteral("connected")));
    EXPECT_EQ(script.calls(), QStringList({QStringLiteral("building"), QStringLiteral("initialize")}));
}

TEST_F(PortRequests, SetParameterWritesOnlyWhatChangesAPublicWritableParameter)
{
    PortHolder holder(device.address(), kTerminal);
    ASSERT_TRUE(holder.connectAndWait());
    struct Case {
        const char* name;
        kest::Value value;
        const char* result;
        const char* write; // what reached the device, or nothing
    } cases[] = {
        {"Freq", kest::Value::fromDouble(4.0), "4[Hz]", nullptr},
        {"Freq", kest::Value::fromInteger(5), "5[Hz]", "set:Freq=5[Hz]"},
        {"Freq", kest::Value::fromInteger(5), "5[Hz]", nullptr}, // holds 5 Hz now
        {"Level", kest::Value::fromInteger(9), "7", nullptr},
        {"Secret", kest::Value::fromInteger(2), "error 100 Unknown parameter Secret", nullptr},
        {"Missing", kest::Value::fromInteger(2), "error 100 Unknown parameter Missing", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = script.calls().size();
        EXPECT_EQ(resultText(holder.port()->setParameter(QString::fromLatin1(c.name), c.value)),
                  QString::fromLatin1(c.result));
        const QStringList written = script.calls().mid(before);
        EXPECT_EQ(written, c.write ? QStringList{QString::fromLatin1(c.write)} : QStringList());
    }
}

TEST_F(PortRequests, ConnectedRequestsReachTheDevice)
{
    PortHolder holder(device.address(), kTerminal);
    ASSERT_TRUE(holder.connectAndWait());
    EXPECT_EQ(resultText(holder.port()->command("ver", {})), QStringLiteral("reply:ver"));
    EXPECT_EQ(resultText(holder.port()->metaCommand("echo", {QStringLiteral("hi")})), QStringLiteral("hi"));
    EXPECT_EQ(resultText(holder.port()->metaCommand("nothing", {})), QStringLiteral("error 1 Invalid meta command"));
    holder.port()->poll(QStringLiteral("fast"));
    // The poll publishes Level, with what initialise changed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&holder] {
            const QStringList updates = holder.recorder().only(QStringLiteral("valuesUpdated:"));
            return updates.size() == 1 && updates.first().contains(QStringLiteral("Level"));
        },
        10000))
        << holder.recorder().events.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(script.calls(), QStringList({QStringLiteral("initialize"), QStringLiteral("command:ver"),
                                           QStringLiteral("meta:echo"), QStringLiteral("poll:fast")}));
}

TEST_F(PortRequests, ALostDeviceClosesEverythingAndSaysSo)
{
    PortHolder holder(device.address(), kTerminal);
    ASSERT_TRUE(holder.connectAndWait());
    holder.recorder().events.clear();
    EXPECT_EQ(resultText(holder.port()->metaCommand("lose", {})), QStringLiteral("true"));
    ASSERT_TRUE(holder.recorder().waitFor(QStringLiteral("disconnected")));
    EXPECT_EQ(holder.recorder().events,
              QStringList({QStringLiteral("stateChanged:Disconnected"), QStringLiteral("stateError:Lost device"),
                           QStringLiteral("disconnected")}));
    EXPECT_EQ(script.calls(),
              QStringList({QStringLiteral("initialize"), QStringLiteral("meta:lose"), QStringLiteral("shutdown")}));
    EXPECT_EQ(resultText(holder.port()->command("ver", {})), QStringLiteral("error 81 Not connected"));
    EXPECT_TRUE(holder.port()->deviceInfo().isNull());
    EXPECT_EQ(awake.level(), 0);
    // And it connects again.
    ASSERT_TRUE(holder.connectAndWait());
}

TEST_F(PortRequests, StopEndsABlockedTransactionThroughTheAbortFlag)
{
    // A device that reads for ever: only the abort flag ends the read.
    script.upload = [](ScriptedInterface& unit, const QList<QVariant>&) {
        unit.script().note(QStringLiteral("reading"));
        QByteArray bytes;
        const int got = unit.connection()->read(bytes, 10, 60000);
        return kest::Value::fromInteger(got);
    };
    QTemporaryFile image;
    ASSERT_TRUE(image.open());
    PortHolder holder(device.address(), kTerminal);
    holder.post([path = image.fileName()](DevicePort* port) { port->metaCommand("uploadFirmware", {path}); });
    ASSERT_TRUE(QTest::qWaitFor([this] { return script.calls().contains(QStringLiteral("reading")); }, 10000));
    QElapsedTimer timer;
    timer.start();
    holder.stop();
    EXPECT_LT(timer.elapsed(), 30000);
    EXPECT_TRUE(holder.recorder().events.contains(QStringLiteral("operationComplete:true")));
    EXPECT_EQ(awake.level(), 0);
}

TEST_F(PortRequests, AddressSettingsApplyToTheNextConnectOfAClosedSerialPort)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    const QString path = pty.devicePath();
    PortHolder holder(path, kTerminal);
    auto connectAndShow = [&holder](QString* details) {
        holder.recorder().events.clear();
        if (!holder.connectAndWait()) {
            ADD_FAILURE() << holder.recorder().events.join(QLatin1Char('|')).toStdString();
            return false;
        }
        *details =
            holder.recorder().only(QStringLiteral("connectionDetailsChanged:")).value(0).section(QLatin1Char(':'), 1);
        return true;
    };

    holder.post([path](DevicePort* port) { port->applyAddressSettings(path + QStringLiteral(":9600,7E2")); });
    QString details;
    ASSERT_TRUE(connectAndShow(&details));
    // A pty runs 8 data bits without parity whatever it is told: the frame
    // shows in what the connection took, the baud and stop bits on the line.
    EXPECT_EQ(details, path + QStringLiteral(":9600,7E2"));
    QString stty = pty.sttyOfDev();
    EXPECT_TRUE(stty.contains(QStringLiteral("speed 9600 baud"))) << stty.toStdString();
    EXPECT_TRUE(stty.contains(QStringLiteral(" cstopb"))) << stty.toStdString();

    // While connected nothing changes.
    holder.post([path](DevicePort* port) { port->applyAddressSettings(path + QStringLiteral(":19200,8N1")); });
    holder.disconnectDevice();
    ASSERT_TRUE(holder.recorder().waitFor(QStringLiteral("disconnected")));
    ASSERT_TRUE(connectAndShow(&details));
    EXPECT_EQ(details, path + QStringLiteral(":9600,7E2"));
    holder.disconnectDevice();
    ASSERT_TRUE(holder.recorder().waitFor(QStringLiteral("disconnected")));

    // The bare path turns the scan on and keeps the settings: the scan has
    // no row for a terminal, so the attempt ends before any probe, with the
    // line as it was.
    holder.post([path](DevicePort* port) { port->applyAddressSettings(path); });
    holder.recorder().events.clear();
    holder.connectDevice();
    // The error text comes after the disconnection's signals.
    ASSERT_TRUE(holder.recorder().waitFor(QStringLiteral("stateError:No device detected")));
    EXPECT_EQ(holder.recorder().events.last(), QStringLiteral("stateError:No device detected"));
    // A terminal whose connect mode fixes the baud is never scanned for: it
    // connects on the settings the line kept.
    struct FixedBaudTerminal : DeviceServices {
        std::optional<bool> connectModeBaudDetectable(unsigned hint) const override
        {
            return hint == DeviceKind::Terminal ? std::optional<bool>(false) : std::nullopt;
        }
    } services;
    DeviceServices::install(&services);
    const bool connected = connectAndShow(&details);
    DeviceServices::withdraw(&services);
    ASSERT_TRUE(connected);
    EXPECT_EQ(details, path + QStringLiteral(":9600,7E2"));
}

} // namespace
