// The application's side of the device layer's door: packs, database and
// preferences as device code sees them.

#include "tests/device/DevtestEnvironment.h"

#include "app/Application.h"
#include "app/devices/AppDeviceServices.h"
#include "app/devices/ConnectModesModel.h"
#include "core/nvdb/NVDB.h"
#include "device/DeviceKind.h"
#include "qtvalue/QtValue.h"

#include <gtest/gtest.h>

namespace {

TEST(AppDeviceServices, PacksDatabaseAndPreferencesAreTheApplications)
{
    DevtestEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    DeviceServices& services = DeviceServices::current();
    EXPECT_EQ(&services.tagDB(), &environment.database());

    EXPECT_EQ(services.packSegment(QStringLiteral("devtest")), QStringLiteral("devtest"));
    EXPECT_EQ(services.packSegment(QStringLiteral("tessel3")), QStringLiteral("devtest"));
    EXPECT_EQ(services.packSegment(QStringLiteral("unknown")), QString()) << "the built-in pack";

    // A preference nobody set is invalid, not a null-pointer variant.
    EXPECT_FALSE(services.preference(QStringLiteral("app.pollInterval.d_x.a_y")).isValid());
    services.setPreference(QStringLiteral("app.pollInterval.d_x.a_y"), 750);
    EXPECT_EQ(services.preference(QStringLiteral("app.pollInterval.d_x.a_y")).toInt(), 750);
    EXPECT_EQ(environment.preferences().get(QStringLiteral("app.pollInterval.d_x.a_y")).toInt(), 750);
    // A stored false is a value.
    services.setPreference(QStringLiteral("app.logComms"), false);
    EXPECT_EQ(services.preference(QStringLiteral("app.logComms")), QVariant(false));
}

TEST(AppDeviceServices, WithoutPreferencesNothingIsReadOrStored)
{
    TagDB database;
    AppDeviceServices services(database, nullptr);
    ASSERT_EQ(Preferences::instance(), nullptr);
    services.setPreference(QStringLiteral("app.logComms"), true);
    EXPECT_FALSE(services.preference(QStringLiteral("app.logComms")).isValid());
    EXPECT_EQ(services.packSegment(QStringLiteral("devtest")), QString());

    // And once there are some, they are used from then on.
    kest::NVDB store(nullptr);
    Preferences preferences(nullptr, &store);
    Preferences::setInstance(&preferences);
    services.setPreference(QStringLiteral("app.logComms"), true);
    EXPECT_EQ(services.preference(QStringLiteral("app.logComms")), QVariant(true));
    Preferences::setInstance(nullptr);
}

TEST(AppDeviceServices, ConnectModesTellWhetherTheBaudMayBeDetected)
{
    TagDB database;
    const std::string fixture = QStringLiteral(OSC_DEVICEMODELS_DIR "/db/connectmodes.tdb").toStdString();
    ASSERT_EQ(database.loadFile("", fixture).size(), 0);
    const AppDeviceServices services(database, nullptr);
    const int defaultHint = ConnectModesModel::DefaultHint.load();

    // "terminal" requires a baud, which makes it undetectable whatever its
    // entry says; the others leave it to detection.
    EXPECT_EQ(services.connectModeBaudDetectable(DeviceKind::Terminal), std::optional<bool>(false));
    EXPECT_EQ(services.connectModeBaudDetectable(DeviceKind::Any), std::optional<bool>(true));
    EXPECT_EQ(services.connectModeBaudDetectable(DeviceKind::Nimb | DeviceKind::T3), std::optional<bool>(true));
    // Hints match exactly: no mode is for T3 alone.
    EXPECT_EQ(services.connectModeBaudDetectable(DeviceKind::T3), std::nullopt);
    EXPECT_EQ(services.connectModeBaudDetectable(0), std::nullopt);

    // An entry added later counts from the next question on.
    kest::Value mode = kest::Value::makeMap();
    mode.set(kest::Value::fromStatic("text"), QtValue::fromString(QStringLiteral("T3")), false);
    mode.set(kest::Value::fromStatic("hint"), QtValue::fromString(QStringLiteral("t3")), false);
    mode.set(kest::Value::fromStatic("baudDetectable"), kest::Value(false), false);
    database.add("", "connectMode.t3only", {}, mode);
    EXPECT_EQ(services.connectModeBaudDetectable(DeviceKind::T3), std::optional<bool>(false));
    ConnectModesModel::DefaultHint.store(defaultHint);
}

TEST(AppDeviceServices, TheDefaultsStandInWhenNothingIsInstalled)
{
    DeviceServices& defaults = DeviceServices::current();
    kest::Value out = kest::Value(true);
    EXPECT_FALSE(defaults.tagDB().lookup("", "parameters.Freq", {}, out));
    EXPECT_TRUE(out.toBool(false)) << "untouched";
    EXPECT_EQ(defaults.packSegment(QStringLiteral("devtest")), QString());
    defaults.setPreference(QStringLiteral("app.logComms"), true);
    EXPECT_FALSE(defaults.preference(QStringLiteral("app.logComms")).isValid());
    EXPECT_EQ(defaults.connectModeBaudDetectable(DeviceKind::Any), std::nullopt);
}

TEST(AppDeviceServices, AnApplicationTakesOnlyItsOwnServicesAway)
{
    TagDB database;
    AppDeviceServices mine(database, nullptr);
    DeviceServices::install(&mine);
    {
        Application application; // never started: it installed nothing
    }
    EXPECT_EQ(&DeviceServices::current(), &mine);
    EXPECT_FALSE(DeviceServices::withdraw(nullptr));
    EXPECT_TRUE(DeviceServices::withdraw(&mine));
    EXPECT_FALSE(DeviceServices::withdraw(&mine));
    EXPECT_NE(&DeviceServices::current(), &mine);
}

} // namespace
