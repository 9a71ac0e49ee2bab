// The terminal's XMODEM sender at its longest waits, over real serial
// connections: a line where nobody answers (21 one-second waits), and a
// receiver killed mid-transfer (ten five-second waits for the block, then
// the cancel sequence).

#include "DeviceTestValues.h"
#include "LineTerminal.h"
#include "PtyPair.h"
#include "RxLine.h"
#include "TransferFiles.h"
#include "Watchdog.h"

#include "core/value/Status.h"
#include "device/XModem.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace devtest;
using namespace transfertest;
using namespace std::chrono_literals;

TEST(TerminalSlowTransfers, NoReceiverFailsToStart)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    LineTerminal line(pty.devicePath());
    ASSERT_TRUE(line.open());
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source.bin"));
    ASSERT_TRUE(writeFile(source, randomImage(5000, 21)));

    Watchdog watchdog(60s, [&line] { line.connection->abort(); });
    QElapsedTimer timer;
    timer.start();
    const kest::Value result = line.meta("sendFile", {source, QStringLiteral("XMODEM")});
    const qint64 elapsed = timer.elapsed();
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(kest::StatusSynchronizationError, "Failed to start")))
        << text(result);
    EXPECT_FALSE(watchdog.bitten());
    // 21 waits of a second, whatever the machine's load adds.
    EXPECT_GE(elapsed, XModem::kStartWaits * XModem::kStartWaitMs - 500);
    EXPECT_LT(elapsed, 40000);
    // The line saw only the three SOH bytes the sender nudges with.
    EXPECT_EQ(pty.drainPeer(500), QByteArray(3, 0x01));
    EXPECT_TRUE(line.connection->isOpen());
}

TEST(TerminalSlowTransfers, KilledReceiverGetsTheCancelSequence)
{
    RxLine rx;
    ASSERT_TRUE(rx.start({QStringLiteral("-c")})) << rx.errorString().toStdString();
    LineTerminal line(rx.devicePath());
    ASSERT_TRUE(line.open());
    const QString source = QDir(rx.folder()).filePath(QStringLiteral("source.bin"));
    ASSERT_TRUE(writeFile(source, randomImage(600 * 1024, 22)));

    Watchdog watchdog(120s, [&line] { line.connection->abort(); });
    rx.openGateAfter(300);
    // Killed outright, rx says nothing more: the sender only hears silence.
    std::thread killer([&rx] {
        if (rx.waitForReceived(64 * 1024, 30000))
            ::kill(rx.rxPid(1000), SIGKILL);
    });
    const kest::Value result = line.meta("sendFile", {source, QStringLiteral("XMODEM1K")});
    killer.join();
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(kest::StatusCancelledByClient, "Transfer failed")))
        << text(result);
    EXPECT_FALSE(watchdog.bitten());
    EXPECT_EQ(rx.waitForRx(5000), 128 + SIGKILL);
    // Nobody acknowledged the cancel: five passes of CAN CAN CAN.
    const QDeadlineTimer deadline(5000);
    while (!rx.afterRx().endsWith(QByteArray(15, Can)) && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_TRUE(rx.afterRx().endsWith(QByteArray(15, Can)));
    EXPECT_TRUE(line.connection->isOpen());
}
