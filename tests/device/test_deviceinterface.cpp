/*
 * Exercises the DeviceInterface base through ProbeInterface, a minimal protocol that registers two
 * meta commands in its constructor and records what it sees during initialize. The tests cover
 * exact-name dispatch of meta commands and how a later registration replaces an earlier one. They
 * also check the order attach keeps between storing the manager and calling initialize, and how
 * logError and logMessage shape the text, attributes and verbosity of the logEntry signal. The
 * last tests check how the connection.logComms session variable is read and what an idle interface
 * does by default.
 */
#include "DeviceTestValues.h"
#include "IdleInterface.h"

#include "core/value/Status.h"
#include "device/DeviceInterface.h"
#include "device/LogEntry.h"
#include "device/ParameterManager.h"
#include "device/ValueTable.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace devtest;

namespace {

// A protocol with two meta commands of its own.
class ProbeInterface : public DeviceInterface
{
public:
    explicit ProbeInterface(QSharedPointer<ValueTable> values = {}) : DeviceInterface(std::move(values), nullptr)
    {
        registerMetaCommand("status", &ProbeInterface::status);
        registerMetaCommand("count", &ProbeInterface::count);
    }

    kest::Value command(const QByteArray&, const QList<QByteArray>&) override { return kest::Value(); }
    void poll(const QString&) override {}
    kest::Value setValue(const QString&, const kest::Value& value) override { return value; }
    // Records the call count and the manager visible at that moment, so a test can prove that
    // attach stored the manager before calling initialize; returning initializeResult lets a test
    // drive both outcomes.
    bool initialize() override
    {
        ++initializeCalls;
        managerDuringInitialize = parameterManager();
        return initializeResult;
    }

    using DeviceInterface::insertMetaCommand;

    kest::Value status(const QList<QVariant>&) { return str("ready"); }
    // How many arguments it was given.
    kest::Value count(const QList<QVariant>& arguments) { return num(int(arguments.size())); }
    kest::Value upload(const QList<QVariant>& arguments)
    {
        // Accepts only when the first argument converts to the text "f.bin"; value(0) gives an
        // empty QVariant when no argument is passed, so an empty list answers false.
        return arguments.value(0).toString() == "f.bin" ? kest::Value(true) : kest::Value(false);
    }

    // Registers under the base's own uploadFirmware name after construction, which replaces the
    // base's refusal.
    void registerUpload() { registerMetaCommand("uploadFirmware", &ProbeInterface::upload); }

