// The connections' own lines in the application log: traffic and failures,
// only while logComms is on, with the bytes escaped, or only their count in
// sensitive mode; serial-port lines come from the thread named after the port.

#include "Loopback.h"
#include "PtyPair.h"

#include "device/DeviceConnection.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every message of every thread, with the name of the thread that wrote it,
// as the application log writes it.
class LogCapture
{
public:
    // current is set before the handler is installed, so a message arriving right after
    // installation finds this capture. Only one capture can be live, because a second one replaces
    // the shared pointer.
    LogCapture()
    {
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        // The previous handler is restored first, so by the time current is cleared no message can
        // still reach this object through the handler.
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }

    // Returns a copy taken under the lock, so callers can use it while other threads keep logging.
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // "thread|text" for the lines of a text.
    QStringList threadsOf(const QString& prefix) const
    {
        QMutexLocker lock(&m_mutex);
        QStringList out;
        // m_lines and m_threads grow together in handler, so the same index gives a line and the
        // name of the thread that wrote it.
        for (int i = 0; i < m_lines.size(); ++i) {
            if (m_lines.at(i).startsWith(prefix))
                out.append(m_threads.at(i));
        }
        return out;
    }
    bool contains(const QString& text) const { return lines().contains(text); }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
        m_threads.clear();
    }

private:
    // The handler is a plain function with no user data, so this function-local static is how it
    // finds the live capture.
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        LogCapture* c = current();
        // Only info messages are kept; all others are dropped here and not passed on to the
        // previous handler.
        if (!c || type != QtInfoMsg)
            return;
        QMutexLocker lock(&c->m_mutex);
        c->m_lines.append(text);
        // objectName is empty for a thread that was never named.
        c->m_threads.append(QThread::currentThread()->objectName());
    }

    mutable QMutex m_mutex;
    QStringList m_lines;
    QStringList m_threads;
    QtMessageHandler m_previous = nullptr;
};

TEST(TrafficLog, TcpTrafficIsLoggedOnlyWhileLogCommsIsOn)
{
    Loopback device;
    std::unique_ptr<DeviceConnection> connection(DeviceConnection::create(device.address()));
    ASSERT_EQ(connection->open(), 0);
    ASSERT_TRUE(device.accept());
    LogCapture log;
    QByteArray out;

    // Off: nothing at all.
    connection->write("AT\r\n");
    // With logComms off, neither the write, the read nor the timed-out second read may produce a
    // line.
    device.send("OK\r\n");
    connection->read(out, 10, 500);
    connection->read(out, 10, 50);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();

    connection->setLogComms(true);
    EXPECT_TRUE(connection->logComms());
    EXPECT_EQ(connection->write("AT\r\n"), 4);
    // The six bytes show how bytes are escaped: CR and LF by name, and other bytes as hex without
    // a leading zero (0x05 becomes <0x5>).
    device.send(QByteArray("OK\r\n\x05\xff", 6));
    EXPECT_EQ(connection->read(out, 10, 500), 6);
    EXPECT_EQ(connection->read(out, 10, 50), 0);
    // After abort, calls log "aborted". After close they log "failed: not connected". The expected
    // list follows the order of these calls.
    connection->abort();
    connection->write("x");
    connection->read(out, 10, 0);
    connection->close();
    connection->read(out, 10, 0);
    connection->write("x");
    EXPECT_EQ(log.lines(), (QStringList{
                               QStringLiteral("wrote 'AT<CR><LF>'"),
                               QStringLiteral("read 'OK<CR><LF><0x5><0xff>'"),
                               QStringLiteral("read timed out"),
                               QStringLiteral("write aborted"),
                               QStringLiteral("read aborted"),
                               QStringLiteral("read failed: not connected"),
                               QStringLiteral("write failed: not connected"),
                           }));
}

TEST(TrafficLog, SensitiveModeLogsByteCountsOnly)
{
    Loopback device;
    std::unique_ptr<DeviceConnection> connection(DeviceConnection::create(device.address()));
    ASSERT_EQ(connection->open(), 0);
    ASSERT_TRUE(device.accept());
    LogCapture log;
    connection->setLogComms(true);
    connection->setSensitive(true);
    EXPECT_TRUE(connection->isSensitive());

    EXPECT_EQ(connection->write("PASS hunter2\r"), 13);
    device.send("TOKEN s3cr3t\r");
    QByteArray out;
    EXPECT_EQ(connection->read(out, 100, 500), 13);
    // Sensitive mode changes only the log: the data read back is the same.
    EXPECT_EQ(out, "TOKEN s3cr3t\r"); // the bytes themselves are untouched
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("wrote 13 bytes"), QStringLiteral("read 13 bytes")}));
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("hunter2")));
        EXPECT_FALSE(line.contains(QStringLiteral("s3cr3t")));
    }

    // Switching sensitive mode off brings back the escaped text at once.
    connection->setSensitive(false);
    log.clear();
    connection->write("PING\r");
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("wrote 'PING<CR>'")});
}

TEST(TrafficLog, SerialLinesComeFromTheirThreads)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    LogCapture log;

    std::unique_ptr<DeviceConnection> missing(DeviceConnection::create(QStringLiteral("com7")));
    missing->setLogComms(true);
    // The lowercase "com7" comes back as a thread named "COM7", and 85 is the open result this
    // test expects.
    EXPECT_EQ(missing->open(), 85);
    const QStringList openThreads = log.threadsOf(QStringLiteral("open failed: "));
    EXPECT_EQ(openThreads, QStringList{QStringLiteral("COM7")}) << log.lines().join(QLatin1Char('\n')).toStdString();

    std::unique_ptr<DeviceConnection> connection(DeviceConnection::create(pty.devicePath()));
    ASSERT_EQ(connection->open(), 0);
    // logComms is switched on after open and the log is cleared, so only the traffic below is
    // compared.
    connection->setLogComms(true);
    log.clear();
    EXPECT_EQ(connection->write("AT\r\n"), 4);
    ASSERT_EQ(pty.readPeer(4, 2000), "AT\r\n");
    ASSERT_TRUE(pty.writePeer("OK\r"));
    // The pause lets the three bytes reach the port before the read, so they arrive in a single
    // read.
    QThread::msleep(50);
    QByteArray out;
    EXPECT_EQ(connection->read(out, 10, 1000), 3);
    // A 30 ms read with nothing pending must log exactly one "read timed out".
    EXPECT_EQ(connection->read(out, 10, 30), 0);
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("wrote 'AT<CR><LF>'"), QStringLiteral("read 'OK<CR>'"),
                                        QStringLiteral("read timed out")}));

    connection->setSensitive(true);
    log.clear();
    connection->write("hunter2");
    ASSERT_EQ(pty.readPeer(7, 2000), "hunter2");
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("wrote 7 bytes")});

    // A refused line setting is reported, from the port's thread.
    log.clear();
    connection->setSerialConfig({9600, 7, 2, 1});
    // Unlike the "COM7" case, the pty port's thread carries the device path exactly as given.
    EXPECT_EQ(log.threadsOf(QStringLiteral("set serial config failed: ")), QStringList{pty.devicePath()})
        << log.lines().join(QLatin1Char('\n')).toStdString();

    connection->setLogComms(false);
    log.clear();
    connection->write("quiet");
    // With logComms off, even the refused setting that logged a failure above now logs nothing.
    connection->setSerialConfig({9600, 7, 2, 1});
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
}

} // namespace
