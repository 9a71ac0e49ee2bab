#pragma once

// The device end of a TCP connection for tests: a listener on 127.0.0.1 and
// the one socket it accepted, driven with blocking calls on the test's thread.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <sys/socket.h>

#include <memory>

class Loopback
{
public:
    Loopback() { m_server.listen(QHostAddress::LocalHost, 0); }

    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

    bool accept()
    {
        if (!m_server.waitForNewConnection(5000))
            return false;
        m_peer.reset(m_server.nextPendingConnection());
        return m_peer != nullptr;
    }

    void send(const QByteArray& bytes)
    {
        m_peer->write(bytes);
        m_peer->waitForBytesWritten(1000);
        // Long enough on loopback for the bytes to reach the other socket.
        QThread::msleep(50);
    }

    // What the device end receives within timeoutMs.
    QByteArray received(int timeoutMs)
    {
        QByteArray got = m_peer->readAll();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (m_peer->waitForReadyRead(int(timeoutMs - timer.elapsed())))
                got += m_peer->readAll();
            else
                break;
        }
        return got + m_peer->readAll();
    }

    void closePeer()
    {
        m_peer->close();
        QThread::msleep(50);
    }

    // Ends the connection with a reset (RST) instead of an orderly close.
    void resetPeer()
    {
        const linger now{1, 0};
        ::setsockopt(int(m_peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        m_peer->abort();
        QThread::msleep(50);
    }

private:
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_peer;
};
