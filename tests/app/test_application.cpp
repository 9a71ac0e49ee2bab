/*
 * Checks the Application session registry and its face to QML through a subclass that opens the
 * protected start-up setters. The Registry fixture wires an NVDB store and Preferences into the
 * application. It opens sessions by calling createSession and then addSession, and reads the list
 * back through the model interface. Its destructor runs posted events so that sessions closed with
 * deleteLater are really destroyed. The tests cover id assignment, look-ups and acquisition under
 * the lifetime read lock, model roles and change signals, and removal of a session held by another
 * thread. They also cover the built-in Preferences and Overview pages with the ateMode setting,
 * findSessions criteria, destruction while sessions are held, the clipboard, and the meta-object
 * layout QML binds to.
 */
#include "app/AppLog.h"
#include "app/Application.h"
#include "app/settings/Preferences.h"
#include "app/Version.h"
#include "core/nvdb/NVDB.h"

#include "tests/support/MessageCapture.h"
#include "tests/support/PostedEvents.h"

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
#include <ostream>
#include <initializer_list>
#include <memory>

// Failures show texts as texts.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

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
    using Application::setPreferences;
    using Application::setPreferencesSession;
};

// Members are built in declaration order, so the store exists before Preferences takes its
// address, and both exist before the constructor hands Preferences to the application. Destruction
// runs in reverse, so the application goes first, before the Preferences it points to.
struct Registry : ::testing::Test {
    kest::NVDB store{nullptr};
    Preferences preferences{nullptr, &store};
    TestApplication app;

    Registry() { app.setPreferences(&preferences); }
    // Closed sessions go with deleteLater, which no event loop runs here.
    ~Registry() override { settlePostedEvents(); }
    // Reads the stored setting itself. Application::ateMode() differs from it: the tests show
    // ateMode also needs the overview page to exist and be visible.
    QVariant ateModeSetting() const { return preferences.get(QStringLiteral("app.ateMode")); }

    // Creates and lists a session in one step. addSession returns the pointer it was given, so the
    // caller gets the session createSession made.
    Session* open(const QString& title, bool closable = true)
    {
        return app.addSession(app.createSession(title, QStringLiteral("TabFile.qml"), closable));
    }
    // Walks the model rows in order and reads each session through SessionRole, giving the ids in
    // list order. For example, opening ids 1, 2 and 3 and closing 2 yields {1, 3}.
    QList<int> listedIds() const
    {
        QList<int> ids;
        for (int row = 0; row < app.rowCount(); ++row)
            ids.append(app.data(app.index(row), Application::SessionRole).value<Session*>()->sessionId());
        return ids;
    }
};

// instance() is expected to return the same object on every call and to name the calling thread
// Main. The thread name is cleared first, so the last check sees a name set by instance() and not
// one left over from elsewhere.
TEST(ApplicationInstance, OneInstanceOnTheMainThread)
{
    QThread::currentThread()->setObjectName(QString());
    Application* first = Application::instance();
    EXPECT_EQ(Application::instance(), first);
    EXPECT_EQ(QThread::currentThread()->objectName(), QStringLiteral("Main"));
    EXPECT_EQ(first->rowCount(), 0);
    // The program deletes its instance on the way out, and so does this test.
    delete first;
}

// createSession alone sets up the id, title, QML source and closable flag, and gives the session
// C++ ownership so a QML engine will not delete it. It does not list the session: rowCount stays 0
// and getSession cannot find it until addSession runs.
TEST_F(Registry, CreatedSessionsAreSetUpButNotListed)
{
    Session* start = app.createSession(QStringLiteral("Start"), QStringLiteral("TabStart.qml"), false);
    EXPECT_EQ(app.rowCount(), 0);
    EXPECT_EQ(app.getSession(start->sessionId()), nullptr);
    // The fixture's application has made no session before, so the first id is 1.
    EXPECT_EQ(start->sessionId(), 1);
    EXPECT_EQ(start->title(), QStringLiteral("Start"));
    EXPECT_EQ(start->qmlSource(), QStringLiteral("TabStart.qml"));
    EXPECT_FALSE(start->closable());
    EXPECT_EQ(QQmlEngine::objectOwnership(start), QQmlEngine::CppOwnership);
    // The listing holds the lifetime lock for reading: nobody can write-lock it.
    EXPECT_FALSE(start->lifetimeLock().tryLockForWrite());

    // addSession returning its argument is what lets open() chain the two calls.
    EXPECT_EQ(app.addSession(start), start);
    EXPECT_EQ(app.getSession(1), start);
    EXPECT_TRUE(app.addSession(app.createSession(QStringLiteral("f"), QString(), true))->closable());
}

