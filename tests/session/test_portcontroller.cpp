// A session's port controller over a real device port in its thread: a
// simulated clock over loopback TCP, or the raw terminal on a socat pty.

#include "device/DeviceCreators.h"
#include "device/DeviceKind.h"
#include "device/DevicePort.h"
#include "device/TerminalInterface.h"
#include "device/families/NimbInterface.h"
#include "session/Session.h"
#include "tests/device/PtyPair.h"
#include "tests/session/ControllerRecorder.h"
#include "tests/session/RecordingHost.h"
#include "tests/support/SimProcess.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The events without those named.
QStringList without(const QStringList& events, const QStringList& dropped)
{
    QStringList kept;
    for (const QString& event : events)
        if (!dropped.contains(event))
            kept.append(event);
    return kept;
}

// The connection's own signals, without the state texts and errors that
// come between them.
QStringList flow(const QStringList& events)
{
    return without(events, {QStringLiteral("stateChanged"), QStringLiteral("lastErrorChanged")});
}

kest::Value str(const char* text) { return kest::Value::makeString(text); }

// The program's creator table with the clock family and the terminal in it.
struct PortController : ::testing::Test {
    void SetUp() override
    {
        QtValue::registerMetaTypes();
        m_saved = installedDeviceCreators();
        installedDeviceCreators() = DeviceCreators();
        registerNimbCreator(installedDeviceCreators());
        registerTerminalCreator(installedDeviceCreators());
    }
    void TearDown() override { installedDeviceCreators() = m_saved; }

    // Starts a simulated clock; the session then opens its address.
    void startClock()
    {
        ASSERT_TRUE(sim.start(QStringLiteral("nimb"), SimProcess::Tcp)) << sim.errorString().toStdString();
        session.openDevice(sim.address(), DeviceKind::Nimb, false);
    }
    void connectAndWait()
    {
        const qsizetype before = recorder.events.count(QStringLiteral("connected"));
        device->beginConnecting();
        ASSERT_TRUE(recorder.waitFor(QStringLiteral("connected"), int(before) + 1));
    }

    SimProcess sim;
    RecordingHost host;
    Session session{7, &host};
    DevicePortController* device = session.device();
    ControllerRecorder recorder{device};

private:
    DeviceCreators m_saved;
};

TEST_F(PortController, ConnectsAndDisconnectsThroughItsStatesInOrder)
{
    startClock();
    EXPECT_TRUE(device->connectable());
    EXPECT_TRUE(device->idle());
    EXPECT_EQ(device->progress(), -1.0);

    device->beginConnecting();
    EXPECT_TRUE(device->isConnecting());
    EXPECT_FALSE(device->idle());
    EXPECT_EQ(recorder.events, (QStringList{"connecting", "isConnectingChanged", "idleChanged"}));
    device->beginConnecting(); // under way already
    EXPECT_EQ(recorder.events.size(), 3);

    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connected")));
    EXPECT_EQ(flow(recorder.since(3)), (QStringList{"connectionDetailsChanged", "isConnectedChanged",
                                                    "isConnectingChanged", "connected", "idleChanged"}));
    EXPECT_TRUE(device->isConnected());
    EXPECT_FALSE(device->isConnecting());
    EXPECT_FALSE(device->idle());
    EXPECT_FALSE(device->connectionDetails().isEmpty());
    EXPECT_FALSE(device->state().isEmpty());
    // The clock has telemetry: the session captures it, and the host hears
    // of a capture that has no file yet.
    ASSERT_NE(session.telemetry(), nullptr);
    EXPECT_TRUE(session.telemetry()->capturing());
    EXPECT_EQ(host.filesOpened, QStringList{QString()});
    // The view shows the connected device under the controller's address.
    EXPECT_TRUE(session.deviceInfo()->available());
    EXPECT_EQ(session.deviceInfo()->address(), device->address());
    EXPECT_FALSE(device->reconnectTo(sim.address())); // not while connected

    const qsizetype mark = recorder.events.size();
    EXPECT_TRUE(device->disconnectPort());
    // Connected until the port says otherwise.
    EXPECT_TRUE(device->isConnected());
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnected")));
    EXPECT_EQ(flow(recorder.since(mark)), (QStringList{"disconnecting", "isConnectedChanged", "disconnected",
                                                       "idleChanged", "connectionDetailsChanged"}));
    EXPECT_TRUE(device->idle());
    EXPECT_EQ(device->connectionDetails(), QString());
    EXPECT_EQ(device->state(), QStringLiteral("Disconnected"));
    // The capture stays, stopped, and the view shows its device.
    ASSERT_NE(session.telemetry(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session.telemetry()->capturing(); }, 5000));
    EXPECT_TRUE(session.deviceInfo()->available());

    // The session reconnects to the same device, and the stray report of a
    // disconnection that comes after changes no flag.
    connectAndWait();
    EXPECT_TRUE(device->isConnected());
    EXPECT_TRUE(device->disconnectPort());
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnected"), 2));
    const qsizetype strayMark = recorder.events.size();
    emit device->port()->disconnected();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnected"), 3));
    EXPECT_EQ(recorder.since(strayMark), (QStringList{"disconnected", "idleChanged", "connectionDetailsChanged"}));
    EXPECT_TRUE(device->idle());

    // A stray report of a connection finds no device behind the port: the
    // controller asks it to disconnect and stays idle.
    const qsizetype connections = recorder.events.count(QStringLiteral("connected"));
    emit device->port()->connected();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnected"), 4));
    EXPECT_EQ(recorder.events.count(QStringLiteral("connected")), connections);
    EXPECT_TRUE(device->idle());
    ASSERT_NE(session.telemetry(), nullptr);
    EXPECT_FALSE(session.telemetry()->capturing());
}

