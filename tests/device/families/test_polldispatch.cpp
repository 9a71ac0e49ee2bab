// The poll and write dispatch of the family interfaces, over a parameter
// manager of its own: group names without regard to case, "?" and the full
// first poll, writes only on a real change, and the typed store.

#include "DeviceTestValues.h"

#include "device/ParameterManager.h"
#include "device/families/PollDispatch.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using devtest::num;
using devtest::quantity;
using devtest::same;
using devtest::str;
using devtest::text;

const QDateTime kWhen = QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone::utc());

ParameterDefinition definition(const kest::Value& archetype)
{
    ParameterDefinition d;
    d.isPrivate = false;
    d.readonly = false;
    d.valueType = archetype.type();
    if (archetype.isVector())
        d.archetype = archetype;
    return d;
}

class PollDispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parameters.defineParameter("Flag", definition(kest::Value(false)));
        parameters.defineParameter("Count", definition(num(0)));
        parameters.defineParameter("Label", definition(str("")));
        parameters.defineParameter("Freq", definition(quantity(1, "[Hz]")));
    }

    ParameterManager parameters;
    PollDispatch dispatch;
};

TEST_F(PollDispatchTest, GroupsAreFoundWithoutRegardToCase)
{
    QStringList ran;
    dispatch.registerPollHandler("Status", [&] {
        ran << "status";
        return true;
    });
    dispatch.registerPollHandler("time", [&] {
        ran << "time";
        return false;
    });
    EXPECT_TRUE(dispatch.runPollGroup("STATUS"));
    EXPECT_FALSE(dispatch.runPollGroup("Time"));
    EXPECT_FALSE(dispatch.runPollGroup("nothing"));
    EXPECT_EQ(ran, QStringList({"status", "time"}));

    // A later registration of the same name replaces the first.
    dispatch.registerPollHandler("STATUS", [&] {
        ran << "second";
        return true;
    });
    dispatch.runPollGroup("status");
    EXPECT_EQ(ran.last(), "second");
    EXPECT_TRUE(dispatch.hasPollGroup("sTaTuS"));
}

TEST_F(PollDispatchTest, QuestionMarkRunsTheFirstPollOnceAndRepublishesEverything)
{
    int firstPolls = 0;
    dispatch.registerPollHandler("", [&] {
        ++firstPolls;
        return parameters.setValue("Count", num(7));
    });
    QSignalSpy updates(&parameters, &ParameterManager::valuesUpdated);

    dispatch.poll("?", false, parameters, kWhen);
    EXPECT_EQ(firstPolls, 1);
    ASSERT_EQ(updates.size(), 1);
    // Every public parameter, in name order, whether it changed or not.
    EXPECT_EQ(updates.at(0).at(1).toStringList(), QStringList({"Count", "Flag", "Freq", "Label"}));
    EXPECT_EQ(updates.at(0).at(0).toDateTime(), kWhen);

    dispatch.poll("?", true, parameters, kWhen);
    EXPECT_EQ(firstPolls, 1);
    ASSERT_EQ(updates.size(), 2);
    EXPECT_EQ(updates.at(1).at(1).toStringList().size(), 4);
}

TEST_F(PollDispatchTest, ANamedGroupPublishesOnlyTheChanges)
{
    dispatch.registerPollHandler("telemetry", [&] { return parameters.setValue("Label", str("on")); });
    QSignalSpy updates(&parameters, &ParameterManager::valuesUpdated);
    dispatch.poll("Telemetry", false, parameters, kWhen);
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates.at(0).at(1).toStringList(), QStringList({"Label"}));

    // An unknown group runs nothing and still publishes (nothing).
    dispatch.poll("unknown", false, parameters, kWhen);
    ASSERT_EQ(updates.size(), 2);
    EXPECT_TRUE(updates.at(1).at(1).toStringList().isEmpty());
}

TEST_F(PollDispatchTest, WritesReachTheHandlerOnlyForARealChange)
{
    QList<kest::Value> calls;
    dispatch.registerSetValueHandler(
        "Count", [&](const QByteArray& name, const kest::Value& requested, const kest::Value& current) {
            EXPECT_EQ(name, "Count");
            calls << requested << current;
            parameters.setValue("Count", requested);
            return kest::Value::makeError(83, "refused");
        });
    parameters.setValue("Count", num(1));
    QSignalSpy updates(&parameters, &ParameterManager::valuesUpdated);

    // A handler's result, even an error, is what the caller gets.
    const kest::Value result = dispatch.setValue("Count", num(2), parameters, kWhen);
    EXPECT_EQ(result.errorCode(), 83);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(same(calls.at(0), num(2))) << text(calls.at(0));
    EXPECT_TRUE(same(calls.at(1), num(1))) << text(calls.at(1));
    EXPECT_EQ(updates.size(), 1);

    // The same value again: no call, the current value back.
    EXPECT_TRUE(same(dispatch.setValue("Count", num(2), parameters, kWhen), num(2)));
    EXPECT_EQ(calls.size(), 2);
    // No handler: the current value.
    parameters.setValue("Label", str("x"));
    EXPECT_TRUE(same(dispatch.setValue("Label", str("y"), parameters, kWhen), str("x")));
    // Not defined: null. The name is exact.
    EXPECT_TRUE(dispatch.setValue("count", num(3), parameters, kWhen).isNull());
    EXPECT_EQ(calls.size(), 2);
    EXPECT_EQ(updates.size(), 1);
}

TEST_F(PollDispatchTest, TheTypedStoreGivesEachParameterItsKind)
{
    struct Case {
        const char* name;
        kest::Value read;
        bool stored;
        kest::Value expected;
    };
    const Case cases[] = {
        {"Flag", num(1), true, kest::Value(true)},
        {"Flag", num(0), true, kest::Value(false)},
        // A text has no truth: it reads as false.
        {"Flag", str("1"), false, kest::Value(false)},
        {"Count", kest::Value::fromDouble(2.5), true, kest::Value::fromDouble(2.5)},
        // A number of another kind is dropped.
        {"Count", str("3"), false, kest::Value::fromDouble(2.5)},
        // A plain number takes the archetype's unit.
        {"Freq", kest::Value::fromDouble(5e6), true, quantity(5e6, "[Hz]")},
        {"Freq", str("5"), false, quantity(5e6, "[Hz]")},
        {"Label", str("OK"), true, str("OK")},
        {"Label", num(4), false, str("OK")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PollDispatch::publishValue(parameters, c.name, c.read), c.stored) << c.name << " " << text(c.read);
        EXPECT_TRUE(same(parameters.value(c.name), c.expected)) << c.name << ": " << text(parameters.value(c.name));
    }
    EXPECT_FALSE(PollDispatch::publishValue(parameters, "Missing", num(1)));
}

} // namespace
