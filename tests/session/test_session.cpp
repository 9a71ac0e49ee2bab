#include "session/Session.h"
#include "session/SessionHost.h"
#include "tests/session/RecordingHost.h"
#include "tests/support/MessageCapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(Session, StartsVisibleClosableAndEmpty)
{
    Session session(4);
    EXPECT_EQ(session.sessionId(), 4);
    EXPECT_TRUE(session.visible());
    EXPECT_TRUE(session.closable());
    EXPECT_FALSE(session.isClosing());
    EXPECT_FALSE(session.fileIsOpening());
    EXPECT_EQ(session.telemetry(), nullptr);
    EXPECT_EQ(session.title(), QString());
    ASSERT_NE(session.device(), nullptr);
    EXPECT_FALSE(session.device()->connectable());
    EXPECT_FALSE(session.device()->isConnected());
    EXPECT_FALSE(session.device()->busy());
    ASSERT_NE(session.deviceInfo(), nullptr);
    EXPECT_FALSE(session.deviceInfo()->available());
    ASSERT_NE(session.log(), nullptr);
    ASSERT_FALSE(session.vars().isNull());
    EXPECT_EQ(session.device()->parent(), &session);
    EXPECT_EQ(session.deviceInfo()->parent(), &session);
    EXPECT_EQ(session.log()->parent(), &session);
    EXPECT_EQ(session.vars()->parent(), nullptr);
}

TEST(DevicePortController, ConnectionStateSignalsOnlyRealChanges)
{
    Session session(2);
    DevicePortController* device = session.device();
    QSignalSpy changed(device, &DevicePortController::isConnectedChanged);
    const bool states[] = {false, true, true, false, true};
    for (bool state : states)
        device->setConnected(state);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(device->isConnected());
}

TEST(Session, SettersSignalOnlyRealChanges)
{
    Session session(1);
    QSignalSpy title(&session, &Session::titleChanged);
    QSignalSpy visible(&session, &Session::visibleChanged);
    QSignalSpy closable(&session, &Session::closableChanged);

    session.setTitle(QStringLiteral("Start"));
    session.setTitle(QStringLiteral("Start"));
    session.setTitle(QStringLiteral("start")); // exact comparison
    EXPECT_EQ(title.count(), 2);
    EXPECT_EQ(session.title(), QStringLiteral("start"));

    session.setVisible(true);
    session.setVisible(false);
    session.setVisible(false);
    session.setVisible(true);
    EXPECT_EQ(visible.count(), 2);

    session.setQmlSource(QStringLiteral("TabStart.qml"));
    EXPECT_EQ(session.qmlSource(), QStringLiteral("TabStart.qml"));

    session.setClosable(true); // never makes a page closable, nor blocks it
    EXPECT_TRUE(session.closable());
    EXPECT_EQ(closable.count(), 0);
    session.setClosable(false);
    session.setClosable(false); // only the first call counts
    EXPECT_FALSE(session.closable());
    EXPECT_EQ(closable.count(), 1);
}

TEST(Session, CloseWithoutPortOrFileEndsAtOnceAndOnlyOnce)
{
    RecordingHost host;
    Session session(9, &host);
    QSignalSpy closed(&session, &Session::closed);
    session.close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(host.aborted, QList<int>{9}); // the session's scripts are told to stop
    EXPECT_FALSE(session.isClosing());      // finished closing

    Session lonely(3); // without a host nothing is asked of one
    QSignalSpy lonelyClosed(&lonely, &Session::closed);
    lonely.close();
    EXPECT_EQ(lonelyClosed.count(), 1);
}

TEST(Session, CloseFromAClosedHandlerDoesNotRecurse)
{
    RecordingHost host;
    Session session(2, &host);
    int calls = 0;
    QObject::connect(&session, &Session::closed, &session, [&] {
        ++calls;
        if (calls < 5)
            session.close(); // a second close after closing has ended starts again
    });
    session.close();
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(host.aborted.size(), 5);
}

TEST(Session, TelemetryIsOwnedAndReplaced)
{
    Session session(1);
    QSignalSpy changed(&session, &Session::telemetryChanged);
    auto* first = new Telemetry;
    QSignalSpy firstGone(first, &QObject::destroyed);
    session.setTelemetry(first);
    session.setTelemetry(first);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(session.telemetry(), first);

    session.setTelemetry(new Telemetry);
    EXPECT_EQ(firstGone.count(), 1); // the previous one is deleted
    EXPECT_EQ(changed.count(), 2);
}

TEST(Session, VariablesOutliveTheSession)
{
    QSharedPointer<ValueTable> vars;
    QWeakPointer<ValueTable> weak;
    {
        Session session(1);
        vars = session.vars();
        weak = session.weakVars();
        vars->setValue(QStringLiteral("connection.logComms"), kest::Value(true));
    }
    ASSERT_FALSE(weak.isNull());
    EXPECT_TRUE(vars->value(QStringLiteral("connection.logComms")).toBool(false));
    vars.reset();
    EXPECT_TRUE(weak.isNull()); // the last holder took it with it
}

TEST(Session, TheLifetimeLockIsFreeAtDeletionWhetherTakenOrNot)
{
    // A listed session is deleted with its lock held for writing; one that
    // was never listed, with its lock free. Qt complains about a lock that is
    // destroyed while locked and about one unlocked too often: neither here.
    MessageCapture capture;
    auto* taken = new Session(1);
    ASSERT_TRUE(taken->lifetimeLock().tryLockForWrite());
    delete taken;
    delete new Session(2);
    EXPECT_TRUE(capture.messages().isEmpty()) << qPrintable(capture.messages().value(0).text);
}

TEST(DevicePortController, WithoutAPortNothingConnectsOrMatches)
{
    Session session(1);
    DevicePortController* device = session.device();
    EXPECT_FALSE(device->connectable());
    EXPECT_EQ(device->address(), QString());
    EXPECT_FALSE(device->matchesAddress(QStringLiteral("COM3")));
    EXPECT_FALSE(device->matchesAddress(QString()));
    EXPECT_FALSE(device->disconnectPort());
}

} // namespace