TEST_F(PortController, DisconnectingWhileConnectingGivesTheAttemptUp)
{
    startClock();
    // Held until the port has reported its connection, before this thread
    // hears of it: the controller is still connecting when it is told to
    // give up.
    QAtomicInt portConnected;
    QObject::connect(
        device->port(), &DevicePort::connected, device->port(), [&] { portConnected.storeRelease(1); },
        Qt::DirectConnection);
    device->beginConnecting();
    const QDeadlineTimer deadline(15000);
    while (!portConnected.loadAcquire() && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_TRUE(portConnected.loadAcquire());

    const qsizetype mark = recorder.events.size();
    EXPECT_TRUE(device->disconnectPort());
    EXPECT_TRUE(device->disconnectPort()); // asked already: nothing more
    EXPECT_EQ(recorder.events.size(), mark);
    EXPECT_TRUE(device->isConnecting());

    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnected")));
    EXPECT_FALSE(recorder.events.contains(QStringLiteral("connected")));
    // The device may also be reported lost by a poll the abort broke; any
    // later report changes no flag.
    EXPECT_EQ(flow(recorder.since(mark)).mid(0, 5),
              (QStringList{"connectionDetailsChanged", "isConnectingChanged", "disconnected", "idleChanged",
                           "connectionDetailsChanged"}));
    EXPECT_TRUE(device->idle());
    EXPECT_EQ(session.telemetry(), nullptr);

    // The abort is gone with the attempt: the next one connects.
    connectAndWait();
    EXPECT_TRUE(device->isConnected());
}

TEST_F(PortController, DisconnectingReportsWhetherThereWasAnythingToEnd)
{
    // A controller without a port, and one whose port is idle.
    EXPECT_FALSE(device->disconnectPort());
    EXPECT_FALSE(device->abortOperation());
    startClock();
    EXPECT_FALSE(device->disconnectPort());
    EXPECT_FALSE(device->abortOperation());
    EXPECT_TRUE(recorder.events.isEmpty());
}

TEST_F(PortController, ClosingWaitsForTheDeviceToBeDisconnected)
{
    startClock();
    connectAndWait();
    QSignalSpy closed(&session, &Session::closed);
    QAtomicInt portDisconnects;
    QObject::connect(
        device->port(), &DevicePort::disconnected, device->port(), [&] { portDisconnects.ref(); },
        Qt::DirectConnection);

    const qsizetype mark = recorder.events.size();
    session.close();
    // The queued request and the waited-for call have both run.
    EXPECT_EQ(portDisconnects.loadAcquire(), 2);
    EXPECT_EQ(host.aborted, QList<int>{7});
    EXPECT_EQ(closed.count(), 0); // the reports are still on their way

    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnected"), 2));
    EXPECT_EQ(flow(recorder.since(mark)),
              (QStringList{"disconnecting", "isConnectedChanged", "disconnected", "idleChanged",
                           "connectionDetailsChanged", "disconnected", "idleChanged", "connectionDetailsChanged"}));
    EXPECT_FALSE(device->isConnected());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(PortController, APortThatGivesNoTelemetryEndsTheAttempt)
{
    startClock();
    bool connectingAfterConnected = false;
    bool connectedAfterConnected = true;
    // Runs after the controller's own handling of the same report.
    QObject::connect(device->port(), &DevicePort::connected, device, [&] {
        connectingAfterConnected = device->isConnecting();
        connectedAfterConnected = device->isConnected();
    });
    // The device goes away as soon as it connected: its record is gone when
    // the session asks for it, so no telemetry can be built. Its report
    // comes after the two above.
    QObject::connect(
        device->port(), &DevicePort::connected, device->port(), [port = device->port()] { port->disconnectDevice(); },
        Qt::DirectConnection);
    device->beginConnecting();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnected")));
    EXPECT_TRUE(connectingAfterConnected);
    EXPECT_FALSE(connectedAfterConnected);
    EXPECT_FALSE(recorder.events.contains(QStringLiteral("connected")));
    EXPECT_EQ(session.telemetry(), nullptr);
    EXPECT_TRUE(host.filesOpened.isEmpty());
    EXPECT_FALSE(device->isConnecting());
    EXPECT_TRUE(device->idle());
    // The disconnection the controller asked for comes too, and changes no
    // flag.
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnected"), 2));
    EXPECT_TRUE(device->idle());
}

TEST_F(PortController, TheTerminalConnectsWithoutTelemetry)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    session.openDevice(pty.devicePath() + QStringLiteral(":115200,8N1"), DeviceKind::Terminal, false);
    // A telemetry from before is dropped.
    session.setTelemetry(new Telemetry);
    connectAndWait();
    EXPECT_TRUE(device->isConnected());
    EXPECT_EQ(session.telemetry(), nullptr);
    EXPECT_TRUE(host.filesOpened.isEmpty());
    EXPECT_EQ(session.deviceInfo()->address(), pty.devicePath());
    EXPECT_TRUE(session.deviceInfo()->available());
}

// The terminal's bytes come on as read, unless held: then they gather
// until released and come as one.
TEST_F(PortController, HeldBytesComeAsOneWhenReleased)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    session.openDevice(pty.devicePath() + QStringLiteral(":115200,8N1"), DeviceKind::Terminal, false);
    connectAndWait();
    QSignalSpy handedOn(device, &DevicePortController::bytesRead);
    // What the port has read, counted in its thread (shared: the port may
    // still read as the test ends).
    const auto read = std::make_shared<QAtomicInt>(0);
    QObject::connect(
        device->port(), &DevicePort::bytesRead, device->port(),
        [read](const QByteArray& bytes) { read->fetchAndAddOrdered(int(bytes.size())); }, Qt::DirectConnection);
    const auto readAndSeen = [&](int bytes) {
        const bool came = QTest::qWaitFor([&] { return read->loadAcquire() >= bytes; }, 5000);
        // Whatever the port passed on by then has come.
        QCoreApplication::processEvents();
        return came;
    };

    // The texts handed on from the first'th on, joined.
    const auto handedOnSince = [&](qsizetype first) {
        QByteArray joined;
        for (qsizetype i = first; i < handedOn.count(); ++i)
            joined += handedOn.at(i).at(0).toByteArray();
        return joined;
    };

    ASSERT_TRUE(pty.writePeer("free"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handedOnSince(0) == "free"; }, 5000)) << handedOnSince(0).data();
    ASSERT_TRUE(readAndSeen(4));

    const qsizetype before = handedOn.count();
    device->holdBytesRead();
    ASSERT_TRUE(pty.writePeer("held "));
    ASSERT_TRUE(readAndSeen(9));
    ASSERT_TRUE(pty.writePeer("twice"));
    ASSERT_TRUE(readAndSeen(14));
    EXPECT_EQ(handedOn.count(), before);
    device->releaseBytesRead();
    ASSERT_EQ(handedOn.count(), before + 1);
    EXPECT_EQ(handedOn.last().at(0).toByteArray(), QByteArray("held twice"));
    // Nothing held: a release hands nothing on.
    device->releaseBytesRead();
    EXPECT_EQ(handedOn.count(), before + 1);

    ASSERT_TRUE(pty.writePeer("free again"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handedOnSince(before + 1) == "free again"; }, 5000))
        << handedOnSince(before + 1).data();
}