// Closing removes sessions from the list, but the counter never rewinds. After ids 1 and 2 are
// closed, in either order, the next session gets 3.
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
    // There are three listed sessions with ids 1 to 3. findSessionByTitle is expected to compare
    // whole titles without regard to case and to return the earliest listed match. So "Com3" finds
    // id 1 even though id 3 also fits, and "COM" finds nothing.
    Session* a = open(QStringLiteral("COM3"));
    Session* b = open(QStringLiteral("a.otdb"));
    Session* c = open(QStringLiteral("com3")); // the same title in other letters

    EXPECT_EQ(app.getSession(2), b);
    EXPECT_EQ(app.findSessionByTitle(QStringLiteral("Com3")), a); // the first
    EXPECT_EQ(app.findSessionByTitle(QStringLiteral("A.OTDB")), b);
    EXPECT_EQ(app.findSessionByTitle(QStringLiteral("COM")), nullptr);

    // Zero, negative and past-the-end ids fail both look-ups. The streamed id labels which one
    // failed.
    for (int id : {0, -1, 4, 1000}) {
        EXPECT_EQ(app.getSession(id), nullptr) << id;
        EXPECT_EQ(app.acquireSession(id), nullptr) << id;
    }

    // An acquired session is held until released.
    ASSERT_EQ(app.acquireSession(3), c);
    // The successful acquisition left a read lock on the session, so a write lock fails. The test
    // releases that read lock itself so the session can be removed at teardown.
    EXPECT_FALSE(c->lifetimeLock().tryLockForWrite());
    c->lifetimeLock().unlock();
}

TEST_F(Registry, FailedAcquisitionsHoldNothing)
{
    // A failed acquireSession must leave no read lock behind. Otherwise the close below could not
    // take the write lock and the session would outlive the test.
    Session* a = open(QStringLiteral("a"));
    QPointer<Session> alive(a);
    EXPECT_EQ(app.acquireSession(0), nullptr);
    EXPECT_EQ(app.acquireSession(-5), nullptr);
    EXPECT_EQ(app.acquireSession(2), nullptr);
    // With no stray read lock the removal wins the write lock at once.
    a->close();
    // Runs the deferred deletes now instead of waiting for the fixture's destructor, so the
    // QPointer can be checked inside the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// Custom roles start at Qt::UserRole (256): session, visible and deviceAddress. The display and
// edit roles also return the session. The header has one horizontal column, named Session, for the
// display and edit roles only.
TEST_F(Registry, ModelRolesHeaderAndBadRoles)
{
    Session* a = open(QStringLiteral("a"));
    // Gives the session an address with an empty record; the deviceAddress role reads the address
    // back.
    a->deviceInfo()->update(QStringLiteral("COM3"), kest::Value::makeMap());
    EXPECT_EQ(app.roleNames(), (QHash<int, QByteArray>{{256, "session"}, {257, "visible"}, {258, "deviceAddress"}}));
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

    // An unknown role on a valid row warns exactly once. An out-of-range row, or a column past the
    // only one, returns an invalid QVariant with no warning, so the capture is cleared before
    // those checks.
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
    // Each change must emit dataChanged for just its own row, with a one-role list: 257 for
    // visibility and 258 for the address.
    QSignalSpy changed(&app, &QAbstractItemModel::dataChanged);

    b->setVisible(false);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), app.index(1));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), app.index(1));
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{257});

    changed.clear();
    // An update with an empty Value still counts as an address change and still signals the
    // address role.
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
    // Listing the loose session leaves it with the registry, which the fixture tears down, rather
    // than with the test.
    app.addSession(loose);
}

