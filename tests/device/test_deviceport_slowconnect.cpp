// Requests that arrive while a TCP connect takes seconds: they wait for it,
// and none reaches a device that is not there yet.

#include "device/DeviceKind.h"
#include "device/TcpConnection.h"
#include "tests/device/LineDevice.h"
#include "tests/device/PortTestSupport.h"
#include "tests/device/ScriptedInterface.h"
#include "tests/support/QtPrinters.h"

#include <QElapsedTimer>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The system retries a connect that a busy listener dropped after 1 s and
// 3 s; the connection waits for it instead of giving up at its first slice.
TEST(PortSlowConnect, ATcpConnectGetsThroughAfterTheSystemsRetries)
{
    LineDevice device(LineDevice::Mode::Silent, 1500);
    ASSERT_TRUE(device.isListening());
    TcpConnection connection(device.address());
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(connection.open(), 0);
    EXPECT_GT(timer.elapsed(), 1500);
    EXPECT_TRUE(connection.isOpen());
    EXPECT_EQ(connection.write("ping"), 4);
}

TEST(PortSlowConnect, RequestsFromAnotherThreadWaitForTheConnect)
{
    InterfaceScript script;
    ScriptedCreators creators(script);
    KeepAwakeCounter awake;
    QTemporaryFile image;
    ASSERT_TRUE(image.open());
    // The connect's first tries are dropped: it gets through after about 3 s.
    LineDevice device(LineDevice::Mode::Silent, 2500);
    ASSERT_TRUE(device.isListening());

    PortHolder holder(device.address(), DeviceKind::Terminal);
    DevicePort* port = holder.port();
    QElapsedTimer timer;
    timer.start();
    // Taken on the port's thread the moment the connect gets through.
    std::atomic<qint64> connectedAt{-1};
    QObject::connect(
        port, &DevicePort::connected, port,
        [&] {
            if (connectedAt < 0)
                connectedAt = timer.elapsed();
        },
        Qt::DirectConnection);
    holder.connectDevice();

    int lateReply = 0;
    qint64 firedAt = -1;
    std::thread firing([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto post = [port](std::function<void()> request) {
            QMetaObject::invokeMethod(port, std::move(request), Qt::QueuedConnection);
        };
        post([port] { port->command("first", {}); });
        post([port] { port->poll(QStringLiteral("p")); });
        post([port, path = image.fileName()] { port->metaCommand("uploadFirmware", {path}); });
        post([port] { port->disconnectDevice(); });
        firedAt = timer.elapsed();
        // A caller that waits: served after everything above.
        lateReply = port->command("late", {}).errorCode();
    });
    firing.join();
    ASSERT_TRUE(holder.recorder().waitFor(QStringLiteral("connected")))
        << holder.recorder().events.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(holder.recorder().waitFor(QStringLiteral("operationComplete:true")));
    const qint64 connectedAfter = timer.elapsed();

    // The requests were fired while the connect was still under way.
    ASSERT_GE(connectedAt.load(), 0);
    EXPECT_LT(firedAt, connectedAt.load());
    EXPECT_GT(connectedAfter, 2000);
    EXPECT_EQ(script.calls(),
              QStringList({QStringLiteral("initialize"), QStringLiteral("command:first"), QStringLiteral("poll:p"),
                           QStringLiteral("shutdown"), QStringLiteral("upload"), QStringLiteral("shutdown")}));
    // The upload leaves the port disconnected.
    EXPECT_EQ(lateReply, 81);
    holder.stop();
    EXPECT_EQ(awake.level(), 0);
    EXPECT_FALSE(awake.unbalanced());
}

} // namespace
