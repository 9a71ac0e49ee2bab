/*
 * Starts socat to join two ptys behind links in a temporary folder, then opens the peer link raw
 * and non-blocking, so the test can act as the device. start waits until both links exist;
 * readPeer and writePeer work on the peer descriptor. The destructor closes that descriptor and
 * ends socat, first with terminate and then with kill. sttyOfDev reads the settings of the other
 * end through the stty tool.
 */
#include "PtyPair.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair() = default;

PtyPair::~PtyPair()
{
    if (m_peerFd >= 0)
        ::close(m_peerFd);
    if (m_socat) {
        if (m_socat->state() != QProcess::NotRunning) {
            m_socat->terminate();
            // Gives socat 3 s to end after SIGTERM before killing it.
            if (!m_socat->waitForFinished(3000)) {
                m_socat->kill();
                m_socat->waitForFinished(3000);
            }
        }
        delete m_socat;
    }
}

QString PtyPair::devLink() const { return QDir(m_dir.path()).filePath(QStringLiteral("dev")); }

bool PtyPair::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString peer = QDir(m_dir.path()).filePath(QStringLiteral("peer"));
    m_socat = new QProcess;
    m_socat->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat->setStandardOutputFile(QProcess::nullDevice());
    // socat goes with the test, however the test ends.
    m_socat->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_socat->start(QStringLiteral("socat"),
                   {QStringLiteral("pty,raw,echo=0,link=") + devLink(), QStringLiteral("pty,raw,echo=0,link=") + peer});
    if (!m_socat->waitForStarted(5000)) {
        m_error = QStringLiteral("socat did not start: ") + m_socat->errorString();
        return false;
    }
    // The pid is kept so terminateSocat can send a signal without touching the QProcess.
    m_pid = pid_t(m_socat->processId());
    const QDeadlineTimer deadline(5000);
    // socat makes the links some time after it starts. The loop checks every 5 ms for up to 5 s
    // and stops early if socat has already exited.
    while (!(QFileInfo::exists(devLink()) && QFileInfo::exists(peer))) {
        if (deadline.hasExpired() || m_socat->state() == QProcess::NotRunning) {
            m_error = QStringLiteral("socat made no pty pair");
            return false;
        }
        QThread::msleep(5);
    }
    // Resolves the link to the pty it points to.
    m_devicePath = QFileInfo(devLink()).canonicalFilePath();
    // O_NONBLOCK makes an empty read fail with EAGAIN instead of hanging; O_NOCTTY keeps the pty
    // from becoming the test's controlling terminal.
    m_peerFd = ::open(peer.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_peerFd < 0) {
        m_error = QStringLiteral("cannot open the peer end");
        return false;
    }
    // The peer end is made raw as well, so bytes pass without echo or line editing.
    termios t{};
    ::tcgetattr(m_peerFd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(m_peerFd, TCSANOW, &t);
    return true;
}

QByteArray PtyPair::readPeer(int count, int timeoutMs)
{
    QByteArray got;
    const QDeadlineTimer deadline(timeoutMs);
    char buffer[4096];
    while (got.size() < count) {
        pollfd p{m_peerFd, POLLIN, 0};
        // A negative remaining time is clamped to 0, so poll only checks without waiting. Each
        // read asks only for what is still missing, so the result never exceeds count.
        const int ready = ::poll(&p, 1, int(qMax<qint64>(deadline.remainingTime(), 0)));
        if (ready <= 0)
            break;
        const ssize_t n = ::read(m_peerFd, buffer, size_t(qMin<qsizetype>(sizeof buffer, count - got.size())));
        if (n > 0)
            got.append(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return got;
}

bool PtyPair::writePeer(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // On EAGAIN or EINTR the write is retried at once, with no wait between tries.
        const ssize_t n = ::write(m_peerFd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            done += n;
    }
    return true;
}

QString PtyPair::sttyOfDev(QString* error) const
{
    QProcess stty;
    // Waits up to 5 s for stty; its error output goes to the caller when asked for.
    stty.start(QStringLiteral("stty"), {QStringLiteral("-F"), devLink(), QStringLiteral("-a")});
    stty.waitForFinished(5000);
    if (error)
        *error = QString::fromLocal8Bit(stty.readAllStandardError());
    return QString::fromLocal8Bit(stty.readAllStandardOutput());
}

void PtyPair::terminateSocat() const
{
    // Before start has got a pid, m_pid is 0 and nothing is signalled.
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
}

// True when socat was never started.
bool PtyPair::waitForSocatEnd(int timeoutMs) { return !m_socat || m_socat->waitForFinished(timeoutMs); }