// The display role holds the Session object itself, where the tester expects
// something it can read as text: let a session read as its title.
void letSessionsReadAsText()
{
    // The function-local static runs the registration once per process, and later callers see the
    // first result.
    static const bool registered = QMetaType::registerConverter<Session*, QString>(
        [](Session* session) { return session ? session->title() : QString(); });
    ASSERT_TRUE(registered);
}

TEST_F(Registry, ModelTesterFollowsAWholeLife)
{
    letSessionsReadAsText();
    MessageCapture quiet; // the tester asks for roles the model does not know
    // The model tester checks each model signal against the model's state as rows are inserted,
    // changed and removed. Fatal mode aborts on the first inconsistency. The sequence takes three
    // rows through a visibility change and an address change, then removes from the middle, the
    // front and finally the only row left.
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

    // The semaphore acquired tells the main thread that the worker holds the read lock. The
    // semaphore release lets the worker finish and unlock.
    QSemaphore acquired, release;
    // It is atomic because the worker writes it and the main thread reads it after the semaphore
    // hand-over.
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

    // The ticker counts event-loop turns. Reaching 15 ticks at 10 ms proves the main loop kept
    // running for roughly 150 ms while the session was held.
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();

    // close() returns at once although the worker holds the session; a
    // blocking removal would never return here (the worker waits for us).
    session->close();
    // The session is unlisted at once: neither the model, getSession nor a new acquisition can
    // reach it any more.
    EXPECT_EQ(app.rowCount(), 0);
    EXPECT_EQ(app.getSession(id), nullptr);
    EXPECT_EQ(app.acquireSession(id), nullptr);

    // The GUI thread goes on: its timer ticks across several removal retries
    // while the session stays alive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 15; }, 10000));
    EXPECT_FALSE(alive.isNull());

    // Once the worker unlocks, qWaitFor keeps the event loop turning until a removal retry takes
    // the write lock and the deferred delete destroys the session.
    release.release();
    worker->wait();
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 10000));
}

TEST_F(Registry, ClosingBuiltInPagesClearsTheirPointers)
{
    Session* preferencesPage = open(QStringLiteral("Preferences"));
    Session* overview = open(QStringLiteral("Overview"));
    // The protected setters record the built-in pages the way start-up would.
    app.setPreferencesSession(preferencesPage);
    app.setOverviewSession(overview);
    // ateMode reads true only while the setting is on and the overview page exists and is visible.
    preferences.set(QStringLiteral("app.ateMode"), true);
    EXPECT_TRUE(app.ateMode());
    overview->setVisible(false);
    EXPECT_FALSE(app.ateMode()); // exists, but hidden
    overview->setVisible(true);

    QSignalSpy ateMode(&app, &Application::ateModeChanged);
    // Closing the preferences page clears only its own pointer; ateMode, its signal and the
    // setting are untouched.
    preferencesPage->close();
    EXPECT_EQ(app.preferencesSession(), nullptr);
    EXPECT_EQ(ateMode.count(), 0);
    EXPECT_EQ(ateModeSetting(), QVariant(true));

    // The setting is off before the signal tells QML.
    QObject::connect(&app, &Application::ateModeChanged, &app, [&] { EXPECT_EQ(ateModeSetting(), QVariant(false)); });
    overview->close();
    EXPECT_EQ(app.overviewSession(), nullptr);
    EXPECT_FALSE(app.ateMode());
    EXPECT_EQ(ateMode.count(), 1);
    EXPECT_EQ(ateModeSetting(), QVariant(false));
}

TEST_F(Registry, DuringShutDownTheOverviewLeavesQuietly)
{
    Session* overview = open(QStringLiteral("Overview"));
    app.setOverviewSession(overview);
    preferences.set(QStringLiteral("app.ateMode"), true);
    // With the closing flag set, removing the overview still clears the pointer and the row, but
    // it leaves the stored setting and ateModeChanged alone.
    app.setClosing();
    QSignalSpy ateMode(&app, &Application::ateModeChanged);
    overview->close();
    EXPECT_EQ(app.overviewSession(), nullptr);
    EXPECT_EQ(app.rowCount(), 0);
    EXPECT_EQ(ateMode.count(), 0);
    EXPECT_EQ(ateModeSetting(), QVariant(true)); // the overview page returns at the next start
}

