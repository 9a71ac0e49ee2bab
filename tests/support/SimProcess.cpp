#include "SimProcess.h"

#include "WaitLimit.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include <signal.h>
#include <sys/types.h>
#include <cerrno>

namespace {

// A deadline, not a wait: Python and socat starting on a machine busy with
// other builds and sanitized tests have been seen to take more than 5 s.
int startTimeoutMs() { return waitLimitMs(60000); }

QString transcriptPath(const QString& folder) { return folder + QStringLiteral("/transcript.jsonl"); }

// True while a process of that id runs. A zombie does not count: an orphan
// whose new parent never reaps it is gone for every purpose of a test.
bool alive(qint64 pid)
{
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // "pid (name) state ...": the state follows the last parenthesis.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text.at(close + 2) != 'Z';
}

// Signals pid until it is gone: SIGTERM, then SIGKILL after half the time.
bool endProcess(qint64 pid, int timeoutMs)
{
    if (!alive(pid))
        return true;
    ::kill(pid_t(pid), SIGTERM);
    QDeadlineTimer deadline(timeoutMs);
    bool killed = false;
    while (alive(pid)) {
        if (deadline.hasExpired())
            return false;
        if (!killed && deadline.remainingTime() < timeoutMs / 2) {
            ::kill(pid_t(pid), SIGKILL);
            killed = true;
        }
        QThread::msleep(5);
    }
    return true;
}

bool fieldsMatch(const QJsonObject& event, const QJsonObject& fields)
{
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (event.value(it.key()) != it.value())
            return false;
    }
    return true;
}

} // namespace

SimProcess::SimProcess() = default;

SimProcess::~SimProcess() { stop(); }

QString SimProcess::scriptPath() { return QStringLiteral(OSC_DEVSIM_SCRIPT); }

QString SimProcess::pythonPath() { return QStringLiteral(OSC_DEVSIM_PYTHON); }

bool SimProcess::launch(const QString& personality, Transport transport, const QStringList& options)
{
    if (m_process.state() != QProcess::NotRunning) {
        m_error = QStringLiteral("already started");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return false;
    }
    m_personality = personality;
    m_transport = transport;
    m_options = options;
    QStringList arguments{scriptPath(), personality};
    if (transport == Tcp)
        arguments << QStringLiteral("--tcp") << QStringLiteral("127.0.0.1:0");
    else
        arguments << QStringLiteral("--pty") << m_dir.filePath(QStringLiteral("line"));
    arguments << QStringLiteral("--transcript") << transcriptPath(m_dir.path()) << options;

    m_process.setProgram(pythonPath());
    m_process.setArguments(arguments);
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("stderr.txt")));
    m_process.start();
    if (!m_process.waitForStarted(startTimeoutMs())) {
        fail(QStringLiteral("could not run %1: %2").arg(pythonPath(), m_process.errorString()));
        return false;
    }
    m_pid = m_process.processId();
    return true;
}

std::optional<bool> SimProcess::waitUntilReady(int timeoutMs)
{
    if (!m_ready.isEmpty())
        return true;
    if (m_pid == 0)
        return false;
    readEvents(timeoutMs);
    if (m_events.isEmpty()) {
        if (isRunning())
            return std::nullopt;
        fail(QStringLiteral("the simulator ended without a first event"));
        return false;
    }
    if (m_events.first().value(QStringLiteral("event")).toString() != QStringLiteral("ready")) {
        fail(QStringLiteral("the simulator did not start: %1")
                 .arg(QString::fromUtf8(QJsonDocument(m_events.first()).toJson(QJsonDocument::Compact))));
        return false;
    }
    m_ready = m_events.first();
    m_next = 1;
    m_socatPid = m_ready.value(QStringLiteral("socat_pid")).toInteger();
    return true;
}

bool SimProcess::start(const QString& personality, Transport transport, const QStringList& options)
{
    if (!launch(personality, transport, options))
        return false;
    const std::optional<bool> ready = waitUntilReady(startTimeoutMs());
    if (!ready)
        fail(QStringLiteral("no first event within %1 ms").arg(startTimeoutMs()));
    return ready.value_or(false);
}

void SimProcess::fail(const QString& message)
{
    m_error = message;
    stop();
}

QString SimProcess::address() const { return m_ready.value(QStringLiteral("address")).toString(); }

quint16 SimProcess::port() const { return quint16(m_ready.value(QStringLiteral("port")).toInt()); }

QString SimProcess::devicePath() const { return m_ready.value(QStringLiteral("path")).toString(); }

bool SimProcess::isRunning() const { return m_process.state() == QProcess::Running; }

