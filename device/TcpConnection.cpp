#include "device/TcpConnection.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

TcpConnection::TcpConnection(const QString& address, QObject* parent) : DeviceConnection(parent)
{
    m_address = address;
    m_displayName = address;
    m_serialConfig = SerialConfig{0, 8, 0, 1};
}

TcpConnection::~TcpConnection() { dropSocket(); }

#ifdef Q_OS_UNIX
// The socket's own wait for a connect gives the connect up when it times
// out, so a connect that gets through only after the system's retries (a
// busy listener answers after 3 s or more) would fail at the first slice.
// The connect is therefore made here, without blocking, and watched in
// short slices that see an abort, for up to kConnectSlices x kConnectSliceMs;
// the connected descriptor then goes to the socket. 0 result: a
// descriptor; otherwise -1 and the status code in result.
int TcpConnection::connectDescriptor(const QString& host, quint16 port, int& result)
{
    result = AddressNotFound;
    const QHostInfo info = QHostInfo::fromName(host);
    QList<QHostAddress> addresses;
    for (const QHostAddress& address : info.addresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            addresses.append(address);
    for (const QHostAddress& address : info.addresses())
        if (address.protocol() == QAbstractSocket::IPv6Protocol)
            addresses.append(address);
    if (info.error() != QHostInfo::NoError || addresses.isEmpty())
        return -1;

    const QDeadlineTimer deadline(qint64(kConnectSlices) * kConnectSliceMs);
    for (const QHostAddress& address : addresses) {
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            auto* in = reinterpret_cast<sockaddr_in*>(&storage);
            in->sin_family = AF_INET;
            in->sin_port = htons(port);
            in->sin_addr.s_addr = htonl(address.toIPv4Address());
            length = sizeof(sockaddr_in);
        } else {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(port);
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::memcpy(&in6->sin6_addr, bytes.c, sizeof(bytes.c));
            length = sizeof(sockaddr_in6);
        }
        const int descriptor = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (descriptor < 0) {
            result = FailedToConnect;
            continue;
        }
        int error = 0;
        if (::connect(descriptor, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
            error = errno;
            while (error == EINPROGRESS || error == EINTR) {
                if (stoppedByAbort() || deadline.hasExpired()) {
                    error = ETIMEDOUT;
                    break;
                }
                pollfd wait{descriptor, POLLOUT, 0};
                const int ready = ::poll(&wait, 1, kReadSliceMs);
                if (ready < 0 && errno != EINTR) {
                    error = errno;
                } else if (ready > 0) {
                    socklen_t size = sizeof(error);
                    if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                        error = errno;
                }
            }
        }
        if (error == 0 && !stoppedByAbort())
            return descriptor;
        ::close(descriptor);
        result = error == EADDRINUSE ? PortIsBusy : error == EADDRNOTAVAIL ? AddressNotFound : FailedToConnect;
        if (stoppedByAbort() || deadline.hasExpired())
            break;
    }
    return -1;
}
#endif

int TcpConnection::open()
{
    if (isOpen())
        return 0;
    clearAbort();
    const QStringList parts = m_address.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return AddressNotFound;
    // A socket left from a connection the peer ended starts afresh.
    dropSocket();
    bool isNumber = false;
    quint16 port = parts.at(1).toUShort(&isNumber, 10);
    if (!isNumber)
        port = 0;
    int result = FailedToConnect;
#ifdef Q_OS_UNIX
    const int descriptor = connectDescriptor(parts.at(0), port, result);
    if (descriptor >= 0) {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::readyRead, this, &DeviceConnection::readyRead, Qt::QueuedConnection);
        watchForEnd();
        if (m_socket->setSocketDescriptor(descriptor)) {
            result = 0;
        } else {
            ::close(descriptor);
            result = FailedToConnect;
        }
    }
#else
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &DeviceConnection::readyRead, Qt::QueuedConnection);
    m_socket->connectToHost(parts.at(0), port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // A wait that times out gives the connect up, so it is made once, for
    // the whole time.
    m_socket->waitForConnected(kConnectSlices * kConnectSliceMs);
    if (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->isOpen() && !stoppedByAbort()) {
        result = 0;
        watchForEnd();
    } else if (m_socket->state() == QAbstractSocket::HostLookupState) {
        result = AddressNotFound;
    } else {
        switch (m_socket->error()) {
        case QAbstractSocket::HostNotFoundError:
        case QAbstractSocket::SocketAddressNotAvailableError:
            result = AddressNotFound;
            break;
        case QAbstractSocket::AddressInUseError:
            result = PortIsBusy;
            break;
        default:
            result = FailedToConnect;
            break;
        }
    }
#endif
    if (result != 0)
        dropSocket();
    if (!isOpen())
        clearAbort();
    return result;
}

void TcpConnection::close()
{
    dropSocket();
    clearAbort();
}

bool TcpConnection::isOpen() { return m_socket && m_socket->isOpen(); }

