#include "DeviceTestValues.h"
#include "DevtestEnvironment.h"
#include "IdleInterface.h"

#include "device/DeviceInterface.h"
#include "device/ParameterManager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace devtest;

namespace {

const QDateTime When = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);

ParameterDefinition publicDefinition(const char* name, const kest::Value& value = kest::Value())
{
    ParameterDefinition definition;
    definition.name = name;
    definition.isPrivate = false;
    definition.value = value;
    return definition;
}

// The names and values of one valuesUpdated, by name.
QMap<QString, kest::Value> published(const QList<QVariant>& signal)
{
    QMap<QString, kest::Value> result;
    const QStringList names = signal.at(1).toStringList();
    const QList<QtValue> values = signal.at(2).value<QList<QtValue>>();
    EXPECT_EQ(names.size(), values.size());
    for (qsizetype i = 0; i < names.size() && i < values.size(); ++i)
        result.insert(names.at(i), values.at(i).value());
    return result;
}

TEST(ParameterManager, OnlyIdentifiersAreDefined)
{
    struct Case {
        QString name;
        bool defined;
    };
    const Case cases[] = {
        {QStringLiteral("Freq_Offset2"), true}, {QString(), true}, // the empty name passes
        {QString(64, QLatin1Char('a')), true},  {QStringLiteral("Freq.Offset"), false},
        {QStringLiteral("Freq Offset"), false}, {QString(65, QLatin1Char('a')), false},
        {QStringLiteral("Fr\u00e9q"), false},   {QStringLiteral("a-b"), false},
    };
    for (const Case& c : cases) {
        ParameterManager manager;
        manager.defineParameter(c.name, publicDefinition("x", num(1)));
        EXPECT_EQ(ParameterManager::isValidName(c.name), c.defined) << c.name.toStdString();
        ParameterDefinition found;
        EXPECT_EQ(manager.findParameter(c.name, found), c.defined) << c.name.toStdString();
        EXPECT_EQ(manager.parameters().size(), c.defined ? 1 : 0);
        // An undefined name behaves as any unknown one.
        EXPECT_EQ(manager.setValue(c.name, num(2)), c.defined);
        EXPECT_TRUE(same(manager.value(c.name, str("fallback")), c.defined ? num(2) : str("fallback")));
    }
}

TEST(ParameterManager, TheRecordDefaultsToNineEntries)
{
    ParameterManager manager;
    const kest::Value defaults = map({
        {"type", str("Unknown")},
        {"name", str("Unknown Device")},
        {"app", str("Unknown")},
        {"platform", str("Unknown")},
        {"swRev", str("Unknown")},
        {"hwRev", str("Unknown")},
        {"serial", str("")},
        {"part", str("")},
        {"hasTimeSeries", kest::Value(false)},
    });
    EXPECT_TRUE(same(manager.deviceInfo(), defaults)) << text(manager.deviceInfo());
    EXPECT_EQ(manager.deviceInfo().size(), 9);

    // A record that is no map counts as none.
    manager.setDeviceInfo(str("nimb"));
    EXPECT_TRUE(same(manager.deviceInfo(), defaults));

    // A record is taken as it is: what it leaves out stays out.
    const kest::Value record = map({{"type", str("devtest")}, {"name", str("Test Unit")}, {"serial", str("S1")}});
    QSignalSpy changed(&manager, &ParameterManager::deviceInfoChanged);
    manager.setDeviceInfo(record);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(same(manager.deviceInfo(), record));
    EXPECT_FALSE(manager.deviceInfo().contains(str("part")));

    // The answer is a copy: changing it leaves the record alone.
    kest::Value answer = manager.deviceInfo();
    answer.set(str("part"), str("P-1"), false);
    EXPECT_FALSE(manager.deviceInfo().contains(str("part")));
    // And so is what was stored: the caller's map may change afterwards.
    kest::Value callers = record;
    callers.set(str("hwRev"), str("B"), false);
    EXPECT_FALSE(manager.deviceInfo().contains(str("hwRev")));
}

