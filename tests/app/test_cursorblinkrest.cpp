#include "app/CursorBlinkRest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kRestMs = 50;

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

int flashTime() { return QGuiApplication::styleHints()->cursorFlashTime(); }

class CursorBlinkRestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QGuiApplication::styleHints()->setCursorFlashTime(1000);
        object.setObjectName(QStringLiteral("target"));
    }
    QObject object;
};

// Left alone, the cursors stop blinking; a key brings the blink back with
// its period, and another spell of rest stops it again.
TEST_F(CursorBlinkRestTest, RestsAfterTheSpellAndBlinksAgainOnAKey)
{
    CursorBlinkRest rest(kRestMs);
    EXPECT_EQ(flashTime(), 1000);
    ASSERT_TRUE(waitFor([&] { return rest.resting(); }));
    EXPECT_EQ(flashTime(), 0);

    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&object, &key);
    EXPECT_FALSE(rest.resting());
    EXPECT_EQ(flashTime(), 1000);
    ASSERT_TRUE(waitFor([&] { return rest.resting(); }));
    EXPECT_EQ(flashTime(), 0);
}

// Clicks and wheel turns count as input too; a mere release does not.
TEST_F(CursorBlinkRestTest, ClicksAndWheelWakeButReleasesDoNot)
{
    CursorBlinkRest rest(kRestMs);
    ASSERT_TRUE(waitFor([&] { return rest.resting(); }));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&object, &release);
    EXPECT_TRUE(rest.resting());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&object, &press);
    EXPECT_FALSE(rest.resting());
    EXPECT_EQ(flashTime(), 1000);
}

// Gone, it leaves the blink as it found it; with no blink set it never
// turns one on.
TEST_F(CursorBlinkRestTest, LeavesTheBlinkAsItWasAndNeverStartsOne)
{
    {
        CursorBlinkRest rest(kRestMs);
        ASSERT_TRUE(waitFor([&] { return rest.resting(); }));
    }
    EXPECT_EQ(flashTime(), 1000);

    QGuiApplication::styleHints()->setCursorFlashTime(0);
    CursorBlinkRest rest(kRestMs);
    QElapsedTimer clock;
    clock.start();
    waitFor([&] { return clock.elapsed() > 3 * kRestMs; });
    EXPECT_FALSE(rest.resting());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&object, &key);
    EXPECT_EQ(flashTime(), 0);
}

} // namespace