bool TcpConnection::hasEnded() { return m_socket != nullptr && m_socket->state() != QAbstractSocket::ConnectedState; }

void TcpConnection::watchForEnd()
{
    // The socket sees the peer's close or reset while the thread's event
    // loop runs, or inside a read's wait; the signal goes out afterwards,
    // never from inside a read. Our own close disconnects the socket first.
    connect(m_socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            QMetaObject::invokeMethod(
                this, [this] { emit resourceLost(); }, Qt::QueuedConnection);
    });
}

int TcpConnection::read(QByteArray& out, int maxBytes, int timeoutMs)
{
    out.clear();
    if (!isOpen()) {
        logLine(QStringLiteral("read failed: not connected"));
        return -1;
    }
    if (stoppedByAbort()) {
        logLine(QStringLiteral("read aborted"));
        return -1;
    }
    if (maxBytes <= 0)
        return 0;

    if (m_socket->bytesAvailable() == 0) {
        if (timeoutMs > 0) {
            const QDeadlineTimer deadline(timeoutMs);
            bool arrived = false;
            while (!stoppedByAbort()) {
                const int slice = int(qMin<qint64>(kReadSliceMs, qMax<qint64>(deadline.remainingTime(), 0)));
                if (m_socket->waitForReadyRead(slice) || m_socket->bytesAvailable() > 0) {
                    arrived = true;
                    break;
                }
                const auto error = m_socket->error();
                if (error != QAbstractSocket::SocketTimeoutError && error != QAbstractSocket::TemporaryError)
                    break; // the peer closed, or the connection broke
                if (deadline.hasExpired())
                    break;
            }
            if (!arrived) {
                if (stoppedByAbort()) {
                    logLine(QStringLiteral("read aborted"));
                    return -1;
                }
                const auto error = m_socket->error();
                if (error == QAbstractSocket::SocketTimeoutError || error == QAbstractSocket::TemporaryError) {
                    logLine(QStringLiteral("read timed out"));
                    return 0;
                }
                logLine(QStringLiteral("read wait failed: %1").arg(m_socket->errorString()));
                return -1;
            }
        } else {
            // Without waiting: takes what the system has received already.
            m_socket->waitForReadyRead(0);
        }
    }
    // An abort during a wait that bytes ended: the read fails all the same,
    // never reads as a time-out.
    if (stoppedByAbort()) {
        logLine(QStringLiteral("read aborted"));
        return -1;
    }
    if (!m_socket->isOpen()) {
        logLine(QStringLiteral("read failed: not connected"));
        return -1;
    }

    // Never more than the caller still lacks: bytes beyond maxBytes stay in
    // the socket for the next read.
    out.reserve(int(qMin<qint64>(maxBytes, qMax<qint64>(m_socket->bytesAvailable(), kChunkBytes))));
    while (out.size() < maxBytes && !stoppedByAbort()) {
        const qsizetype have = out.size();
        const qint64 want = qMin<qint64>(kChunkBytes, maxBytes - have);
        out.resize(have + want);
        const qint64 got = m_socket->read(out.data() + have, want);
        if (got < 0) {
            out.resize(have);
            if (m_socket->error() == QAbstractSocket::TemporaryError)
                break;
            logLine(QStringLiteral("read failed: %1").arg(m_socket->errorString()));
            return -1;
        }
        out.resize(have + got);
        if (got < want)
            break;
    }
    if (!out.isEmpty() || timeoutMs > 0)
        logTraffic("read", out);
    return int(out.size());
}

int TcpConnection::write(const QByteArray& data)
{
    if (!isOpen()) {
        logLine(QStringLiteral("write failed: not connected"));
        return -1;
    }
    if (stoppedByAbort()) {
        logLine(QStringLiteral("write aborted"));
        return -1;
    }
    qint64 written = 0;
    const char* outcome = "";
    while (written < data.size()) {
        if (stoppedByAbort()) {
            outcome = " (aborted)";
            break;
        }
        const qint64 taken = m_socket->write(data.constData() + written, data.size() - written);
        if (taken < 0) {
            if (m_socket->error() == QAbstractSocket::TemporaryError) {
                m_socket->waitForBytesWritten(kReadSliceMs);
                continue;
            }
            logLine(QStringLiteral("write failed: %1").arg(m_socket->errorString()));
            outcome = " (failed)";
            break;
        }
        // Pushes the bytes towards the system at once. Nothing to push, or a
        // full send buffer, is no failure: the bytes wait in the socket.
        if (!m_socket->flush() && m_socket->state() != QAbstractSocket::ConnectedState) {
            logLine(QStringLiteral("write flush failed: %1").arg(m_socket->errorString()));
            outcome = " (failed)";
            break;
        }
        written += taken;
    }
    logTraffic("wrote", data, outcome);
    return written == data.size() ? int(written) : -1;
}

void TcpConnection::dropSocket()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->close();
    delete m_socket;
    m_socket = nullptr;
}
