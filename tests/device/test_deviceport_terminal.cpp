// The raw terminal as the program runs it: detected with hint 16 through the
// program's creator table, behind a device port in its own thread, on a
// socat pty. Its "sendFile" shows as the port's operation; received bytes,
// polls and a vanished line come out as the port's signals.

#include "device/DeviceCreators.h"
#include "device/DeviceKind.h"
#include "device/TerminalInterface.h"
#include "tests/device/DeviceTestValues.h"
#include "tests/device/PortTestSupport.h"
#include "tests/device/PtyPair.h"
#include "tests/device/RxLine.h"
#include "tests/device/TransferFiles.h"
#include "tests/device/Watchdog.h"
#include "tests/support/PostedEvents.h"

#include "core/value/Status.h"

#include <QDir>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace devtest;
using namespace transfertest;
using namespace std::chrono_literals;

namespace {

// Long enough for the sender to be listening when rx asks to start.
constexpr int kGateDelayMs = 300;

// The terminal's connect mode asks the user for the baud, so the program
// opens it with the settings written into the address and scans nothing.
QString terminalAddress(const QString& path) { return path + QStringLiteral(":115200,8N1"); }

// The program's table with the terminal in it, as start-up fills it.
struct TerminalPort : ::testing::Test {
    void SetUp() override
    {
        m_saved = installedDeviceCreators();
        installedDeviceCreators() = DeviceCreators();
        registerTerminalCreator(installedDeviceCreators());
    }
    void TearDown() override { installedDeviceCreators() = m_saved; }

private:
    DeviceCreators m_saved;
};

QString typeOf(const kest::Value& info)
{
    const kest::Value type = info.get(kest::Value::fromStatic("type"));
    return type.isString() ? QString::fromUtf8(type.chars(), type.size()) : QString();
}

// The operation's part of the recorded signals, progress steps left out.
QStringList operationEvents(const QStringList& events)
{
    QStringList kept;
    for (const QString& event : events) {
        if (event.startsWith(QLatin1String("operation")) || event.startsWith(QLatin1String("stateChanged:")) ||
            event.startsWith(QLatin1String("stateError:")) || event == QLatin1String("progress:-1") ||
            event == QLatin1String("progress:0"))
            kept.append(event);
    }
    return kept;
}

// The progress fractions between the start (0) and the end (-1).
QList<double> progressSteps(const QStringList& events)
{
    QList<double> steps;
    for (const QString& event : events) {
        if (event.startsWith(QLatin1String("progress:"))) {
            const double value = event.mid(9).toDouble();
            if (value > 0)
                steps.append(value);
        }
    }
    return steps;
}

} // namespace

TEST_F(TerminalPort, SendFileShowsAsTheFreeOperationSendFile)
{
    struct Case {
        const char* protocol;
        QStringList rxOptions;
    };
    const Case cases[] = {
        {"xmodem1k", {QStringLiteral("-c")}},
        {"XMODEM", {}},
    };
    for (const Case& c : cases) {
        RxLine rx;
        ASSERT_TRUE(rx.start(c.rxOptions)) << rx.errorString().toStdString();
        PortHolder holder(terminalAddress(rx.devicePath()), kTerminal);
        ASSERT_TRUE(holder.connectAndWait()) << holder.recorder().events.join(' ').toStdString();
        EXPECT_EQ(typeOf(holder.port()->deviceInfo()), QStringLiteral("terminal")) << c.protocol;
        constexpr int kLastBlockBytes = 77;
        const QByteArray image = randomImage(100 * 1024 + kLastBlockBytes, 21);
        const QString source = QDir(rx.folder()).filePath(QStringLiteral("source.bin"));
        ASSERT_TRUE(writeFile(source, image));
        holder.recorder().events.clear();

        Watchdog watchdog(60s, [&holder] { holder.port()->abort(); });
        rx.openGateAfter(kGateDelayMs);
        const kest::Value result = holder.port()->metaCommand("sendFile", {source, QString::fromLatin1(c.protocol)});
        EXPECT_TRUE(same(result, kest::Value(true))) << c.protocol << ": " << text(result);
        EXPECT_FALSE(watchdog.bitten()) << c.protocol;
        EXPECT_EQ(rx.waitForRx(10000), 0) << c.protocol;
        EXPECT_EQ(withoutPadding(rx.received()), image) << c.protocol;

        ASSERT_TRUE(holder.recorder().waitFor(QStringLiteral("progress:-1"))) << c.protocol;
        const QStringList events = holder.recorder().events;
        EXPECT_EQ(operationEvents(events),
                  QStringList({QStringLiteral("progress:0"), QStringLiteral("operationBegan:sendFile,free"),
                               QStringLiteral("stateChanged:Syncing XMODEM..."),
                               QStringLiteral("stateChanged:Sending file..."), QStringLiteral("operationComplete:true"),
                               QStringLiteral("progress:-1")}))
            << c.protocol;
        const QList<double> steps = progressSteps(events);
        ASSERT_FALSE(steps.isEmpty()) << c.protocol;
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end())) << c.protocol;
        // The sender reports what was acknowledged before each block: the
        // last step is the start of the short last block.
        EXPECT_NEAR(steps.last(), double(image.size() - kLastBlockBytes) / double(image.size()), 1e-5) << c.protocol;
        // A free operation leaves the port serving.
        EXPECT_TRUE(same(holder.port()->command("after", {}), num(5))) << c.protocol;
    }
}

