/*
 * Sets up rx as a receiving end. start makes a fifo gate and a shell script in a temporary folder,
 * then starts socat to join a pty link to that script over pipes. It waits until the link exists
 * and the shell has written its pid. The shell and rx report through files in the folder (pids,
 * exit status, data received), and the query methods poll those files with short sleeps until a
 * deadline. openGate writes to the fifo to release the shell; openGateAfter does so from a
 * std::thread, which is joined before the next one starts and in the destructor.
 */
#include "RxLine.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A number a shell wrote into a file, or -1.
long numberIn(const QString& file)
{
    QFile f(file);
    // A missing, unreadable or non-numeric file gives -1; spaces and the trailing newline are
    // trimmed first.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const long value = f.readAll().trimmed().toLong(&ok);
    return ok ? value : -1;
}

void killPid(const QString& file)
{
    const long pid = numberIn(file);
    // Only positive ids are signalled: kill with 0 or -1 would reach a whole process group or
    // every process.
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
}

} // namespace

RxLine::RxLine() = default;

RxLine::~RxLine()
{
    // Joined first, because the gate thread uses this object.
    if (m_gate.joinable())
        m_gate.join();
    // The shell, rx and cat by their own ids; socat ends with its pipes.
    killPid(path("rx.pid"));
    killPid(path("shell.pid"));
    if (m_socat) {
        if (m_socat->state() != QProcess::NotRunning) {
            m_socat->terminate();
            if (!m_socat->waitForFinished(3000)) {
                m_socat->kill();
                m_socat->waitForFinished(3000);
            }
        }
        delete m_socat;
    }
}

QString RxLine::path(const char* name) const { return QDir(m_dir.path()).filePath(QString::fromLatin1(name)); }

QByteArray RxLine::readFile(const char* name) const
{
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool RxLine::start(const QStringList& rxOptions)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The folder is new, so the fifo cannot already exist; mode 0600 limits it to this user.
    if (::mkfifo(path("gate").toLocal8Bit().constData(), 0600) != 0) {
        m_error = QStringLiteral("no gate fifo");
        return false;
    }
    // rx keeps socat's pipes as its standard input and output. A background
    // job's standard input is /dev/null before its own redirections apply
    // (so "<&0" would hand it /dev/null too): the pipe waits on fd 3. rx
    // refuses file names with a folder ("Security Violation"), so it
    // writes in its own.
    const QString script = QStringLiteral("d='%1'\n"
                                          "cd \"$d\" || exit 1\n"
                                          "echo $$ > \"$d/shell.pid\"\n"
                                          "exec 3<&0\n"
                                          "read go < \"$d/gate\"\n"
                                          "rx %2 recv.bin <&3 3<&- 2>\"$d/rx.log\" &\n"
                                          "echo $! > \"$d/rx.pid\"\n"
                                          "wait $!\n"
                                          "echo $? > \"$d/rx.status\"\n"
                                          "exec cat > \"$d/after.bin\"\n")
                               .arg(m_dir.path(), rxOptions.join(QLatin1Char(' ')));
    // In order, the shell notes its pid, keeps socat's pipe as fd 3 and blocks reading the gate.
    // It then starts rx in the background on fd 3 and notes rx's pid, waits for rx and writes its
    // status. Last, it becomes cat, which records everything that arrives later. %2 is unquoted,
    // so the shell splits the options at spaces.
    QFile scriptFile(path("receiver.sh"));
    if (!scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(script.toLocal8Bit()) < 0) {
        m_error = QStringLiteral("cannot write the receiver script");
        return false;
    }
    scriptFile.close();

    m_socat = new QProcess;
    m_socat->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat->setStandardOutputFile(QProcess::nullDevice());
    m_socat->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The shell and what it starts end after ten minutes at most, should
    // the test die without its destructor.
    m_socat->start(QStringLiteral("socat"),
                   {QStringLiteral("pty,raw,echo=0,link=") + path("dev"),
                    QStringLiteral("EXEC:timeout 600 sh ") + path("receiver.sh") + QStringLiteral(",pipes")});
    if (!m_socat->waitForStarted(5000)) {
        m_error = QStringLiteral("socat did not start: ") + m_socat->errorString();
        return false;
    }
    const QDeadlineTimer deadline(5000);
    // shell.pid appears before the gate, so this wait does not depend on openGate; rx.pid comes
    // only after the gate opens.
    while (!QFileInfo::exists(path("dev")) || numberIn(path("shell.pid")) <= 0) {
        if (deadline.hasExpired() || m_socat->state() == QProcess::NotRunning) {
            m_error = QStringLiteral("socat made no line to rx");
            return false;
        }
        QThread::msleep(5);
    }
    m_devicePath = QFileInfo(path("dev")).canonicalFilePath();
    return true;
}

bool RxLine::openGate()
{
    const QByteArray gate = path("gate").toLocal8Bit();
    const QDeadlineTimer deadline(5000);
    for (;;) {
        // Non-blocking: a gate nobody waits at must not hold this thread.
        const int fd = ::open(gate.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            // The newline completes the line that the shell's read is waiting for.
            const bool written = ::write(fd, "go\n", 3) == 3;
            ::close(fd);
            return written;
        }
        // ENXIO means no reader has the fifo open yet. That is retried every 5 ms for up to 5 s;
        // any other error fails at once.
        if (errno != ENXIO || deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
}

void RxLine::openGateAfter(int delayMs)
{
    if (m_gate.joinable())
        m_gate.join();
    // openGate's result is dropped; waitForRx or rxPid show whether rx started.
    m_gate = std::thread([this, delayMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        openGate();
    });
}

pid_t RxLine::rxPid(int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // A pid file still being written reads as -1, and the loop tries again.
        const long pid = numberIn(path("rx.pid"));
        if (pid > 0)
            return pid_t(pid);
        if (deadline.hasExpired())
            return 0;
        QThread::msleep(5);
    }
}

int RxLine::waitForRx(int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const long status = numberIn(path("rx.status"));
        // Status 0 is a valid exit, hence >= 0. rx killed with SIGKILL gives 137.
        if (status >= 0)
            return int(status);
        if (deadline.hasExpired())
            return -1;
        QThread::msleep(10);
    }
}

bool RxLine::waitForReceived(qint64 bytes, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // A missing file has size 0, so asking for 0 bytes returns true at once.
    while (QFileInfo(path("recv.bin")).size() < bytes) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// Empty when rx wrote no file.
QByteArray RxLine::received() const { return readFile("recv.bin"); }

QByteArray RxLine::afterRx() const { return readFile("after.bin"); }
