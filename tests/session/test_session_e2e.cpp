// A device session as a user runs it, against simulated clocks over loopback
// TCP: a capture journaled from the start that survives the device going
// away and coming back, and a firmware upload from the firmware tool.

#include "device/DeviceKind.h"
#include "session/TelemetryParameter.h"
#include "session/Session.h"
#include "session/UploadManager.h"
#include "tests/session/ControllerRecorder.h"
#include "tests/session/SessionTestSetup.h"
#include "tests/support/SimProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kSimulatorWaitMs = 20000;

struct SessionEndToEnd : SessionTestSetup {
    void SetUp() override
    {
        SessionTestSetup::SetUp();
        host.preferences[QStringLiteral("app.autoSave")] = true;
    }
};

TEST_F(SessionEndToEnd, ALostClockIsRetriedEverySecondAndJournaledAnewWhenBack)
{
    SimProcess first;
    ASSERT_TRUE(
        first.start(QStringLiteral("nimb"), SimProcess::Tcp, {QStringLiteral("--serial"), QStringLiteral("E2E-1")}))
        << first.errorString().toStdString();
    Session session(1, &host);
    DevicePortController* device = session.device();
    ControllerRecorder recorder(device);
    QList<qint64> attempts; // ms since the start, of every connection attempt
    QElapsedTimer clock;
    clock.start();
    QObject::connect(device, &DevicePortController::connecting, device, [&] { attempts.append(clock.elapsed()); });
    session.openDevice(first.address(), DeviceKind::Nimb, false);
    session.setAutoReconnect(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->isConnected(); }, kSimulatorWaitMs));
    QPointer<Telemetry> firstCapture = session.telemetry();
    ASSERT_FALSE(firstCapture.isNull());
    const QString firstJournal = firstCapture->path();
    ASSERT_TRUE(firstJournal.endsWith(QStringLiteral(".otdb")));

    // The clock goes away.
    ASSERT_TRUE(first.stop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->lastError() == QStringLiteral("Lost device"); }, kSimulatorWaitMs))
        << device->lastError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !device->isConnected(); }, kSimulatorWaitMs));
    const qsizetype lostAt = attempts.size();
    // Nothing listens: every attempt fails at once, and the next follows a
    // second later. The retry timer keeps its beat, so a tick that a loaded
    // machine delays shortens the gap after it: single gaps only show that
    // no attempt follows at once, their mean shows the second.
    constexpr qsizetype kGaps = 4;
    ASSERT_TRUE(QTest::qWaitFor([&] { return attempts.size() >= lostAt + kGaps + 1; }, kSimulatorWaitMs));
    for (qsizetype i = lostAt + 1; i <= lostAt + kGaps; ++i)
        EXPECT_GE(attempts[i] - attempts[i - 1], 300) << i;
    const qint64 meanGap = (attempts[lostAt + kGaps] - attempts[lostAt]) / kGaps;
    EXPECT_GE(meanGap, 800);
    EXPECT_LE(meanGap, 2000);
    EXPECT_TRUE(device->idle() || device->isConnecting());

    // It comes back on the same port: a new capture with a journal of its own.
    SimProcess second;
    ASSERT_TRUE(
        second.start(QStringLiteral("nimb"), SimProcess::Tcp,
                     {QStringLiteral("--serial"), QStringLiteral("E2E-1"), QStringLiteral("--tcp"), first.address()}))
        << second.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->isConnected(); }, kSimulatorWaitMs));
    ASSERT_NE(session.telemetry(), nullptr);
    EXPECT_TRUE(firstCapture.isNull()); // replaced, and deleted
    EXPECT_TRUE(session.telemetry()->capturing());
    const QString secondJournal = session.telemetry()->path();
    EXPECT_NE(secondJournal, firstJournal);
    EXPECT_TRUE(secondJournal.endsWith(QStringLiteral(".otdb")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.fileIsWriting(); }, kSimulatorWaitMs));
    EXPECT_TRUE(QFileInfo::exists(firstJournal));
    EXPECT_TRUE(QFileInfo::exists(secondJournal));
    EXPECT_EQ(host.filesOpened, (QStringList{firstJournal, secondJournal}));
}

