/*
 * Runs a loopback TCP listener on a system-chosen port. A serving thread starts at the end of the
 * constructor, and the destructor stops it through m_stop. With holdFullMs > 0 a filler socket
 * occupies the zero-length backlog, and the thread does not poll the listener until that time has
 * passed. serve() polls the listener and the peers in 20 ms rounds, buffers each peer's bytes and
 * answers according to the mode.
 */
#include "tests/device/LineDevice.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

LineDevice::LineDevice(Mode mode, int holdFullMs) : m_mode(mode), m_holdFullMs(holdFullMs)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listenFd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname writes the chosen port back into address, which
    // the filler then connects to.
    socklen_t length = sizeof(address);
    // A backlog of 0 holds one connection: the filler then keeps it full.
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listenFd, holdFullMs > 0 ? 0 : 8) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    if (holdFullMs > 0) {
        m_fillerFd = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(m_fillerFd, F_SETFL, O_NONBLOCK);
        (void)::connect(m_fillerFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        // Until the handshake is done the queue is not yet full.
        pollfd wait{m_fillerFd, POLLOUT, 0};
        ::poll(&wait, 1, 1000);
    }
    // Early returns leave the thread unstarted, which the destructor checks with joinable().
    m_thread = std::thread([this] { serve(); });
}

LineDevice::~LineDevice()
{
    // The loop checks m_stop after each poll of at most 20 ms, and the sockets close only after
    // join, once the thread no longer uses them.
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
    if (m_fillerFd >= 0)
        ::close(m_fillerFd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

QString LineDevice::address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

void LineDevice::serve()
{
    QElapsedTimer started;
    started.start();
    QList<int> peers;
    QList<QByteArray> heard;
    while (!m_stop.load()) {
        const bool holding = started.elapsed() < m_holdFullMs;
        QList<pollfd> watched;
        // While holding, the listener is left out of the poll, so nothing is accepted and the
        // filler keeps the queue full.
        if (!holding)
            watched.append(pollfd{m_listenFd, POLLIN, 0});
        for (int fd : peers)
            watched.append(pollfd{fd, POLLIN, 0});
        // Timeouts and poll errors just go back to check m_stop.
        if (::poll(watched.data(), nfds_t(watched.size()), 20) <= 0)
            continue;
        for (const pollfd& entry : watched) {
            // Hangups and errors are read like data, so that a zero or failed read closes the
            // peer.
            if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            if (entry.fd == m_listenFd) {
                const int fd = ::accept(m_listenFd, nullptr, nullptr);
                if (fd >= 0) {
                    peers.append(fd);
                    heard.append(QByteArray());
                    m_accepted.fetch_add(1);
                }
                continue;
            }
            // peers and heard are parallel lists, so one index removes a peer and its buffer
            // together.
            const qsizetype index = peers.indexOf(entry.fd);
            char buffer[512];
            const ssize_t got = ::read(entry.fd, buffer, sizeof(buffer));
            if (got <= 0) {
                ::close(entry.fd);
                peers.removeAt(index);
                heard.removeAt(index);
                continue;
            }
            QByteArray& text = heard[index];
            text.append(buffer, got);
            QByteArray answer;
            // Garbage answers every read. A T3Unit answers only when its buffered text ends with
            // the start probe or the identity probe, and Silent never answers.
            if (m_mode == Mode::Garbage) {
                answer = QByteArrayLiteral("\xff\xfe\x01");
            } else if (m_mode == Mode::T3Unit && text.endsWith("\\\r\n")) {
                answer = QByteArrayLiteral("[>ok]\r\n");
            } else if (m_mode == Mode::T3Unit && text.endsWith("\\{id?}")) {
                answer = QByteArrayLiteral("[!1]\r\n");
            }
            if (!answer.isEmpty()) {
                // Clearing the buffer after each answer means the next probe is matched on the
                // bytes received after it.
                text.clear();
                (void)::write(entry.fd, answer.constData(), size_t(answer.size()));
            }
        }
    }
    // Peers still open when the loop stops are closed here; the listener and filler close in the
    // destructor.
    for (int fd : peers)
        ::close(fd);
}
