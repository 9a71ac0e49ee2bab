// The device overview's bulk actions: every selected session takes them,
// built row or not, through an action object that lives while the session
// is listed; only the sessions that took an action are asked to flash.

#include "app/models/OverviewDispatcher.h"

#include "app/Application.h"
#include "app/models/ApplicationProxyModel.h"
#include "app/models/ListSelectionModel.h"
#include "device/ValueTable.h"
#include "scripting/TaskManager.h"
#include "session/DevicePortController.h"
#include "session/SessionLog.h"
#include "tests/app/devices/DeviceModelsFixture.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/PostedEvents.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TasksApplication : public Application
{
public:
    using Application::setTaskManager;
};

class OverviewDispatch : public ::testing::Test
{
protected:
    OverviewDispatch()
    {
        manager = new TaskManager(&app);
        app.setTaskManager(manager);
        selection.setSourceModel(&proxy);
        dispatcher.setModel(&selection);
        dispatcher.setConnectModes(&modes);
    }

    ~OverviewDispatch() override
    {
        // The tasks end before their sessions go.
        QElapsedTimer clock;
        clock.start();
        while (!manager->isIdle() && clock.elapsed() < 20000)
            QTest::qWait(10);
        EXPECT_TRUE(manager->isIdle());
    }

    // Sessions without a port: nothing connects, Lua runs.
    Session* add(const QString& title)
    {
        return app.addSession(app.createSession(title, QStringLiteral("TabFile.qml"), true));
    }

    // Whether the session's log holds the text as a row.
    static bool logged(Session* session, const QString& text)
    {
        for (const auto& entry : session->log()->entries()) {
            if (entry.text == text)
                return true;
        }
        return false;
    }

    // A device session on a port where nothing listens, connecting no more:
    // idle.
    Session* addIdleDevice(int port)
    {
        const int id = app.openDevice(QStringLiteral("127.0.0.1:%1").arg(port), 47, true, false);
        Session* session = app.getSession(id);
        if (!session)
            return nullptr;
        session->setAutoReconnect(false);
        if (!QTest::qWaitFor([session] { return !session->device()->isConnecting(); }, 20000))
            return nullptr;
        return session;
    }

    static QVariant var(Session* session, const char* name)
    {
        return QtValue::toVariant(session->vars()->value(QString::fromLatin1(name)));
    }

    // The fixture's modes: 0 any (47), 1 Tarn (8), 2 Nimb or T3 (5),
    // 3 Tarn in factory mode (8), 4 Nimb (1), 5 terminal (16), 6 Tessel3 (32).
    struct ModesDatabase {
        ModesDatabase() { tagDB.loadFile("", devicemodels::fixturePath("db/connectmodes.tdb").toStdString()); }
        TagDB tagDB;
    } database;
    ConnectModesModel modes{&database.tagDB, nullptr};
    TasksApplication app;
    TaskManager* manager = nullptr;
    ApplicationProxyModel proxy{&app};
    ListSelectionModel selection;
    OverviewDispatcher dispatcher;
};

TEST_F(OverviewDispatch, OneActionObjectPerSessionWhileItIsListed)
{
    Session* first = add(QStringLiteral("first"));
    Session* second = add(QStringLiteral("second"));
    EXPECT_EQ(dispatcher.actionsFor(nullptr), nullptr);
    QPointer<OverviewSessionActions> actions = dispatcher.actionsFor(first);
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->session(), first);
    EXPECT_EQ(actions->scriptTask()->session(), first);
    EXPECT_EQ(dispatcher.actionsFor(first), actions.data());
    EXPECT_NE(dispatcher.actionsFor(second), actions.data());

    // Another session leaving the list leaves it alone.
    QPointer<OverviewSessionActions> secondActions = dispatcher.actionsFor(second);
    second->close();
    settlePostedEvents();
    EXPECT_EQ(selection.rowCount(), 1);
    EXPECT_TRUE(actions);
    EXPECT_FALSE(secondActions);

    first->close();
    settlePostedEvents();
    EXPECT_EQ(selection.rowCount(), 0);
    EXPECT_FALSE(actions);
}