void SimProcess::readEvents(int timeoutMs)
{
    // Reads what has arrived; waits up to timeoutMs for at least one line.
    QDeadlineTimer deadline(timeoutMs);
    const int before = int(m_events.size());
    for (;;) {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine();
            const QJsonDocument document = QJsonDocument::fromJson(line);
            m_events.append(document.isObject() ? document.object()
                                                : QJsonObject{{QStringLiteral("event"), QStringLiteral("unreadable")},
                                                              {QStringLiteral("line"), QString::fromUtf8(line)}});
            // A pty line brought up anew runs on a socat of its own.
            if (m_events.last().value(QStringLiteral("event")).toString() == QStringLiteral("line-up"))
                m_socatPid = m_events.last().value(QStringLiteral("socat_pid")).toInteger();
        }
        if (m_events.size() > before || deadline.hasExpired() || m_process.state() != QProcess::Running)
            return;
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

bool SimProcess::sendControlLine(const QByteArray& line)
{
    if (!isRunning())
        return false;
    const QByteArray data = line.endsWith('\n') ? line : line + '\n';
    return m_process.write(data) == data.size() && m_process.waitForBytesWritten(waitLimitMs(1000));
}

std::optional<QJsonObject> SimProcess::control(QJsonObject command, int timeoutMs)
{
    const int id = ++m_nextId;
    command.insert(QStringLiteral("id"), id);
    if (!sendControlLine(QJsonDocument(command).toJson(QJsonDocument::Compact)))
        return std::nullopt;
    QDeadlineTimer deadline(waitLimitMs(timeoutMs));
    for (int i = m_next;; ++i) {
        while (i >= m_events.size()) {
            if (deadline.hasExpired() || !isRunning())
                return std::nullopt;
            readEvents(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        const QJsonObject& event = m_events.at(i);
        const QString name = event.value(QStringLiteral("event")).toString();
        if ((name == QStringLiteral("ok") || name == QStringLiteral("error")) &&
            event.value(QStringLiteral("id")).toInt() == id)
            return event;
    }
}

std::optional<QJsonObject> SimProcess::waitForEvent(const QString& name, int timeoutMs, const QJsonObject& fields)
{
    QDeadlineTimer deadline(waitLimitMs(timeoutMs));
    for (int i = m_next;; ++i) {
        while (i >= m_events.size()) {
            if (deadline.hasExpired())
                return std::nullopt;
            if (!isRunning() && !m_process.canReadLine())
                return std::nullopt;
            readEvents(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        const QJsonObject& event = m_events.at(i);
        if (event.value(QStringLiteral("event")).toString() == name && fieldsMatch(event, fields)) {
            m_next = i + 1;
            return event;
        }
    }
}

QList<QJsonObject> SimProcess::events()
{
    readEvents(0);
    return m_events;
}

QList<SimProcess::Record> SimProcess::transcript()
{
    if (isRunning())
        control(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("sync")}});
    QList<Record> records;
    QFile file(transcriptPath(m_dir.path()));
    if (!file.open(QIODevice::ReadOnly))
        return records;
    while (!file.atEnd()) {
        const QJsonObject object = QJsonDocument::fromJson(file.readLine()).object();
        if (object.isEmpty())
            continue;
        // The simulator writes each byte as the code point of the same value.
        records.append(Record{object.value(QStringLiteral("t")).toDouble(),
                              object.value(QStringLiteral("dir")).toString() == QStringLiteral("rx"),
                              object.value(QStringLiteral("data")).toString().toLatin1(),
                              object.value(QStringLiteral("line")).toString()});
    }
    return records;
}

QByteArray SimProcess::receivedByDevice()
{
    QByteArray bytes;
    for (const Record& record : transcript()) {
        if (record.toDevice)
            bytes += record.data;
    }
    return bytes;
}

QByteArray SimProcess::sentByDevice()
{
    QByteArray bytes;
    for (const Record& record : transcript()) {
        if (!record.toDevice)
            bytes += record.data;
    }
    return bytes;
}

bool SimProcess::stop(int timeoutMs)
{
    if (m_process.state() != QProcess::NotRunning) {
        sendControlLine(QByteArrayLiteral("{\"cmd\":\"stop\"}"));
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(timeoutMs)) {
            m_process.terminate(); // SIGTERM to the simulator's own pid
            if (!m_process.waitForFinished(timeoutMs)) {
                m_process.kill();
                m_process.waitForFinished(timeoutMs);
            }
        }
        readEvents(0);
    }
    // socat ends with the simulator; make sure of it by its own pid.
    const bool socatGone = endProcess(m_socatPid, timeoutMs);
    return socatGone && m_process.state() == QProcess::NotRunning && !alive(m_pid);
}

bool SimProcess::restart()
{
    if (!relaunch())
        return false;
    const std::optional<bool> ready = waitUntilReady(startTimeoutMs());
    if (!ready)
        fail(QStringLiteral("no first event within %1 ms").arg(startTimeoutMs()));
    return ready.value_or(false);
}

bool SimProcess::relaunch()
{
    if (m_ready.isEmpty()) {
        m_error = QStringLiteral("never started");
        return false;
    }
    const QString address = this->address();
    const QString path = devicePath();
    if (!stop()) {
        m_error = QStringLiteral("the last simulator did not end");
        return false;
    }
    QStringList options = m_options;
    if (m_transport == Tcp) {
        options << QStringLiteral("--tcp") << address;
    } else {
        const QString folder = QFileInfo(path).absolutePath();
        for (const QString& link : {path, folder + QStringLiteral("/sim")}) {
            if (QFileInfo(link).isSymLink())
                QFile::remove(link);
        }
        options << QStringLiteral("--pty") << folder;
    }
    m_events.clear();
    m_next = 0;
    m_ready = QJsonObject();
    m_pid = m_socatPid = 0;
    const QStringList kept = m_options;
    const bool launched = launch(m_personality, m_transport, options);
    m_options = kept; // the address is added anew at each restart
    return launched;
}
