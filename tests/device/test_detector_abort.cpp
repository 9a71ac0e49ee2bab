// Another thread ends a detection by aborting the connection: over TCP and
// over a pty, on a silent line, the detector returns within the read it
// was waiting in and writes no further probe.

#include "DetectionTestSupport.h"
#include "SimProcess.h"

#include "device/DeviceKind.h"
#include "device/ValueTable.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

struct AbortCase {
    const char* name;
    SimProcess::Transport transport;
};

class DetectionAbort : public ::testing::TestWithParam<AbortCase>
{};

TEST_P(DetectionAbort, EndsASilentLineWithinOneRead)
{
    // The unit takes every request and answers none.
    SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("t3"), GetParam().transport, {"--scenario", "silent"}))
        << sim.errorString().toStdString();
    const QString address = GetParam().transport == SimProcess::Tcp ? sim.address() : ptyAddress(sim);

    std::atomic<DeviceConnection*> open{nullptr};
    std::atomic<bool> foundAny{false};
    std::atomic<qint64> endedAt{-1};
    QSemaphore mayClose; // the test is done with the connection
    QElapsedTimer clock;
    clock.start();
    // Detection runs on a thread of its own, as on a device port, and
    // everything it makes lives and dies there.
    std::unique_ptr<QThread> port(QThread::create([&] {
        auto values = QSharedPointer<ValueTable>::create();
        std::unique_ptr<DeviceConnection> connection(DeviceConnection::create(address));
        if (connection->open() != 0)
            return;
        open = connection.get();
        RecordingCreators creators;
        DeviceDetector detector(values, connection.get(), creators.table());
        const std::unique_ptr<DeviceInterface> found(detector.detect(DeviceKind::Any, true));
        endedAt = clock.elapsed();
        foundAny = found != nullptr || !creators.calls().isEmpty();
        mayClose.acquire();
        connection->close();
    }));
    port->start();

    // The framed identity request is waiting for its answer (1000 ms).
    const auto request = sim.waitForEvent(QStringLiteral("request"), 5000, {{"text", "id?"}});
    DeviceConnection* connection = open.load();
    const qint64 abortedAt = clock.elapsed();
    if (request && connection)
        connection->abort();
    mayClose.release();
    ASSERT_TRUE(port->wait(10000));
    ASSERT_TRUE(request.has_value());
    ASSERT_NE(connection, nullptr);

    EXPECT_FALSE(foundAny.load());
    EXPECT_GE(endedAt.load(), abortedAt);
    EXPECT_LT(endedAt.load() - abortedAt, 1000) << "the identity request's own time-out did not run out";
    // Nothing after the request that was waiting: no bus query.
    EXPECT_EQ(sim.receivedByDevice(), QByteArray("\\\r\n\\{id?}"));
}

INSTANTIATE_TEST_SUITE_P(Transports, DetectionAbort,
                         ::testing::Values(AbortCase{"tcp", SimProcess::Tcp}, AbortCase{"pty", SimProcess::Pty}),
                         [](const ::testing::TestParamInfo<AbortCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