// These helpers build kest::Value criteria and device records tersely.
kest::Value str(const char* text) { return kest::Value::makeString(text); }

// Builds a map Value from literal keys, in the order given.
kest::Value map(std::initializer_list<std::pair<const char*, kest::Value>> entries)
{
    kest::Value m = kest::Value::makeMap();
    for (const auto& [key, value] : entries)
        m.set(kest::Value::fromStatic(key), value, false);
    return m;
}

// Only serial, type, swRev and hasTimeSeries vary. Every record shares name Clock, part 990-1, app
// main, hwRev B, platform p2 and authMode customer, which the tag cases rely on.
kest::Value deviceRecord(const char* serial, const char* type, const char* swRev, bool timeSeries)
{
    return map({{"serial", str(serial)},
                {"name", str("Clock")},
                {"part", str("990-1")},
                {"type", str(type)},
                {"app", str("main")},
                {"swRev", str(swRev)},
                {"hwRev", str("B")},
                {"platform", str("p2")},
                {"authMode", str("customer")},
                {"hasTimeSeries", kest::Value(timeSeries)}});
}

// Four sessions: the start page (no device), two devices and one file.
struct FindSessions : Registry {
    void SetUp() override
    {
        // Ids 1 to 4 follow the opening order. The start page gets no record, so it fails any
        // condition that needs one.
        open(QStringLiteral("Start"), false); // 1
        open(QStringLiteral("COM3"))
            ->deviceInfo()
            ->update(QStringLiteral("COM3"), deviceRecord("1234", "nimb", "2.1,rc.9", true)); // 2
        open(QStringLiteral("10.0.0.5:5000"))
            ->deviceInfo()
            ->update(QStringLiteral("10.0.0.5:5000"), deviceRecord("5678", "tarn", "2.0", false)); // 3
        // The file session has a Telemetry with a path and also a device record under address
        // COM7, so it answers both path and device conditions.
        Session* file = open(QStringLiteral("run.otdb"));                                          // 4
        auto* telemetry = new Telemetry;
        telemetry->setPath(QStringLiteral("/data/run.otdb"));
        file->setTelemetry(telemetry);
        file->deviceInfo()->update(QStringLiteral("COM7"), deviceRecord("9999", "nimb", "V2.10.3", true));
    }
    QList<int> find(const kest::Value& criteria)
    {
        // The sentinel proves that findSessions appends. If it cleared the list first, removeFirst
        // would drop a real id and the expected lists would not match.
        QList<int> out{-1}; // appended to, never emptied
        app.findSessions(criteria, out);
        out.removeFirst();
        return out;
    }
};

