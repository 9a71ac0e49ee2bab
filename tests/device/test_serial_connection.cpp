// The serial transport over a socat pty pair: the connection opens the pty
// by its /dev/pts path, as a user would give it, and the test plays the
// device on the other end. Ptys take baud and stop bits but refuse other
// data bits and parity, so those two are what stty can show here.

#include "PtyPair.h"

#include "device/BlockingSerialPort.h"
#include "device/DeviceConnection.h"
#include "device/SerialConnection.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

class SerialConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(pty.start()) << pty.errorString().toStdString(); }

    std::unique_ptr<DeviceConnection> connectionFor(const QString& settings = QString())
    {
        return std::unique_ptr<DeviceConnection>(DeviceConnection::create(pty.devicePath() + settings));
    }

    // Reads until count bytes came (reads may split a reply).
    static QByteArray readCount(DeviceConnection& connection, int count, int timeoutMs)
    {
        QByteArray all, out;
        QElapsedTimer timer;
        timer.start();
        while (all.size() < count && timer.elapsed() < timeoutMs) {
            if (connection.read(out, count - int(all.size()), 100) < 0)
                break;
            all += out;
        }
        return all;
    }

    // The settings stty reports for the connection's end, or a failure.
    QString stty()
    {
        QString error;
        const QString settings = pty.sttyOfDev(&error);
        EXPECT_FALSE(settings.isEmpty()) << error.toStdString();
        return settings;
    }

    PtyPair pty;
};

