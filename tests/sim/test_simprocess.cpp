// SimProcess runs every personality over TCP and over a pty pair, answers a
// detection probe, and leaves no simulator or socat process behind.

#include "SimProcess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSerialPort>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// One detection check per personality. It holds the start options, the bytes written, and the
// terminator that ends the read. The answer must start with expectedStart and contain
// expectedPart.
struct Probe {
    const char* personality;
    QStringList options;
    QByteArray probe;
    QByteArray terminator;
    QByteArray expectedStart; // the answer begins so
    QByteArray expectedPart;  // and holds this (empty: nothing further)
};

const QList<Probe>& probes()
{
    // Built once and shared by every run of the first test. The tessel3 probe is split into
    // adjacent literals because a hex escape swallows every hex digit after it, so the C of the
    // command would otherwise join the escape.
    static const QList<Probe> table{
        {"nimb", {"--preset", "v1"}, "\\\r\n", "\r\n", "*\r\n", ""},
        {"t3", {"--version", "3.2.1"}, "\\{id?}", "\r\n", "[=,d:t3,", ",v:3.2.1,"},
        {"tessel3",
         {},
         QByteArray("\x02"
                    "C03 00000"
                    "\x03"),
         "\x03",
         "\x02",
         "Cesium Standard"},
        {"tarn", {"--serial", "S-9"}, QByteArray("\x11\x18*IDN?\r\n"), "> ", "*IDN?\r\nQUELLSTAR  ,Tarn", ",S-9,"},
        {"terminal", {"--preset", "echo"}, "ping\r\n", "\r\n", "ping\r\n", ""},
    };
    return table;
}

// Reads until the terminator arrives or 3 s pass.
QByteArray readUntil(QIODevice& device, const QByteArray& terminator)
{
    // Every wait draws on one 3 s deadline, so a device that drips bytes cannot stretch the read.
    // Whatever arrived is returned even without the terminator, and the caller's expectations then
    // print it.
    QByteArray data;
    QDeadlineTimer deadline(3000);
    while (!data.contains(terminator) && !deadline.hasExpired()) {
        // The function blocks only when nothing is buffered. qMax keeps the timeout at least 1 ms,
        // because remainingTime() gives 0 once expired and -1 for a timer that never expires.
        if (device.bytesAvailable() == 0)
            device.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        data += device.readAll();
    }
    return data;
}

// Returns nullptr when the TCP connection or the device cannot be opened within the limit, and
// callers assert on that.
std::unique_ptr<QIODevice> openLine(const SimProcess& sim, SimProcess::Transport transport)
{
    if (transport == SimProcess::Tcp) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), sim.port());
        if (!socket->waitForConnected(3000))
            return nullptr;
        return socket;
    }
    // A pty line is opened as a serial port on the simulator's device path, at 57600 baud, 8 data
    // bits, no parity, 1 stop bit.
    auto port = std::make_unique<QSerialPort>(sim.devicePath());
    port->setBaudRate(57600);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    if (!port->open(QIODevice::ReadWrite))
        return nullptr;
    return port;
}

// pgrep's list of the processes whose command line names the folder.
QString processesNaming(const QString& folder)
{
    // pgrep -a -f matches full command lines, so every simulator or socat started with the folder
    // in its arguments is listed. Empty output means none is left.
    QProcess pgrep;
    pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-a"), QStringLiteral("-f"), folder});
    pgrep.waitForFinished(5000);
    return QString::fromLocal8Bit(pgrep.readAllStandardOutput()).trimmed();
}

} // namespace

