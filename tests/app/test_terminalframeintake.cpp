// A terminal's history takes the device's bytes in as the window's next
// frame begins, and that frame draws them.

#include "app/terminal/TerminalFrameIntake.h"
#include "session/Session.h"
#include "session/DevicePortController.h"
#include "session/TerminalLogModel.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Notes whether the history's rows came while the frame polished it.
class ProbedIntake : public TerminalFrameIntake
{
public:
    using TerminalFrameIntake::TerminalFrameIntake;
    bool polishing = false;

protected:
    void updatePolish() override
    {
        polishing = true;
        TerminalFrameIntake::updatePolish();
        polishing = false;
    }
};

TEST(TerminalFrameIntake, BytesAreTakenInAsTheNextFrameBeginsAndDrawnInIt)
{
    QQuickWindow window;
    window.resize(200, 100);
    Session session(2);
    TerminalLogModel history;
    history.setSession(&session);
    ProbedIntake intake(window.contentItem());
    intake.setModel(&history);
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return swapped.count() > 0; }, 5000));

    // What happens, in order, from the bytes on.
    QStringList events;
    QObject::connect(&history, &QAbstractItemModel::rowsInserted, &window, [&] {
        events << (intake.polishing ? QStringLiteral("taken in a polish") : QStringLiteral("taken in"));
    });
    QObject::connect(
        &window, &QQuickWindow::beforeSynchronizing, &window, [&] { events << QStringLiteral("synchronized"); },
        Qt::DirectConnection);
    swapped.clear();
    emit session.device()->bytesRead("answer\r\n");
    EXPECT_EQ(history.rowCount(), 0);
    // Nothing else changes in the window: the bytes themselves ask for the frame.
    ASSERT_TRUE(swapped.wait(5000));
    EXPECT_EQ(history.rowCount(), 1);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first(), QStringLiteral("taken in a polish")) << events.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(events.value(1), QStringLiteral("synchronized")) << events.join(QStringLiteral(", ")).toStdString();

    // Without the pacer the timer takes them in.
    intake.setModel(nullptr);
    emit session.device()->bytesRead("more\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return history.rowCount() == 2; }, 5000));
}

} // namespace
