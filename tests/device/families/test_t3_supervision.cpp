// The T3 interface's link supervision against its simulated unit: a unit
// that stops answering, lets an authenticated session lapse, is exchanged
// or restarts is reported and disconnected. Each poll tick is driven
// directly; a failed one waits out the one-second reply time.

#include "T3Rig.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString kLost = QStringLiteral("Disconnecting; Lost device");
const QString kExpired = QStringLiteral("Disconnecting; Authenticated session expired");
const QString kNewDevice = QStringLiteral("Disconnecting; Detected new device");
const QString kReset = QStringLiteral("Disconnecting; Detected device reset");

bool silence(T3Rig& rig, bool on)
{
    return rig.control(QJsonObject{{"cmd", "scenario"}, {"name", "silent"}, {"on", on}});
}

void tick(T3Rig& rig) { rig.device->poll(QStringLiteral("tick")); }

TEST(T3Supervision, ALostUnitIsReportedAfterSixFailuresAndFiveSeconds)
{
    T3Rig rig;
    ASSERT_TRUE(rig.open()) << rig.error().toStdString();
    ASSERT_TRUE(silence(rig, true));
    QElapsedTimer clock;
    clock.start();
    int ticks = 0;
    while (rig.disconnects == 0 && ticks < 12) {
        tick(rig);
        ++ticks;
    }
    EXPECT_EQ(rig.disconnects, 1);
    EXPECT_GE(ticks, 6);
    EXPECT_GT(clock.elapsed(), 5000);
    ASSERT_FALSE(rig.log.isEmpty());
    EXPECT_EQ(rig.log.last().text, kLost);
    // The session log also marks it as device traffic.
    EXPECT_EQ(rig.log.last().attributes, 0x10000018u);
    EXPECT_EQ(rig.log.last().verbosity, 2);
}

TEST(T3Supervision, FewFailuresAtCustomerLevelAreNoLoss)
{
    T3Rig rig;
    ASSERT_TRUE(rig.open());
    ASSERT_TRUE(silence(rig, true));
    for (int i = 0; i < 3; ++i)
        tick(rig);
    EXPECT_EQ(rig.disconnects, 0);
    ASSERT_TRUE(silence(rig, false));
    tick(rig);
    EXPECT_EQ(rig.disconnects, 0) << rig.logTexts().join('\n').toStdString();
}

struct WhoAnswers {
    const char* what;
    QJsonObject change; // made while the unit is silent
    QString expected;
};

TEST(T3Supervision, AfterFailuresTheUnitIsCheckedAgain)
{
    const WhoAnswers cases[] = {
        {"another serial", QJsonObject{{"cmd", "set"}, {"key", "serial"}, {"value", "SIM000002"}}, kNewDevice},
        {"lost its login", QJsonObject{{"cmd", "reset"}}, kReset},
        {"the same unit", QJsonObject{{"cmd", "sync"}}, QString()},
    };
    for (const WhoAnswers& c : cases) {
        T3Rig rig;
        rig.values->setValue(QStringLiteral("connection.useFactoryMode"), kest::Value(true));
        ASSERT_TRUE(rig.open({"--secret", "2=invented-factory-secret"})) << rig.error().toStdString();
        ASSERT_EQ(rig.device->authLevel(), 2);
        ASSERT_TRUE(silence(rig, true));
        tick(rig);
        ASSERT_TRUE(rig.control(c.change)) << c.what;
        ASSERT_TRUE(silence(rig, false));
        tick(rig);
        EXPECT_EQ(rig.disconnects, c.expected.isEmpty() ? 0 : 1) << c.what;
        if (!c.expected.isEmpty()) {
            ASSERT_FALSE(rig.log.isEmpty()) << c.what;
            EXPECT_EQ(rig.log.last().text, c.expected) << c.what;
        }
    }
}

TEST(T3Supervision, AnAuthenticatedSessionEndsAfterFourteenSecondsWithoutAnswer)
{
    T3Rig rig;
    rig.values->setValue(QStringLiteral("connection.useFactoryMode"), kest::Value(true));
    ASSERT_TRUE(rig.open({"--secret", "1=invented-extended-secret", "--set", "app=ext"})) << rig.error().toStdString();
    ASSERT_EQ(rig.device->authLevel(), 1);
    ASSERT_TRUE(silence(rig, true));
    // Fewer than six failures, so only the session's life can end it.
    tick(rig);
    QThread::msleep(13500);
    tick(rig);
    EXPECT_EQ(rig.disconnects, 1);
    ASSERT_FALSE(rig.log.isEmpty());
    EXPECT_EQ(rig.log.last().text, kExpired);
}

} // namespace
