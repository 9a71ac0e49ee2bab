// The poll and setValue dispatch over the registries of poll groups and
// parameter writes, and the typed store of device values.

#include "ProbeTessel3.h"
#include "Tessel3Rig.h"

#include "../DeviceTestValues.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace devtest;

namespace {

// Each test gets a ProbeTessel3 attached to its own ParameterManager, and every valuesUpdated of
// that manager is recorded from construction on.
class Tessel3Dispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.start()) << qPrintable(rig.errorString());
        device = rig.build<ProbeTessel3>();
        manager.reset(device);
        ASSERT_TRUE(device->attach(&manager));
        // Discarding the frames sent while building and attaching leaves the next look empty
        // unless the test itself caused traffic.
        rig.receivedSinceLastLook();
    }

    // The names of each valuesUpdated emitted so far.
    QList<QStringList> published() const
    {
        QList<QStringList> names;
        for (const QList<QVariant>& arguments : updates)
            names.append(arguments.at(1).toStringList());
        return names;
    }

    Tessel3Rig rig;
    ParameterManager manager;
    ProbeTessel3* device = nullptr;
    // Members are built in declaration order, so the manager exists before the spy connects to its
    // signal.
    QSignalSpy updates{&manager, &ParameterManager::valuesUpdated};
};

TEST_F(Tessel3Dispatch, QuestionMarkRunsTheFullPollOnceThenOnlyRepublishes)
{
    // The five parameters of the probe, in the order the full poll publishes them.
    const QStringList all{"Count", "Flag", "Label", "Level", "Rail"};
    device->poll("?");
    EXPECT_EQ(device->fullRuns, 1);
    EXPECT_EQ(rig.receivedSinceLastLook(), S + "A15 12345 1" + E);
    EXPECT_EQ(published(), QList<QStringList>{all});

    updates.clear();
    // Later "?" polls send nothing and do not rerun the full poll. Each still republishes all five
    // names with the values kept from the first run, such as Label "full".
    device->poll("?");
    device->poll("?");
    EXPECT_EQ(device->fullRuns, 1);
    EXPECT_EQ(rig.receivedSinceLastLook(), QByteArray());
    EXPECT_EQ(published(), (QList<QStringList>{all, all}));
    EXPECT_TRUE(same(manager.value("Label"), str("full")));

    // The empty group is no "?": it reads again.
    device->poll("");
    EXPECT_EQ(device->fullRuns, 2);
}

TEST_F(Tessel3Dispatch, GroupNamesIgnoreLetterCase)
{
    for (const char* group : {"Telemetry", "telemetry", "TELEMETRY"})
        device->poll(QString::fromLatin1(group));
    // Group lookup ignores case, so all three spellings ran the telemetry reader, and each run
    // sent one D*2 frame.
    EXPECT_EQ(device->telemetryRuns, 3);
    EXPECT_EQ(rig.receivedSinceLastLook(), (S + "D*2 12345 " + E).repeated(3));
    // Each poll publishes what changed: the count, every time.
    EXPECT_EQ(published(), (QList<QStringList>{{"Count"}, {"Count"}, {"Count"}}));
    EXPECT_TRUE(same(manager.value("Count"), num(3)));

    EXPECT_TRUE(device->runPollGroup("SeCuRiTy"));
    EXPECT_EQ(device->securityRuns, 1);
    // Once the reader is replaced, "telemetry" runs the security reader: telemetryRuns stays at 3
    // while securityRuns goes from 1 to 2, so the group is looked up at each poll.
    device->replaceTelemetryReader();
    device->poll("telemetry");
    EXPECT_EQ(device->telemetryRuns, 3);
    EXPECT_EQ(device->securityRuns, 2);
}

TEST_F(Tessel3Dispatch, AnUnknownGroupRunsNothingAndPublishesNoChanges)
{
    // An unknown group runs no reader and sends nothing. poll still emits one valuesUpdated with
    // empty name and value lists, and runPollGroup reports the group as false.
    device->poll("Spectrum");
    EXPECT_FALSE(device->runPollGroup("spectrum"));
    EXPECT_EQ(device->telemetryRuns + device->fullRuns + device->securityRuns, 0);
    EXPECT_EQ(rig.receivedSinceLastLook(), QByteArray());
    ASSERT_EQ(updates.count(), 1);
    EXPECT_TRUE(updates.at(0).at(1).toStringList().isEmpty());
    EXPECT_TRUE(updates.at(0).at(2).value<QList<QtValue>>().isEmpty());
}

