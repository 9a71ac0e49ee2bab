// The TCP transport against a listener on the loopback interface: opening,
// the result codes of failed opens, reads that never wait once bytes are
// there and never take more than asked, abort from another thread, and
// forceWrite.

#include "Loopback.h"

#include "device/DeviceConnection.h"
#include "device/TcpConnection.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<DeviceConnection> connectTo(const QString& address)
{
    return std::unique_ptr<DeviceConnection>(DeviceConnection::create(address));
}

// A connection opened to a listener that has accepted it.
class OpenTcpConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(connection->open(), 0);
        ASSERT_TRUE(device.accept());
    }

    Loopback device;
    std::unique_ptr<DeviceConnection> connection = connectTo(device.address());
};

TEST(TcpConnection, OpensToAListenerAndReportsFailuresByCode)
{
    Loopback device;
    auto connection = connectTo(device.address());
    ASSERT_TRUE(qobject_cast<TcpConnection*>(connection.get()));
    EXPECT_FALSE(connection->isOpen());
    EXPECT_EQ(connection->open(), 0);
    EXPECT_TRUE(connection->isOpen());
    EXPECT_EQ(connection->open(), 0); // already open
    ASSERT_TRUE(device.accept());
    connection->close();
    EXPECT_FALSE(connection->isOpen());
    connection->close(); // harmless

    // A port nobody listens on any more: refused.
    quint16 closedPort = 0;
    {
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
        closedPort = gone.serverPort();
    }
    const struct {
        QString address;
        int code;
    } failures[] = {
        {QStringLiteral("127.0.0.1:%1").arg(closedPort), 80},
        {QStringLiteral("127.0.0.1:notaport"), 80}, // port 0
        {QStringLiteral("127.0.0.1:"), 80},
        {QStringLiteral("10.0.0.5"), 85}, // no colon: nothing is tried
        {QStringLiteral("a:b:c"), 85},    // two colons (an IPv6 literal too)
        {QStringLiteral("::1:5000"), 85},
        {QStringLiteral("nothing.invalid:5000"), 85}, // a name that never resolves
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.address.toStdString());
        auto failing = connectTo(f.address);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(failing->open(), f.code);
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_FALSE(failing->isOpen());
        QByteArray out("left over");
        EXPECT_EQ(failing->read(out, 10, 0), -1);
        EXPECT_TRUE(out.isEmpty());
        EXPECT_EQ(failing->write("x"), -1);
    }
}

TEST_F(OpenTcpConnection, ReadsReturnWaitingBytesAtOnceAndNeverWaitWithoutTimeout)
{
    QByteArray out;

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(connection->read(out, 100, 0), 0);
    EXPECT_EQ(connection->read(out, 100, -5), 0);
    // Neither waits; the bound only leaves room for a loaded machine.
    EXPECT_LT(timer.elapsed(), 3000);

    // Bytes that are there come back at once, however long the time-out.
    device.send("hello");
    timer.restart();
    EXPECT_EQ(connection->read(out, 100, 60000), 5);
    EXPECT_EQ(out, "hello");
    EXPECT_LT(timer.elapsed(), 10000);

    // Also without a time-out: what the system received counts as there.
    device.send("again");
    EXPECT_EQ(connection->read(out, 100, 0), 5);
    EXPECT_EQ(out, "again");

    timer.restart();
    EXPECT_EQ(connection->read(out, 100, 150), 0); // nothing comes
    EXPECT_GE(timer.elapsed(), 140);
    EXPECT_TRUE(out.isEmpty());

    EXPECT_EQ(connection->write("ping"), 4);
    EXPECT_EQ(device.received(500), "ping");
    EXPECT_EQ(connection->write(QByteArray()), 0);
}

TEST_F(OpenTcpConnection, ReadsTakeNoMoreThanAskedAndLoseNothing)
{
    QByteArray out;

    device.send("ab");
    EXPECT_EQ(connection->read(out, 1, 1000), 1);
    EXPECT_EQ(out, "a");
    EXPECT_EQ(connection->read(out, 1, 1000), 1);
    EXPECT_EQ(out, "b");
    EXPECT_EQ(connection->read(out, 1, 0), 0);

    // More than one chunk: a read stops at maxBytes, the rest stays.
    QByteArray block(4000, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char('A' + i % 26);
    device.send(block);
    EXPECT_EQ(connection->read(out, 1600, 1000), 1600);
    QByteArray all = out;
    while (all.size() < block.size()) {
        const int n = connection->read(out, 10000, 1000);
        ASSERT_GT(n, 0);
        all += out;
    }
    EXPECT_EQ(all, block);
}

TEST_F(OpenTcpConnection, AbortEndsABlockedReadSoonAndHoldsUntilClose)
{

    std::atomic<Clock::rep> abortedAt{0};
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        abortedAt = Clock::now().time_since_epoch().count();
        connection->abort();
    });
    QByteArray out;
    const int result = connection->read(out, 10, 60000);
    const auto returnedAt = Clock::now().time_since_epoch().count();
    aborter.join();
    EXPECT_EQ(result, -1);
    // Seen at the next short slice of the wait, long before the time-out;
    // the bound only leaves room for a loaded machine.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration(returnedAt - abortedAt)).count(),
              3000);
    EXPECT_TRUE(connection->isAborted());

    // Until close or open, nothing passes, not even bytes that are there.
    device.send("x");
    EXPECT_EQ(connection->read(out, 10, 0), -1);
    EXPECT_EQ(connection->read(out, 10, 100), -1);
    EXPECT_EQ(connection->write("y"), -1);
    EXPECT_EQ(device.received(100), "");

    // forceWrite goes through exactly once while aborted.
    connection->forceWrite("Z");
    EXPECT_EQ(device.received(300), "Z");
    EXPECT_EQ(connection->write("y"), -1);

    connection->close();
    EXPECT_FALSE(connection->isAborted());
    ASSERT_EQ(connection->open(), 0);
    ASSERT_TRUE(device.accept());
    // Not aborted: forceWrite does nothing.
    connection->forceWrite("N");
    EXPECT_EQ(connection->write("Y"), 1);
    EXPECT_EQ(device.received(300), "Y");

    // An abort before open is cleared by open.
    connection->close();
    connection->abort();
    ASSERT_EQ(connection->open(), 0);
    EXPECT_FALSE(connection->isAborted());
    EXPECT_EQ(connection->write("ok"), 2);
}

