/*
 * Checks how the DeviceInfo of a Session turns a device record map into text fields and change
 * signals. A first full record signals available, then each field, then anyInfo. Repeating a
 * record signals nothing, and a changed entry signals only its own field plus anyInfo. Entries
 * that are not strings read as empty. An empty map clears the fields, and a non-map clears
 * availability.
 */
#include "session/DeviceInfo.h"
#include "session/Session.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

// Collects the change signals of a DeviceInfo by name, in the order they come.
QStringList* recordSignals(DeviceInfo* info, QStringList* order)
{
    // Each argument-less change signal is paired with a short name so that one loop can connect
    // them all. The order of this table is not the order of emission, which the tests check.
    const std::pair<void (DeviceInfo::*)(), const char*> all[] = {
        {&DeviceInfo::addressChanged, "address"},
        {&DeviceInfo::appChanged, "app"},
        {&DeviceInfo::authModeChanged, "authMode"},
        {&DeviceInfo::firmwareChanged, "firmware"},
        {&DeviceInfo::hasTimeSeriesChanged, "hasTimeSeries"},
        {&DeviceInfo::hwRevChanged, "hwRev"},
        {&DeviceInfo::nameChanged, "name"},
        {&DeviceInfo::partChanged, "part"},
        {&DeviceInfo::platformChanged, "platform"},
        {&DeviceInfo::serialChanged, "serial"},
        {&DeviceInfo::typeChanged, "type"},
        {&DeviceInfo::anyInfoChanged, "anyInfo"},
        {&DeviceInfo::availableChanged, "available"},
    };
    for (const auto& [signal, name] : all)
        QObject::connect(info, signal, info, [order, n = QString::fromLatin1(name)] { order->append(n); });
    return order;
}

kest::Value str(const char* text) { return kest::Value::makeString(text); }

kest::Value record(std::initializer_list<std::pair<const char*, kest::Value>> entries)
{
    kest::Value map = kest::Value::makeMap();
    for (const auto& [key, value] : entries)
        map.set(kest::Value::fromStatic(key), value, false);
    return map;
}

kest::Value fullRecord()
{
    // "swRev" is what firmware reads, and "hasTelemetry" is present here but absent from the
    // record in EntriesThatAreNoTextsReadEmpty, which still reads available.
    return record({{"app", str("app1")},
                   {"authMode", str("factory")},
                   {"hasTimeSeries", kest::Value(true)},
                   {"hwRev", str("B")},
                   {"name", str("Clock")},
                   {"part", str("990-1")},
                   {"platform", str("p2")},
                   {"serial", str("1234")},
                   {"swRev", str("2.1,build 7")},
                   {"type", str("nimb")},
                   {"hasTelemetry", kest::Value(true)}});
}

struct DeviceInfoTest : ::testing::Test {
    // DeviceInfo belongs to the session, so session must be declared before info for the pointer
    // to be set from it.
    Session session{1};
    DeviceInfo* info = session.deviceInfo();
    QStringList order;
};

TEST_F(DeviceInfoTest, AFirstRecordSignalsEveryFieldInOrder)
{
    recordSignals(info, &order);
    info->update(QStringLiteral("COM3"), fullRecord());
    // available comes first and anyInfo last, with firmware (taken from swRev) placed between
    // serial and type.
    EXPECT_EQ(order, (QStringList{"available", "address", "app", "authMode", "hasTimeSeries", "hwRev", "name", "part",
                                  "platform", "serial", "firmware", "type", "anyInfo"}));
    EXPECT_TRUE(info->available());
    EXPECT_EQ(info->address(), QStringLiteral("COM3"));
    EXPECT_EQ(info->app(), QStringLiteral("app1"));
    EXPECT_EQ(info->authMode(), QStringLiteral("factory"));
    EXPECT_TRUE(info->hasTimeSeries());
    EXPECT_EQ(info->hwRev(), QStringLiteral("B"));
    EXPECT_EQ(info->name(), QStringLiteral("Clock"));
    EXPECT_EQ(info->part(), QStringLiteral("990-1"));
    EXPECT_EQ(info->platform(), QStringLiteral("p2"));
    EXPECT_EQ(info->serial(), QStringLiteral("1234"));
    // firmware keeps the whole swRev text, including the part after the comma.
    EXPECT_EQ(info->firmware(), QStringLiteral("2.1,build 7"));
    EXPECT_EQ(info->type(), QStringLiteral("nimb"));
}

TEST_F(DeviceInfoTest, OnlyChangedFieldsSignal)
{
    info->update(QStringLiteral("COM3"), fullRecord());
    // Recording starts only after the first update, so only later changes appear.
    recordSignals(info, &order);

    info->update(QStringLiteral("COM3"), fullRecord()); // nothing changed
    EXPECT_TRUE(order.isEmpty());

    kest::Value changed = fullRecord();
    changed.set(kest::Value::fromStatic("swRev"), str("2.2"), false);
    changed.set(kest::Value::fromStatic("app"), str("app2"), false);
    info->update(QStringLiteral("COM3"), changed);
    // A changed swRev signals as "firmware", and anyInfo is signalled once even though two fields
    // changed.
    EXPECT_EQ(order, (QStringList{"app", "firmware", "anyInfo"}));

    order.clear();
    info->update(QStringLiteral("COM4"), changed);
    // A new address with an unchanged record signals only address and anyInfo.
    EXPECT_EQ(order, (QStringList{"address", "anyInfo"}));
}

TEST_F(DeviceInfoTest, EntriesThatAreNoTextsReadEmpty)
{
    info->update(QStringLiteral("a"), record({{"serial", kest::Value(int32_t(1234))},
                                              {"name", str("N")},
                                              {"hasTimeSeries", kest::Value(int32_t(1))}}));
    EXPECT_TRUE(info->available());
    // A serial given as a number reads as empty, not as "1234".
    EXPECT_EQ(info->serial(), QString());
    EXPECT_EQ(info->name(), QStringLiteral("N"));
    EXPECT_TRUE(info->hasTimeSeries()); // a non-zero number counts as true
}

TEST_F(DeviceInfoTest, AnEmptyMapOrANonMapEmptiesTheView)
{
    info->update(QStringLiteral("COM3"), fullRecord());
    recordSignals(info, &order);
    info->update(QStringLiteral("COM3"), kest::Value::makeMap());
    EXPECT_FALSE(info->available());
    EXPECT_EQ(info->name(), QString());
    EXPECT_FALSE(info->hasTimeSeries());
    // The address is kept, so "address" does not signal, but every field of the record is cleared.
    EXPECT_EQ(order, (QStringList{"available", "app", "authMode", "hasTimeSeries", "hwRev", "name", "part", "platform",
                                  "serial", "firmware", "type", "anyInfo"}));

    // available alone changing is no change of the information.
    info->update(QStringLiteral("COM3"), record({{"hasTelemetry", kest::Value(false)}}));
    order.clear();
    info->update(QStringLiteral("COM3"), str("not a map"));
    // The previous record already left every field empty, so the non-map only turns available off
    // and signals no anyInfo.
    EXPECT_EQ(order, QStringList{"available"});
}

} // namespace
