// Bringing a simulated chip-scale clock to life and watching the link:
// identification, factory mode, the boot loader, and the timer's ticks
// that notice a lost, swapped or reset unit. The ticks are run by hand on
// a test clock, so that long outages take no time.

#include "DevtestEnvironment.h"
#include "NimbRig.h"

#include "device/LogEntry.h"
#include "qtvalue/QtValue.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

constexpr char kLost[] = "Disconnecting; Lost device";
constexpr char kNewDevice[] = "Disconnecting; Detected new device";
constexpr char kDiscontinuity[] = "Disconnecting; Detected device discontinuity";
constexpr char kReset[] = "Detected device reset";

struct NimbSupervision : ::testing::Test {
    void open(const QStringList& options = {}, bool factory = false)
    {
        ASSERT_TRUE(environment.isValid());
        ASSERT_TRUE(rig.start(options)) << rig.errorString().toStdString();
        rig.values->setValue(QStringLiteral("connection.useFactoryMode"), kest::Value(factory));
        QObject::connect(rig.device(), &DeviceInterface::disconnected, rig.device(), [this] { ++disconnects; });
        ASSERT_TRUE(rig.attach());
        rig.receivedSinceLastLook();
    }
    QString info(const char* key) const
    {
        return QtValue::toString(rig.parameters.deviceInfo().get(kest::Value::fromStatic(key)));
    }
    bool scenario(const QString& name) { return rig.control(QJsonObject{{"cmd", "scenario"}, {"name", name}}); }

    DevtestEnvironment environment;
    NimbRig rig;
    int disconnects = 0;
};

TEST_F(NimbSupervision, InitializeFillsTheRecord)
{
    ASSERT_NO_FATAL_FAILURE(open({"--serial", "SN-77", "--version", "2.4.1"}));
    EXPECT_EQ(info("type"), QStringLiteral("nimb"));
    EXPECT_EQ(info("swRev"), QStringLiteral("2.4.1"));
    EXPECT_EQ(info("hwRev"), QStringLiteral("Rev N2"));
    EXPECT_EQ(info("name"), QStringLiteral("Devtest Nimb 5123"));
    EXPECT_EQ(info("serial"), QStringLiteral("SN-77"));
    EXPECT_EQ(info("part"), QStringLiteral("090-01234-001"));
    EXPECT_EQ(info("authMode"), QStringLiteral("Customer"));
    EXPECT_TRUE(rig.device()->pollTimer().isActive());
}

TEST_F(NimbSupervision, FactoryModeFollowsTheSessionAndTheUnit)
{
    const struct {
        bool wanted;
        const char* reply; // the unit's answer to entering
        bool factory;
    } cases[] = {
        {false, "In Factory Mode", false},
        {true, "In Factory Mode", true},
        {true, "Denied", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply + std::string(c.wanted ? " wanted" : ""));
        NimbRig fresh;
        ASSERT_TRUE(fresh.start({"--set", QStringLiteral("factory_reply=%1").arg(QLatin1String(c.reply))}));
        fresh.values->setValue(QStringLiteral("connection.useFactoryMode"), kest::Value(c.wanted));
        ASSERT_TRUE(fresh.attach());
        const QByteArray sent = fresh.receivedSinceLastLook();
        EXPECT_EQ(sent.contains("!Qz1\r\n"), c.wanted);
        EXPECT_EQ(sent.contains("!Qz0\r\n"), !c.factory);
        EXPECT_EQ(sent.contains("!{\r\n") && sent.contains("!}\r\n"), c.factory);
        EXPECT_EQ(fresh.device()->factoryMode(), c.factory);
        const kest::Value mode = fresh.parameters.deviceInfo().get(kest::Value::fromStatic("authMode"));
        EXPECT_EQ(QtValue::toString(mode), c.factory ? QStringLiteral("Factory") : QStringLiteral("Customer"));
        // The factory set of columns has its own names.
        EXPECT_EQ(fresh.device()->parametersByName().contains(QStringLiteral("FWver")), c.factory);
        EXPECT_EQ(fresh.device()->parametersByName().contains(QStringLiteral("Ver")), !c.factory);
    }
}

TEST_F(NimbSupervision, BootLoaderGetsTheProbeThenItsVersionRequest)
{
    ASSERT_TRUE(rig.start({"--preset", "v4"}, "bsl", false, "nimbb"));
    ASSERT_TRUE(rig.attach());
    EXPECT_EQ(rig.receivedSinceLastLook(), QByteArray("\\{id?}\rB\r"));
    EXPECT_EQ(info("swRev"), QStringLiteral("V0.0.3"));
    EXPECT_FALSE(rig.parameters.deviceInfo().get(kest::Value::fromStatic("hasTimeSeries")).toBool(true));
    EXPECT_TRUE(rig.device()->parametersByName().isEmpty());
    EXPECT_FALSE(rig.device()->pollTimer().isActive());
}