// Each row is a criteria map with the ids expected in list order. Absent, empty or wrongly typed
// conditions are ignored rather than failing. Title, address and tag texts match regardless of
// case, and several conditions must all hold. On Windows the case-kept path check is left out.
TEST_F(FindSessions, ConditionsTable)
{
    // For swRev, a leading > or < compares versions, with the V ignored, up to the first comma. >
    // means at least, so ">V2.1" takes 2.1 (id 2) and 2.10.3 (id 4). ">V2.1.5" finds only id 4,
    // since 2.1 is below 2.1.5. A plain swRev must equal the whole text.
    const struct {
        const char* what;
        kest::Value criteria;
        QList<int> ids;
    } cases[] = {
        {"empty map", kest::Value::makeMap(), {1, 2, 3, 4}},
        {"no map at all", kest::Value(), {1, 2, 3, 4}},
        {"title, any case", map({{"title", str("com3")}}), {2}},
        {"address, any case", map({{"address", str("10.0.0.5:5000")}}), {3}},
        {"address of a file's record", map({{"address", str("com7")}}), {4}},
        {"empty texts are no condition",
         map({{"address", str("")}, {"title", str("")}, {"serial", str("")}}),
         {1, 2, 3, 4}},
        {"a number is no text", map({{"title", kest::Value(int32_t(3))}}), {1, 2, 3, 4}},
        {"path", map({{"path", str("/data/run.otdb")}}), {4}},
#ifndef Q_OS_WIN
        {"path keeps its case", map({{"path", str("/DATA/run.otdb")}}), {}},
#endif
        {"no port: nothing is connectable", map({{"isConnectable", kest::Value(false)}}), {1, 2, 3, 4}},
        {"connectable", map({{"isConnectable", kest::Value(true)}}), {}},
        {"a text is no boolean", map({{"isConnectable", str("true")}}), {1, 2, 3, 4}},
        {"time series", map({{"hasTimeSeries", kest::Value(true)}}), {2, 4}},
        {"no time series needs a record", map({{"hasTimeSeries", kest::Value(false)}}), {3}},
        {"firmware at least 2.1, before the comma", map({{"swRev", str(">V2.1")}}), {2, 4}},
        {"firmware below 2.1", map({{"swRev", str("<V2.1")}}), {3}},
        // Read whole, 2.1,rc.9 would be the version 2.1.9.
        {"the comma ends the version", map({{"swRev", str(">V2.1.5")}}), {4}},
        {"the comma ends the version, below", map({{"swRev", str("<V2.1.5")}}), {2, 3}},
        {"exact firmware is the whole text", map({{"swRev", str("2.1,rc.9")}}), {2}},
        {"exact 2.1 is not 2.1,rc.9", map({{"swRev", str("2.1")}}), {}},
        {"wildcard serial", map({{"serial", str("12*")}}), {2}},
        {"alternatives", map({{"type", str("|tarn|nimb|")}}), {2, 3, 4}},
        {"every tag",
         map({{"serial", str("1234")},
              {"name", str("Clock")},
              {"part", str("990-1")},
              {"type", str("nimb")},
              {"app", str("main")},
              {"hwRev", str("B")},
              {"platform", str("p2")},
              {"authMode", str("customer")}}),
         {2}},
        {"one tag wrong", map({{"serial", str("1234")}, {"authMode", str("factory")}}), {}},
        {"conditions together", map({{"type", str("nimb")}, {"title", str("run.otdb")}}), {4}},
        {"tags need a record", map({{"name", str("*")}}), {2, 3, 4}},
    };
    // The case name labels any mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(find(c.criteria), c.ids) << c.what;
}

TEST_F(FindSessions, ARecordThatIsNotAvailableMatchesNoDeviceCondition)
{
    // The device session loses its record (an empty map): its address and
    // tags are gone for the search, its title stays.
    app.getSession(2)->deviceInfo()->update(QStringLiteral("COM3"), kest::Value::makeMap());
    // Although update gets the same address again, an empty record makes the address condition
    // miss session 2.
    EXPECT_EQ(find(map({{"address", str("COM3")}})), QList<int>{});
    EXPECT_EQ(find(map({{"type", str("nimb")}})), QList<int>{4});
    EXPECT_EQ(find(map({{"title", str("COM3")}})), QList<int>{2});
}

// Destroying the application while one session is still acquired deletes the free session, warns
// once and leaves the held one allocated. The test then plays the holder: it unlocks, takes the
// write lock to show no other lock remains, and deletes the session itself.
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
    EXPECT_EQ(
        capture.count(QtWarningMsg, QStringLiteral("Application: session 1 is still in use and is left allocated")), 1);

    // Its holder lets go; the session is no longer anybody's but ours.
    held->lifetimeLock().unlock();
    ASSERT_TRUE(held->lifetimeLock().tryLockForWrite());
    delete held;
}

