// A simulated chip-scale clock behind a real device port: faults on the
// line end a request with the transaction's errors, nothing crashes, and
// the port goes on serving once the line is sound again.

#include "NimbRig.h"

#include "device/DeviceCreators.h"
#include "device/DeviceKind.h"
#include "device/families/NimbInterface.h"
#include "tests/device/PortTestSupport.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

struct NimbPort : ::testing::Test {
    void SetUp() override
    {
        saved = installedDeviceCreators();
        registerNimbCreator(installedDeviceCreators());
    }
    void TearDown() override { installedDeviceCreators() = saved; }

    DeviceCreators saved;
};

bool scenario(SimProcess& sim, const QString& name)
{
    const auto answer = sim.control(QJsonObject{{"cmd", "scenario"}, {"name", name}});
    return answer && answer->value(QStringLiteral("event")).toString() == QStringLiteral("ok");
}

QString replyText(const kest::Value& value)
{
    return value.isError() ? errorText(value) : QString::fromLatin1(QtValue::toByteArray(value));
}

TEST_F(NimbPort, LineFaultsFailTheRequestAndThePortRecovers)
{
    const struct {
        const char* scenario;
        QStringList results; // any of these
        bool reconnect;      // the fault closed the connection
    } cases[] = {
        {"silent", {"4 No response/timed out"}, false},
        {"garbage", {"4 No response/timed out"}, false},
        {"slow:300", {"4 No response/timed out"}, false},
        {"drop-after:3", {"4 No response/timed out", "5 Communication failed"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        SimProcess sim;
        ASSERT_TRUE(sim.start(QStringLiteral("nimb"), SimProcess::Tcp, {"--set", "answer.T?=12:34:56"}))
            << sim.errorString().toStdString();
        PortHolder holder(sim.address(), DeviceKind::Nimb);
        ASSERT_TRUE(holder.connectAndWait());
        // The unit's telemetry polls share the line: keep them clear of the
        // requests under test, so that a slow line carries only their bytes.
        holder.values()->setValue(QStringLiteral("connection.pollInterval"), kest::Value(int32_t(100000)));
        ASSERT_TRUE(scenario(sim, QString::fromLatin1(c.scenario)));
        const QString failed = replyText(holder.port()->command("T", {}));
        EXPECT_TRUE(c.results.contains(failed)) << failed.toStdString();
        ASSERT_TRUE(scenario(sim, QStringLiteral("none")));
        // The rest of a reply given up on lands before the next request,
        // whose drain sweeps it away.
        const QDeadlineTimer landed(3000);
        while (!c.reconnect && !sim.sentByDevice().endsWith("\r\n") && !landed.hasExpired())
            QThread::msleep(20);
        QThread::msleep(50);
        if (c.reconnect) {
            holder.disconnectDevice();
            ASSERT_TRUE(holder.connectAndWait());
        }
        // A late reply of the failed request is swept away by the next one.
        EXPECT_EQ(replyText(holder.port()->command("T", {})), QStringLiteral("12:34:56"));
    }
}

} // namespace