    bool initializeResult = true;
    int initializeCalls = 0;
    ParameterManager* managerDuringInitialize = nullptr;
};

struct MetaCase {
    const char* name;
    int arguments;
    kest::Value result; // compared whole: an error with its code and text
};

TEST(DeviceInterfaceBase, MetaCommandsAreFoundByTheirExactName)
{
    const kest::Value invalid = kest::Value::makeError(kest::StatusInvalidCommand, "Invalid meta command");
    const MetaCase cases[] = {
        {"status", 0, str("ready")},
        {"count", 3, num(3)},
        {"uploadFirmware", 1,
         kest::Value::makeError(kest::StatusUnsupported, "Device does not support firmware upgrade")},
        {"Status", 0, invalid},         // letter case counts
        {"UPLOADFIRMWARE", 0, invalid}, // for the base's own command too
        {"stat", 0, invalid},           // no prefix matching
        {"status ", 0, invalid},
        {"", 0, invalid},
    };
    ProbeInterface probe;
    for (const MetaCase& c : cases) {
        QList<QVariant> arguments;
        // Each case passes the integers 0, 1, 2 and so on up to its count; count answering 3
        // proves that every argument reaches the handler.
        for (int i = 0; i < c.arguments; ++i)
            arguments.append(i);
        const kest::Value result = probe.metaCommand(c.name, arguments);
        EXPECT_TRUE(sameResult(result, c.result)) << c.name << ": " << text(result);
    }
    // Besides the whole-value comparison, the numeric code of the refusal and the message for an
    // unknown name are pinned directly.
    EXPECT_EQ(probe.metaCommand("uploadFirmware", {}).errorCode(), 22);
    EXPECT_STREQ(probe.metaCommand("nothing", {}).errorMessage(), "Invalid meta command");
}

TEST(DeviceInterfaceBase, ASecondRegistrationReplacesTheFirst)
{
    ProbeInterface probe;
    // Inserting under an existing name replaces that handler rather than adding a second one.
    probe.insertMetaCommand("status", [](const QList<QVariant>&) { return str("second"); });
    EXPECT_TRUE(same(probe.metaCommand("status", {}), str("second")));
    EXPECT_TRUE(same(probe.metaCommand("count", {1, 2}), num(2))) << "the others stay";

    // A family that uploads replaces the base's refusal.
    probe.registerUpload();
    EXPECT_TRUE(same(probe.metaCommand("uploadFirmware", {QStringLiteral("f.bin")}), kest::Value(true)));
    EXPECT_TRUE(same(probe.metaCommand("uploadFirmware", {}), kest::Value(false)));
}

TEST(DeviceInterfaceBase, AttachStoresTheManagerThenInitializes)
{
    // Both outcomes of initialize are tried: attach returns that result, but the manager stays
    // stored even when initialization fails.
    for (bool succeeds : {true, false}) {
        ParameterManager manager;
        ProbeInterface probe;
        probe.initializeResult = succeeds;
        EXPECT_EQ(probe.parameterManager(), nullptr);
        EXPECT_EQ(probe.attach(&manager), succeeds);
        EXPECT_EQ(probe.initializeCalls, 1);
        EXPECT_EQ(probe.managerDuringInitialize, &manager);
        EXPECT_EQ(probe.parameterManager(), &manager);
    }
}

struct LogErrorCase {
    kest::Value error;
    int verbosity;
    const char* line;
};

TEST(DeviceInterfaceBase, LogErrorNamesTheSideThatFailed)
{
    // The prefix is Client only for a timeout or a communication failure; every other code is
    // Device. The text is "[error N: message]" when the error has a message and just the code
    // otherwise, as in "Client: 5".
    const LogErrorCase cases[] = {
        // This side gave up: no answer, or the line failed.
        {kest::Value::makeError(kest::StatusTimedOut, "No response/timed out"), 1,
         "Client: [error 4: No response/timed out]"},
        {kest::Value::makeError(kest::StatusCommunicationFailed), 3, "Client: 5"},
        // Anything else the device answered.
        {kest::Value::makeError(kest::StatusBadChecksum, "Bad checksum"), 2, "Device: [error 3: Bad checksum]"},
        {kest::Value::makeError(kest::StatusInvalidParameter, "Unknown parameter Freq"), 1,
         "Device: [error 100: Unknown parameter Freq]"},
        {kest::Value::makeError(kest::StatusInvalidCommand), 4, "Device: 1"},
        // Not even an error value: its code is 0, so the device's.
        {str("E-113"), 3, "Device: E-113"},
    };
    ProbeInterface probe;
    QSignalSpy lines(&probe, &DeviceInterface::logEntry);
    for (const LogErrorCase& c : cases) {
        lines.clear();
        probe.logError(c.error, c.verbosity);
        ASSERT_EQ(lines.count(), 1);
        EXPECT_EQ(lines.at(0).at(0).toString(), QString::fromUtf8(c.line));
        // Every line carries Device|Error, which the next check pins as 0x18, and the verbosity is
        // passed through unchanged.
        EXPECT_EQ(lines.at(0).at(1).toUInt(), LogAttributes::Device | LogAttributes::Error);
        EXPECT_EQ(lines.at(0).at(1).toUInt(), 0x18u);
        EXPECT_EQ(lines.at(0).at(2).toInt(), c.verbosity);
    }
}

TEST(DeviceInterfaceBase, LogMessageMarksDeviceTraffic)
{
    struct Case {
        uint attributes;
        uint logged;
    };
    // logMessage ORs 0x08 into the given attributes and keeps every other bit: 0x04 becomes 0x0c,
    // 0x08 stays 0x08, and 0x10000000 becomes 0x10000008.
    const Case cases[] = {{0, 0x08}, {0x04, 0x0c}, {0x08, 0x08}, {0x10000000, 0x10000008}};
    ProbeInterface probe;
    QSignalSpy lines(&probe, &DeviceInterface::logEntry);
    for (const Case& c : cases) {
        lines.clear();
        probe.logMessage(QStringLiteral("[dev] << *IDN?"), c.attributes, LogVerbosity::Info);
        ASSERT_EQ(lines.count(), 1);
        EXPECT_EQ(lines.at(0).at(0).toString(), QStringLiteral("[dev] << *IDN?"));
        EXPECT_EQ(lines.at(0).at(1).toUInt(), c.logged) << c.attributes;
        // Info is pinned as verbosity 3.
        EXPECT_EQ(lines.at(0).at(2).toInt(), 3);
    }
}

TEST(DeviceInterfaceBase, LogCommsFollowsTheSessionVariable)
{
    struct Case {
        kest::Value value;
        bool on;
    };
    // Only a boolean true or a nonzero number turns logging on, 0.5 included; the text "true", a
    // map or an unset value leave it off.
    const Case cases[] = {
        {kest::Value(), false}, {kest::Value(true), true}, {kest::Value(false), false},
        {num(1), true},         {num(0), false},           {kest::Value::fromDouble(0.5), true},
        {str("true"), false},   {map({}), false},
    };
    auto values = QSharedPointer<ValueTable>::create();
    ProbeInterface probe(values);
    EXPECT_EQ(probe.values(), values);
    for (const Case& c : cases) {
        values->setValue(QStringLiteral("connection.logComms"), c.value);
        EXPECT_EQ(DeviceInterface::logCommsRequested(values.data()), c.on) << text(c.value);
        probe.syncLogComms(); // no connection: nothing to tell, and no harm
    }
    // A null table also reads as off.
    EXPECT_FALSE(DeviceInterface::logCommsRequested(nullptr));
}

TEST(DeviceInterfaceBase, TheBaseOperationsDoNothingAndSucceed)
{
    // With IdleInterface's behaviour, attach succeeds, shutdown can be called with no connection,
    // and both operation and connection stay null.
    IdleInterface minimal;
    ParameterManager manager;
    EXPECT_TRUE(minimal.attach(&manager));
    minimal.shutdown();
    EXPECT_EQ(minimal.operation(), nullptr);
    EXPECT_EQ(minimal.connection(), nullptr);
}

} // namespace