TEST_F(SerialConnectionTest, BytesGoBothWays)
{
    auto connection = connectionFor();
    ASSERT_TRUE(qobject_cast<SerialConnection*>(connection.get()));
    EXPECT_EQ(connection->address(), pty.devicePath());
    EXPECT_FALSE(connection->isOpen());
    QSignalSpy readyRead(connection.get(), &DeviceConnection::readyRead);

    ASSERT_EQ(connection->open(), 0);
    EXPECT_TRUE(connection->isOpen());
    EXPECT_EQ(connection->open(), 0); // already open

    EXPECT_EQ(connection->write("AT\r\n"), 4);
    EXPECT_EQ(pty.readPeer(4, 2000), "AT\r\n");
    EXPECT_EQ(connection->write(QByteArray()), 0);

    ASSERT_TRUE(pty.writePeer("OK\r\n"));
    EXPECT_EQ(readCount(*connection, 4, 2000), "OK\r\n");
    EXPECT_TRUE(readyRead.count() > 0 || readyRead.wait(2000));

    // maxBytes 0 takes nothing; a read without time-out takes what is there.
    ASSERT_TRUE(pty.writePeer("xy"));
    QByteArray out;
    EXPECT_EQ(connection->read(out, 1, 2000), 1);
    EXPECT_EQ(out, "x");
    QThread::msleep(50);
    EXPECT_EQ(connection->read(out, 0, 2000), 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(connection->read(out, 10, 0), 1);
    EXPECT_EQ(out, "y");
    EXPECT_EQ(connection->read(out, 10, 0), 0);
    // Neither waits; the bound only leaves room for a loaded machine.
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(connection->read(out, 10, 100), 0); // a time-out is no failure

    // A large write arrives whole and in order.
    QByteArray block(20000, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 7);
    std::thread reader([&] { EXPECT_EQ(pty.readPeer(int(block.size()), 5000), block); });
    EXPECT_EQ(connection->write(block), int(block.size()));
    reader.join();

    connection->close();
    EXPECT_FALSE(connection->isOpen());
    // A closed port yields nothing: reads time out.
    EXPECT_EQ(connection->read(out, 10, 50), 0);
    EXPECT_EQ(connection->write("z"), -1);
    ASSERT_EQ(connection->open(), 0);
    EXPECT_EQ(connection->write("again"), 5);
    EXPECT_EQ(pty.readPeer(5, 2000), "again");
}

TEST_F(SerialConnectionTest, LineSettingsReachThePort)
{
    auto connection = connectionFor(QStringLiteral(":19200,8N2"));
    EXPECT_EQ(connection->displayName(), pty.devicePath() + QStringLiteral(":19200,8N2"));
    ASSERT_EQ(connection->open(), 0);
    QString settings = stty();
    EXPECT_TRUE(settings.contains(QStringLiteral("speed 19200 baud"))) << settings.toStdString();
    EXPECT_TRUE(settings.contains(QStringLiteral(" cstopb"))) << settings.toStdString();

    connection->setSerialConfig({9600, 8, 0, 1});
    settings = stty();
    EXPECT_TRUE(settings.contains(QStringLiteral("speed 9600 baud"))) << settings.toStdString();
    EXPECT_TRUE(settings.contains(QStringLiteral("-cstopb"))) << settings.toStdString();
    EXPECT_EQ(connection->serialConfig(), (SerialConfig{9600, 8, 0, 1}));
    EXPECT_EQ(connection->displayName(), pty.devicePath() + QStringLiteral(":9600,8N1"));

    connection->setSerialConfig({4800, 8, 0, 2});
    settings = stty();
    EXPECT_TRUE(settings.contains(QStringLiteral("speed 4800 baud"))) << settings.toStdString();
    EXPECT_TRUE(settings.contains(QStringLiteral(" cstopb"))) << settings.toStdString();
    EXPECT_EQ(connection->displayName(), pty.devicePath() + QStringLiteral(":4800,8N2"));

    // A pty refuses 7 data bits: the settings before the refused one stay
    // on the port, the connection keeps what it reported.
    connection->setSerialConfig({9600, 7, 2, 1});
    settings = stty();
    EXPECT_TRUE(settings.contains(QStringLiteral("speed 9600 baud"))) << settings.toStdString();
    EXPECT_TRUE(settings.contains(QStringLiteral(" cs8"))) << settings.toStdString();
    EXPECT_TRUE(settings.contains(QStringLiteral(" cstopb"))) << settings.toStdString();
    EXPECT_EQ(connection->serialConfig(), (SerialConfig{4800, 8, 0, 2}));
    EXPECT_EQ(connection->displayName(), pty.devicePath() + QStringLiteral(":4800,8N2"));
}

TEST_F(SerialConnectionTest, ReconfigurationDropsBytesOfTheOldSettings)
{
    auto connection = connectionFor();
    ASSERT_EQ(connection->open(), 0);
    QSignalSpy readyRead(connection.get(), &DeviceConnection::readyRead);
    ASSERT_TRUE(pty.writePeer("stale"));
    ASSERT_TRUE(readyRead.wait(10000)) << "the old bytes never reached the port";
    // The same settings again: the drain still runs.
    connection->setSerialConfig(connection->serialConfig());
    QByteArray out;
    EXPECT_EQ(connection->read(out, 100, 100), 0);
    ASSERT_TRUE(pty.writePeer("fresh"));
    EXPECT_EQ(readCount(*connection, 5, 2000), "fresh");

    // Settings of a closed port apply when it opens.
    connection->close();
    connection->setSerialConfig({2400, 8, 0, 2});
    EXPECT_EQ(connection->displayName(), pty.devicePath() + QStringLiteral(":2400,8N2"));
    ASSERT_EQ(connection->open(), 0);
    const QString settings = stty();
    EXPECT_TRUE(settings.contains(QStringLiteral("speed 2400 baud"))) << settings.toStdString();
}

TEST_F(SerialConnectionTest, AWriteThatMakesNoProgressFailsAfterASecond)
{
    auto connection = connectionFor();
    ASSERT_EQ(connection->open(), 0);
    // The peer never reads: the pty and socat buffers fill up.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(connection->write(QByteArray(64 * 1024, 'w')), -1);
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_LT(timer.elapsed(), 10000);

    // The unsent bytes stay queued and go out once the peer reads again
    // (and nothing more: the next write's bytes come next).
    const QByteArray arrived = pty.readPeer(64 * 1024, 10000);
    EXPECT_EQ(arrived, QByteArray(64 * 1024, 'w'));
    EXPECT_EQ(connection->write("next"), 4);
    EXPECT_EQ(pty.readPeer(4, 2000), "next");
}

TEST_F(SerialConnectionTest, CloseWithUnsentBytesBlocksNothing)
{
    auto connection = connectionFor();
    ASSERT_EQ(connection->open(), 0);
    EXPECT_EQ(connection->write(QByteArray(64 * 1024, 'u')), -1); // the peer never reads
    QElapsedTimer timer;
    timer.start();
    connection->close();
    EXPECT_FALSE(connection->isOpen());
    QByteArray out;
    EXPECT_EQ(connection->read(out, 10, 0), 0);
    connection.reset(); // ends the port's thread
    // Far below what a close that waited for the bytes to drain would take.
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST_F(SerialConnectionTest, AVanishedDeviceEndsAWaitingReadAndIsReported)
{
    auto connection = connectionFor();
    ASSERT_EQ(connection->open(), 0);
    QSignalSpy resourceLost(connection.get(), &DeviceConnection::resourceLost);
    EXPECT_FALSE(connection->hasEnded());

    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pty.terminateSocat();
    });
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    // The read's own time-out lies far beyond the bound: only the lost
    // device can end it in time.
    EXPECT_EQ(connection->read(out, 16, 60000), -1);
    EXPECT_LT(timer.elapsed(), 20000);
    unplug.join();
    ASSERT_TRUE(pty.waitForSocatEnd());

    EXPECT_TRUE(resourceLost.count() > 0 || resourceLost.wait(10000));
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(resourceLost.count(), 1);
    EXPECT_TRUE(connection->hasEnded());
    EXPECT_FALSE(connection->isOpen());
    EXPECT_EQ(connection->read(out, 16, 50), 0);
    EXPECT_EQ(connection->write("gone"), -1);
    connection->close();
    // Once closed by its user, the line is just closed.
    EXPECT_FALSE(connection->hasEnded());
}

