// The T3 interface against its simulated unit: identification through the
// identity request or the device database, and the login at the highest
// level whose secret the settings or the device test pack hold.

#include "DeviceTestValues.h"
#include "MessageCapture.h"
#include "T3Rig.h"

#include "device/DeviceCreators.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using devtest::text;

// Gives an info field as text so it can be compared with a C string.
std::string infoText(const T3Rig& rig, const char* key) { return text(rig.info(key)); }

// ---- identification ----

struct IdentifyCase {
    const char* what;
    // Simulator options passed to start().
    QStringList options;
    const char* type;
    const char* app;
    const char* platform;
    const char* hwRev;
    // Whether the interface must send its own "hwrev?" request.
    bool asksHardware;
};

class T3Identify : public testing::TestWithParam<IdentifyCase>
{};

TEST_P(T3Identify, FillsTheRecordFromTheUnitOrTheDatabase)
{
    const IdentifyCase& c = GetParam();
    T3Rig rig;
    // start launches the simulated unit, and attach builds and initializes the interface. The
    // identification traffic then waits in the request log.
    ASSERT_TRUE(rig.start(c.options)) << rig.error().toStdString();
    ASSERT_TRUE(rig.attach());
    const QStringList asked = T3Rig::commandsOf(rig.requestsSinceLastLook());
    EXPECT_EQ(infoText(rig, "type"), c.type);
    EXPECT_EQ(infoText(rig, "app"), c.app);
    EXPECT_EQ(infoText(rig, "platform"), c.platform);
    EXPECT_EQ(infoText(rig, "hwRev"), c.hwRev);
    // The failure message shows every command the interface sent while attaching.
    EXPECT_EQ(asked.contains(QStringLiteral("hwrev?")), c.asksHardware) << asked.join(' ').toStdString();
    // These fields are expected to be the same in every case.
    EXPECT_EQ(infoText(rig, "serial"), "SIM000001");
    EXPECT_EQ(infoText(rig, "swRev"), "1.0.0");
    EXPECT_EQ(infoText(rig, "part"), "PN-1");
    EXPECT_EQ(infoText(rig, "authMode"), "Customer");
    EXPECT_EQ(text(rig.info("hasTimeSeries")), "true");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, T3Identify,
    testing::Values(
        IdentifyCase{"identity with hardware", {}, "t3", "clock", "P1", "A", false},
        IdentifyCase{"identity without hardware",
                     {"--set", "id_hardware=false", "--set", "hardware=B"},
                     "t3",
                     "clock",
                     "P1",
                     "B",
                     true},
        IdentifyCase{"type known to the database",
                     {"--set", "id_refuse=true", "--set", "type_name=T3X", "--set", "hardware=C"},
                     "t3",
                     "clock",
                     "P1",
                     "C",
                     true},
        // Only the device is listed: app and platform fall back to the answer.
        IdentifyCase{
            "type partly known", {"--set", "id_refuse=true", "--set", "type_name=T3Y"}, "t3", "T3Y", "T3Y", "A", true},
        IdentifyCase{
            "type unknown", {"--set", "id_refuse=true", "--set", "type_name=Z9"}, "Z9", "Z9", "Z9", "A", true}),
    [](const testing::TestParamInfo<IdentifyCase>& param) {
        // Turns the case label into a test name by replacing each character that is not a letter
        // or digit with '_', so "type partly known" becomes "type_partly_known". The cast keeps
        // std::isalnum defined for bytes above 127.
        std::string name = param.param.what;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(T3Identity, TheMakerNameIsReplacedInAnyLetterCase)
{
    // The same description with the maker's name written in three letter cases. Each must come
    // back with the same replacement.
    for (const char* describe : {"Brandvale clock", "bRANDVALE clock", "BRANDVALE clock"}) {
        T3Rig rig;
        ASSERT_TRUE(rig.open({"--set", QStringLiteral("describe=%1").arg(QLatin1String(describe))}))
            << rig.error().toStdString();
        EXPECT_EQ(infoText(rig, "name"), "Quellstar clock") << describe;
    }
}

TEST(T3Identity, AnEmptyTypeFailsInitialization)
{
    MessageCapture capture;
    T3Rig rig;
    // The identity request is refused and the type answer is empty, so neither source gives a
    // type.
    ASSERT_TRUE(rig.start({"--set", "id_refuse=true", "--set", "type_name="}));
    EXPECT_FALSE(rig.attach());
    EXPECT_TRUE(capture.texts(QtWarningMsg).contains(QStringLiteral("Failed to determine T3 device type")));
}

TEST(T3Identity, TheDetectorTableBuildsTheInterface)
{
    T3Rig rig;
    ASSERT_TRUE(rig.start());
    DeviceCreators creators;
    // Fills only this local table. The installed creator table is left alone.
    registerT3Creator(creators);
    ASSERT_TRUE(creators.t3);
    // The built interface is owned here and gets the rig's values and connection.
    std::unique_ptr<DeviceInterface> built(creators.t3(rig.values, rig.connection.get()));
    // dynamic_cast gives null unless the creator built a T3Interface.
    EXPECT_NE(dynamic_cast<T3Interface*>(built.get()), nullptr);
    // Construction leaves the unit alone.
    EXPECT_TRUE(rig.requestsSinceLastLook().isEmpty());
}

// ---- login ----

const char* const kFactorySecret = "invented-factory-secret";
const char* const kExtendedSecret = "invented-extended-secret";

// Reduces the request log to login steps written as "command,first argument", such as "session,2".
// A chap request without arguments gives "chap," because value(0) is then empty.
QStringList loginRequests(const QList<T3Rig::Request>& requests)
{
    QStringList out;
    for (const T3Rig::Request& request : requests) {
        if (request.command == QLatin1String("session") || request.command == QLatin1String("chap"))
            out.append(request.command + QLatin1Char(',') + request.arguments.value(0));
    }
    return out;
}

TEST(T3Login, WithoutFactoryModeOnlyCustomerLevelIsAsked)
{
    MessageCapture capture;
    T3Rig rig;
    // A factory secret is on offer, but connection.useFactoryMode is left unset. Only a level 0
    // session is expected, and no missing-secret warning.
    ASSERT_TRUE(rig.start({"--secret", QStringLiteral("2=%1").arg(QLatin1String(kFactorySecret))}));
    ASSERT_TRUE(rig.attach());
    EXPECT_EQ(loginRequests(rig.requestsSinceLastLook()), QStringList{QStringLiteral("session,0")});
    EXPECT_EQ(rig.device->authLevel(), 0);
    EXPECT_TRUE(capture.texts(QtWarningMsg).isEmpty()) << capture.texts(QtWarningMsg).join('\n').toStdString();
}

struct LoginCase {
    const char* what;
    const char* app;
    // Secrets the simulated unit accepts, one option per level.
    QStringList unitSecrets;   // "level=secret"
    const char* storedFactory; // the user's setting, or null
    // The level that both the interface and the simulator must report afterwards.
    int level;
    const char* mode;
    // Whether the missing-secret warning naming this app is expected.
    bool warns;
};

class T3LoginLevels : public testing::TestWithParam<LoginCase>
{};

TEST_P(T3LoginLevels, ReachesTheHighestLevelWithAKnownSecret)
{
    const LoginCase& c = GetParam();
    MessageCapture capture;
    T3Rig rig;
    QStringList options{"--set", QStringLiteral("app=%1").arg(QLatin1String(c.app))};
    for (const QString& secret : c.unitSecrets)
        options << QStringLiteral("--secret") << secret;
    // The preference key is built from the app name. It must be set before start and attach so the
    // login can find it.
    if (c.storedFactory)
        rig.environment.preferences().set(QStringLiteral("devices.config.d_t3.a_%1.factory").arg(QLatin1String(c.app)),
                                          QString::fromLatin1(c.storedFactory));
    // Without this setting only the customer level is tried, as the previous test shows.
    rig.values->setValue(QStringLiteral("connection.useFactoryMode"), kest::Value(true));
    ASSERT_TRUE(rig.start(options)) << rig.error().toStdString();
    ASSERT_TRUE(rig.attach());
    EXPECT_EQ(rig.device->authLevel(), c.level);
    EXPECT_EQ(infoText(rig, "authMode"), c.mode);
    // Checks that the level the simulator granted is the level the interface reports.
    EXPECT_EQ(rig.simState(QStringLiteral("level")).toInt(), c.level);
    const QString warning = QStringLiteral("T3Interface: Missing shared secret for t3[%1] - using customer mode only")
                                .arg(QLatin1String(c.app));
    EXPECT_EQ(capture.texts(QtWarningMsg).contains(warning), c.warns);
    // No secret reaches the warnings or the session log.
    const QString all = capture.texts(QtWarningMsg).join('\n') + rig.logTexts().join('\n');
    // Every secret string in this file contains "invented", so this one substring catches any of
    // them in warnings or log lines.
    EXPECT_FALSE(all.contains(QLatin1String("invented"))) << all.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, T3LoginLevels,
    testing::Values(
        LoginCase{"factory from the pack", "clock", {"2=invented-factory-secret"}, nullptr, 2, "Factory", false},
        LoginCase{"factory refused, extended accepted",
                  "ext",
                  {"2=invented-factory-secret", "1=invented-extended-secret"},
                  nullptr,
                  1,
                  "Extended",
                  false},
        LoginCase{"second factory candidate", "pair", {"2=invented-factory-secret"}, nullptr, 2, "Factory", false},
        LoginCase{"the user's setting first",
                  "nopack",
                  {"2=invented-user-secret"},
                  "invented-user-secret",
                  2,
                  "Factory",
                  false},
        LoginCase{"no secret anywhere", "nopack", {"2=invented-factory-secret"}, nullptr, 0, "Customer", true}),
    [](const testing::TestParamInfo<LoginCase>& param) {
        std::string name = param.param.what;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(T3Login, NoSecretSendsNoLoginAtAll)
{
    T3Rig rig;
    rig.values->setValue(QStringLiteral("connection.useFactoryMode"), kest::Value(true));
    // Nothing in the settings or options gives a secret for "nopack", so neither chap nor session
    // is expected.
    ASSERT_TRUE(rig.start({"--set", "app=nopack"}));
    ASSERT_TRUE(rig.attach());
    EXPECT_TRUE(loginRequests(rig.requestsSinceLastLook()).isEmpty());
}

TEST(T3Login, TheSecondCandidateLogsInAfterTheFirstTriedBothLevels)
{
    T3Rig rig;
    rig.values->setValue(QStringLiteral("connection.useFactoryMode"), kest::Value(true));
    // Both a level 2 and a level 1 secret are offered for the "pair" app.
    ASSERT_TRUE(rig.start({"--set", "app=pair", "--secret", QStringLiteral("2=%1").arg(QLatin1String(kFactorySecret)),
                           "--secret", QStringLiteral("1=%1").arg(QLatin1String(kExtendedSecret))}));
    ASSERT_TRUE(rig.attach());
    const QStringList logins = loginRequests(rig.requestsSinceLastLook());
    // The first position has no extended secret, so level 1 asks nothing.
    EXPECT_EQ(logins, (QStringList{"chap,", "session,2", "chap,", "session,2"})) << logins.join(' ').toStdString();
    EXPECT_EQ(rig.device->authLevel(), 2);
}

TEST(T3Login, ABusyUnitIsAskedTwelveTimesThenTheNextPosition)
{
    T3Rig rig;
    ASSERT_TRUE(
        rig.start({"--set", "app=pair", "--secret", QStringLiteral("2=%1").arg(QLatin1String(kFactorySecret))}));
    // Connected at customer level first; then every login request is
    // refused as busy, twelve times.
    rig.values->setValue(QStringLiteral("connection.useFactoryMode"), kest::Value(false));
    ASSERT_TRUE(rig.attach());
    // Throws away the attach traffic so that only what authenticate() sends is counted below.
    rig.requestsSinceLastLook();
    rig.values->setValue(QStringLiteral("connection.useFactoryMode"), kest::Value(true));
    // Asks the simulator to answer the next twelve login requests as busy.
    ASSERT_TRUE(rig.control(QJsonObject{{"cmd", "scenario"}, {"name", "busy:12"}}));
    QElapsedTimer clock;
    clock.start();
    // Runs the login directly on this thread so its whole duration can be timed.
    rig.device->authenticate();
    const qint64 tookMs = clock.elapsed();
    const QStringList logins = loginRequests(rig.requestsSinceLastLook());
    ASSERT_GE(logins.size(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(logins.at(i), QStringLiteral("chap,")) << i;
    // Then the second position, at level 2, without level 1 in between.
    EXPECT_EQ(logins.mid(12), (QStringList{"chap,", "session,2"}));
    EXPECT_EQ(rig.device->authLevel(), 2);
    // 12 × 500 − 100 = 5900 ms is the floor, so the twelve busy retries must take about half a
    // second each, with 100 ms of slack.
    EXPECT_GE(tookMs, 12 * 500 - 100);
}

} // namespace
