// The device port's connect sequence: its state texts and signals, the
// failure table, the thread's name, and the keep-awake requests.

#include "device/DeviceKind.h"
#include "device/DeviceServices.h"
#include "device/ParameterManager.h"
#include "tests/device/LineDevice.h"
#include "tests/device/PortTestSupport.h"
#include "tests/device/ScriptedPortTest.h"
#include "tests/device/ScriptedInterface.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using PortConnect = ScriptedPortTest;

// Every failure ends with these two events followed by its stateError text, whichever step failed.
const QStringList kFailureTail = {QStringLiteral("disconnected"), QStringLiteral("stateChanged:Disconnected")};

TEST_F(PortConnect, SuccessReportsEachStepThenTheDevice)
{
    ASSERT_TRUE(device.isListening());
    PortHolder holder(device.address(), kTerminal);
    ASSERT_TRUE(holder.connectAndWait());
    // The state texts arrive in the order connect, detect, initialize, then the connection details
    // and the device's own name, with connected last.
    EXPECT_EQ(holder.recorder().events,
              QStringList({QStringLiteral("stateChanged:Connecting..."), QStringLiteral("stateChanged:Detecting..."),
                           QStringLiteral("stateChanged:Initializing..."),
                           QStringLiteral("connectionDetailsChanged:") + device.address(),
                           QStringLiteral("stateChanged:Scripted Clock"), QStringLiteral("connected")}));
    const kest::Value record = holder.port()->deviceInfo();
    EXPECT_EQ(QtValue::toString(record.get(kest::Value::fromStatic("type"))), QStringLiteral("scripted"));
    // Only the public parameters are copied.
    QStringList names;
    for (const ParameterDefinition& definition : holder.port()->parameters())
        names.append(QString::fromLatin1(definition.name));
    EXPECT_EQ(names, QStringList({QStringLiteral("Freq"), QStringLiteral("Level")}));
    // Exactly one keep-awake request is held while the device is open; closing brings the level
    // back to 0 without unbalancing it.
    EXPECT_EQ(awake.level(), 1);

    // Connecting an open port emits nothing.
    const qsizetype before = holder.recorder().events.size();
    holder.connectDevice();
    holder.disconnectDevice();
    ASSERT_TRUE(holder.recorder().waitFor(QStringLiteral("disconnected")));
    EXPECT_EQ(holder.recorder().events.mid(before),
              QStringList({QStringLiteral("stateChanged:Disconnected"), QStringLiteral("disconnected")}));
    // Disconnecting clears the device record and the copied parameters, and the interface saw only
    // initialize and shutdown.
    EXPECT_TRUE(holder.port()->deviceInfo().isNull());
    EXPECT_TRUE(holder.port()->parameters().isEmpty());
    EXPECT_EQ(script.calls(), QStringList({QStringLiteral("initialize"), QStringLiteral("shutdown")}));
    EXPECT_EQ(awake.level(), 0);
    EXPECT_FALSE(awake.unbalanced());
}

TEST_F(PortConnect, TheRecordGivesTheStateText)
{
    struct Case {
        InterfaceScript::Record record;
        const char* state;
    } cases[] = {
        {InterfaceScript::Record::WithoutName, ""},
        {InterfaceScript::Record::None, "Unknown Device"},
    };
    // A record without a name gives an empty state text, while no record at all gives "Unknown
    // Device" and falls back to ParameterManager's default device info.
    for (const Case& c : cases) {
        script.record = c.record;
        PortHolder holder(device.address(), kTerminal);
        ASSERT_TRUE(holder.connectAndWait()) << c.state;
        EXPECT_EQ(holder.recorder().only(QStringLiteral("stateChanged:")).last(),
                  QStringLiteral("stateChanged:") + QLatin1String(c.state));
        if (c.record == InterfaceScript::Record::None) {
            const kest::Value record = holder.port()->deviceInfo();
            EXPECT_EQ(kest::Value::compare(record, ParameterManager::defaultDeviceInfo()), 0);
        }
    }
}

TEST_F(PortConnect, ThreadIsNamedAfterTheConnectionsAddress)
{
    struct Case {
        const char* address;
        const char* name;
    } cases[] = {
        {"com3:19200", "Device[COM3]"},
        {"10.0.0.5:5000", "Device[10.0.0.5:5000]"},
    };
    for (const Case& c : cases) {
        PortHolder holder(QString::fromLatin1(c.address), kTerminal);
        EXPECT_EQ(holder.thread()->objectName(), QLatin1String(c.name));
        EXPECT_EQ(holder.port()->address(), QString::fromLatin1(c.name).mid(7).chopped(1));
    }
}