// Held bytes keep their place among the port's other reports: what was read
// before a write, or before the disconnection, comes before it, even while
// a reader holds the bytes. Holds count: one reader's release leaves
// another's hold in force.
TEST_F(PortController, HeldBytesKeepTheirPlaceAmongThePortsReports)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    session.openDevice(pty.devicePath() + QStringLiteral(":115200,8N1"), DeviceKind::Terminal, false);
    connectAndWait();
    QStringList reports;
    QObject::connect(device, &DevicePortController::bytesRead, device, [&](const QByteArray& bytes) {
        reports.append(QStringLiteral("read ") + QString::fromLatin1(bytes));
    });
    QObject::connect(device, &DevicePortController::bytesWritten, device, [&](const QByteArray& bytes) {
        reports.append(QStringLiteral("written ") + QString::fromLatin1(bytes));
    });
    QObject::connect(device, &DevicePortController::disconnected, device,
                     [&] { reports.append(QStringLiteral("disconnected")); });
    const auto read = std::make_shared<QAtomicInt>(0);
    QObject::connect(
        device->port(), &DevicePort::bytesRead, device->port(),
        [read](const QByteArray& bytes) { read->fetchAndAddOrdered(int(bytes.size())); }, Qt::DirectConnection);
    const auto readAndSeen = [&](int bytes) {
        const bool came = QTest::qWaitFor([&] { return read->loadAcquire() >= bytes; }, 5000);
        QCoreApplication::processEvents();
        return came;
    };
    const auto joined = [&] { return reports.join(QStringLiteral(" | ")).toStdString(); };

    // Two readers hold; the first lets go.
    device->holdBytesRead();
    device->holdBytesRead();
    device->releaseBytesRead();
    ASSERT_TRUE(pty.writePeer("before"));
    ASSERT_TRUE(readAndSeen(6));
    EXPECT_EQ(joined(), "") << "the second reader's hold ended with the first";

    ASSERT_TRUE(device->port()->command("sent", {}).isNumber());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 5000));
    EXPECT_EQ(joined(), "read before | written sent");

    ASSERT_TRUE(pty.writePeer("after"));
    ASSERT_TRUE(readAndSeen(11));
    EXPECT_EQ(joined(), "read before | written sent");

    // The disconnection comes while the bytes are still held: they go first.
    ASSERT_TRUE(device->disconnectPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.contains(QStringLiteral("disconnected")); }, 5000));
    EXPECT_EQ(joined(), "read before | written sent | read after | disconnected");
    device->releaseBytesRead();
    EXPECT_EQ(joined(), "read before | written sent | read after | disconnected");
}

