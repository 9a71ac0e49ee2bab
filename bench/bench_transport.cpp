/*
 * Measures the round-trip latency of DeviceConnection over loopback TCP and over a socat pty pair,
 * each beside a plain blocking baseline on the same echo peer. TcpEcho and PtyEcho each run an
 * echo thread that shares an atomic stop flag with readFull; readFull polls in 50 ms steps, so the
 * destructors can set the flag and join. measureExchanges times every exchange, keeps the median
 * through nth_element and gives it to Google Benchmark as manual time. Every benchmark runs one
 * iteration, and the ratio lines at the end name each connection benchmark with its baseline and a
 * factor.
 */
#include "BenchRatio.h"
#include "device/DeviceConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

// One request/reply exchange of 16 bytes each way with a peer that echoes at
// once, the way a device protocol polls. Each benchmark runs 10^4 exchanges
// and reports the median exchange as its time, against the plainest blocking
// loop over the same line: a QTcpSocket with its own waits for TCP, read and
// write on a raw descriptor of the same pty for serial.

namespace {

constexpr int kExchanges = 10000;
constexpr int kMessage = 16;
using Clock = std::chrono::steady_clock;

// QCoreApplication keeps references to argc and argv, so they are statics that outlive it. The
// function-local static builds the app once, on the first call, before any Qt socket or connection
// is made.
QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_transport";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Reads exactly count bytes from a blocking-by-poll descriptor; false on
// end of stream or when stop is set.
bool readFull(int fd, char* buffer, int count, const std::atomic<bool>& stop)
{
    int got = 0;
    while (got < count) {
        pollfd p{fd, POLLIN, 0};
        // The 50 ms timeout bounds how long a set stop flag goes unseen; a timeout (0) or an error
        // (-1) just polls again.
        const int ready = ::poll(&p, 1, 50);
        if (stop.load())
            return false;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer + got, size_t(count - got));
        // n == 0 means the other end closed; EAGAIN from the non-blocking pty peer and EINTR are
        // retried.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        if (n > 0)
            got += int(n);
    }
    return true;
}

// Retries at once on EAGAIN or EINTR without polling, until all count bytes are written or another
// error occurs.
bool writeFull(int fd, const char* data, int count)
{
    int done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, data + done, size_t(count - done));
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            done += int(n);
    }
    return true;
}

// Echoes every 16-byte message on fd until stopped or the line ends.
void echoLoop(int fd, const std::atomic<bool>& stop)
{
    char buffer[kMessage];
    while (readFull(fd, buffer, kMessage, stop)) {
        if (!writeFull(fd, buffer, kMessage))
            return;
    }
}