TEST(ApplicationLifetime, DestructionLeavesAClosedButHeldSessionAllocated)
{
    // This repeats the case above, but the held session is closed first. It is out of the list yet
    // still held when the application dies, and it is still reported and left allocated.
    auto app = std::make_unique<TestApplication>();
    Session* session = app->addSession(app->createSession(QStringLiteral("s"), QString(), true));
    QPointer<Session> alive(session);
    ASSERT_EQ(app->acquireSession(session->sessionId()), session);
    session->close(); // waits for removal

    MessageCapture capture;
    app.reset();
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(
        capture.count(QtWarningMsg, QStringLiteral("Application: session 1 is still in use and is left allocated")), 1);
    session->lifetimeLock().unlock();
    ASSERT_TRUE(session->lifetimeLock().tryLockForWrite());
    delete session;
}

TEST(ApplicationClipboard, TextAndImages)
{
    // The copy methods put their data on the system clipboard that QGuiApplication exposes; a null
    // image leaves the clipboard unchanged.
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
    // Starting at methodOffset lists only the methods Application itself declares, not those of
    // its base classes. methodSignature gives the name and parameter types, for example
    // focusSession(int).
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == type && method.access() == access)
            names.append(QString::fromLatin1(method.methodSignature()));
    }
    return names;
}

TEST(ApplicationFace, PropertiesSignalsAndSlotsInOrder)
{
    // Fixes the meta-object QML binds to: property names in declaration order, only darkTheme
    // writable, then public signals, private slots and public invokables in order. A rename or
    // reorder fails here.
    const QMetaObject& meta = Application::staticMetaObject;
    QStringList properties;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        properties.append(QString::fromLatin1(meta.property(i).name()));
    EXPECT_EQ(properties, (QStringList{"versionFull", "versionLong", "versionShort", "versionBare", "compileDate",
                                       "packManager", "taskManager", "logPath", "ateMode", "darkTheme"}));
    // The window tells the application its theme (message boxes outside the
    // window take it); every other property is read only.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        EXPECT_EQ(meta.property(i).isWritable(), QByteArray(meta.property(i).name()) == "darkTheme")
            << meta.property(i).name();

    EXPECT_EQ(declared(meta, QMetaMethod::Signal, QMetaMethod::Public),
              (QStringList{"ateModeChanged()", "darkThemeChanged()", "fileOpened(QString)", "portOpened(QString)",
                           "focusSession(int)", "highlightSession(int)", "openTelemetry()", "showUserGuide()",
                           "showSaveConsoleLog(Session*)"}));
    EXPECT_EQ(declared(meta, QMetaMethod::Slot, QMetaMethod::Private),
              (QStringList{"onSessionClosed()", "onSessionDeviceAddressChanged()", "onSessionVisibleChanged()"}));
    EXPECT_EQ(declared(meta, QMetaMethod::Method, QMetaMethod::Public),
              (QStringList{"copyImageToClipboard(QImage)", "copyTextToClipboard(QString)",
                           "openDevice(QString,uint,bool,bool)", "openFile(QUrl)", "openFiles(QList<QUrl>)",
                           "openOverview()", "openPreferences()", "installPack(QString)", "finalize()"}));
}

TEST(ApplicationFace, VersionTextsAndTheLogPath)
{
    Application app;
    // Each version property must read exactly what the Version function of the same name returns.
    EXPECT_EQ(app.property("versionFull").toString(), Version::versionFull());
    EXPECT_EQ(app.property("versionLong").toString(), Version::versionLong());
    EXPECT_EQ(app.property("versionShort").toString(), Version::versionShort());
    EXPECT_EQ(app.property("versionBare").toString(), Version::versionBare());
    EXPECT_EQ(app.property("compileDate").toDateTime(), Version::compileDate());
    // The managers are made by start-up.
    EXPECT_EQ(app.property("packManager").value<PackManager*>(), nullptr);
    EXPECT_EQ(app.property("taskManager").value<TaskManager*>(), nullptr);

    QTemporaryDir dir;
    // AppLog is global, so it is closed again before the temporary folder is removed. The expected
    // log path is the log file inside the given folder.
    ASSERT_TRUE(AppLog::open(dir.filePath(QStringLiteral("logs"))));
    EXPECT_EQ(app.property("logPath").toString(), dir.filePath(QStringLiteral("logs/oscillarium.log")));
    AppLog::close();
}

} // namespace