TEST_F(SessionEndToEnd, AnUploadReachesTheClockAndReconnectsOnlyWhenAsked)
{
    const QString image = dir.filePath(QStringLiteral("clock_2.1.bin"));
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes;
        for (int i = 0; i < 2048; ++i)
            bytes.append(char((i * 13) & 0xFF));
        file.write(bytes);
    }
    host.preferences[QStringLiteral("app.autoSave")] = false;
    for (bool autoReconnect : {true, false}) {
        SCOPED_TRACE(autoReconnect ? "reconnecting" : "left alone");
        const QString stored = dir.filePath(autoReconnect ? QStringLiteral("on.bin") : QStringLiteral("off.bin"));
        SimProcess sim;
        ASSERT_TRUE(sim.start(QStringLiteral("nimb"), SimProcess::Tcp,
                              {QStringLiteral("--set"), QStringLiteral("image_path=") + stored}))
            << sim.errorString().toStdString();
        Session session(1, &host);
        DevicePortController* device = session.device();
        ControllerRecorder recorder(device);
        session.openDevice(sim.address(), DeviceKind::Nimb, false);
        session.setAutoReconnect(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return device->isConnected(); }, kSimulatorWaitMs));
        // The firmware tool switches automatic reconnection as the user chose.
        session.setAutoReconnect(autoReconnect);

        const int connects = int(recorder.events.count(QStringLiteral("connected")));
        session.uploadManager()->uploadFirmware(image);
        ASSERT_TRUE(recorder.waitFor(QStringLiteral("operationBegan"), 1, kSimulatorWaitMs));
        ASSERT_TRUE(recorder.waitFor(QStringLiteral("operationComplete:true"), 1, kSimulatorWaitMs))
            << recorder.events.join(QLatin1Char(' ')).toStdString() << " " << device->lastError().toStdString();
        QFile got(stored);
        ASSERT_TRUE(got.open(QIODevice::ReadOnly));
        QFile sent(image);
        ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
        EXPECT_EQ(got.readAll(), sent.readAll());

        if (autoReconnect) {
            EXPECT_TRUE(recorder.waitFor(QStringLiteral("connected"), connects + 1, kSimulatorWaitMs));
        } else {
            EXPECT_FALSE(QTest::qWaitFor([&] { return device->isConnecting() || device->isConnected(); }, 1500));
        }
    }
}

// The options of a test station: a T3 unit of type "ateLudd" whose
// parameters are the frequency and Allan deviation of each of its ten
// channels over five spans.
QStringList stationOptions()
{
    QStringList options{QStringLiteral("--tcp"), QStringLiteral("127.0.0.2:9013"), QStringLiteral("--set"),
                        QStringLiteral("device=ateLudd")};
    int id = 100;
    for (int channel = 1; channel <= 10; ++channel) {
        for (const char* figure : {"freq", "adev"}) {
            for (const char* span : {"1s", "10s", "100s", "1000s", "10000s"}) {
                // The value tells the channel and the parameter: 4130 is
                // parameter 130 of channel 4.
                const int value = channel * 1000 + id;
                options << QStringLiteral("--set")
                        << QStringLiteral("param.%1=%2_ch%3_%4,%5")
                               .arg(id)
                               .arg(QLatin1String(figure))
                               .arg(channel)
                               .arg(QLatin1String(span))
                               .arg(value);
                ++id;
            }
        }
    }
    return options;
}

TEST_F(SessionEndToEnd, AChannelOfTheTestStationShowsItsFigures)
{
    host.preferences[QStringLiteral("app.autoSave")] = false;
    SimProcess stationUnit;
    ASSERT_TRUE(stationUnit.start(QStringLiteral("t3"), SimProcess::Tcp, stationOptions()))
        << stationUnit.errorString().toStdString();
    ASSERT_EQ(stationUnit.address(), QStringLiteral("127.0.0.2:9013"));
    Session station(1, &host);
    station.setTitle(stationUnit.address()); // as the program titles a device session
    host.sessions.append(&station);
    station.openDevice(stationUnit.address(), DeviceKind::T3, false);
    ASSERT_TRUE(station.reconnectPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.device()->isConnected(); }, kSimulatorWaitMs));
    ASSERT_NE(station.telemetry(), nullptr);
    ASSERT_NE(station.telemetry()->findParameterByName("adev_ch4_10000s"), nullptr);

    const QStringList figures{"Freq_1s", "Freq_10s", "Freq_100s", "Freq_1000s", "Freq_10000s",
                              "ADev_1s", "ADev_10s", "ADev_100s", "ADev_1000s", "ADev_10000s"};
    for (int port : {6023, 6030}) {
        SCOPED_TRACE(port);
        SimProcess clock;
        ASSERT_TRUE(clock.start(QStringLiteral("nimb"), SimProcess::Tcp,
                                {QStringLiteral("--tcp"), QStringLiteral("127.0.0.2:%1").arg(port)}))
            << clock.errorString().toStdString();
        Session channel(2, &host);
        channel.setTitle(clock.address());
        channel.openDevice(clock.address(), DeviceKind::Nimb, false);
        ASSERT_TRUE(channel.reconnectPort());
        ASSERT_TRUE(QTest::qWaitFor([&] { return channel.device()->isConnected(); }, kSimulatorWaitMs));
        ASSERT_NE(channel.telemetry(), nullptr);
        QStringList linked;
        for (const QString& name : figures) {
            if (channel.telemetry()->findParameterByName(name.toUtf8()))
                linked.append(name);
        }
        EXPECT_EQ(linked, port == 6023 ? figures : QStringList());
        if (port == 6023) {
            // Freq_1s follows the station's freq_ch4_1s (parameter 130).
            const TelemetryParameter* own = channel.telemetry()->findParameterByName("Freq_1s");
            ASSERT_TRUE(stationUnit.control({{"cmd", "set"}, {"key", "param.130"}, {"value", "freq_ch4_1s,4200"}}));
            EXPECT_TRUE(QTest::qWaitFor([&] { return own->current().number() == 4200.0; }, kSimulatorWaitMs))
                << own->current().number();
        }
    }
}

} // namespace