// A loopback TCP listener that echoes each connection it accepts.
class TcpEcho
{
public:
    TcpEcho()
    {
        // The address is zeroed, so port 0 lets the kernel pick a free loopback port, which
        // getsockname reads back into m_port.
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Serves one client at a time: echoLoop returns when that client closes, then the next
        // connection is accepted.
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                pollfd p{m_listener, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const int client = ::accept(m_listener, nullptr, nullptr);
                if (client < 0)
                    continue;
                // TCP_NODELAY keeps the kernel from holding back the small 16-byte replies to
                // batch them.
                int noDelay = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
                echoLoop(client, m_stop);
                ::close(client);
            }
        });
    }
    ~TcpEcho()
    {
        // Both the accept poll and readFull poll in 50 ms steps, so the thread sees this flag and
        // join returns.
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A socat pty pair whose far end echoes; the near end is devicePath.
class PtyEcho
{
public:
    PtyEcho()
    {
        // Both link names sit in the temporary directory, so each PtyEcho gets its own paths.
        const QString dev = QDir(m_dir.path()).filePath(QStringLiteral("dev"));
        const QString peer = QDir(m_dir.path()).filePath(QStringLiteral("peer"));
        // PR_SET_PDEATHSIG makes the kernel send socat SIGTERM if the benchmark process dies
        // without running the destructor.
        m_socat.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_socat.start(QStringLiteral("socat"),
                      {QStringLiteral("pty,raw,echo=0,link=") + dev, QStringLiteral("pty,raw,echo=0,link=") + peer});
        m_socat.waitForStarted(5000);
        // Waits at most 500 × 10 ms = 5 s for socat to create both links.
        for (int i = 0; i < 500 && !(QFileInfo::exists(dev) && QFileInfo::exists(peer)); ++i)
            QThread::msleep(10);
        // canonicalFilePath resolves the link to the real pty device and is empty if the link
        // never appeared, which isValid checks.
        m_devicePath = QFileInfo(dev).canonicalFilePath();
        // O_NONBLOCK makes read return EAGAIN instead of blocking; readFull's poll does the
        // waiting.
        m_peer = ::open(peer.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // Raw mode passes bytes unchanged, with no line buffering, echo or character translation.
        termios t{};
        ::tcgetattr(m_peer, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_peer, TCSANOW, &t);
        m_thread = std::thread([this] { echoLoop(m_peer, m_stop); });
    }
    ~PtyEcho()
    {
        // The echo thread is joined before m_peer is closed, so it never reads a closed
        // descriptor; socat is stopped last.
        m_stop = true;
        m_thread.join();
        ::close(m_peer);
        m_socat.terminate();
        m_socat.waitForFinished(3000);
    }
    bool isValid() const { return m_peer >= 0 && !m_devicePath.isEmpty(); }
    QString devicePath() const { return m_devicePath; }

private:
    // Declared first, so the directory exists before the constructor body builds paths in it and
    // is removed last.
    QTemporaryDir m_dir;
    QProcess m_socat;
    QString m_devicePath;
    int m_peer = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

const QByteArray& request()
{
    // Exactly 16 characters, matching kMessage.
    static const QByteArray bytes("0123456789ABCDEF");
    return bytes;
}

// Runs kExchanges exchanges and reports the median one as the iteration's
// time. exchange returns false on a failure.
template <typename Exchange>
void measureExchanges(benchmark::State& state, Exchange exchange)
{
    std::vector<double> seconds;
    seconds.reserve(kExchanges);
    // With Iterations(1) this body runs once, collecting 10000 samples.
    for (auto _ : state) {
        seconds.clear();
        for (int i = 0; i < kExchanges; ++i) {
            const auto start = Clock::now();
            if (!exchange()) {
                state.SkipWithError("exchange failed");
                return;
            }
            seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            // Queued notifications pile up while nothing runs this thread's
            // events; a device port's loop takes them between transactions.
            if (i % 1000 == 999)
                QCoreApplication::processEvents();
        }
        // Only the element at index 5000 is put in sorted position; with an even count it is the
        // upper of the two middle values.
        std::nth_element(seconds.begin(), seconds.begin() + kExchanges / 2, seconds.end());
        // Because of UseManualTime, this value is reported in place of the wall time of the loop.
        state.SetIterationTime(seconds[kExchanges / 2]);
    }
}

// The connection's read may return the reply in parts.
bool connectionExchange(DeviceConnection& connection, QByteArray& reply)
{
    // The whole 16-byte request must be accepted in one write.
    if (connection.write(request()) != kMessage)
        return false;
    QByteArray part;
    reply.clear();
    while (reply.size() < kMessage) {
        // Asks only for what is still missing, e.g. 6 bytes after a 10-byte part; a result of zero
        // or less ends the exchange as a failure.
        if (connection.read(part, kMessage - int(reply.size()), 1000) <= 0)
            return false;
        reply += part;
    }
    return reply == request();
}

void measureConnection(benchmark::State& state, const QString& address)
{
    application();
    // The same factory takes a host:port string for TCP and a device path for serial.
    std::unique_ptr<DeviceConnection> connection(DeviceConnection::create(address));
    if (connection->open() != 0) {
        state.SkipWithError("open failed");
        return;
    }
    QByteArray reply;
    measureExchanges(state, [&] { return connectionExchange(*connection, reply); });
    connection->close();
}

void BM_TcpConnectionRoundTrip(benchmark::State& state)
{
    // Declared first, so the echo thread outlives the connection measureConnection opens.
    TcpEcho echo;
    measureConnection(state, echo.address());
}
BENCHMARK(BM_TcpConnectionRoundTrip)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_QTcpSocketRoundTripBaseline(benchmark::State& state)
{
    application();
    TcpEcho echo;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), echo.port());
    if (!socket.waitForConnected(5000)) {
        state.SkipWithError("connect failed");
        return;
    }
    measureExchanges(state, [&] {
        // flush pushes the bytes out without an event loop; waitForReadyRead is repeated until the
        // full 16 bytes are buffered.
        socket.write(request());
        socket.flush();
        while (socket.bytesAvailable() < kMessage) {
            if (!socket.waitForReadyRead(1000))
                return false;
        }
        return socket.read(kMessage) == request();
    });
}
BENCHMARK(BM_QTcpSocketRoundTripBaseline)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SerialConnectionRoundTrip(benchmark::State& state)
{
    PtyEcho echo;
    if (!echo.isValid()) {
        state.SkipWithError("no pty pair");
        return;
    }
    measureConnection(state, echo.devicePath());
}
BENCHMARK(BM_SerialConnectionRoundTrip)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RawPtyRoundTripBaseline(benchmark::State& state)
{
    PtyEcho echo;
    // Opens a second, blocking descriptor on the near end, the same device DeviceConnection uses
    // in the serial benchmark.
    const int fd = echo.isValid() ? ::open(echo.devicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY) : -1;
    if (fd < 0) {
        state.SkipWithError("no pty pair");
        return;
    }
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    // Never set, so readFull ends only on a full reply, end of stream or a read error.
    const std::atomic<bool> never{false};
    char reply[kMessage];
    measureExchanges(state, [&] {
        return writeFull(fd, request().constData(), kMessage) && readFull(fd, reply, kMessage, never) &&
               QByteArray(reply, kMessage) == request();
    });
    ::close(fd);
}
BENCHMARK(BM_RawPtyRoundTripBaseline)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

// These names must match the ones Google Benchmark builds from Iterations(1) and UseManualTime
// above.
OSC_BENCH_RATIO("BM_TcpConnectionRoundTrip/iterations:1/manual_time",
                "BM_QTcpSocketRoundTripBaseline/iterations:1/manual_time", 1.5);
OSC_BENCH_RATIO("BM_SerialConnectionRoundTrip/iterations:1/manual_time",
                "BM_RawPtyRoundTripBaseline/iterations:1/manual_time", 2.0);