TEST(ParameterManager, SetDeviceInfoValueStartsARecordOfItsOwn)
{
    ParameterManager manager;
    QSignalSpy changed(&manager, &ParameterManager::deviceInfoChanged);
    manager.setDeviceInfoValue(QStringLiteral("serial"), str("SN9"));
    ASSERT_EQ(changed.count(), 1);
    const kest::Value only = map({{"serial", str("SN9")}});
    EXPECT_TRUE(same(manager.deviceInfo(), only)) << text(manager.deviceInfo());
    EXPECT_TRUE(same(changed.at(0).at(0).value<QtValue>().value(), only));

    // Null removes the key, and still tells.
    manager.setDeviceInfoValue(QStringLiteral("serial"), kest::Value());
    ASSERT_EQ(changed.count(), 2);
    EXPECT_TRUE(same(manager.deviceInfo(), map({})));
    EXPECT_TRUE(same(changed.at(1).at(0).value<QtValue>().value(), map({})));
}

TEST(ParameterManager, ChangesArePublishedOnceAndAlways)
{
    ParameterManager manager;
    manager.defineParameter(QStringLiteral("Freq"), publicDefinition("Freq"));
    manager.defineParameter(QStringLiteral("Temp"), publicDefinition("Temp", num(20)));
    ParameterDefinition secret = publicDefinition("Trim");
    secret.isPrivate = true;
    manager.defineParameter(QStringLiteral("Trim"), secret);
    QSignalSpy updates(&manager, &ParameterManager::valuesUpdated);

    EXPECT_TRUE(manager.setValue(QStringLiteral("Freq"), quantity(10, "[Hz]")));
    EXPECT_FALSE(manager.setValue(QStringLiteral("Temp"), kest::Value::fromDouble(20.0))) << "equal to 20";
    EXPECT_TRUE(manager.setValue(QStringLiteral("Trim"), num(7)));
    EXPECT_FALSE(manager.setValue(QStringLiteral("Nope"), num(1)));
    EXPECT_TRUE(same(manager.value(QStringLiteral("Trim")), num(7))) << "private values can be read";
    EXPECT_EQ(updates.count(), 0) << "setValue emits nothing";

    manager.publishChanged(When);
    ASSERT_EQ(updates.count(), 1);
    EXPECT_EQ(updates.at(0).at(0).toDateTime(), When);
    const QMap<QString, kest::Value> first = published(updates.at(0));
    EXPECT_EQ(first.keys(), QStringList{QStringLiteral("Freq")});
    EXPECT_TRUE(same(first.value(QStringLiteral("Freq")), quantity(10, "[Hz]")));

    // Nothing changed since: still a signal, with two empty lists.
    manager.publishChanged(When);
    ASSERT_EQ(updates.count(), 2);
    EXPECT_TRUE(updates.at(1).at(1).toStringList().isEmpty());
    EXPECT_TRUE(updates.at(1).at(2).value<QList<QtValue>>().isEmpty());

    // A definition that went away after its change is published as null.
    manager.setValue(QStringLiteral("Temp"), num(21));
    manager.clear();
    manager.publishChanged(When);
    EXPECT_TRUE(published(updates.at(2)).isEmpty()) << "clear forgets the changes";
}

TEST(ParameterManager, PublishAllListsEveryPublicParameterInNameOrder)
{
    ParameterManager manager;
    for (const char* name : {"b", "a", "B", "c"})
        manager.defineParameter(QString::fromLatin1(name), publicDefinition(name, str(name)));
    ParameterDefinition secret = publicDefinition("hidden", num(1));
    secret.isPrivate = true;
    manager.defineParameter(QStringLiteral("hidden"), secret);
    manager.setValue(QStringLiteral("a"), str("changed"));
    manager.setValue(QStringLiteral("hidden"), num(2));

    QSignalSpy updates(&manager, &ParameterManager::valuesUpdated);
    manager.publishAll(When);
    ASSERT_EQ(updates.count(), 1);
    EXPECT_EQ(updates.at(0).at(1).toStringList(), (QStringList{"B", "a", "b", "c"}));
    EXPECT_TRUE(same(published(updates.at(0)).value(QStringLiteral("a")), str("changed")));

    // publishAll has taken the pending change along.
    manager.publishChanged(When);
    ASSERT_EQ(updates.count(), 2);
    EXPECT_TRUE(updates.at(1).at(1).toStringList().isEmpty());
    EXPECT_TRUE(updates.at(1).at(2).value<QList<QtValue>>().isEmpty());

    // The list of definitions: the same names, values left out.
    QStringList names;
    for (const ParameterDefinition& definition : manager.parameters()) {
        names.append(QString::fromUtf8(definition.name));
        EXPECT_TRUE(definition.value.isNull());
    }
    EXPECT_EQ(names, (QStringList{"B", "a", "b", "c"}));
}