TEST_F(OverviewDispatch, AnotherModelDropsTheActionsOfSessionsItDoesNotList)
{
    Session* session = add(QStringLiteral("listed"));
    QPointer<OverviewSessionActions> actions = dispatcher.actionsFor(session);
    dispatcher.setModel(nullptr);
    settlePostedEvents();
    EXPECT_FALSE(actions);
    EXPECT_TRUE(dispatcher.selectedSessions().isEmpty());
    dispatcher.runLua(QStringLiteral("1"));
    EXPECT_FALSE(logged(session, QStringLiteral("1")));
}

TEST_F(OverviewDispatch, LuaReachesTheSelectedSessionsAndFlashesThemOnly)
{
    QList<Session*> sessions;
    QList<std::shared_ptr<QSignalSpy>> flashes;
    for (const char* title : {"a", "b", "c", "d"}) {
        sessions.append(add(QString::fromLatin1(title)));
        flashes.append(std::make_shared<QSignalSpy>(dispatcher.actionsFor(sessions.last()),
                                                    &OverviewSessionActions::flashRequested));
    }
    selection.toggleSelection(0);
    selection.toggleSelection(2);
    EXPECT_EQ(dispatcher.selectedSessions(), (QList<Session*>{sessions[0], sessions[2]}));

    dispatcher.runLua(QStringLiteral("40 + 2"));
    const QList<int> expected{1, 0, 1, 0};
    for (int k = 0; k < sessions.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(flashes[k]->count(), expected[k]);
        EXPECT_EQ(logged(sessions[k], QStringLiteral("40 + 2")), expected[k] == 1);
    }
}

TEST_F(OverviewDispatch, ARefusedLuaLineDoesNotFlash)
{
    Session* session = add(QStringLiteral("a"));
    QSignalSpy flashes(dispatcher.actionsFor(session), &OverviewSessionActions::flashRequested);
    selection.selectAll();
    MessageCapture quiet; // the compile error may be reported beside the log
    dispatcher.runLua(QStringLiteral("1 +"));
    EXPECT_EQ(flashes.count(), 0);
    dispatcher.runLua(QStringLiteral("1 + 1"));
    EXPECT_EQ(flashes.count(), 1);
}

TEST_F(OverviewDispatch, ActionsThatNeedAConnectionLeaveADisconnectedSessionAlone)
{
    Session* session = add(QStringLiteral("a"));
    OverviewSessionActions* actions = dispatcher.actionsFor(session);
    QSignalSpy flashes(actions, &OverviewSessionActions::flashRequested);
    selection.selectAll();
    const qsizetype rows = session->log()->entries().size();
    dispatcher.runDeviceCommand(QStringLiteral("*IDN?"));
    dispatcher.setParameterName(QStringLiteral("Freq"));
    dispatcher.setPollInterval(2000);
    EXPECT_EQ(flashes.count(), 0);
    EXPECT_EQ(session->log()->entries().size(), rows) << "nothing was started";
    EXPECT_TRUE(actions->scriptTask()->ready());
}

// ---- the connection operations ----