// Each of the 5 probe rows runs once per transport, so 10 simulators start in turn. SCOPED_TRACE
// labels any failure with the personality and the transport.
TEST(SimProcess, EveryPersonalityAnswersItsProbeOverTcpAndPty)
{
    for (const SimProcess::Transport transport : {SimProcess::Tcp, SimProcess::Pty}) {
        for (const Probe& p : probes()) {
            SCOPED_TRACE(QStringLiteral("%1 over %2")
                             .arg(p.personality, transport == SimProcess::Tcp ? "tcp" : "pty")
                             .toStdString());
            // Kept outside the inner scope so it can still be checked after SimProcess's
            // destructor has run.
            QString folder;
            {
                SimProcess sim;
                ASSERT_TRUE(sim.start(p.personality, transport, p.options)) << sim.errorString().toStdString();
                folder = sim.folder();
                if (transport == SimProcess::Pty) {
                    EXPECT_GT(sim.socatProcessId(), 0);
                    EXPECT_EQ(sim.address(), sim.devicePath());
                } else {
                    EXPECT_EQ(sim.address(), QStringLiteral("127.0.0.1:%1").arg(sim.port()));
                }
                // While running, the folder must show up in pgrep. This is what makes the empty
                // result at 123 mean the processes ended, rather than that pgrep never matched
                // them.
                EXPECT_FALSE(processesNaming(folder).isEmpty());

                std::unique_ptr<QIODevice> line = openLine(sim, transport);
                ASSERT_TRUE(line) << "cannot open " << sim.address().toStdString();
                ASSERT_EQ(line->write(p.probe), p.probe.size());
                const QByteArray answer = readUntil(*line, p.terminator);
                EXPECT_TRUE(answer.startsWith(p.expectedStart)) << answer.toStdString();
                EXPECT_TRUE(answer.contains(p.expectedPart)) << answer.toStdString();
                // SimProcess records the traffic in both directions. The device must have sent
                // exactly what readUntil collected, nothing more.
                EXPECT_EQ(sim.receivedByDevice(), p.probe);
                EXPECT_EQ(sim.sentByDevice(), answer);
                line.reset();
                EXPECT_TRUE(sim.stop());
                EXPECT_FALSE(sim.isRunning());
                // The test expects the stopped event to still be readable after stop() has
                // returned.
                EXPECT_TRUE(sim.waitForEvent(QStringLiteral("stopped"), 1000).has_value());
            }
            EXPECT_EQ(processesNaming(folder), QString());
        }
    }
}

TEST(SimProcess, ControlLinesAndEvents)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("t3"), SimProcess::Tcp)) << sim.errorString().toStdString();
    EXPECT_EQ(sim.readyEvent().value(QStringLiteral("personality")).toString(), QStringLiteral("t3"));

    const auto ok = sim.control({{"cmd", "scenario"}, {"name", "busy:2"}});
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->value(QStringLiteral("event")).toString(), QStringLiteral("ok"));

    const auto refused = sim.control({{"cmd", "scenario"}, {"name", "meltdown"}});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->value(QStringLiteral("event")).toString(), QStringLiteral("error"));

    ASSERT_TRUE(sim.sendControlLine("not json"));
    // The third argument filters the events: only an error event whose line field echoes the
    // malformed text counts.
    const auto malformed = sim.waitForEvent(QStringLiteral("error"), 3000, {{"line", "not json"}});
    ASSERT_TRUE(malformed.has_value());

    ASSERT_TRUE(sim.sendControlLine(R"({"cmd":"get","key":"busy_left"})"));
    const auto value = sim.waitForEvent(QStringLiteral("value"));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->value(QStringLiteral("value")).toInt(), 2);

    // An event that never comes yields nullopt after the 100 ms limit.
    EXPECT_FALSE(sim.waitForEvent(QStringLiteral("never"), 100).has_value());
}