TEST_F(PortController, OperationsSetAndResetTheirProperties)
{
    startClock();
    DevicePort* port = device->port();
    const struct {
        const char* name;
        bool blocking;
        bool connected; // while the device is connected
        bool success;
        const char* error; // reported while it ran
        const char* lastErrorAfter;
        QStringList endSignals;
    } cases[] = {
        {"uploadFirmware",
         true,
         false,
         true,
         "Erase failed",
         "",
         {"busyChanged", "blockedChanged", "operationChanged", "progressChanged", "idleChanged"}},
        {"uploadFirmware",
         true,
         false,
         false,
         "Erase failed",
         "Erase failed",
         {"busyChanged", "blockedChanged", "operationChanged", "progressChanged", "idleChanged"}},
        {"sendFile",
         false,
         true,
         true,
         nullptr,
         "",
         {"busyChanged", "operationChanged", "progressChanged", "idleChanged"}},
        {"sendFile",
         false,
         true,
         false,
         "Transfer cancelled",
         "Transfer cancelled",
         {"busyChanged", "operationChanged", "progressChanged", "idleChanged"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.success ? " succeeding" : " failing"));
        if (c.connected != device->isConnected()) {
            if (c.connected) {
                connectAndWait();
            } else {
                device->disconnectPort();
                ASSERT_TRUE(QTest::qWaitFor([&] { return !device->isConnected(); }, 5000));
            }
        }
        qsizetype mark = recorder.events.size();
        emit port->operationBegan(QString::fromLatin1(c.name), c.blocking);
        ASSERT_TRUE(
            recorder.waitFor(QStringLiteral("operationBegan"), int(recorder.events.count("operationBegan")) + 1));
        // idle follows busy: its signal comes whenever busy changed.
        QStringList began{"busyChanged"};
        if (c.blocking)
            began << "blockedChanged";
        began << "progressChanged"
              << "operationChanged"
              << "idleChanged"
              << "operationBegan";
        EXPECT_EQ(without(recorder.since(mark), {"stateChanged"}), began);
        EXPECT_TRUE(device->busy());
        EXPECT_EQ(device->blocked(), c.blocking);
        EXPECT_EQ(device->operation(), QString::fromLatin1(c.name));
        EXPECT_EQ(device->progress(), 0.0);
        EXPECT_FALSE(device->idle());

        emit port->progress(0.5);
        if (c.error)
            emit port->stateError(QString::fromLatin1(c.error));
        ASSERT_TRUE(QTest::qWaitFor([&] { return device->progress() == 0.5; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.error || device->lastError() == c.error; }, 5000));
        const QString errorBefore = device->lastError();

        // What the end's first listener still reads.
        QString operationSeen;
        QString errorSeen;
        bool busySeen = false;
        const auto watch = QObject::connect(device, &DevicePortController::operationComplete, device, [&] {
            operationSeen = device->operation();
            errorSeen = device->lastError();
            busySeen = device->busy();
        });
        mark = recorder.events.size();
        emit port->operationComplete(c.success);
        const QString complete = c.success ? "operationComplete:true" : "operationComplete:false";
        ASSERT_TRUE(recorder.waitFor(complete, int(recorder.events.count(complete)) + 1));
        QObject::disconnect(watch);
        // A success clears the error, which is news only when there was one.
        QStringList ended = QStringList{complete} + c.endSignals;
        if (c.success && !errorBefore.isEmpty())
            ended.insert(ended.size() - 1, QStringLiteral("lastErrorChanged"));
        EXPECT_EQ(without(recorder.since(mark), {"stateChanged"}), ended);
        EXPECT_EQ(operationSeen, QString::fromLatin1(c.name));
        EXPECT_EQ(errorSeen, errorBefore);
        EXPECT_TRUE(busySeen);
        EXPECT_FALSE(device->busy());
        EXPECT_FALSE(device->blocked());
        EXPECT_EQ(device->operation(), QString());
        EXPECT_EQ(device->progress(), -1.0);
        EXPECT_EQ(device->lastError(), QString::fromLatin1(c.lastErrorAfter));
        EXPECT_EQ(device->idle(), !c.connected);
    }
}