// A listener on loopback that never accepts, with its queue filled: a
// further connect to it hangs (Linux drops the handshake).
class FullListener
{
public:
    FullListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 0);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        for (int& filler : m_fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    ~FullListener()
    {
        for (int filler : m_fillers)
            ::close(filler);
        ::close(m_listener);
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    int m_listener = -1;
    int m_fillers[4] = {-1, -1, -1, -1};
    quint16 m_port = 0;
};

TEST(TcpConnection, AnAbortFailsAWaitingReadAlsoWhenBytesEndTheWait)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    auto connection = connectTo(QStringLiteral("127.0.0.1:%1").arg(listener.serverPort()));
    ASSERT_EQ(connection->open(), 0);
    ASSERT_TRUE(listener.waitForNewConnection(5000));
    std::unique_ptr<QTcpSocket> peer(listener.nextPendingConnection());
    ASSERT_TRUE(peer);
    // The other thread aborts and then sends, through the plain descriptor:
    // the byte wakes the wait right after the abort.
    const int descriptor = int(peer->socketDescriptor());
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        connection->abort();
        ::send(descriptor, "x", 1, MSG_NOSIGNAL);
    });
    QByteArray out;
    const int result = connection->read(out, 10, 3000);
    device.join();
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(out.isEmpty());
}

TEST(TcpConnection, AnAbortDuringConnectFailsTheOpenAtTheNextSlice)
{
    FullListener listener;
    auto connection = connectTo(listener.address());
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        connection->abort();
    });
    QElapsedTimer timer;
    timer.start();
    const int result = connection->open();
    aborter.join();
    EXPECT_EQ(result, 80);
    // The abort is seen at the next short slice of the wait, long before
    // the connect's own limit of ten seconds runs out.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(connection->isOpen());
    EXPECT_FALSE(connection->isAborted());
}

// The peer ends the connection, closing it or resetting it, while a read
// waits or while the thread's event loop runs: reads fail, the end is
// reported once (queued, never from inside the read), and a new open
// starts afresh.
TEST(TcpConnectionEnd, ThePeersEndFailsReadsAndIsReportedOnce)
{
    for (const bool reset : {false, true}) {
        for (const bool reading : {true, false}) {
            SCOPED_TRACE(std::string(reset ? "reset" : "closed") + (reading ? " while reading" : " while idle"));
            Loopback device;
            auto connection = connectTo(device.address());
            ASSERT_EQ(connection->open(), 0);
            ASSERT_TRUE(device.accept());
            QSignalSpy resourceLost(connection.get(), &DeviceConnection::resourceLost);
            EXPECT_FALSE(connection->hasEnded());

            reset ? device.resetPeer() : device.closePeer();
            QByteArray out;
            if (reading) {
                QElapsedTimer timer;
                timer.start();
                // The read's own time-out lies far beyond the bound: only the
                // peer's end can stop it in time.
                EXPECT_EQ(connection->read(out, 10, 60000), -1);
                EXPECT_LT(timer.elapsed(), 10000);
                EXPECT_EQ(resourceLost.count(), 0);
            }
            EXPECT_TRUE(resourceLost.count() > 0 || resourceLost.wait(10000));
            EXPECT_TRUE(connection->hasEnded());
            EXPECT_EQ(connection->read(out, 10, 0), -1);
            EXPECT_EQ(connection->write("gone"), -1);
            QCoreApplication::processEvents();
            EXPECT_EQ(resourceLost.count(), 1);

            // Closed and opened again, the connection has not ended.
            connection->close();
            EXPECT_FALSE(connection->hasEnded());
            ASSERT_EQ(connection->open(), 0);
            ASSERT_TRUE(device.accept());
            EXPECT_FALSE(connection->hasEnded());
            EXPECT_EQ(connection->write("back"), 4);
            EXPECT_EQ(device.received(300), "back");
        }
    }
}

TEST_F(OpenTcpConnection, OurOwnCloseIsNoEnd)
{
    QSignalSpy resourceLost(connection.get(), &DeviceConnection::resourceLost);
    connection->close();
    device.closePeer();
    EXPECT_FALSE(resourceLost.wait(300));
    EXPECT_FALSE(connection->hasEnded());
}

TEST_F(OpenTcpConnection, ReadyReadArrivesQueuedAndSerialSettingsAreIgnored)
{
    QSignalSpy readyRead(connection.get(), &DeviceConnection::readyRead);
    device.send("r");
    EXPECT_TRUE(readyRead.wait(2000));
    QByteArray out;
    EXPECT_EQ(connection->read(out, 10, 0), 1);

    connection->setSerialConfig({9600, 7, 2, 2});
    EXPECT_EQ(connection->serialConfig(), (SerialConfig{0, 8, 0, 1}));
    EXPECT_EQ(connection->displayName(), device.address());
}

} // namespace
