#include "device/TcpConnection.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <QTcpSocket>

namespace {

// Status codes of open.
constexpr int FailedToConnect = 80;
constexpr int PortIsBusy = 84;
constexpr int AddressNotFound = 85;

bool isWaiting(QAbstractSocket::SocketState state)
{
    return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState;
}

} // namespace

TcpConnection::TcpConnection(const QString& address, QObject* parent) : DeviceConnection(parent)
{
    m_address = address;
    m_displayName = address;
    m_serialConfig = SerialConfig{0, 8, 0, 1};
}

TcpConnection::~TcpConnection() { dropSocket(); }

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
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &DeviceConnection::readyRead, Qt::QueuedConnection);
    bool isNumber = false;
    quint16 port = parts.at(1).toUShort(&isNumber, 10);
    if (!isNumber)
        port = 0;
    m_socket->connectToHost(parts.at(0), port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);

    // The socket's own blocking wait, in slices: an abort is seen between
    // them, and no event loop runs requests queued for this thread meanwhile.
    for (int slice = 0; slice < ConnectSlices && isWaiting(m_socket->state()); ++slice) {
        if (stoppedByAbort())
            break;
        m_socket->waitForConnected(ConnectSliceMs);
    }

    int result = FailedToConnect;
    if (stoppedByAbort()) {
        result = FailedToConnect;
    } else if (m_socket->state() == QAbstractSocket::HostLookupState) {
        result = AddressNotFound;
    } else if (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->isOpen()) {
        result = 0;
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
                const int slice = int(qMin<qint64>(ReadSliceMs, qMax<qint64>(deadline.remainingTime(), 0)));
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
    if (!m_socket->isOpen()) {
        logLine(QStringLiteral("read failed: not connected"));
        return -1;
    }

    // Never more than the caller still lacks: bytes beyond maxBytes stay in
    // the socket for the next read.
    out.reserve(int(qMin<qint64>(maxBytes, qMax<qint64>(m_socket->bytesAvailable(), ChunkBytes))));
    while (out.size() < maxBytes && !stoppedByAbort()) {
        const qsizetype have = out.size();
        const qint64 want = qMin<qint64>(ChunkBytes, maxBytes - have);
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
                m_socket->waitForBytesWritten(ReadSliceMs);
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