TEST(ParameterManager, PublishedValuesAreCopies)
{
    ParameterManager manager;
    manager.defineParameter(QStringLiteral("List"), publicDefinition("List"));
    kest::Value list = kest::Value::makeList(2);
    list.append(num(1), false);
    manager.setValue(QStringLiteral("List"), list);
    list.append(num(2), false); // the caller's list, after the fact
    EXPECT_EQ(manager.value(QStringLiteral("List")).size(), 1);

    QSignalSpy updates(&manager, &ParameterManager::valuesUpdated);
    manager.publishAll(When);
    ASSERT_EQ(updates.count(), 1);
    kest::Value sent = updates.at(0).at(2).value<QList<QtValue>>().at(0).value();
    sent.append(num(3), false); // a receiver's change
    EXPECT_EQ(manager.value(QStringLiteral("List")).size(), 1);
}

TEST(ParameterManager, RedefiningResetsTheValueSilently)
{
    ParameterManager manager;
    QSignalSpy updates(&manager, &ParameterManager::valuesUpdated);
    QSignalSpy info(&manager, &ParameterManager::deviceInfoChanged);
    manager.defineParameter(QStringLiteral("Freq"), publicDefinition("Freq"));
    manager.setValue(QStringLiteral("Freq"), num(5));

    manager.defineParameter(QStringLiteral("Freq"), publicDefinition("Freq", num(9)));
    EXPECT_TRUE(same(manager.value(QStringLiteral("Freq")), num(9)));
    manager.defineParameter(QStringLiteral("Freq"), publicDefinition("Freq"));
    EXPECT_TRUE(manager.value(QStringLiteral("Freq"), str("fallback")).isNull()) << "a fresh definition holds null";
    EXPECT_EQ(updates.count(), 0);
    EXPECT_EQ(info.count(), 0);
}

TEST(ParameterManager, ResetForgetsTheRecordAndClearKeepsIt)
{
    IdleInterface idle;
    DeviceInterface* interface = &idle;
    ParameterManager manager;
    manager.reset(interface);
    EXPECT_EQ(manager.interface(), interface);
    manager.defineParameter(QStringLiteral("Freq"), publicDefinition("Freq"));
    manager.setDeviceInfo(map({{"type", str("devtest")}}));

    manager.clear();
    EXPECT_EQ(manager.interface(), nullptr);
    EXPECT_TRUE(manager.parameters().isEmpty());
    EXPECT_TRUE(same(manager.deviceInfo(), map({{"type", str("devtest")}})));

    manager.reset(interface);
    EXPECT_EQ(manager.deviceInfo().size(), 9) << "the defaults again";
}

// ---- definitions from the device test pack's descriptors ----

struct DescriptorCase {
    const char* name;
    const char* app;
    bool factory;
    bool readonly;
    bool isPrivate;
    bool timeSeries;
    int valueType;
    kest::Value archetype;
    kest::Value displayUnits;
    const char* format;
};

