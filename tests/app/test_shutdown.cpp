// Shut-down as the Application leads it: the last window closes, every
// session is told to close, the 200 ms check quits once nothing is left,
// and finalize releases what remains without freeing a session that a
// script still holds.

#include "app/Application.h"
#include "app/models/RecentFilesModel.h"
#include "app/settings/Preferences.h"
#include "core/nvdb/NVDB.h"

#include "tests/session/AcceptingFormats.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/PostedEvents.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class TestApplication : public Application
{
public:
    using Application::isClosing;
    using Application::setPreferences;
};

struct ShutDown : ::testing::Test {
    // Whatever the files hold, they open.
    AcceptingFormats formats;
    kest::NVDB store{nullptr};
    Preferences preferences{nullptr, &store};
    TestApplication app;

    ShutDown() { app.setPreferences(&preferences); }

    static void settle() { settlePostedEvents(); }
};

TEST_F(ShutDown, QuitsOnceTheLastSessionHasClosed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    QFile(path).open(QIODevice::WriteOnly);
    app.openOverview();
    app.openDevice(QStringLiteral("COM3"), 47, true, true);
    // Still opening when the window closes: this one holds shut-down up
    // until its file is open.
    const int fileId = app.openFile(QUrl::fromLocalFile(path));
    QPointer<Session> file = app.getSession(fileId);
    ASSERT_TRUE(file->fileIsOpening());

    QSignalSpy opened(&app, &Application::fileOpened);
    bool quitWithSessionsLeft = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &app, [&] { quitWithSessionsLeft = app.rowCount() != 0; });
    // A guard far beyond the program's own limit, in case nothing quits.
    QTimer::singleShot(60000, qApp, [] { QCoreApplication::exit(7); });
    QPointer<Session> late;
    QTimer::singleShot(0, &app, [&] {
        app.onLastWindowClosed();
        // Opened after closing began, this one stays until closed by hand:
        // no check may quit while it is listed.
        late = app.getSession(app.openPreferences());
        app.checkQuit();
        QTimer::singleShot(300, &app, [&] { late->close(); });
    });
    const int result = QCoreApplication::exec();
    QObject::disconnect(qApp, &QCoreApplication::aboutToQuit, &app, nullptr);

    EXPECT_EQ(result, 0);
    EXPECT_TRUE(app.isClosing());
    EXPECT_FALSE(quitWithSessionsLeft);
    EXPECT_EQ(opened.count(), 1); // the file finished opening before the end
    EXPECT_EQ(app.rowCount(), 0);
    settle();
    EXPECT_TRUE(file.isNull());
    EXPECT_TRUE(late.isNull());
    // Removing the overview page during shut-down keeps it for the next start.
    EXPECT_EQ(preferences.get(QStringLiteral("app.ateMode")), QVariant(true));
}

TEST_F(ShutDown, TheProgramWaitsTwentySecondsAtMost) { EXPECT_EQ(TestApplication().quitLimit(), 20000); }

TEST_F(ShutDown, QuitsAfterTheLimitWhenASessionNeverCloses)
{
    constexpr int limitMs = 1500;
    app.setQuitLimit(limitMs);
    bool quitWithSessionsLeft = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &app, [&] { quitWithSessionsLeft = app.rowCount() != 0; });
    QTimer::singleShot(60000, qApp, [] { QCoreApplication::exit(7); });
    QElapsedTimer clock;
    QTimer::singleShot(0, &app, [&] {
        clock.start();
        app.onLastWindowClosed();
        // Opened after closing began and never closed: only the limit ends
        // the wait for it.
        app.openPreferences();
    });
    const int result = QCoreApplication::exec();
    const qint64 waited = clock.elapsed();
    QObject::disconnect(qApp, &QCoreApplication::aboutToQuit, &app, nullptr);

    EXPECT_EQ(result, 0); // the limit's quit, not the guard's exit
    EXPECT_TRUE(quitWithSessionsLeft);
    // The clock starts before the limit's timer, and that timer is coarse:
    // it may fire up to 5 % (and the millisecond its expiry is rounded to)
    // before the limit, never earlier, however loaded the machine. A tenth
    // keeps a margin and still lies far above the 200 ms checks, which
    // alone never quit while the session is listed. Load only makes the
    // quit later: that side is bounded generously.
    EXPECT_GE(waited, limitMs - limitMs / 10);
    EXPECT_LT(waited, 30000);
    EXPECT_EQ(app.rowCount(), 1);
}

TEST_F(ShutDown, ClosingBeginsOnce)
{
    app.openPreferences();
    app.onLastWindowClosed();
    EXPECT_TRUE(app.isClosing());
    settle();
    EXPECT_EQ(app.rowCount(), 0);
    // A session opened afterwards is not closed by a second call.
    app.openPreferences();
    app.onLastWindowClosed();
    settle();
    EXPECT_EQ(app.rowCount(), 1);
}

TEST_F(ShutDown, FinalizeNeverFreesAHeldSession)
{
    QPointer<Session> free = app.getSession(app.openPreferences());
    const int heldId = app.openOverview();
    Session* held = app.acquireSession(heldId); // a script's hold
    ASSERT_NE(held, nullptr);
    QPointer<Session> heldAlive = held;

    MessageCapture capture;
    app.finalize();
    app.finalize(); // once only
    settle();

    EXPECT_EQ(app.engine(), nullptr);
    EXPECT_EQ(app.rowCount(), 0);
    EXPECT_TRUE(free.isNull());
    ASSERT_FALSE(heldAlive.isNull());
    EXPECT_EQ(
        capture.count(QtWarningMsg,
                      QStringLiteral("Application: session %1 is still in use and is left allocated").arg(heldId)),
        1);
    // The script lets go; the session is its to end now.
    held->lifetimeLock().unlock();
    ASSERT_TRUE(held->lifetimeLock().tryLockForWrite());
    delete held;
}

TEST_F(ShutDown, ObjectsAwaitingDeletionGoBeforeTheSettings)
{
    // A page's list of recent files, let go of by a closed tab before the
    // window closed: it listens to the settings store until it is deleted.
    auto* recent = new RecentFilesModel(&store);
    QPointer<RecentFilesModel> alive = recent;
    recent->deleteLater();

    app.finalize();

    EXPECT_TRUE(alive.isNull());
}

} // namespace