TEST_F(PortController, AnErrorIsNewsEvenWhenItRepeats)
{
    startClock();
    for (int i = 0; i < 2; ++i)
        emit device->port()->stateError(QStringLiteral("Lost device"));
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("lastErrorChanged"), 2));
    EXPECT_EQ(device->lastError(), QStringLiteral("Lost device"));
}

TEST(PortControllerAddress, MatchesItsOwnDeviceOnly)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    const QString dev = pty.devicePath();
    const struct {
        QString opened;
        QString asked;
        bool matches;
    } cases[] = {
        {"COM3", "com3:115200,8N1", true},
        {"COM3:9600,8N1", "com3", true},
        {"COM3", "COM4", false},
        {"COM3", "COM", false},
        {"10.0.0.1:6020", "10.0.0.1:6021", false},
        {"10.0.0.1:6020", "10.0.0.1:6020", true},
        {dev, dev + ":9600", true},
        {dev + ":9600", dev, true},
        {dev, dev + "0", false},
        {"COM3", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.opened + " / " + c.asked).toStdString());
        Session session(1);
        session.openDevice(c.opened, DeviceKind::Any, false);
        EXPECT_EQ(session.device()->matchesAddress(c.asked), c.matches);
    }
}

TEST_F(PortController, ReconnectingToNewSettingsTakesEffectAtTheNextConnect)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    session.openDevice(pty.devicePath(), DeviceKind::Terminal, false);
    // Not another device's settings.
    EXPECT_FALSE(device->reconnectTo(pty.devicePath() + QStringLiteral("0:9600,7E2")));
    ASSERT_TRUE(device->reconnectTo(pty.devicePath() + QStringLiteral(":9600,7E2")));
    connectAndWait();
    // A pty keeps 8 data bits without parity: the baud and the stop bits
    // show what the port was given.
    const QString stty = pty.sttyOfDev();
    EXPECT_TRUE(stty.contains(QStringLiteral("speed 9600 baud"))) << stty.toStdString();
    EXPECT_TRUE(stty.contains(QStringLiteral(" cstopb"))) << stty.toStdString();
    EXPECT_FALSE(device->reconnectTo(pty.devicePath() + QStringLiteral(":19200,8N1")));
}

