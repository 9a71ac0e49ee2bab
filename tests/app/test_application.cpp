#include "app/AppLog.h"
#include "app/Application.h"
#include "app/Version.h"

#include "tests/support/MessageCapture.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QSemaphore>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// The start-up and opener side of the application, which these tests play.
class TestApplication : public Application
{
public:
    using Application::isClosing;
    using Application::overviewSession;
    using Application::preferencesSession;
    using Application::setClosing;
    using Application::setOverviewSession;
    using Application::setPreferencesSession;
};

struct Registry : ::testing::Test {
    TestApplication app;

    Session* open(const QString& title, bool closable = true)
    {
        return app.addSession(app.createSession(title, QStringLiteral("TabFile.qml"), closable));
    }
    QList<int> listedIds() const
    {
        QList<int> ids;
        for (int row = 0; row < app.rowCount(); ++row)
            ids.append(app.data(app.index(row), Application::SessionRole).value<Session*>()->sessionId());
        return ids;
    }
};

TEST(ApplicationInstance, OneInstanceOnTheMainThread)
{
    QThread::currentThread()->setObjectName(QString());
    Application* first = Application::instance();
    EXPECT_EQ(Application::instance(), first);
    EXPECT_EQ(QThread::currentThread()->objectName(), QStringLiteral("Main"));
    EXPECT_EQ(first->rowCount(), 0);
}

TEST_F(Registry, CreatedSessionsAreSetUpButNotListed)
{
    Session* start = app.createSession(QStringLiteral("Start"), QStringLiteral("TabStart.qml"), false);
    EXPECT_EQ(app.rowCount(), 0);
    EXPECT_EQ(app.getSession(start->sessionId()), nullptr);
    EXPECT_EQ(start->sessionId(), 1);
    EXPECT_EQ(start->title(), QStringLiteral("Start"));
    EXPECT_EQ(start->qmlSource(), QStringLiteral("TabStart.qml"));
    EXPECT_FALSE(start->closable());
    EXPECT_EQ(QQmlEngine::objectOwnership(start), QQmlEngine::CppOwnership);
    // The listing holds the lifetime lock for reading: nobody can write-lock it.
    EXPECT_FALSE(start->lifetimeLock().tryLockForWrite());

    EXPECT_EQ(app.addSession(start), start);
    EXPECT_EQ(app.getSession(1), start);
    EXPECT_TRUE(app.addSession(app.createSession(QStringLiteral("f"), QString(), true))->closable());
}

TEST_F(Registry, IdsRunFromOneAndAreNeverReused)
{
    Session* a = open(QStringLiteral("a"));
    Session* b = open(QStringLiteral("b"));
    EXPECT_EQ(a->sessionId(), 1);
    EXPECT_EQ(b->sessionId(), 2);
    b->close();
    a->close();
    EXPECT_EQ(app.rowCount(), 0);
    EXPECT_EQ(open(QStringLiteral("c"))->sessionId(), 3);
    EXPECT_EQ(listedIds(), QList<int>{3});
}

TEST_F(Registry, LookUps)
{
    Session* a = open(QStringLiteral("COM3"));
    Session* b = open(QStringLiteral("a.otdb"));
    Session* c = open(QStringLiteral("com3")); // the same title in other letters

    EXPECT_EQ(app.getSession(2), b);
    EXPECT_EQ(app.findSessionByTitle(QStringLiteral("Com3")), a); // the first
    EXPECT_EQ(app.findSessionByTitle(QStringLiteral("A.OTDB")), b);
    EXPECT_EQ(app.findSessionByTitle(QStringLiteral("COM")), nullptr);

    for (int id : {0, -1, 4, 1000}) {
        EXPECT_EQ(app.getSession(id), nullptr) << id;
        EXPECT_EQ(app.acquireSession(id), nullptr) << id;
    }

    // An acquired session is held until released.
    ASSERT_EQ(app.acquireSession(3), c);
    EXPECT_FALSE(c->lifetimeLock().tryLockForWrite());
    c->lifetimeLock().unlock();
}