TEST_F(OverviewDispatch, AnIdleSessionTakesModeAndFactorySettingsOnceEach)
{
    ASSERT_EQ(modes.rowCount(), 7);
    Session* session = addIdleDevice(1);
    ASSERT_NE(session, nullptr);
    OverviewSessionActions* actions = dispatcher.actionsFor(session);
    ASSERT_TRUE(actions->canReconnect());
    ASSERT_TRUE(actions->canChangeFactoryMode());
    EXPECT_TRUE(actions->canClose());

    // The hint the session was opened with names the first row.
    ASSERT_EQ(var(session, "connection.detectHint"), QVariant(47));
    EXPECT_FALSE(actions->setConnectMode(0)) << "already the mode";
    EXPECT_FALSE(actions->setConnectMode(7)) << "no such row";
    EXPECT_FALSE(actions->setConnectMode(-1));
    EXPECT_TRUE(actions->setConnectMode(2));
    EXPECT_EQ(var(session, "connection.detectHint"), QVariant(5));
    EXPECT_FALSE(actions->setConnectMode(2));
    // A hint no row has reads as the first row, as the row's box shows it.
    session->vars()->setValue(QStringLiteral("connection.detectHint"), kest::Value::fromInteger(2));
    EXPECT_FALSE(actions->setConnectMode(0));
    EXPECT_TRUE(actions->setConnectMode(6));
    EXPECT_EQ(var(session, "connection.detectHint"), QVariant(32));

    ASSERT_EQ(var(session, "connection.useFactoryMode"), QVariant(true));
    EXPECT_FALSE(actions->useFactoryMode(true));
    EXPECT_TRUE(actions->useFactoryMode(false));
    EXPECT_EQ(var(session, "connection.useFactoryMode"), QVariant(false));
    EXPECT_FALSE(actions->useFactoryMode(false));

    // Reconnecting: at once an attempt, and nothing else may change.
    QSignalSpy conditions(actions, &OverviewSessionActions::conditionsChanged);
    EXPECT_TRUE(actions->startReconnect());
    EXPECT_TRUE(session->autoReconnect());
    EXPECT_GE(conditions.count(), 1);
    EXPECT_FALSE(actions->canReconnect());
    EXPECT_FALSE(actions->canChangeFactoryMode());
    EXPECT_FALSE(actions->startReconnect());
    EXPECT_FALSE(actions->setConnectMode(1));
    EXPECT_FALSE(actions->useFactoryMode(true));
    EXPECT_EQ(var(session, "connection.detectHint"), QVariant(32));
    EXPECT_EQ(var(session, "connection.useFactoryMode"), QVariant(false));
}

TEST_F(OverviewDispatch, WithoutModesNoModeIsSet)
{
    Session* session = addIdleDevice(1);
    ASSERT_NE(session, nullptr);
    dispatcher.setConnectModes(nullptr);
    EXPECT_FALSE(dispatcher.actionsFor(session)->setConnectMode(2));
    dispatcher.setConnectModes(&modes);
    EXPECT_TRUE(dispatcher.actionsFor(session)->setConnectMode(2));
}

TEST_F(OverviewDispatch, TheConnectionOperationsReachTheSelectedSessionsOnly)
{
    Session* chosen = addIdleDevice(1);
    Session* other = addIdleDevice(9);
    ASSERT_NE(chosen, nullptr);
    ASSERT_NE(other, nullptr);
    QSignalSpy chosenFlashes(dispatcher.actionsFor(chosen), &OverviewSessionActions::flashRequested);
    QSignalSpy otherFlashes(dispatcher.actionsFor(other), &OverviewSessionActions::flashRequested);
    selection.toggleSelection(0);

    dispatcher.setConnectMode(4);
    dispatcher.useFactoryMode(false);
    EXPECT_EQ(chosenFlashes.count(), 2);
    EXPECT_EQ(var(chosen, "connection.detectHint"), QVariant(1));
    EXPECT_EQ(var(chosen, "connection.useFactoryMode"), QVariant(false));
    // Again: nothing changes, nothing flashes.
    dispatcher.setConnectMode(4);
    dispatcher.useFactoryMode(false);
    EXPECT_EQ(chosenFlashes.count(), 2);

    dispatcher.reconnect();
    EXPECT_EQ(chosenFlashes.count(), 3);
    EXPECT_TRUE(chosen->autoReconnect());

    EXPECT_EQ(otherFlashes.count(), 0);
    EXPECT_EQ(var(other, "connection.detectHint"), QVariant(47));
    EXPECT_EQ(var(other, "connection.useFactoryMode"), QVariant(true));
    EXPECT_FALSE(other->autoReconnect());
}

TEST_F(OverviewDispatch, CloseReachesTheClosableSelectedSessionsAndNeverFlashes)
{
    Session* first = add(QStringLiteral("a"));
    Session* held = add(QStringLiteral("held"));
    Session* last = add(QStringLiteral("c"));
    held->setClosable(false);
    QSignalSpy flashes(dispatcher.actionsFor(first), &OverviewSessionActions::flashRequested);
    EXPECT_FALSE(dispatcher.actionsFor(held)->canClose());
    selection.selectAll();
    dispatcher.close();
    settlePostedEvents();
    EXPECT_EQ(flashes.count(), 0);
    ASSERT_EQ(selection.rowCount(), 1);
    EXPECT_EQ(dispatcher.selectedSessions(), QList<Session*>{held});
    Q_UNUSED(last);
}

} // namespace
