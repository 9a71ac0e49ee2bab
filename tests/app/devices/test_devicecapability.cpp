#include "app/devices/DeviceCapability.h"

#include "tests/app/devices/DeviceModelsFixture.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace devicemodels;

namespace {

struct Device {
    QString type;
    QString app;
    QString firmware;
    QString authMode;
};

void setDevice(Session& session, const Device& device)
{
    session.deviceInfo()->update(QStringLiteral("COM3"), deviceRecord({{"type", device.type},
                                                                       {"app", device.app},
                                                                       {"swRev", device.firmware},
                                                                       {"authMode", device.authMode},
                                                                       {"serial", QStringLiteral("0001")}}));
}

// Every signal of the capability in the order it came.
struct SignalLog {
    QStringList entries;

    explicit SignalLog(DeviceCapability* capability)
    {
        QObject::connect(capability, &DeviceCapability::defaultValueChanged, [this] { entries << "defaultValue"; });
        QObject::connect(capability, &DeviceCapability::deviceInfoChanged, [this] { entries << "deviceInfo"; });
        QObject::connect(capability, &DeviceCapability::nameChanged, [this] { entries << "name"; });
        QObject::connect(capability, &DeviceCapability::valueChanged, [this] { entries << "value"; });
    }
    QStringList take() { return std::exchange(entries, {}); }
};

class DeviceCapabilityTest : public ::testing::Test
{
protected:
    Database db;
    Session session{1};
    DeviceCapability capability{&db.packs, nullptr};
};

TEST_F(DeviceCapabilityTest, ValueForTheDevice)
{
    const Device t3{"t3-a", "main", "2.4", "user"};
    struct Case {
        const char* what;
        Device device;
        const char* name;
        QVariant defaultValue;
        QVariant expected;
    };
    const Case cases[] = {
        {"dev and ver", t3, "disciplining.sync", false, true},
        {"ver below the filter", {"t3-a", "main", "2.2", "user"}, "disciplining.sync", true, false},
        {"other device", {"x1", "main", "2.4", "user"}, "disciplining.sync", true, false},
        {"ver ends at the comma", {"t3-a", "main", "2.3,build", "user"}, "versioned", {}, "version 2.3"},
        {"ver without comma", {"t3-a", "main", "2.3", "user"}, "versioned", {}, "version 2.3"},
        {"ver of another version", {"t3-a", "main", "2.30", "user"}, "versioned", {}, "another version"},
        {"no firmware", {"t3-a", "main", "", "user"}, "versioned", {}, "another version"},
        {"factory in capitals", {"t3-a", "main", "2.4", "Factory"}, "access", {}, "factory"},
        {"factory inside the text", {"t3-a", "main", "2.4", "extended,factory"}, "access", {}, "factory"},
        {"not factory", t3, "access", {}, "user"},
        {"app", {"t3-a", "boot", "2.4", "user"}, "byApp", "none", "bootloader"},
        {"app not matched", t3, "byApp", "none", "none"},
        {"a list stays a list", t3, "console.deviceCommandEscapeChars", QString(),
         QVariantList{QStringLiteral("\\"), QStringLiteral("\"")}},
        {"a map", t3, "limits", {}, QVariantMap{{"min", 1}, {"max", 5}}},
        {"the pack's variant first", {"orb-1", "main", "2.4", "user"}, "shared", {}, "orbit pack"},
        {"another pack device", {"orb-7", "", "", ""}, "shared", {}, "orbit pack"},
        {"no pack: default segment", t3, "shared", {}, "default segment, any device"},
        {"an entry only the pack has", {"orb-1", "main", "2.4", "user"}, "orbitOnly", 0, 42},
        {"a pack entry is not seen without the pack", t3, "orbitOnly", 0, 0},
        {"unknown name", t3, "nothing.here", "fallback", "fallback"},
    };
    capability.setDeviceInfo(session.deviceInfo());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setDevice(session, c.device);
        capability.setName(QString::fromLatin1(c.name));
        capability.setDefaultValue(c.defaultValue);
        EXPECT_EQ(capability.value(), c.expected);
        EXPECT_EQ(capability.property("value"), c.expected);
    }
}

TEST_F(DeviceCapabilityTest, TheDefaultWithoutRecordOrName)
{
    setDevice(session, {"t3-a", "main", "2.4", "Factory"});
    capability.setName(QStringLiteral("access"));
    capability.setDefaultValue(7);
    // The entry exists, but nothing tells which device asks.
    EXPECT_EQ(capability.value(), QVariant(7));
    EXPECT_EQ(capability.value().metaType().id(), QMetaType::Int) << "given back as stored";

    capability.setDeviceInfo(session.deviceInfo());
    EXPECT_EQ(capability.value(), QVariant(QStringLiteral("factory")));
    capability.setName(QString());
    EXPECT_EQ(capability.value().metaType().id(), QMetaType::Int);
    EXPECT_EQ(capability.value(), QVariant(7));

    // A default that a lookup falls back to comes back through the value
    // type: an int as a 64-bit integer.
    capability.setName(QStringLiteral("nothing.here"));
    EXPECT_EQ(capability.value(), QVariant(7));
    EXPECT_EQ(capability.value().metaType().id(), QMetaType::LongLong);
}