TEST_F(Registry, FailedAcquisitionsHoldNothing)
{
    Session* a = open(QStringLiteral("a"));
    QPointer<Session> alive(a);
    EXPECT_EQ(app.acquireSession(0), nullptr);
    EXPECT_EQ(app.acquireSession(-5), nullptr);
    EXPECT_EQ(app.acquireSession(2), nullptr);
    // With no stray read lock the removal wins the write lock at once.
    a->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(Registry, ModelRolesHeaderAndBadRoles)
{
    Session* a = open(QStringLiteral("a"));
    a->deviceInfo()->update(QStringLiteral("COM3"), kest::Value::makeMap());
    EXPECT_EQ(app.roleNames(),
              (QHash<int, QByteArray>{{256, "session"}, {257, "visible"}, {258, "deviceAddress"}}));
    const QModelIndex row = app.index(0);
    EXPECT_EQ(app.data(row, 256).value<Session*>(), a);
    EXPECT_EQ(app.data(row, Qt::DisplayRole).value<Session*>(), a);
    EXPECT_EQ(app.data(row, Qt::EditRole).value<Session*>(), a);
    EXPECT_EQ(app.data(row, 257).toBool(), true);
    EXPECT_EQ(app.data(row, 258).toString(), QStringLiteral("COM3"));

    EXPECT_EQ(app.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Session"));
    EXPECT_EQ(app.headerData(0, Qt::Horizontal, Qt::EditRole).toString(), QStringLiteral("Session"));
    EXPECT_FALSE(app.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    EXPECT_FALSE(app.headerData(1, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(app.headerData(0, Qt::Horizontal, 256).isValid());

    MessageCapture capture;
    EXPECT_FALSE(app.data(row, Qt::ToolTipRole).isValid());
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("Application: unrecognized role")), 1);
    capture.clear();
    EXPECT_FALSE(app.data(app.index(1), 256).isValid());
    EXPECT_FALSE(app.data(row.siblingAtColumn(1), 256).isValid());
    EXPECT_TRUE(capture.messages().isEmpty());
}

TEST_F(Registry, RowChangesNameOneRoleEach)
{
    open(QStringLiteral("a"));
    Session* b = open(QStringLiteral("b"));
    QSignalSpy changed(&app, &QAbstractItemModel::dataChanged);

    b->setVisible(false);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), app.index(1));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), app.index(1));
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{257});

    changed.clear();
    b->deviceInfo()->update(QStringLiteral("10.0.0.5:5000"), kest::Value());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), app.index(1));
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{258});
    EXPECT_EQ(app.data(app.index(1), 258).toString(), QStringLiteral("10.0.0.5:5000"));

    // A session that is not listed (yet) changes no row.
    Session* loose = app.createSession(QStringLiteral("loose"), QString(), true);
    changed.clear();
    loose->setVisible(false);
    loose->deviceInfo()->update(QStringLiteral("x"), kest::Value());
    EXPECT_EQ(changed.count(), 0);
    app.addSession(loose);
}

// The display role holds the Session object itself, where the tester expects
// something it can read as text: let a session read as its title.
void letSessionsReadAsText()
{
    static const bool registered = QMetaType::registerConverter<Session*, QString>(
        [](Session* session) { return session ? session->title() : QString(); });
    ASSERT_TRUE(registered);
}

TEST_F(Registry, ModelTesterFollowsAWholeLife)
{
    letSessionsReadAsText();
    MessageCapture quiet; // the tester asks for roles the model does not know
    QAbstractItemModelTester tester(&app, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Session* a = open(QStringLiteral("a"));
    Session* b = open(QStringLiteral("b"));
    Session* c = open(QStringLiteral("c"));
    b->setVisible(false);
    c->deviceInfo()->update(QStringLiteral("COM1"), kest::Value());
    b->close();
    EXPECT_EQ(listedIds(), (QList<int>{1, 3}));
    a->close();
    c->close();
    EXPECT_EQ(app.rowCount(), 0);
}

TEST_F(Registry, AHeldSessionLeavesTheListAtOnceAndDiesAfterRelease)
{
    Session* session = open(QStringLiteral("COM3"));
    const int id = session->sessionId();
    QPointer<Session> alive(session);

    QSemaphore acquired, release;
    std::atomic<Session*> held{nullptr};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        held = app.acquireSession(id);
        acquired.release();
        release.acquire(); // the script's work
        held.load()->lifetimeLock().unlock();
    }));
    worker->start();
    acquired.acquire();
    ASSERT_EQ(held.load(), session);

    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();

    // close() returns at once although the worker holds the session; a
    // blocking removal would never return here (the worker waits for us).
    session->close();
    EXPECT_EQ(app.rowCount(), 0);
    EXPECT_EQ(app.getSession(id), nullptr);
    EXPECT_EQ(app.acquireSession(id), nullptr);

    // The GUI thread goes on: its timer ticks across several removal retries
    // while the session stays alive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 15; }, 10000));
    EXPECT_FALSE(alive.isNull());

    release.release();
    worker->wait();
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 10000));
}

TEST_F(Registry, ClosingBuiltInPagesClearsTheirPointers)
{
    Session* preferences = open(QStringLiteral("Preferences"));
    Session* overview = open(QStringLiteral("Overview"));
    app.setPreferencesSession(preferences);
    app.setOverviewSession(overview);
    EXPECT_TRUE(app.ateMode());
    overview->setVisible(false);
    EXPECT_FALSE(app.ateMode()); // exists, but hidden
    overview->setVisible(true);

    QSignalSpy ateMode(&app, &Application::ateModeChanged);
    preferences->close();
    EXPECT_EQ(app.preferencesSession(), nullptr);
    EXPECT_EQ(ateMode.count(), 0);

    overview->close();
    EXPECT_EQ(app.overviewSession(), nullptr);
    EXPECT_FALSE(app.ateMode());
    EXPECT_EQ(ateMode.count(), 1);
}

