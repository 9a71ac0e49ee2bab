// The device overview's bulk actions: every selected session takes them,
// built row or not, through an action object that lives while the session
// is listed; only the sessions that took an action are asked to flash.

#include "app/models/OverviewDispatcher.h"

#include "app/Application.h"
#include "app/models/ApplicationProxyModel.h"
#include "app/models/ListSelectionModel.h"
#include "scripting/TaskManager.h"
#include "session/SessionLog.h"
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

} // namespace