// The destructor alone, with no stop(), must end both the simulator and its socat. A start refused
// for a bad preset must leave no process and name the preset in errorString().
TEST(SimProcess, DestructorAndFailedStartLeaveNothingBehind)
{
    QString folder;
    qint64 socat = 0;
    {
        SimProcess sim;
        ASSERT_TRUE(sim.start(QStringLiteral("terminal"), SimProcess::Pty)) << sim.errorString().toStdString();
        folder = sim.folder();
        socat = sim.socatProcessId();
        ASSERT_GT(socat, 0);
    }
    EXPECT_EQ(processesNaming(folder), QString());

    SimProcess broken;
    EXPECT_FALSE(broken.start(QStringLiteral("nimb"), SimProcess::Tcp, {"--preset", "no-such-unit"}));
    EXPECT_TRUE(broken.errorString().contains(QStringLiteral("no-such-unit"))) << broken.errorString().toStdString();
    EXPECT_FALSE(broken.isRunning());
    EXPECT_EQ(processesNaming(broken.folder()), QString());
}

TEST(SimProcess, AUnitThatDiedComesBackAtTheSameAddress)
{
    for (const SimProcess::Transport transport : {SimProcess::Tcp, SimProcess::Pty}) {
        SCOPED_TRACE(transport == SimProcess::Tcp ? "tcp" : "pty");
        SimProcess sim;
        ASSERT_TRUE(sim.start(QStringLiteral("nimb"), transport, {"--preset", "v1"}))
            << sim.errorString().toStdString();
        const QString address = sim.address();
        const qint64 first = sim.processId();
        ASSERT_TRUE(sim.sendControlLine(R"({"cmd":"die"})"));
        ASSERT_TRUE(sim.waitForEvent(QStringLiteral("dying"), 3000).has_value());

        // Launched again, it is ready only once its first event is in.
        ASSERT_TRUE(sim.relaunch()) << sim.errorString().toStdString();
        // Looping while !(ready = …) means polling continues while waitUntilReady gives nullopt.
        // It stops at the first true or false, or after 10 s. value_or(false) then demands true,
        // so both a timeout and a false answer fail.
        std::optional<bool> ready;
        QDeadlineTimer deadline(10000);
        while (!(ready = sim.waitUntilReady(50)) && !deadline.hasExpired()) {
        }
        ASSERT_TRUE(ready.value_or(false)) << sim.errorString().toStdString();
        // After the die command, the relaunched unit is a new process, yet it keeps the same port
        // or device path.
        EXPECT_NE(sim.processId(), first);
        EXPECT_EQ(sim.address(), address);
        std::unique_ptr<QIODevice> line = openLine(sim, transport);
        ASSERT_TRUE(line) << "cannot open " << address.toStdString();
        // The probe is a backslash followed by CR and LF: 3 bytes, answered by nimb's "*\r\n".
        ASSERT_EQ(line->write("\\\r\n"), 3);
        EXPECT_EQ(readUntil(*line, "\r\n"), QByteArray("*\r\n"));
        line.reset();

        // Stopped, and started again at once.
        ASSERT_TRUE(sim.restart()) << sim.errorString().toStdString();
        EXPECT_EQ(sim.address(), address);
        EXPECT_TRUE(sim.stop());
        EXPECT_EQ(processesNaming(sim.folder()), QString());
    }
}

TEST(SimProcess, APtyLineThatHungUpRunsOnANewSocat)
{
    QString folder;
    {
        SimProcess sim;
        ASSERT_TRUE(sim.start(QStringLiteral("terminal"), SimProcess::Pty)) << sim.errorString().toStdString();
        folder = sim.folder();
        const qint64 first = sim.socatProcessId();
        // The close command hangs up the pty line. The line-up event is expected only once a new
        // socat, with a different, positive process id, serves it.
        const auto closed = sim.control({{"cmd", "close"}});
        ASSERT_TRUE(closed.has_value());
        EXPECT_EQ(closed->value(QStringLiteral("event")).toString(), QStringLiteral("ok"));
        ASSERT_TRUE(sim.waitForEvent(QStringLiteral("line-up"), 3000).has_value());
        EXPECT_NE(sim.socatProcessId(), first);
        EXPECT_GT(sim.socatProcessId(), 0);
    }
    // The socat of the new line ended with the simulator.
    EXPECT_EQ(processesNaming(folder), QString());
}
