// The application as the scripts' host: result lines reach its sessions'
// logs, and a session closed while a script is inside its port is deleted
// only after the port call has returned.

#include "ProbeModule.h"
#include "TaskTestSupport.h"

#include "app/Application.h"
#include "app/settings/Preferences.h"
#include "core/nvdb/NVDB.h"
#include "device/DevicePort.h"
#include "tests/support/MessageCapture.h"

#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The using-declaration makes setPreferences public, so the fixture can hand the application its
// preferences.
class TestApplication : public Application
{
public:
    using Application::setPreferences;
};

// Members are built in declaration order: the store before the preferences that take its address,
// and both before the application. The manager, built last, is destroyed first.
struct AppHost : ::testing::Test {
    MessageCapture capture;
    kest::NVDB store{nullptr};
    Preferences preferences{nullptr, &store};
    TestApplication app;
    TaskManager manager;

    AppHost()
    {
        QtValue::registerMetaTypes();
        app.setPreferences(&preferences);
    }
    ~AppHost() override
    {
        // The hooks capture locals of the finished test body by reference. The hook is therefore
        // cleared before any task could still call it.
        probePortStep = nullptr;
        manager.abortAll();
        EXPECT_TRUE(waitUntil([&] { return manager.rowCount() == 0; }));
    }

    // The application creates the session for the address, opens its device and lists it. Scripts
    // then see the address as the session's title, for example 'COM7'.
    Session* deviceSession(const QString& address)
    {
        Session* session = app.createSession(address, QStringLiteral("TabDevice.qml"), true);
        session->openDevice(address, 47, true);
        return app.addSession(session);
    }

    static TaskSetup task(const std::string& code, int sessionId)
    {
        TaskSetup setup{code};
        // In ResultLinesReachTheSessionsLog, Probe() with no argument gives this session's title.
        setup.sessionId = sessionId;
        setup.more = registerProbeModules;
        return setup;
    }
};

TEST_F(AppHost, TheApplicationIsTheInstalledHost)
{
    EXPECT_EQ(ScriptHost::current(), &app);
    EXPECT_EQ(app.guiContext(), &app);
}

TEST_F(AppHost, ResultLinesReachTheSessionsLog)
{
    Session* session = deviceSession(QStringLiteral("COM7"));
    runToEnd(manager, session, task("return 'hi', Probe():title()", session->sessionId()), logWord(kConsoleTask, 1));
    EXPECT_EQ(logTexts(*session).last(), "'hi','COM7'");
}

TEST_F(AppHost, APortCallRunsInThePortsThreadWithTheSessionHeld)
{
    Session* session = deviceSession(QStringLiteral("COM7"));
    const int id = session->sessionId();
    QThread* portThread = nullptr;
    probePortStep = [&](DevicePort&) { portThread = QThread::currentThread(); };
    runToEnd(manager, session, task("return probe.port(" + std::to_string(id) + ")", id), logWord(kConsoleTask, 1));
    EXPECT_EQ(logTexts(*session).last(), "'COM7'");
    // The hook recorded the thread it ran on. Matching the port object's thread shows the call was
    // carried over to that thread.
    EXPECT_EQ(portThread, session->device()->port()->thread());
    // The read lock is given back: the session can be closed and deleted.
    QPointer<Session> watched = session;
    session->close();
    EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }));
}

TEST_F(AppHost, ASessionClosedDuringAPortCallIsDeletedOnlyAfterTheCallReturned)
{
    Session* session = deviceSession(QStringLiteral("COM8"));
    const int id = session->sessionId();
    QPointer<Session> watched = session;
    bool aliveAfterClosing = false;
    // The hook closes the session, then turns a nested event loop for 200 ms so the 50 ms retries
    // can run several times. It then delivers any pending deferred deletes, so a deleteLater
    // already requested would have taken effect. The session must still exist, yet already be
    // missing from the application's list.
    probePortStep = [&](DevicePort&) {
        // Closed from inside the call; the application retries the removal
        // every 50 ms while the script still holds the session.
        watched->close();
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        aliveAfterClosing = !watched.isNull() && app.getSession(id) == nullptr;
    };
    runToEnd(manager, session, task("return probe.port(" + std::to_string(id) + ")", id), logWord(kConsoleTask, 1));
    EXPECT_TRUE(aliveAfterClosing);
    // Once the port call has returned, the deletion goes through.
    EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }));
}

TEST_F(AppHost, ASessionWithoutPortGivesError81AndAnUnknownOneALuaError)
{
    Session* page = app.addSession(app.createSession(QStringLiteral("Page"), QStringLiteral("TabFile.qml"), true));
    const int id = page->sessionId();
    runToEnd(
        manager, page,
        task("local v, m, c = probe.port(" + std::to_string(id) + ") return v, m, c, select(2, pcall(probe.port, 99))",
             id),
        logWord(kConsoleTask, 1));
    EXPECT_EQ(logTexts(*page).last(), "nil,'No port available',81,'lua: error: Invalid session id: 99'");
}

} // namespace
