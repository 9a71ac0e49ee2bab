// The firmware tool's side of a device session: naming an image from the
// device database, and an upload that holds the session's port meanwhile.

#include "device/DeviceKind.h"
#include "device/DevicePort.h"
#include "session/Session.h"
#include "session/SessionLog.h"
#include "session/UploadManager.h"
#include "tests/device/DevtestEnvironment.h"
#include "tests/device/LineDevice.h"
#include "tests/device/ScriptedInterface.h"
#include "tests/session/RecordingHost.h"
#include "tests/support/PostedEvents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kUploadWaitMs = 15000;

// Writes an image of some bytes, then "?" and the trailer when one is given.
QString writeImage(const QTemporaryDir& dir, const char* name, const char* trailer)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QByteArray(512, '\x5a'));
    if (trailer)
        file.write(QByteArray("?") + trailer);
    return path;
}

TEST(UploadManager, NamesAnImageByItsTrailerFromTheDatabase)
{
    DevtestEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecordingHost host;
    Session session(1, &host);
    EXPECT_EQ(session.uploadManager(), nullptr); // not a device session yet
    session.openDevice(QStringLiteral("COM3"), DeviceKind::Nimb, false);
    UploadManager* uploads = session.uploadManager();
    ASSERT_NE(uploads, nullptr);
    EXPECT_EQ(uploads->parent(), &session);

    const struct {
        const char* name; // null: a path that names nothing
        const char* trailer;
        const char* description;
    } cases[] = {
        {"clock.bin", "platform=plat-clock,target=tgt-clock,app=clock,v=2.1.0", "Clock firmware 2.1.0"},
        // Both entries match; the first in the database wins.
        {"clock2.bin", "v=3.0,app=clock,platform=plat-clock,target=tgt-clock", "Clock firmware 3.0"},
        // Without a version the text ends with the space.
        {"other.bin", "platform=plat-clock,target=tgt-x,app=y", "Clock platform image "},
        // The family's mapping stands in for a missing trailer.
        {"nimb-2.bin", nullptr, "Nimb image "},
        {"strange.bin", "platform=plat-z,target=t,app=a,v=1", "Unrecognized"},
        {"plain.bin", nullptr, "Unrecognized"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        const QString path = c.name ? writeImage(dir, c.name, c.trailer) : dir.filePath(QStringLiteral("missing.bin"));
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(uploads->getFirmwareDescription(path), QString::fromUtf8(c.description))
            << (c.name ? c.name : "missing");
    }
    // A folder is no image.
    EXPECT_EQ(uploads->getFirmwareDescription(dir.path()), QString());
}

// A device session on a scripted device whose upload runs until the test
// releases it.
struct SessionUpload : ::testing::Test {
    SessionUpload()
    {
        script.upload = [](ScriptedInterface& unit, const QList<QVariant>& arguments) {
            unit.script().note(QStringLiteral("waiting:") + arguments.value(0).toString());
            while (!unit.script().release.load())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return kest::Value(true);
        };
    }

    int uploads() const
    {
        int n = 0;
        for (const QString& call : script.calls())
            n += call.startsWith(QLatin1String("waiting:")) ? 1 : 0;
        return n;
    }

    InterfaceScript script;
    ScriptedCreators creators{script};
    LineDevice line{LineDevice::Mode::Silent};
    RecordingHost host;
};

TEST_F(SessionUpload, ARunningUploadHoldsThePortAndTheTab)
{
    for (bool autoReconnect : {true, false}) {
        SCOPED_TRACE(autoReconnect ? "reconnecting" : "left alone");
        script.release.store(false);
        const int before = uploads();
        Session session(1, &host);
        session.openDevice(line.address(), DeviceKind::Terminal, false);
        session.setAutoReconnect(true);
        DevicePortController* device = session.device();
        ASSERT_TRUE(QTest::qWaitFor([&] { return device->isConnected(); }, kUploadWaitMs));
        session.setAutoReconnect(autoReconnect);

        QTemporaryDir dir;
        const QString first = writeImage(dir, "first.bin", nullptr);
        const QString second = writeImage(dir, "second.bin", nullptr);
        QSignalSpy closable(&session, &Session::closableChanged);
        session.uploadManager()->uploadFirmware(first);
        ASSERT_TRUE(QTest::qWaitFor([&] { return device->blocked(); }, kUploadWaitMs));
        EXPECT_FALSE(session.closable());
        EXPECT_EQ(closable.count(), 1);
        EXPECT_FALSE(session.reconnectPort()); // blocked

        // Busy: a second request is dropped, not queued behind the first.
        session.uploadManager()->uploadFirmware(second);
        script.release.store(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !device->busy(); }, kUploadWaitMs));
        EXPECT_TRUE(session.closable());
        EXPECT_EQ(closable.count(), 2);
        EXPECT_EQ(uploads() - before, 1);
        EXPECT_TRUE(script.calls().contains(QStringLiteral("waiting:") + first));

        // The upload ends the connection; only automatic reconnection
        // brings it back, a second after.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !device->isConnected(); }, kUploadWaitMs));
        if (autoReconnect) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return device->isConnected(); }, kUploadWaitMs));
        } else {
            EXPECT_FALSE(QTest::qWaitFor([&] { return device->isConnecting() || device->isConnected(); }, 1500));
        }
        EXPECT_EQ(uploads() - before, 1);
    }
}

TEST_F(SessionUpload, AFileThatCannotBeAnImageIsRefusedAndTheDeviceStays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString large = dir.filePath(QStringLiteral("large.cfw"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(20971521)); // sparse
    }
    const QString folder = dir.filePath(QStringLiteral("x.cfw"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString good = writeImage(dir, "good.cfw", nullptr);

    Session session(1, &host);
    session.openDevice(line.address(), DeviceKind::Terminal, false);
    session.setAutoReconnect(true);
    DevicePortController* device = session.device();
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->isConnected(); }, kUploadWaitMs));
    UploadManager* manager = session.uploadManager();

    const struct {
        QString path;
        const char* failure;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.cfw")), "File not found"},
        {folder, "Not a regular file"},
        {QString(), "File not found"},
        {good + QStringLiteral("  "), "File not found"}, // the path as typed
        {large, "File is too large"},
    };
    QSignalSpy began(device, &DevicePortController::operationBegan);
    QSignalSpy disconnected(device, &DevicePortController::disconnected);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(manager->checkFirmwareFile(c.path), QString::fromLatin1(c.failure));
        const int rows = session.log()->rowCount();
        manager->uploadFirmware(c.path);
        ASSERT_EQ(session.log()->rowCount(), rows + 1);
        const LogEntry& refusal = session.log()->entries().last();
        EXPECT_EQ(refusal.text,
                  QStringLiteral("Firmware upgrade of \"%1\" refused: %2").arg(c.path, QLatin1String(c.failure)));
        EXPECT_TRUE(refusal.attributes & LogAttributes::Error);
    }
    EXPECT_EQ(manager->checkFirmwareFile(good), QString());
    // Nothing reached the port: a request that goes through its thread
    // after the refusals finds it connected, and what the port said back
    // meanwhile is in; no upload began, the device stayed.
    device->port()->command("ver", {});
    settlePostedEvents();
    EXPECT_TRUE(began.isEmpty());
    EXPECT_TRUE(disconnected.isEmpty());
    EXPECT_TRUE(device->isConnected());
    EXPECT_TRUE(session.autoReconnect());
    EXPECT_EQ(uploads(), 0);
}

} // namespace