TEST_F(Registry, DuringShutDownTheOverviewLeavesQuietly)
{
    Session* overview = open(QStringLiteral("Overview"));
    app.setOverviewSession(overview);
    app.setClosing();
    QSignalSpy ateMode(&app, &Application::ateModeChanged);
    overview->close();
    EXPECT_EQ(app.overviewSession(), nullptr);
    EXPECT_EQ(app.rowCount(), 0);
    EXPECT_EQ(ateMode.count(), 0);
}

TEST(ApplicationLifetime, DestructionLeavesAHeldSessionAllocated)
{
    auto app = std::make_unique<TestApplication>();
    Session* held = app->addSession(app->createSession(QStringLiteral("held"), QString(), true));
    Session* free = app->addSession(app->createSession(QStringLiteral("free"), QString(), true));
    QPointer<Session> heldAlive(held), freeAlive(free);
    ASSERT_EQ(app->acquireSession(held->sessionId()), held);

    MessageCapture capture;
    app.reset();
    EXPECT_TRUE(freeAlive.isNull());
    ASSERT_FALSE(heldAlive.isNull());
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("Application: session 1 is still in use and is left allocated")), 1);

    // Its holder lets go; the session is no longer anybody's but ours.
    held->lifetimeLock().unlock();
    ASSERT_TRUE(held->lifetimeLock().tryLockForWrite());
    delete held;
}

TEST(ApplicationLifetime, DestructionLeavesAClosedButHeldSessionAllocated)
{
    auto app = std::make_unique<TestApplication>();
    Session* session = app->addSession(app->createSession(QStringLiteral("s"), QString(), true));
    QPointer<Session> alive(session);
    ASSERT_EQ(app->acquireSession(session->sessionId()), session);
    session->close(); // waits for removal

    MessageCapture capture;
    app.reset();
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("Application: session 1 is still in use and is left allocated")), 1);
    session->lifetimeLock().unlock();
    ASSERT_TRUE(session->lifetimeLock().tryLockForWrite());
    delete session;
}

TEST(ApplicationClipboard, TextAndImages)
{
    Application app;
    app.copyTextToClipboard(QStringLiteral("range,1,2"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("range,1,2"));

    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    app.copyImageToClipboard(image);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(4, 3));

    app.copyImageToClipboard(QImage()); // ignored: the last image stays
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(4, 3));
}

// The names QML binds to, in their declared order.
QStringList declared(const QMetaObject& meta, QMetaMethod::MethodType type, QMetaMethod::Access access)
{
    QStringList names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == type && method.access() == access)
            names.append(QString::fromLatin1(method.methodSignature()));
    }
    return names;
}

TEST(ApplicationFace, PropertiesSignalsAndSlotsInOrder)
{
    const QMetaObject& meta = Application::staticMetaObject;
    QStringList properties;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        properties.append(QString::fromLatin1(meta.property(i).name()));
    EXPECT_EQ(properties, (QStringList{"versionFull", "versionLong", "versionShort", "versionBare", "compileDate",
                                       "taskManager", "logPath", "ateMode"}));
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        EXPECT_FALSE(meta.property(i).isWritable()) << meta.property(i).name();

    EXPECT_EQ(declared(meta, QMetaMethod::Signal, QMetaMethod::Public),
              (QStringList{"ateModeChanged()", "fileOpened(QString)", "portOpened(QString)", "focusSession(int)",
                           "highlightSession(int)", "openTelemetry()", "showUserGuide()",
                           "showSaveConsoleLog(Session*)"}));
    EXPECT_EQ(declared(meta, QMetaMethod::Slot, QMetaMethod::Private),
              (QStringList{"onSessionClosed()", "onSessionDeviceAddressChanged()", "onSessionVisibleChanged()"}));
    EXPECT_EQ(declared(meta, QMetaMethod::Method, QMetaMethod::Public),
              (QStringList{"copyImageToClipboard(QImage)", "copyTextToClipboard(QString)"}));
}

TEST(ApplicationFace, VersionTextsAndTheLogPath)
{
    Application app;
    EXPECT_EQ(app.property("versionFull").toString(), Version::versionFull());
    EXPECT_EQ(app.property("versionLong").toString(), Version::versionLong());
    EXPECT_EQ(app.property("versionShort").toString(), Version::versionShort());
    EXPECT_EQ(app.property("versionBare").toString(), Version::versionBare());
    EXPECT_EQ(app.property("compileDate").toDateTime(), Version::compileDate());
    EXPECT_EQ(app.property("taskManager").value<TaskManager*>(), nullptr); // made by start-up

    QTemporaryDir dir;
    ASSERT_TRUE(AppLog::open(dir.filePath(QStringLiteral("logs"))));
    EXPECT_EQ(app.property("logPath").toString(), dir.filePath(QStringLiteral("logs/oscillarium.log")));
    AppLog::close();
}

} // namespace
