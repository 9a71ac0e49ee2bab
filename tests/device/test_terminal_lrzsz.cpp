// The terminal's XMODEM file sending into lrzsz's rx, over a real serial
// connection on a socat pty, each transfer bounded by a watchdog that
// aborts the connection.

#include "DeviceTestValues.h"
#include "LineTerminal.h"
#include "RxLine.h"
#include "TransferFiles.h"
#include "Watchdog.h"

#include "core/value/Status.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace devtest;
using namespace transfertest;
using namespace std::chrono_literals;

namespace {

// Long enough for the sender to be listening when rx asks to start.
constexpr int kGateDelayMs = 300;

bool eventually(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

TEST(TerminalIntoRx, FilesArriveWhole)
{
    struct Case {
        const char* protocol;
        QStringList rxOptions;
        int blockSize;
    };
    const Case cases[] = {
        {"xmodem1k", {QStringLiteral("-c")}, 1024}, // CRC-16 start, 1024-byte blocks
        {"XMODEM", {}, 128},                        // checksum start, 128-byte blocks
    };
    for (const Case& c : cases) {
        RxLine rx;
        ASSERT_TRUE(rx.start(c.rxOptions)) << rx.errorString().toStdString();
        LineTerminal line(rx.devicePath());
        ASSERT_TRUE(line.open());
        const QByteArray image = randomImage(300 * 1024 + 333, 11);
        const QString source = QDir(rx.folder()).filePath(QStringLiteral("source.bin"));
        ASSERT_TRUE(writeFile(source, image));

        Watchdog watchdog(60s, [&line] { line.connection->abort(); });
        rx.openGateAfter(kGateDelayMs);
        const kest::Value result = line.meta("sendFile", {source, QString::fromLatin1(c.protocol)});
        EXPECT_TRUE(same(result, kest::Value(true))) << c.protocol << ": " << text(result);
        EXPECT_FALSE(watchdog.bitten()) << c.protocol;
        EXPECT_EQ(rx.waitForRx(10000), 0) << c.protocol;
        const QByteArray received = rx.received();
        EXPECT_EQ(received.size() % c.blockSize, 0) << c.protocol;
        EXPECT_EQ(withoutPadding(received), image) << c.protocol;
    }
}

TEST(TerminalIntoRx, CancellingReceiverEndsTheTransfer)
{
    RxLine rx;
    ASSERT_TRUE(rx.start({QStringLiteral("-c")})) << rx.errorString().toStdString();
    LineTerminal line(rx.devicePath());
    ASSERT_TRUE(line.open());
    const QString source = QDir(rx.folder()).filePath(QStringLiteral("source.bin"));
    ASSERT_TRUE(writeFile(source, randomImage(600 * 1024, 12)));

    Watchdog watchdog(60s, [&line] { line.connection->abort(); });
    rx.openGateAfter(kGateDelayMs);
    // Stopped in the middle, rx cancels with CAN bytes of its own.
    std::thread stopper([&rx] {
        if (rx.waitForReceived(64 * 1024, 30000))
            ::kill(rx.rxPid(1000), SIGTERM);
    });
    const kest::Value result = line.meta("sendFile", {source, QStringLiteral("XMODEM1K")});
    stopper.join();
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(kest::StatusCancelledByClient, "Transfer failed")))
        << text(result);
    EXPECT_FALSE(watchdog.bitten());
    EXPECT_EQ(rx.waitForRx(5000), 128 + SIGTERM);

    // The line stays open and usable.
    EXPECT_TRUE(line.connection->isOpen());
    EXPECT_TRUE(same(line.terminal.command("still here", {}), num(10)));
    EXPECT_TRUE(eventually([&rx] { return rx.afterRx().contains("still here"); }, 5000));
}
