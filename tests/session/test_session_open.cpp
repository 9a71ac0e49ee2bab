// What a session does when it is opened for a device or a telemetry file.

#include "device/DevicePort.h"
#include "session/Session.h"
#include "session/SessionHost.h"
#include "tests/session/RecordingHost.h"
#include "session/TelemetryReader.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// The connect attempts a port starts, as its "Connecting..." state texts,
// which reach this thread queued from the port's.
struct ConnectAttempts : QObject {
    explicit ConnectAttempts(DevicePort* port)
    {
        connect(port, &DevicePort::stateChanged, this, [this](const QString& state) {
            if (state == QLatin1String("Connecting..."))
                ++count;
        });
        connect(port, &DevicePort::disconnected, this, [this] { ++ended; });
    }
    // Waits until the attempts have ended (the port's disconnected), or
    // a few seconds have passed.
    bool waitForEnded(int attempts)
    {
        return QTest::qWaitFor([&] { return ended >= attempts; }, 15000);
    }
    int count = 0;
    int ended = 0;
};

TEST(TelemetryReader, RecognisesTheTelemetrySuffixesInAnyCase)
{
    const struct {
        const char* path;
        bool telemetry;
    } cases[] = {
        {"/data/run.csv", true},
        {"/data/RUN.CSV", true},
        {"/data/a.qxd", true},
        {"/data/a.Phd", true},
        {"/data/a.otd", true},
        {"/data/a.OTDB", true},
        {"/data/a.txt", false},
        {"/data/a.csv.bak", false},
        {"/data/csv", false},
        {"/data/a.otdbx", false},
        {"", false},
        {"/data.csv/readme", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TelemetryReader::isTelemetryFile(QString::fromUtf8(c.path)), c.telemetry) << c.path;
}

TEST(SessionDevice, OpenDeviceAttachesAPortAndSetsTheConnectionVariables)
{
    Session session(3);
    session.openDevice(QStringLiteral("COM3:9600,8N1"), 5, false);
    DevicePortController* device = session.device();
    EXPECT_TRUE(device->connectable());
    EXPECT_FALSE(device->isConnected());
    // Serial settings are no part of the device's name.
    EXPECT_EQ(device->address(), QStringLiteral("COM3"));
    ASSERT_NE(device->port(), nullptr);
    // The port's address is its connection's: the port name.
    EXPECT_EQ(device->port()->address(), QStringLiteral("COM3"));
    EXPECT_EQ(device->port()->thread()->objectName(), QStringLiteral("Device[COM3]"));
    EXPECT_EQ(session.vars()->value(QStringLiteral("connection.detectHint")).toInt64(0), 5);
    EXPECT_FALSE(session.vars()->value(QStringLiteral("connection.useFactoryMode")).toBool(true));

    // One device for the session's whole life.
    DevicePort* port = device->port();
    session.openDevice(QStringLiteral("COM4"), 1, true);
    EXPECT_EQ(device->port(), port);
    EXPECT_EQ(device->address(), QStringLiteral("COM3"));
}

TEST(SessionDevice, ReconnectOnlyToItsOwnIdleDevice)
{
    Session bare(1);
    EXPECT_FALSE(bare.device()->reconnectTo(QStringLiteral("COM3")));

    Session session(2);
    session.openDevice(QStringLiteral("10.0.0.1:6020"), 47, true);
    EXPECT_FALSE(session.device()->reconnectTo(QStringLiteral("10.0.0.1:6021")));
    EXPECT_TRUE(session.device()->reconnectTo(QStringLiteral("10.0.0.1:6020")));

    // The new settings are for the next connect: the port keeps its name,
    // and nothing connects until the session asks.
    Session serial(3);
    serial.openDevice(QStringLiteral("COM3"), 47, true);
    ConnectAttempts attempts(serial.device()->port());
    EXPECT_TRUE(serial.device()->reconnectTo(QStringLiteral("com3:115200,8N1")));
    EXPECT_EQ(serial.device()->port()->address(), QStringLiteral("COM3"));
    // A connecting port is not idle.
    serial.device()->beginConnecting();
    EXPECT_TRUE(serial.device()->isConnecting());
    EXPECT_FALSE(serial.device()->reconnectTo(QStringLiteral("com3:9600,8N1")));
    ASSERT_TRUE(attempts.waitForEnded(1));
    EXPECT_EQ(attempts.count, 1);
    EXPECT_FALSE(serial.device()->isConnecting());
    EXPECT_TRUE(serial.device()->reconnectTo(QStringLiteral("com3:9600,8N1")));
}

TEST(SessionDevice, AutoReconnectRetriesAtOnceAndOnItsTimer)
{
    Session page(1);
    QSignalSpy ignored(&page, &Session::autoReconnectChanged);
    page.setAutoReconnect(true); // no port: nothing to retry
    EXPECT_FALSE(page.autoReconnect());
    EXPECT_EQ(ignored.count(), 0);

    Session session(2);
    session.openDevice(QStringLiteral("COM3"), 47, true);
    ConnectAttempts attempts(session.device()->port());
    QSignalSpy changed(&session, &Session::autoReconnectChanged);
    session.setAutoReconnect(true);
    EXPECT_TRUE(session.autoReconnect());
    EXPECT_EQ(changed.count(), 1);
    // No COM3 here: the attempt fails, and the port is idle again.
    ASSERT_TRUE(attempts.waitForEnded(1));
    EXPECT_EQ(attempts.count, 1);
    // The retry timer ticks once a second; a tick is one more request.
    const auto timers = session.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(timers.size(), 1);
    QTimer* retry = timers.first();
    EXPECT_EQ(retry->interval(), 1000);
    EXPECT_TRUE(retry->isActive());
    EXPECT_FALSE(retry->isSingleShot());
    ASSERT_TRUE(QMetaObject::invokeMethod(retry, "timeout"));
    ASSERT_TRUE(attempts.waitForEnded(2));
    EXPECT_EQ(attempts.count, 2);

    session.setAutoReconnect(false);
    EXPECT_FALSE(session.autoReconnect());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(retry->isActive());
}

TEST(SessionFile, OpeningBlocksClosingUntilTheFileThreadAnswers)
{
    RecordingHost host;
    Session session(4, &host);
    QSignalSpy closable(&session, &Session::closableChanged);
    QSignalSpy opening(&session, &Session::fileIsOpeningChanged);
    QSignalSpy request(&session, &Session::openingFile);
    QSignalSpy closed(&session, &Session::closed);

    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/data/run 1.csv"));
    session.openFile(url);
    EXPECT_EQ(session.title(), QStringLiteral("run 1.csv"));
    EXPECT_TRUE(session.fileIsOpening());
    EXPECT_FALSE(session.closable());
    EXPECT_EQ(session.filePath(), QStringLiteral("/data/run 1.csv"));
    ASSERT_EQ(request.count(), 1);
    EXPECT_EQ(request.at(0).at(0).toUrl(), url);

    // Closing waits for the file thread's answer: here, that there is no
    // such file.
    session.close();
    EXPECT_EQ(closed.count(), 0);

    ASSERT_TRUE(closed.wait(15000));
    EXPECT_FALSE(session.fileIsOpening());
    EXPECT_TRUE(session.closable());
    EXPECT_EQ(closable.count(), 2);
    EXPECT_EQ(opening.count(), 2);
    EXPECT_EQ(session.telemetry(), nullptr);
    EXPECT_EQ(session.filePath(), QString());
    EXPECT_TRUE(host.filesOpened.isEmpty());
    EXPECT_EQ(closed.count(), 1);
}

TEST(SessionFile, AClosingSessionOpensNothingMore)
{
    Session device(5);
    device.openDevice(QStringLiteral("COM3"), 47, true);
    device.setAutoReconnect(true);
    const QTimer* retry = device.findChild<QTimer*>();
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isActive());
    device.close();
    EXPECT_FALSE(retry->isActive());

    Session file(6);
    QSignalSpy request(&file, &Session::openingFile);
    file.openFile(QUrl::fromLocalFile(QStringLiteral("/data/a.csv")));
    file.close(); // waits for a.csv
    file.openFile(QUrl::fromLocalFile(QStringLiteral("/data/b.csv")));
    EXPECT_EQ(request.count(), 1);
    EXPECT_EQ(file.title(), QStringLiteral("a.csv"));
    QSignalSpy closed(&file, &Session::closed);
    ASSERT_TRUE(closed.wait(15000));
    EXPECT_EQ(file.telemetry(), nullptr); // there is no a.csv
}

} // namespace