TEST_F(Tessel3Dispatch, WritesReachTheDeviceOnlyThroughAHandlerAndForANewValue)
{
    struct Case {
        const char* name;
        kest::Value requested;
        kest::Value result;
        QByteArray sent;
        int writes;
    };
    // Traced in order: Count starts at 0, so 0 sends nothing. 7 sends one A15 frame ending in 2
    // and returns 7; 7 again is now current and sends nothing. Flag and Label have no write
    // handler and return their current false and empty text, and Missing returns a null value.
    // writes stays at 1 from the second case on.
    const Case cases[] = {
        {"Count", num(0), num(0), "", 0}, // the current value
        {"Count", num(7), num(7), S + "A15 12345 2" + E, 1},
        {"Count", num(7), num(7), "", 1},                       // now current
        {"Flag", kest::Value(true), kest::Value(false), "", 1}, // no handler: the current value
        {"Label", str("x"), str(""), "", 1},
        {"Missing", num(1), kest::Value(), "", 1}, // no such parameter: null
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        updates.clear();
        const kest::Value result = device->setValue(QString::fromLatin1(c.name), c.requested);
        EXPECT_TRUE(sameResult(result, c.result)) << text(result);
        EXPECT_EQ(rig.receivedSinceLastLook(), c.sent);
        EXPECT_EQ(device->writes, c.writes);
        // The changes are published after every write that ran.
        EXPECT_EQ(updates.count(), c.sent.isEmpty() ? 0 : 1);
    }
    // The handler received the name, the requested 7 and the value current before the write, 0.
    EXPECT_EQ(device->lastWrite.name, "Count");
    EXPECT_TRUE(same(device->lastWrite.requested, num(7)));
    EXPECT_TRUE(same(device->lastWrite.current, num(0)));
    EXPECT_TRUE(same(manager.value("Count"), num(7)));
}

TEST_F(Tessel3Dispatch, DeviceValuesTakeTheParameterKind)
{
    struct Case {
        const char* name;
        kest::Value value;
        bool changed;
        kest::Value stored;
    };
    // A number becomes a truth value only for 1 or 0, so 2 and "yes" change nothing. Level takes a
    // double as volts, and Rail's 150 becomes 0.15 V. Count keeps 0 when given text but stores 4.5
    // as given, and Missing stores nothing.
    const Case cases[] = {
        {"Flag", num(1), true, kest::Value(true)},
        {"Flag", num(2), false, kest::Value(true)},
        {"Flag", num(0), true, kest::Value(false)},
        {"Flag", str("yes"), false, kest::Value(false)}, // no truth value
        {"Level", kest::Value::fromDouble(2.5), true, quantity(2.5, "[V]")},
        {"Level", str("2.5"), false, quantity(2.5, "[V]")}, // a text times volts is no quantity
        {"Rail", num(150), true, quantity(0.15, "[V]")},    // in the archetype's steps
        {"Count", str("4"), false, num(0)},                 // wrong kind: dropped
        {"Count", kest::Value::fromDouble(4.5), true, kest::Value::fromDouble(4.5)},
        {"Label", str("abc"), true, str("abc")},
        {"Missing", num(1), false, kest::Value()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // publishValue returns whether the stored value changed.
        EXPECT_EQ(device->publishValue(QString::fromLatin1(c.name), c.value), c.changed);
        EXPECT_TRUE(same(manager.value(QString::fromLatin1(c.name)), c.stored))
            << text(manager.value(QString::fromLatin1(c.name)));
    }
}

TEST_F(Tessel3Dispatch, LabelledTokensPublishTheirNumber)
{
    struct Case {
        bool prefix;
        QByteArray token, label;
        double result;
        kest::Value stored; // in "Level"
    };
    // A token is read as a number after a prefix label or before a suffix label, and an empty
    // label asks for the whole token. On any failure the result is 0 and Level keeps its last
    // value, 12 V after the "12" case. Failures include a different label, no number after the
    // label, a bare label and "nan".
    const Case cases[] = {
        {true, "F-1.5", "F", -1.5, quantity(-1.5, "[V]")},
        {false, "21.25V", "V", 21.25, quantity(21.25, "[V]")},
        {true, "Ct3", "", 0, quantity(21.25, "[V]")}, // the whole token is no number
        {true, "12", "", 12, quantity(12, "[V]")},
        {true, "G7", "F", 0, quantity(12, "[V]")}, // another label
        {false, "7A", "V", 0, quantity(12, "[V]")},
        {true, "Fx1", "F", 0, quantity(12, "[V]")}, // no number after the label
        {true, "F", "F", 0, quantity(12, "[V]")},
        {true, "Fnan", "F", 0, quantity(12, "[V]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token.constData());
        const double result = c.prefix ? device->publishPrefixed("Level", c.token, c.label)
                                       : device->publishSuffixed("Level", c.token, c.label);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(same(manager.value("Level"), c.stored)) << text(manager.value("Level"));
    }
}

} // namespace