TEST_F(SerialConnectionTest, APortHeldByAnotherConnectionIsBusy)
{
    auto first = connectionFor();
    auto second = connectionFor(QStringLiteral(":9600"));
    ASSERT_EQ(first->open(), 0);
    EXPECT_EQ(second->open(), 84);
    EXPECT_FALSE(second->isOpen());
    first->close();
    // The close is queued to the first port's thread: wait until it ran.
    EXPECT_FALSE(first->isOpen());
    EXPECT_EQ(second->open(), 0);
}

TEST(SerialConnectionAddress, AddressesWithoutADeviceAreNotFound)
{
    for (const char* address : {"COM3", "COM3:9600,8N1", "compass:4000", "/dev/no-such-device:9600"}) {
        SCOPED_TRACE(address);
        std::unique_ptr<DeviceConnection> connection(DeviceConnection::create(QString::fromUtf8(address)));
        EXPECT_EQ(connection->open(), 85);
        EXPECT_FALSE(connection->isOpen());
        QByteArray out;
        EXPECT_EQ(connection->read(out, 10, 0), 0);
        EXPECT_EQ(connection->write("x"), -1);
    }
}

TEST_F(SerialConnectionTest, AbortEndsABlockedReadAndHoldsUntilClose)
{
    auto connection = connectionFor();
    ASSERT_EQ(connection->open(), 0);

    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        connection->abort();
    });
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(connection->read(out, 10, -1), -1); // without limit, but aborted
    aborter.join();
    EXPECT_LT(timer.elapsed(), 10000);

    ASSERT_TRUE(pty.writePeer("x"));
    QThread::msleep(50);
    EXPECT_EQ(connection->read(out, 10, 0), -1);
    EXPECT_EQ(connection->write("y"), -1);
    connection->forceWrite("Z");
    // The first byte to arrive: a "y" that went out would come before it.
    EXPECT_EQ(pty.readPeer(1, 5000), "Z");

    connection->close();
    ASSERT_EQ(connection->open(), 0);
    connection->forceWrite("N");
    EXPECT_EQ(connection->write("Y"), 1);
    EXPECT_EQ(pty.readPeer(1, 5000), "Y"); // an "N" would come first
}