// ---- the device view over the real port ----

TEST_F(PortController, TheViewFollowsTheConnectedDevice)
{
    startClock();
    DeviceInfo* info = session.deviceInfo();
    connectAndWait();
    EXPECT_EQ(info->address(), device->address());
    const QString name = info->name();
    EXPECT_FALSE(name.isEmpty());

    // New connection details while connected name the device, every time.
    QSignalSpy address(info, &DeviceInfo::addressChanged);
    emit device->port()->connectionDetailsChanged(QStringLiteral("127.0.0.1:1 (relay)"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return address.count() == 1; }, 5000));
    // The controller tells of the same details again.
    emit device->connectionDetailsChanged();
    EXPECT_EQ(address.count(), 2);
    EXPECT_EQ(info->address(), QStringLiteral("127.0.0.1:1 (relay)"));

    // A record that is not a map changes nothing; a map replaces the record
    // under the address shown.
    QSignalSpy available(info, &DeviceInfo::availableChanged);
    emit device->port()->deviceInfoChanged(QtValue(str("not a record")));
    kest::Value record = kest::Value::makeMap();
    record.set(kest::Value::fromStatic("name"), str("Renamed"), false);
    record.set(kest::Value::fromStatic("serial"), kest::Value(int32_t(5)), false);
    emit device->port()->deviceInfoChanged(QtValue(record));
    ASSERT_TRUE(QTest::qWaitFor([&] { return info->name() == QStringLiteral("Renamed"); }, 5000));
    EXPECT_EQ(info->address(), QStringLiteral("127.0.0.1:1 (relay)"));
    EXPECT_EQ(info->serial(), QString());
    EXPECT_EQ(available.count(), 0);
    EXPECT_EQ(address.count(), 2);

    // Without a telemetry the last device stays on show after the
    // disconnection.
    session.stopTelemetry();
    EXPECT_EQ(info->name(), QStringLiteral("Renamed"));
    device->disconnectPort();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnected")));
    EXPECT_EQ(info->name(), QStringLiteral("Renamed"));
    EXPECT_TRUE(info->available());
    // Details that come while disconnected are not taken.
    emit device->port()->connectionDetailsChanged(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->connectionDetails() == QStringLiteral("elsewhere"); }, 5000));
    EXPECT_EQ(info->address(), QStringLiteral("127.0.0.1:1 (relay)"));
}

} // namespace