TEST_F(PortConnect, FailuresEndDisconnectedWithTheirText)
{
    LineDevice garbage(LineDevice::Mode::Garbage);
    struct Case {
        const char* what;
        QString address;
        unsigned hint;
        bool initializes;
        const char* error;
        int builtInterfaces;
    } cases[] = {
        {"closed port", QStringLiteral("127.0.0.1:1"), kTerminal, true, "Connect failed", 0},
        {"no detection", garbage.address(), DeviceKind::Any, true, "No device detected", 0},
        {"failed initialise", device.address(), kTerminal, false, "Initialization failed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script.initializeResult = c.initializes;
        // The fixture's counters accumulate across cases, so each case compares differences
        // against its own starting values.
        const int builtBefore = script.built();
        const int madeBefore = awake.made();
        PortHolder holder(c.address, c.hint);
        holder.connectDevice();
        // The error text is the last of the failure's signals to arrive.
        ASSERT_TRUE(holder.recorder().waitFor(QStringLiteral("stateError:") + QLatin1String(c.error)));
        const QStringList& events = holder.recorder().events;
        // At least three events are required before the tail is taken, so mid is never given a
        // negative start.
        ASSERT_GE(events.size(), 3);
        EXPECT_EQ(events.mid(events.size() - 3),
                  kFailureTail + QStringList{QStringLiteral("stateError:") + QLatin1String(c.error)});
        EXPECT_FALSE(events.contains(QStringLiteral("connected")));
        // Only the failed-initialise case gets as far as building an interface; a closed port or
        // an undetected device builds none.
        EXPECT_EQ(script.built() - builtBefore, c.builtInterfaces);
        // The open succeeded everywhere but on the closed port; each close
        // withdrew its request.
        EXPECT_EQ(awake.made() - madeBefore, c.address == QStringLiteral("127.0.0.1:1") ? 0 : 1);
        EXPECT_EQ(awake.level(), 0);
        // Nothing is left to serve requests.
        EXPECT_EQ(holder.port()->command("x", {}).errorCode(), 81);
    }
    EXPECT_FALSE(awake.unbalanced());
}

TEST_F(PortConnect, UnknownHintDetectsWithEveryFamily)
{
    LineDevice unit(LineDevice::Mode::T3Unit);
    // A hint of 99 is kept as given in connection.detectHint until detection succeeds; after that
    // the variable holds 47 and only one interface has been built.
    PortHolder holder(unit.address(), 99);
    EXPECT_EQ(holder.values()->value(QStringLiteral("connection.detectHint")).toInt64(0), 99);
    ASSERT_TRUE(holder.connectAndWait());
    EXPECT_EQ(holder.values()->value(QStringLiteral("connection.detectHint")).toInt64(0), 47);
    EXPECT_EQ(script.built(), 1);
}

TEST_F(PortConnect, KeepAwakeStaysInBalanceToTheThreadsEnd)
{
    {
        PortHolder holder(device.address(), kTerminal);
        ASSERT_TRUE(holder.connectAndWait());
        EXPECT_EQ(awake.level(), 1);
        // The end of the thread closes the device.
        holder.stop();
        EXPECT_EQ(script.calls().last(), QStringLiteral("shutdown"));
    }
    // Once the holder is destroyed, the single request it made has been withdrawn and the count is
    // balanced.
    EXPECT_EQ(awake.made(), 1);
    EXPECT_EQ(awake.level(), 0);
    EXPECT_FALSE(awake.unbalanced());
}

TEST_F(PortConnect, TheConstructorWritesTheConnectionVariables)
{
    // The preference "app.logComms" as the application keeps it.
    struct Preferences : DeviceServices {
        QVariant logComms;
        QVariant preference(const QString& key) const override
        {
            return key == QLatin1String("app.logComms") ? logComms : QVariant();
        }
    } preferences;
    // The local preferences are installed for this test only and withdrawn before they leave
    // scope.
    DeviceServices::install(&preferences);
    const struct {
        QVariant preference;
        bool logComms;
    } cases[] = {{QVariant(), false}, {QVariant(true), true}, {QVariant(false), false}, {QVariant(1), true}};
    for (const auto& c : cases) {
        preferences.logComms = c.preference;
        // The third argument sets connection.useFactoryMode, and the hint 5 is stored unchanged.
        PortHolder holder(QStringLiteral("COM7:9600"), 5, true);
        EXPECT_EQ(holder.values()->value(QStringLiteral("connection.detectHint")).toInt64(0), 5);
        EXPECT_TRUE(holder.values()->value(QStringLiteral("connection.useFactoryMode")).toBool(false));
        // The default passed to toBool is the opposite of the expected value, so a missing
        // variable fails the check instead of passing by chance.
        EXPECT_EQ(holder.values()->value(QStringLiteral("connection.logComms")).toBool(!c.logComms), c.logComms)
            << c.preference.toString().toStdString();
    }
    DeviceServices::withdraw(&preferences);
}

} // namespace