// A far end that writes a numbered piece every few milliseconds on a thread
// of its own until stopped; the bytes it wrote, once stopped.
class PieceWriter
{
public:
    PieceWriter(PtyPair& pty, int pieceBytes, int intervalMs)
    {
        m_thread = std::thread([this, &pty, pieceBytes, intervalMs] {
            for (int n = 0; !m_stop; ++n) {
                QByteArray piece = QByteArray::number(n).rightJustified(6, '0') + ':';
                piece = piece.leftJustified(pieceBytes - 1, char('a' + n % 26)) + '\n';
                if (pty.writePeer(piece))
                    m_written += piece;
                std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
            }
        });
    }
    ~PieceWriter() { stop(); }
    const QByteArray& stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_written;
    }

private:
    std::atomic<bool> m_stop{false};
    QByteArray m_written;
    std::thread m_thread;
};

// Everything the connection is told of while it runs, read as each notice
// comes; the notices counted.
struct NoticedReader {
    explicit NoticedReader(DeviceConnection& connection)
    {
        QObject::connect(&connection, &DeviceConnection::readyRead, &connection, [this, &connection] {
            ++notices;
            QByteArray out;
            while (connection.read(out, 1 << 20, 0) > 0)
                received += out;
        });
    }
    int notices = 0;
    QByteArray received;
};

// Which bytes go on a paced stream: bytes soon after bytes, while nothing
// was written lately.
TEST(SerialStreamPace, BytesSoonAfterBytesArePacedUnlessAnAnswerIsAwaited)
{
    constexpr int gap = BlockingSerialPort::kStreamGapMs;
    constexpr int window = BlockingSerialPort::kAnswerWindowMs;
    const struct {
        const char* what;
        qint64 now, lastReceive, lastWrite;
        bool paced;
    } cases[] = {
        {"the first bytes ever", 1000, -1, -1, false},
        {"bytes right after bytes", 1000, 990, -1, true},
        {"bytes just inside the gap", 1000, 1000 - gap + 1, -1, true},
        {"bytes after a quiet spell", 1000, 1000 - gap, -1, false},
        {"an answer to a write", 1000, 990, 900, false},
        {"an answer to a write, at the window's end", 1000, 990, 1000 - window + 1, false},
        {"a stream long after the last write", 1000, 990, 1000 - window, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BlockingSerialPort::pacesStream(c.now, c.lastReceive, c.lastWrite), c.paced);
    }
}

// A far end writing a piece every 4 ms: its stream reaches the reader in
// pieces at most about once a pace, whole and in order; a write in the
// middle of it goes out, and the stream stays whole.
TEST_F(SerialConnectionTest, AStreamReachesTheReaderInPacedPieces)
{
    auto connection = connectionFor();
    ASSERT_EQ(connection->open(), 0);
    NoticedReader reader(*connection);

    QElapsedTimer clock;
    clock.start();
    PieceWriter writer(pty, 40, 4);
    QTest::qWait(1000);
    const QByteArray written = writer.stop();
    const qint64 streamed = clock.elapsed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.received.size() >= written.size(); }, 10000));
    EXPECT_EQ(reader.received, written);
    // Unpaced, every piece would be a notice of its own (about 250).
    EXPECT_LE(reader.notices, streamed / BlockingSerialPort::kStreamPaceMs + 5)
        << reader.notices << " notices in " << streamed << " ms";

    reader.received.clear();
    PieceWriter again(pty, 40, 4);
    QTest::qWait(200);
    EXPECT_EQ(connection->write("ping\r\n"), 6);
    EXPECT_EQ(pty.readPeer(6, 5000), "ping\r\n");
    QTest::qWait(200);
    const QByteArray writtenAgain = again.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.received.size() >= writtenAgain.size(); }, 10000));
    EXPECT_EQ(reader.received, writtenAgain);
}

} // namespace
