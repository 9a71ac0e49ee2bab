#pragma once

// A device connection over TCP to "host:port" (a host name or an IPv4
// address: an IPv6 literal has colons of its own and is not accepted). The
// socket is driven in the caller's thread with blocking waits (the connect
// itself is watched in slices that see an abort): no event loop runs inside
// a call, so nothing queued for this thread runs in the middle of a connect
// or a transaction.

#include "device/DeviceConnection.h"

class QTcpSocket;

class TcpConnection : public DeviceConnection
{
    Q_OBJECT

public:
    // Reads take the socket's bytes in chunks of at most this many.
    static constexpr int kChunkBytes = 1500;
    // A connect waits at most this many slices of kConnectSliceMs.
    static constexpr int kConnectSlices = 10;
    static constexpr int kConnectSliceMs = 1000;
    // A read waits in slices this long, so that an abort ends it soon.
    static constexpr int kReadSliceMs = 25;

    explicit TcpConnection(const QString& address, QObject* parent = nullptr);
    ~TcpConnection() override;

    // 85 for an address without exactly one colon or a host that is not
    // found, 84 for an address in use, 80 for every other failure (refused,
    // no answer within about 10 s, aborted).
    int open() override;
    void close() override;
    bool isOpen() override;
    // A timeoutMs of 0 or less never waits. Fails with -1 when not connected
    // (also once the peer has closed).
    int read(QByteArray& out, int maxBytes, int timeoutMs) override;
    int write(const QByteArray& data) override;
    // The peer closed or reset the connection (or it broke otherwise).
    bool hasEnded() override;

private:
    void dropSocket();
    // Reports the peer's end of the connection as resourceLost.
    void watchForEnd();
    int connectDescriptor(const QString& host, quint16 port, int& result);

    QTcpSocket* m_socket = nullptr;
};
