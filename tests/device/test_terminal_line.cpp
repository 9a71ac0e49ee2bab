// The terminal over real serial connections: the simulated terminal device
// on a socat pty for bursts and echo, and a plain pty pair for the line
// settings.

#include "DeviceTestValues.h"
#include "LineTerminal.h"
#include "PtyPair.h"
#include "SimProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace devtest;

namespace {

// Runs the event loop until condition holds; false after timeoutMs.
bool processUntil(const std::function<bool()>& condition, int timeoutMs)
{
    // The deadline is checked only after the condition fails, so a condition that already holds
    // returns true even with a zero timeout. Events run in slices of at most 10 ms, so queued
    // signals from other threads are delivered between checks.
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Whether the simulator carried the control line out.
bool carriedOut(const std::optional<QJsonObject>& answer)
{
    // A missing answer and any event other than "ok" both count as not carried out.
    return answer && answer->value(QStringLiteral("event")).toString() == QStringLiteral("ok");
}

// Concatenates the first argument of every captured emission in order, so the shown stream can be
// compared whole however the bytes were split into chunks.
QByteArray joined(const QSignalSpy& spy)
{
    QByteArray all;
    for (const QList<QVariant>& signal : spy)
        all += signal.at(0).toByteArray();
    return all;
}

class TerminalOnSimulator : public ::testing::Test
{
protected:
    // canonicalFilePath resolves symlinks in the simulator's device path and gives an empty string
    // if the file is missing. A failed ASSERT here returns only from start, not from the calling
    // test.
    void start(const QStringList& options = {})
    {
        ASSERT_TRUE(sim.start(QStringLiteral("terminal"), SimProcess::Pty, options)) << sim.errorString().toStdString();
        line = std::make_unique<LineTerminal>(QFileInfo(sim.devicePath()).canonicalFilePath());
        ASSERT_TRUE(line->open());
    }

    SimProcess sim;
    std::unique_ptr<LineTerminal> line;
};

} // namespace

TEST_F(TerminalOnSimulator, BurstThenSilenceArrivesWhole)
{
    start();
    QSignalSpy shown(&line->terminal, &DeviceInterface::bytesRead);
    QByteArray burst;
    // The pattern 0..255 repeats 19 times and then runs 0..135, giving 5000 bytes.
    for (int i = 0; i < 5000; ++i)
        burst.append(char(i % 256)); // every byte value, control bytes included
    // The burst travels to the simulator as hex text inside the control request.
    ASSERT_TRUE(carriedOut(sim.control({{"cmd", "burst"}, {"hex", QString::fromLatin1(burst.toHex())}})));
    EXPECT_TRUE(processUntil([&] { return joined(shown).size() >= burst.size(); }, 5000));
    // Extra events after the size is reached let any surplus bytes arrive, so the exact comparison
    // below would also catch bytes beyond the burst.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(joined(shown), burst);
    EXPECT_TRUE(same(line->meta("read", {QStringLiteral("*all")}), QtValue::fromByteArray(burst)));
}

TEST_F(TerminalOnSimulator, LocalEchoOnAnEchoingDevice)
{
    start({QStringLiteral("--preset"), QStringLiteral("echo")});
    line->values->setValue("connection.localEcho", kest::Value(true));
    QSignalSpy shown(&line->terminal, &DeviceInterface::bytesRead);
    // command returns the number of bytes written: 2 for "AT".
    EXPECT_TRUE(same(line->terminal.command("AT", {}), num(2)));
    EXPECT_EQ(joined(shown), "AT"); // at once, before the device answers
    ASSERT_TRUE(processUntil([&] { return line->terminal.bufferedBytes() >= 2; }, 5000));
    ASSERT_TRUE(carriedOut(sim.control({{"cmd", "inject"}, {"data", "\r\nOK\r\n"}})));
    // 8 is the 2 bytes of "AT" plus the 6 of "\r\nOK\r\n".
    ASSERT_TRUE(processUntil([&] { return line->terminal.bufferedBytes() >= 8; }, 5000));
    EXPECT_EQ(joined(shown), "AT\r\nOK\r\n"); // the device's echo is not shown twice
    EXPECT_TRUE(same(line->meta("read", {QStringLiteral("*all")}), str("AT\r\nOK\r\n")));
}

TEST(TerminalOnPty, SetSerialReachesThePort)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    LineTerminal line(pty.devicePath());
    ASSERT_TRUE(line.open());
    QSignalSpy details(&line.terminal, &DeviceInterface::connectionDetailsChanged);
    // Asks for 19200 baud and 2 stop bits with the middle two arguments null; the expected "8N2"
    // below shows 8 data bits and no parity.
    const kest::Value result = line.meta("setSerial", {19200, QVariant(), QVariant(), 2});
    EXPECT_TRUE(same(result, kest::Value(true))) << text(result);
    // Reads the port's settings back from the device side, so the check covers the real line and
    // not only the terminal's own state.
    const QString stty = pty.sttyOfDev();
    EXPECT_TRUE(stty.contains(QStringLiteral("speed 19200 baud"))) << stty.toStdString();
    EXPECT_TRUE(stty.contains(QStringLiteral(" cstopb"))) << stty.toStdString();
    // One call must announce the new details exactly once.
    ASSERT_EQ(details.count(), 1);
    EXPECT_EQ(details.at(0).at(0).toString(), pty.devicePath() + QStringLiteral(":19200,8N2"));
    EXPECT_TRUE(same(line.manager.value("SerialBaud"), num(19200)));
    EXPECT_TRUE(same(line.manager.value("SerialStop"), num(2)));

    // Bytes still flow at the new settings.
    EXPECT_TRUE(same(line.terminal.command("ping", {}), num(4)));
    EXPECT_EQ(pty.readPeer(4, 2000), "ping");
}
