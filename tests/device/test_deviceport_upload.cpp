// The device port's firmware upload and the operations that report it.

#include "device/DeviceInterface.h"
#include "device/DeviceKind.h"
#include "device/DeviceOperation.h"
#include "device/ParameterManager.h"
#include "tests/device/LineDevice.h"
#include "tests/device/PortTestSupport.h"
#include "tests/device/ScriptedPortTest.h"
#include "tests/device/ScriptedInterface.h"
#include "tests/support/PostedEvents.h"
#include "tests/support/QtPrinters.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using PortUpload = ScriptedPortTest;

TEST_F(PortUpload, WithoutAPathItIsRefused)
{
    PortHolder holder(device.address(), kTerminal);
    EXPECT_EQ(resultText(holder.port()->metaCommand("uploadFirmware", {})), QStringLiteral("error 44 Expected path"));
    settlePostedEvents();
    EXPECT_TRUE(holder.recorder().events.isEmpty());
}

TEST_F(PortUpload, AFileThatCannotBeAnImageLeavesTheDeviceConnected)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Sparse: one byte past the largest image.
    const QString large = folder.filePath(QStringLiteral("large.cfw"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(DeviceInterface::kMaxFirmwareBytes + 1));
    }
    const struct {
        QString path;
        const char* result;
    } cases[] = {
        {QStringLiteral("/no/such/image.bin"), "error 26 File not found"},
        {folder.path(), "error 26 Not a regular file"},
        {QString(), "error 26 File not found"},
        {large, "error 22 File is too large"},
    };
    PortHolder holder(device.address(), kTerminal);
    ASSERT_TRUE(holder.connectAndWait());
    const int awakeWhileConnected = awake.level();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        holder.recorder().events.clear();
        const kest::Value result = holder.port()->metaCommand("uploadFirmware", {c.path});
        EXPECT_EQ(resultText(result), QString::fromLatin1(c.result));
        settlePostedEvents();
        // Refused before anything began: no state, no operation, and the
        // device still answers.
        EXPECT_TRUE(holder.recorder().events.isEmpty()) << holder.recorder().events.join('|').toStdString();
        EXPECT_EQ(resultText(holder.port()->command("ver", {})), QStringLiteral("reply:ver"));
    }
    EXPECT_EQ(awake.level(), awakeWhileConnected);
}

TEST_F(PortUpload, WhileItBlocksNothingElseLeavesThePort)
{
    QTemporaryFile image;
    ASSERT_TRUE(image.open());
    // The upload tells the port about the device meanwhile and serves what
    // was queued for the port, as a transfer's local event loop would.
    script.upload = [](ScriptedInterface& unit, const QList<QVariant>&) {
        unit.sendAnnouncement("boot");
        // The interface is not attached for an upload: the port's manager
        // is reached through the port.
        if (auto* manager = unit.parent()->findChild<ParameterManager*>()) {
            manager->publishAll(QDateTime::currentDateTimeUtc());
            manager->setDeviceInfoValue(QStringLiteral("name"), kest::Value::fromStatic("Booting"));
        }
        unit.script().note(QStringLiteral("waiting"));
        while (!unit.script().release.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        unit.loseDevice();
        return kest::Value(true);
    };
    PortHolder holder(device.address(), kTerminal);
    ASSERT_TRUE(holder.connectAndWait());
    holder.recorder().events.clear();
    holder.post([path = image.fileName()](DevicePort* port) { port->metaCommand("uploadFirmware", {path}); });
    ASSERT_TRUE(QTest::qWaitFor([this] { return script.calls().contains(QStringLiteral("waiting")); }, 10000));
    // Served inside the upload's event loop.
    EXPECT_EQ(resultText(holder.port()->command("ver", {})), QStringLiteral("error 81 Not connected"));
    EXPECT_EQ(resultText(holder.port()->setParameter(QStringLiteral("Freq"), kest::Value::fromInteger(5))),
              QStringLiteral("error 81 Not connected"));
    holder.port()->poll(QString());
    script.release.store(true);
    ASSERT_TRUE(holder.recorder().waitFor(QStringLiteral("progress:-1")));
    settlePostedEvents();
    const QStringList& events = holder.recorder().events;
    for (const char* dropped : {"announcement", "valuesUpdated", "deviceInfoChanged"})
        EXPECT_TRUE(holder.recorder().only(QLatin1String(dropped)).isEmpty())
            << dropped << ": " << events.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(events.contains(QStringLiteral("stateError:Lost device")));
    EXPECT_TRUE(events.contains(QStringLiteral("stateChanged:Upgrading firmware...")));
    EXPECT_TRUE(events.contains(QStringLiteral("operationComplete:true")));
    EXPECT_EQ(events.last(), QStringLiteral("stateChanged:Disconnected"));
    EXPECT_FALSE(script.calls().contains(QStringLiteral("command:ver")));
    EXPECT_FALSE(script.calls().contains(QStringLiteral("poll:")));
    EXPECT_EQ(awake.level(), 0);
    EXPECT_FALSE(awake.unbalanced());
}

} // namespace