TEST_F(DeviceCapabilityTest, SignalsOfTheSetters)
{
    SignalLog log(&capability);

    // No record yet: value shows the default.
    capability.setName(QStringLiteral("access"));
    EXPECT_EQ(log.take(), QStringList({"name"}));
    capability.setDefaultValue(QStringLiteral("x"));
    EXPECT_EQ(log.take(), QStringList({"value", "defaultValue"}));

    // A record that is not available (no device yet).
    capability.setDeviceInfo(session.deviceInfo());
    EXPECT_EQ(log.take(), QStringList({"value", "deviceInfo"}));
    ASSERT_FALSE(session.deviceInfo()->available());
    capability.setName(QStringLiteral("versioned"));
    EXPECT_EQ(log.take(), QStringList({"name"}));
    capability.setDefaultValue(QStringLiteral("y"));
    EXPECT_EQ(log.take(), QStringList({"value", "defaultValue"}));

    // The same values and the same record again: nothing.
    capability.setName(QStringLiteral("versioned"));
    capability.setDefaultValue(QStringLiteral("y"));
    capability.setDeviceInfo(session.deviceInfo());
    EXPECT_EQ(log.take(), QStringList());

    // Available: a new name changes the value, a new default does not.
    setDevice(session, {"t3-a", "main", "2.3", "user"});
    EXPECT_EQ(log.take(), QStringList({"value"}));
    capability.setName(QStringLiteral("access"));
    EXPECT_EQ(log.take(), QStringList({"value", "name"}));
    capability.setDefaultValue(QStringLiteral("z"));
    EXPECT_EQ(log.take(), QStringList({"defaultValue"}));

    // Another record: the old one is no longer followed.
    Session other(2);
    capability.setDeviceInfo(other.deviceInfo());
    EXPECT_EQ(log.take(), QStringList({"value", "deviceInfo"}));
    setDevice(session, {"x1", "main", "2.3", "user"});
    EXPECT_EQ(log.take(), QStringList());
    capability.setDeviceInfo(nullptr);
    EXPECT_EQ(log.take(), QStringList({"value", "deviceInfo"}));
    EXPECT_EQ(capability.value(), QVariant(QStringLiteral("z")));
}

// The record announces typeChanged before anyInfoChanged, so a reader that
// follows valueChanged already sees the new device's pack.
TEST_F(DeviceCapabilityTest, ANewDeviceTypeSearchesItsPack)
{
    capability.setName(QStringLiteral("shared"));
    capability.setDeviceInfo(session.deviceInfo());
    QVariantList seen;
    QObject::connect(&capability, &DeviceCapability::valueChanged, [&] { seen << capability.value(); });

    setDevice(session, {"t3-a", "main", "2.4", "user"});
    setDevice(session, {"orb-1", "main", "2.4", "user"});
    setDevice(session, {"t3-b", "main", "2.4", "user"});
    EXPECT_EQ(seen, QVariantList({QStringLiteral("default segment, any device"), QStringLiteral("orbit pack"),
                                  QStringLiteral("default segment, any device")}));
}

TEST_F(DeviceCapabilityTest, WithoutDatabaseGivesTheDefault)
{
    DeviceCapability none(nullptr, nullptr);
    setDevice(session, {"t3-a", "main", "2.4", "Factory"});
    none.setDeviceInfo(session.deviceInfo());
    none.setName(QStringLiteral("access"));
    none.setDefaultValue(QStringLiteral("fallback"));
    EXPECT_EQ(none.value(), QVariant(QStringLiteral("fallback")));
}

// A record deleted while set is simply gone.
TEST_F(DeviceCapabilityTest, ARecordThatGoesAwayLeavesTheDefault)
{
    auto owner = std::make_unique<Session>(3);
    setDevice(*owner, {"t3-a", "main", "2.4", "Factory"});
    capability.setName(QStringLiteral("access"));
    capability.setDefaultValue(QStringLiteral("fallback"));
    capability.setDeviceInfo(owner->deviceInfo());
    EXPECT_EQ(capability.value(), QVariant(QStringLiteral("factory")));
    owner.reset();
    EXPECT_EQ(capability.deviceInfo(), nullptr);
    EXPECT_EQ(capability.value(), QVariant(QStringLiteral("fallback")));
}

} // namespace