TEST_F(TerminalPort, AReceiverThatCancelsFailsTheOperation)
{
    RxLine rx;
    ASSERT_TRUE(rx.start({QStringLiteral("-c")})) << rx.errorString().toStdString();
    PortHolder holder(terminalAddress(rx.devicePath()), kTerminal);
    ASSERT_TRUE(holder.connectAndWait());
    const QString source = QDir(rx.folder()).filePath(QStringLiteral("source.bin"));
    ASSERT_TRUE(writeFile(source, randomImage(600 * 1024, 22)));
    holder.recorder().events.clear();

    Watchdog watchdog(60s, [&holder] { holder.port()->abort(); });
    rx.openGateAfter(kGateDelayMs);
    std::thread stopper([&rx] {
        if (rx.waitForReceived(64 * 1024, 30000))
            ::kill(rx.rxPid(1000), SIGTERM);
    });
    const kest::Value result = holder.port()->metaCommand("sendFile", {source, QStringLiteral("XMODEM1K")});
    stopper.join();
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(kest::StatusCancelledByClient, "Transfer failed")))
        << text(result);
    EXPECT_FALSE(watchdog.bitten());
    ASSERT_TRUE(holder.recorder().waitFor(QStringLiteral("progress:-1")));
    EXPECT_EQ(operationEvents(holder.recorder().events),
              QStringList({QStringLiteral("progress:0"), QStringLiteral("operationBegan:sendFile,free"),
                           QStringLiteral("stateChanged:Syncing XMODEM..."),
                           QStringLiteral("stateChanged:Sending file..."), QStringLiteral("stateError:Transfer failed"),
                           QStringLiteral("operationComplete:false"), QStringLiteral("progress:-1")}));
    // The line and the device stay up.
    EXPECT_TRUE(same(holder.port()->command("still here", {}), num(10)));
}

TEST_F(TerminalPort, ArgumentErrorsBeginNoOperation)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    PortHolder holder(terminalAddress(pty.devicePath()), kTerminal);
    ASSERT_TRUE(holder.connectAndWait());
    holder.recorder().events.clear();
    const kest::Value result = holder.port()->metaCommand("sendFile", {QStringLiteral("/no/such/file.bin")});
    EXPECT_EQ(result.errorCode(), kest::StatusInsufficientArguments) << text(result);
    settlePostedEvents();
    EXPECT_TRUE(holder.recorder().only(QStringLiteral("operation")).isEmpty());
}

TEST_F(TerminalPort, BytesPollsAndALostLineReachTheCaller)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    PortHolder holder(terminalAddress(pty.devicePath()), kTerminal);
    ASSERT_TRUE(holder.connectAndWait());

    ASSERT_TRUE(pty.writePeer("hello"));
    EXPECT_TRUE(holder.recorder().waitFor(QStringLiteral("bytesRead")));
    EXPECT_TRUE(holder.recorder().waitFor(QStringLiteral("bytesAvailable")));
    const kest::Value received = holder.port()->metaCommand("read", {QStringLiteral("*all")});
    EXPECT_TRUE(same(received, str("hello"))) << text(received);

    holder.port()->poll(QString());
    EXPECT_TRUE(
        holder.recorder().waitFor(QStringLiteral("valuesUpdated:SerialBaud,SerialBits,SerialParity,SerialStop")))
        << holder.recorder().only(QStringLiteral("valuesUpdated")).join(' ').toStdString();

    // The line vanishing closes the device: the port reports the loss.
    ::kill(pty.socatPid(), SIGKILL);
    EXPECT_TRUE(holder.recorder().waitFor(QStringLiteral("stateError:Lost device")))
        << holder.recorder().events.join(' ').toStdString();
    EXPECT_TRUE(holder.recorder().waitFor(QStringLiteral("disconnected")));
    EXPECT_EQ(holder.port()->command("x", {}).errorCode(), kest::StatusNotConnected);
}