namespace {

// Operations run in the port's thread: each case runs there and the
// recorder shows what left the port.
struct Operations : PortUpload {
    PortHolder holder{device.address(), kTerminal};

    QStringList run(std::function<void(DevicePort*)> job)
    {
        holder.post(std::move(job));
        holder.post([](DevicePort* port) { emit port->bytesAvailable(); }); // marks the end
        EXPECT_TRUE(holder.recorder().waitFor(QStringLiteral("bytesAvailable")));
        QStringList events = holder.recorder().events;
        events.removeLast();
        holder.recorder().events.clear();
        return events;
    }
};

TEST_F(Operations, FinishAndDestructionAnnounceTheEnd)
{
    struct Case {
        const char* what;
        std::function<void(DevicePort*)> job;
        QStringList events;
    } cases[] = {
        {"finished with success",
         [](DevicePort* port) {
             DeviceOperation operation(port, QStringLiteral("sendFile"), false);
             operation.setProgress(0.5);
             operation.setState(QStringLiteral("Sending..."));
             operation.finish(kest::Value(true));
             operation.setProgress(0.7); // over: nothing more
         },
         {QStringLiteral("progress:0"), QStringLiteral("operationBegan:sendFile,free"), QStringLiteral("progress:0.5"),
          QStringLiteral("stateChanged:Sending..."), QStringLiteral("operationComplete:true"),
          QStringLiteral("progress:-1")}},
        {"finished with an error",
         [](DevicePort* port) {
             DeviceOperation operation(port, QStringLiteral("uploadFirmware"), true);
             operation.finish(kest::Value::makeError(26, "File not found"));
         },
         {QStringLiteral("progress:0"), QStringLiteral("operationBegan:uploadFirmware,blocking"),
          QStringLiteral("stateError:File not found"), QStringLiteral("operationComplete:false"),
          QStringLiteral("progress:-1")}},
        {"destroyed unfinished",
         [](DevicePort* port) { DeviceOperation operation(port, QStringLiteral("sendFile"), false); },
         {QStringLiteral("progress:0"), QStringLiteral("operationBegan:sendFile,free"),
          QStringLiteral("operationComplete:true"), QStringLiteral("progress:-1")}},
        {"nested",
         [](DevicePort* port) {
             DeviceOperation outer(port, QStringLiteral("outer"), false);
             {
                 DeviceOperation inner(port, QStringLiteral("inner"), true);
                 EXPECT_FALSE(inner.isCurrent());
                 inner.setProgress(0.3);
                 inner.setState(QStringLiteral("inner state"));
                 inner.finish(kest::Value::makeError(41));
             }
             outer.setProgress(0.4);
         },
         {QStringLiteral("progress:0"), QStringLiteral("operationBegan:outer,free"), QStringLiteral("progress:0.4"),
          QStringLiteral("operationComplete:true"), QStringLiteral("progress:-1")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.job), c.events) << c.what;

    // After a blocking operation the port serves again.
    ASSERT_TRUE(holder.connectAndWait());
    EXPECT_EQ(resultText(holder.port()->command("ver", {})), QStringLiteral("reply:ver"));
}

} // namespace
