// Another thread ends a detection by aborting the connection: over TCP and
// over a pty, on a silent line, the detector returns within the read it
// was waiting in and writes no further probe.

#include "DetectionTestSupport.h"
#include "SimProcess.h"

#include "device/DeviceKind.h"
#include "device/ValueTable.h"

#include "tests/support/MessageCapture.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
    using Clock = std::chrono::steady_clock;
    // The unit takes every request and answers none.
    SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("t3"), GetParam().transport, {"--scenario", "silent"}))
        << sim.errorString().toStdString();
    const QString address = GetParam().transport == SimProcess::Tcp ? sim.address() : ptyAddress(sim);

    std::atomic<DeviceConnection*> open{nullptr};
    std::atomic<bool> foundAny{false};
    std::atomic<Clock::rep> endedAt{0};
    QSemaphore mayClose; // the test is done with the connection
    MessageCapture log;  // the connection's account of its traffic, as it happens
    // Detection runs on a thread of its own, as on a device port, and
    // everything it makes lives and dies there.
    std::unique_ptr<QThread> port(QThread::create([&] {
        auto values = QSharedPointer<ValueTable>::create();
        values->setValue(QStringLiteral("connection.logComms"), kest::Value(true));
        std::unique_ptr<DeviceConnection> connection(DeviceConnection::create(address));
        if (connection->open() != 0)
            return;
        open = connection.get();
        RecordingCreators creators;
        DeviceDetector detector(values, connection.get(), creators.table());
        const std::unique_ptr<DeviceInterface> found(detector.detect(DeviceKind::Any, true));
        endedAt = Clock::now().time_since_epoch().count();
        foundAny = found != nullptr || !creators.calls().isEmpty();
        mayClose.acquire();
        connection->close();
    }));
    port->start();

    // The framed identity request is out, and its read waits for the answer
    // (1000 ms): the abort comes while it waits.
    const QString identityRequest = QStringLiteral("wrote '\\{id?}'");
    const auto requestLine = [&] { return log.texts(QtInfoMsg).indexOf(identityRequest); };
    const QDeadlineTimer deadline(10000);
    bool sent = requestLine() >= 0;
    while (!sent && !deadline.hasExpired()) {
        QThread::msleep(1);
        sent = requestLine() >= 0;
    }
    DeviceConnection* connection = open.load();
    const Clock::time_point abortedAt = Clock::now();
    if (sent && connection)
        connection->abort();
    // The unit has the request before the line closes.
    const bool received = sim.waitForEvent(QStringLiteral("request"), 10000, {{"text", "id?"}}).has_value();
    mayClose.release();
    ASSERT_TRUE(port->wait(10000));
    ASSERT_TRUE(sent);
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(received);

    EXPECT_FALSE(foundAny.load());
    const Clock::time_point ended{Clock::duration(endedAt.load())};
    EXPECT_GE(ended, abortedAt);
    // The abort, not the read's own time-out, ended the wait: the detection
    // was over before that time-out could run out. (An abort that came only
    // after it would have let the detection go on to the bus query, which
    // the last check rules out anyway: this bound adds no wait of its own
    // that a loaded machine could overrun.)
    const QList<MessageCapture::Message> messages = log.messages();
    const auto request = std::find_if(messages.begin(), messages.end(),
                                      [&](const MessageCapture::Message& m) { return m.text == identityRequest; });
    ASSERT_NE(request, messages.end());
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - request->at).count(), 1000);
    const QStringList lines = log.texts(QtInfoMsg);
    EXPECT_EQ(lines.mid(requestLine() + 1), QStringList{QStringLiteral("read aborted")})
        << lines.join(QLatin1Char('|')).toStdString();
    // Nothing after the request that was waiting: no bus query.
    EXPECT_EQ(sim.receivedByDevice(), kClearLine + QByteArray("\\\r\n\\{id?}"));
}

INSTANTIATE_TEST_SUITE_P(Transports, DetectionAbort,
                         ::testing::Values(AbortCase{"tcp", SimProcess::Tcp}, AbortCase{"pty", SimProcess::Pty}),
                         [](const ::testing::TestParamInfo<AbortCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