TEST(ParameterDescriptors, DefinitionsFollowTheDescriptorRules)
{
    DevtestEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    const kest::Value hz = quantity(0, "[Hz]");
    const kest::Value degrees = quantity(0, "[dC]");
    const DescriptorCase cases[] = {
        {"Freq", "main", false, false, false, true, 4, hz, quantity(0, "[kHz]"), "%f.6[kHz]"},
        // No "readonly": read-only. No "displayUnits": the archetype's.
        {"Temp", "main", false, true, false, true, 4, degrees, degrees, "%f.2[dC]"},
        {"Temp", "main", true, false, false, true, 4, degrees, degrees, "%f.2[dC]"},
        {"Mode", "main", false, false, false, false, 3, kest::Value(), kest::Value(), ""},
        {"Trim", "main", false, false, true, false, 3, kest::Value(), kest::Value(), ""},
        // Every entry of the wrong kind.
        {"Label", "main", false, true, false, false, 6, kest::Value(), kest::Value(), ""},
        {"Freq", "alt", false, true, false, true, 4, hz, hz, "%f.1[MHz]"},
        {"Cal", "main", true, false, false, false, 3, kest::Value(), kest::Value(), ""},
        {"Rail6", "any", true, true, false, true, 4, quantity(0, "[V]"), quantity(0, "[V]"), "%f.3[V]"},
    };
    for (const DescriptorCase& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const kest::Value descriptor = DeviceInterface::parameterDescriptor(name, QStringLiteral("devtest"),
                                                                            QString::fromLatin1(c.app), c.factory);
        ASSERT_TRUE(descriptor.isMap()) << c.name;
        const ParameterDefinition d = ParameterDefinition::fromDescriptor(c.name, descriptor);
        const std::string label = std::string(c.name) + " " + c.app + (c.factory ? " factory" : "");
        EXPECT_EQ(d.name, QByteArray(c.name)) << label;
        EXPECT_EQ(d.readonly, c.readonly) << label;
        EXPECT_EQ(d.isPrivate, c.isPrivate) << label;
        EXPECT_EQ(d.timeSeries, c.timeSeries) << label;
        EXPECT_EQ(d.valueType, c.valueType) << label;
        EXPECT_TRUE(same(d.archetype, c.archetype)) << label << ": " << text(d.archetype);
        EXPECT_TRUE(same(d.displayUnits, c.displayUnits)) << label << ": " << text(d.displayUnits);
        EXPECT_EQ(d.format, QString::fromUtf8(c.format)) << label;
        EXPECT_TRUE(d.value.isNull()) << label;
    }
}

TEST(ParameterDescriptors, DescriptorsComeFromThePackOfTheDeviceType)
{
    DevtestEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    const QString devtest = QStringLiteral("devtest");
    // Factory-only descriptors need the factory tag.
    EXPECT_TRUE(DeviceInterface::parameterDescriptor(QStringLiteral("Cal"), devtest, "main", false).isNull());
    EXPECT_TRUE(DeviceInterface::parameterDescriptor(QStringLiteral("Cal"), devtest, "main", true).isMap());
    // Other device types, and names nobody describes, have none.
    EXPECT_TRUE(DeviceInterface::parameterDescriptor(QStringLiteral("Freq"), "pollfast", "main", false).isNull());
    EXPECT_TRUE(DeviceInterface::parameterDescriptor(QStringLiteral("Freq"), "abc1", "main", false).isNull());
    EXPECT_TRUE(DeviceInterface::parameterDescriptor(QStringLiteral("Nothing"), devtest, "main", false).isNull());

    // The pack's descriptors of one device, defined as a family would.
    ParameterManager manager;
    for (const char* name :
         {"Freq", "Temp", "Mode", "Trim", "Label", "Rail1", "Rail2", "Rail3", "Rail4", "Rail5", "Rail6"}) {
        const kest::Value descriptor = DeviceInterface::parameterDescriptor(name, devtest, "main", false);
        ASSERT_TRUE(descriptor.isMap()) << name;
        manager.defineParameter(QString::fromLatin1(name), ParameterDefinition::fromDescriptor(name, descriptor));
    }
    QStringList names;
    for (const ParameterDefinition& definition : manager.parameters())
        names.append(QString::fromUtf8(definition.name));
    EXPECT_EQ(names,
              (QStringList{"Freq", "Label", "Mode", "Rail1", "Rail2", "Rail3", "Rail4", "Rail5", "Rail6", "Temp"}))
        << "the private Trim is not listed";
}

TEST(ParameterDescriptors, WithoutServicesThereAreNoDescriptors)
{
    EXPECT_TRUE(DeviceInterface::parameterDescriptor(QStringLiteral("Freq"), "devtest", "main", false).isNull());
    const ParameterDefinition none = ParameterDefinition::fromDescriptor("Freq", kest::Value());
    EXPECT_TRUE(none.readonly);
    EXPECT_FALSE(none.isPrivate);
    EXPECT_EQ(none.valueType, 0);
}

} // namespace