TEST_F(NimbSupervision, LongOutageDisconnectsAsLostDevice)
{
    const struct {
        qint64 outageMs; // on the clock before the sixth failed tick
        bool lost;
    } cases[] = {{5000, false}, {5001, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outageMs);
        NimbRig fresh;
        int lost = 0;
        ASSERT_TRUE(fresh.start({}));
        ASSERT_TRUE(fresh.attach());
        QObject::connect(fresh.device(), &DeviceInterface::disconnected, fresh.device(), [&] { ++lost; });
        ASSERT_TRUE(fresh.set("telemetry_text", "?"));
        for (int tick = 0; tick < 5; ++tick)
            fresh.device()->onPollTimer();
        EXPECT_EQ(fresh.device()->failedPolls(), 5);
        EXPECT_TRUE(fresh.logged.isEmpty());
        fresh.clock.advance(c.outageMs);
        fresh.device()->onPollTimer();
        EXPECT_EQ(fresh.loggedCount(kLost), c.lost ? 1 : 0);
        EXPECT_EQ(lost, c.lost ? 1 : 0);
        EXPECT_EQ(fresh.device()->pollTimer().isActive(), !c.lost);
        if (c.lost) {
            EXPECT_EQ(fresh.logged.last().attributes,
                      LogAttributes::NotStored | LogAttributes::Error | LogAttributes::Device);
        }
    }
}

TEST_F(NimbSupervision, RecoveryWithAnotherSerialIsANewDevice)
{
    const struct {
        const char* serial;
        bool swapped;
    } cases[] = {{"SIM000001", false}, {"SIM000002", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        NimbRig fresh;
        int gone = 0;
        ASSERT_TRUE(fresh.start({}));
        ASSERT_TRUE(fresh.attach());
        QObject::connect(fresh.device(), &DeviceInterface::disconnected, fresh.device(), [&] { ++gone; });
        ASSERT_TRUE(fresh.set("telemetry_text", "?"));
        fresh.device()->onPollTimer();
        ASSERT_TRUE(fresh.set("telemetry_text", ""));
        ASSERT_TRUE(fresh.set("serial", c.serial));
        fresh.device()->onPollTimer();
        EXPECT_EQ(fresh.device()->failedPolls(), 0);
        EXPECT_EQ(fresh.loggedCount(kNewDevice), c.swapped ? 1 : 0);
        EXPECT_EQ(gone, c.swapped ? 1 : 0);
    }
}

TEST_F(NimbSupervision, FactoryRefusalsCheckTheUnitAndReenter)
{
    const struct {
        const char* name;
        QStringList setup; // control steps before the tick
        bool ok;           // the tick read a line
        bool reset;        // "Detected device reset"
        bool discontinuity;
        int valueRequests; // "}" requests in the tick
    } cases[] = {
        // Refused three times, the clock went back: the same unit, reset.
        {"reset", {"scenario:refuse-factory-values:3", "scenario:tod-back"}, true, true, false, 4},
        {"same", {"scenario:refuse-factory-values:3"}, true, false, false, 4},
        {"new serial", {"scenario:refuse-factory-values:3", "serial:OTHER"}, false, false, true, 3},
        {"no serial column",
         {"scenario:refuse-factory-values:3", "header_text:A,B", "telemetry_text:1,2"},
         false,
         false,
         true,
         3},
        // Refusing after the re-entry too: the poll ends, counted.
        {"keeps refusing", {"scenario:refuse-factory-values"}, false, false, false, 4},
        {"two refusals", {"scenario:refuse-factory-values:2"}, true, false, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NimbRig fresh;
        int gone = 0;
        ASSERT_TRUE(fresh.start({}));
        fresh.values->setValue(QStringLiteral("connection.useFactoryMode"), kest::Value(true));
        ASSERT_TRUE(fresh.attach());
        ASSERT_TRUE(fresh.device()->factoryMode());
        QObject::connect(fresh.device(), &DeviceInterface::disconnected, fresh.device(), [&] { ++gone; });
        for (const QString& step : c.setup) {
            const QString key = step.section(QLatin1Char(':'), 0, 0);
            const QString rest = step.section(QLatin1Char(':'), 1);
            if (key == QLatin1String("scenario"))
                ASSERT_TRUE(fresh.control(QJsonObject{{"cmd", "scenario"}, {"name", rest}})) << step.toStdString();
            else
                ASSERT_TRUE(fresh.set(key, rest)) << step.toStdString();
        }
        fresh.receivedSinceLastLook();
        fresh.device()->onPollTimer();
        const QByteArray sent = fresh.receivedSinceLastLook();
        EXPECT_EQ(sent.count("!}\r\n"), c.valueRequests);
        EXPECT_EQ(fresh.device()->failedPolls(), c.ok ? 0 : 1);
        EXPECT_EQ(fresh.loggedCount(kReset), c.reset ? 1 : 0);
        EXPECT_EQ(fresh.loggedCount(kDiscontinuity), c.discontinuity ? 1 : 0);
        EXPECT_EQ(gone, c.discontinuity ? 1 : 0);
        EXPECT_EQ(sent.contains("!Qz1\r\n"), c.valueRequests == 4);
    }
}

TEST_F(NimbSupervision, TickSoonAfterACommandReplyWaitsOutTheGap)
{
    ASSERT_NO_FATAL_FAILURE(open({"--set", "answer.T?=12:00:00"}));
    const struct {
        qint64 sinceReplyMs;
        qint64 atLeastMs;
    } cases[] = {{0, 95}, {30, 65}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sinceReplyMs);
        rig.clock.advance(1000); // the reply comes after the last line
        ASSERT_EQ(QtValue::toString(rig.device()->command("T", {})), QStringLiteral("12:00:00"));
        rig.clock.advance(c.sinceReplyMs);
        QElapsedTimer elapsed;
        elapsed.start();
        rig.device()->onPollTimer();
        EXPECT_GE(elapsed.elapsed(), c.atLeastMs);
        EXPECT_EQ(rig.device()->failedPolls(), 0);
    }
}

} // namespace
