// A simulated chip-scale clock initialised with the device test pack: its
// telemetry header becomes parameters, parameters of its own are read and
// written through templates, polls read what they name, and the sweep
// streams its data as announcements.

#include "DevtestEnvironment.h"
#include "MessageCapture.h"
#include "NimbRig.h"

#include "device/families/NimbParameter.h"
#include "qtvalue/QtValue.h"

#include <gtest/gtest.h>

namespace {

struct NimbTelemetry : ::testing::Test {
    // Starts the unit and initialises the interface over it.
    void open(const QStringList& options = {}, const QByteArray& device = "nimb")
    {
        ASSERT_TRUE(environment.isValid());
        ASSERT_TRUE(rig.start(options, "clock", false, device)) << rig.errorString().toStdString();
        ASSERT_TRUE(rig.attach());
        rig.receivedSinceLastLook();
    }
    NimbInterface& nimb() { return *rig.device(); }
    double number(const char* name) { return rig.parameters.value(QString::fromLatin1(name)).toDouble(-1); }
    // A quantity's magnitude in the unit.
    double in(const char* name, const char* unit)
    {
        kest::Unit target;
        if (!kest::Unit::parse(unit, int(qstrlen(unit)), target))
            return -1;
        double out = -1;
        rig.parameters.value(QString::fromLatin1(name)).magnitudeIn(target, &out);
        return out;
    }

    DevtestEnvironment environment;
    NimbRig rig;
};

TEST_F(NimbTelemetry, HeaderColumnsAndDatabaseParametersAreDefined)
{
    ASSERT_NO_FATAL_FAILURE(open());
    const auto& byName = nimb().parametersByName();
    for (const char* name : {"SN", "Ver", "TOD", "Type", "LaserCurrent", "Vcc_mV", "Temp", "Alpha", "Beta",
                             "PpsBaseWidth", "PpsWidth", "Label"})
        EXPECT_TRUE(byName.contains(QString::fromLatin1(name))) << name;
    for (const char* absent : {"LaserI", "Ghost", "Elsewhere"})
        EXPECT_FALSE(byName.contains(QString::fromLatin1(absent))) << absent;
    // One query gave both; Beta comes in hundredths.
    EXPECT_DOUBLE_EQ(number("Alpha"), 1.5);
    EXPECT_DOUBLE_EQ(number("Beta"), 21.5);
    EXPECT_NEAR(in("LaserCurrent", "[mA]"), 1.25, 1e-9);
    EXPECT_NEAR(in("Vcc_mV", "[V]"), 3.301, 1e-9);
    EXPECT_NEAR(number("Temp"), 45.0, 0.1);
    EXPECT_EQ(QtValue::toString(rig.parameters.value("SN")), QStringLiteral("SIM000001"));
}

TEST_F(NimbTelemetry, PulseWidthCountsInBaseWidths)
{
    const struct {
        int base;
        int width;
        double ns;
    } cases[] = {{100, 3, 300}, {50, 4, 200}, {25, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        NimbRig fresh;
        ASSERT_TRUE(fresh.start({"--set", QStringLiteral("pps_base=%1").arg(c.base), "--set",
                                 QStringLiteral("pps_width=%1").arg(c.width)}));
        ASSERT_TRUE(fresh.attach());
        kest::Unit ns;
        ASSERT_TRUE(kest::Unit::parse("[ns]", 4, ns));
        double width = -1;
        ASSERT_TRUE(fresh.parameters.value("PpsWidth").magnitudeIn(ns, &width));
        EXPECT_NEAR(width, c.ns, 1e-9);
        // Writing goes back in base widths.
        const kest::Value written =
            fresh.device()->setValue(QStringLiteral("PpsWidth"), kest::Value::makeVector(c.base * 7.0, ns));
        EXPECT_TRUE(fresh.receivedSinceLastLook().contains("!WW7\r\n"));
        ASSERT_TRUE(written.magnitudeIn(ns, &width));
        EXPECT_NEAR(width, c.base * 7.0, 1e-9);
    }
}

TEST_F(NimbTelemetry, BadHeaderOrValuesDefineNothing)
{
    const struct {
        const char* header;
        const char* values;
        const char* logged;
    } cases[] = {
        {"A,B,C,D,E", "1,2,3,4", "NIMB headers/values mismatch"},
        {"?", "1,2", "Failed to query NIMB headers"},
        {"A,B", "?", "Failed to query NIMB telemetry"},
        {"?", "?", "Failed to query NIMB headers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        NimbRig fresh;
        ASSERT_TRUE(fresh.start({"--set", QStringLiteral("header_text=%1").arg(QLatin1String(c.header)), "--set",
                                 QStringLiteral("telemetry_text=%1").arg(QLatin1String(c.values))}));
        ASSERT_TRUE(fresh.attach());
        EXPECT_EQ(fresh.loggedCount(QString::fromLatin1(c.logged)), 1);
        EXPECT_TRUE(fresh.device()->parametersByName().isEmpty());
        EXPECT_TRUE(fresh.parameters.parameters().isEmpty());
        const QByteArray sent = fresh.receivedSinceLastLook();
        // The version read asks once; a refused request is tried three times.
        if (QByteArray(c.header) == "?") {
            EXPECT_EQ(sent.count("!6\r\n"), 4);
        }
    }
}

TEST_F(NimbTelemetry, WriteLogsTrafficAndReturnsTheCapturedValue)
{
    ASSERT_NO_FATAL_FAILURE(open());
    const struct {
        const char* name;
        double value;
        const char* frame;
        const char* reply;
        double alpha;
        double beta;
    } cases[] = {
        {"Alpha", 2.25, "!QA2250", "Q=2.25,2150", 2.25, 21.5},
        {"Beta", 30.5, "!QB3050", "Q=2.25,3050", 2.25, 30.5},
        {"Alpha", 0.0014, "!QA1", "Q=0.001,3050", 0.001, 30.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        rig.logged.clear();
        const kest::Value result = nimb().setValue(QString::fromLatin1(c.name), kest::Value::fromDouble(c.value));
        EXPECT_EQ(rig.receivedSinceLastLook(), QByteArray(c.frame) + "\r\n");
        EXPECT_EQ(rig.loggedCount(QStringLiteral("[nimb] << %1").arg(QLatin1String(c.frame))), 1);
        EXPECT_EQ(rig.loggedCount(QStringLiteral("[nimb] >> %1").arg(QLatin1String(c.reply))), 1);
        EXPECT_DOUBLE_EQ(result.toDouble(-1), QByteArray(c.name) == "Alpha" ? c.alpha : c.beta);
        EXPECT_DOUBLE_EQ(number("Alpha"), c.alpha);
        EXPECT_DOUBLE_EQ(number("Beta"), c.beta);
    }
}

TEST_F(NimbTelemetry, RefusedWritesReturnTheOldValueAndWarn)
{
    ASSERT_NO_FATAL_FAILURE(open({"--set", "answer.QA2250=NOPE", "--set", "answer.QA3000=?"}));
    const struct {
        double value;
        const char* warning;
    } cases[] = {
        {2.25, "NIMB command 'QA2250' failed => Response 'NOPE' did not match 'Q=%Alpha%,%Beta/100%'"},
        {3.0, "NIMB command 'QA3000' failed => [error 1: Invalid command]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        MessageCapture capture;
        const kest::Value result = nimb().setValue(QStringLiteral("Alpha"), kest::Value::fromDouble(c.value));
        EXPECT_DOUBLE_EQ(result.toDouble(-1), 1.5);
        EXPECT_DOUBLE_EQ(number("Alpha"), 1.5);
        EXPECT_EQ(capture.texts(QtWarningMsg), QStringList{QString::fromLatin1(c.warning)});
    }
}

TEST_F(NimbTelemetry, TextThatWouldAddARequestSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(open());
    const struct {
        const char* text;
        const char* warning; // empty: sent
    } cases[] = {
        {"a\r\n!QA9", "NIMB command 'LBL a<CR><LF>!QA9' failed => [error 1: Invalid command]"},
        {"a!b", "NIMB command 'LBL a!b' failed => [error 1: Invalid command]"},
        {"a*5e", "NIMB command 'LBL a*5e' failed => [error 1: Invalid command]"},
        {"tab\there", "NIMB command 'LBL tab<TAB>here' failed => [error 1: Invalid command]"},
        {"hello there", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MessageCapture capture;
        const kest::Value before = rig.parameters.value("Label");
        const kest::Value result = nimb().setValue(QStringLiteral("Label"), QtValue::fromByteArray(c.text));
        const QByteArray sent = rig.receivedSinceLastLook();
        if (*c.warning) {
            EXPECT_TRUE(sent.isEmpty()) << sent.toStdString();
            EXPECT_EQ(capture.texts(QtWarningMsg), QStringList{QString::fromLatin1(c.warning)});
        } else {
            EXPECT_EQ(sent, "!LBL " + QByteArray(c.text) + "\r\n");
            EXPECT_TRUE(capture.texts(QtWarningMsg).isEmpty());
        }
        EXPECT_EQ(result.type(), before.type());
    }
}

TEST_F(NimbTelemetry, UnknownPrivateAndReadOnlyParametersSendNothing)
{
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_TRUE(nimb().setValue(QStringLiteral("NoSuch"), kest::Value::fromDouble(1)).isNull());
    EXPECT_TRUE(nimb().setValue(QStringLiteral("SN"), QtValue::fromByteArray("X")).isNull()); // a private text
    EXPECT_DOUBLE_EQ(nimb().setValue(QStringLiteral("TOD"), kest::Value::fromDouble(5)).toDouble(-1), number("TOD"));
    EXPECT_TRUE(rig.receivedSinceLastLook().isEmpty());
}

TEST_F(NimbTelemetry, PollGroupsReadWhatTheyName)
{
    ASSERT_NO_FATAL_FAILURE(open());
    QStringList published;
    QObject::connect(&rig.parameters, &ParameterManager::valuesUpdated, &rig.parameters,
                     [&](const QDateTime&, const QStringList& names, const QList<QtValue>&) { published = names; });
    ASSERT_TRUE(rig.set("alpha", 4.0));
    const double tod = number("TOD");
    nimb().poll(QStringLiteral("Telemetry,Alpha"));
    EXPECT_EQ(rig.receivedSinceLastLook(), QByteArray("!^\r\n!Q?\r\n"));
    EXPECT_DOUBLE_EQ(number("Alpha"), 4.0);
    EXPECT_GT(number("TOD"), tod);
    EXPECT_TRUE(published.contains(QStringLiteral("Alpha")));
    EXPECT_TRUE(published.contains(QStringLiteral("TOD")));
    EXPECT_FALSE(published.contains(QStringLiteral("Beta"))); // unchanged

    published = {QStringLiteral("none yet")};
    nimb().poll(QStringLiteral("?"));
    EXPECT_TRUE(rig.receivedSinceLastLook().isEmpty());
    EXPECT_TRUE(published.contains(QStringLiteral("Beta")));
    EXPECT_TRUE(published.contains(QStringLiteral("Alpha")));

    for (const char* group : {"telemetry", "NoSuch", ","}) {
        published = {QStringLiteral("none yet")};
        nimb().poll(QString::fromLatin1(group));
        EXPECT_TRUE(rig.receivedSinceLastLook().isEmpty()) << group;
        EXPECT_TRUE(published.isEmpty()) << group;
    }
}

TEST_F(NimbTelemetry, SweepArgumentsAreChecked)
{
    ASSERT_NO_FATAL_FAILURE(open());
    const struct {
        QList<QVariant> arguments;
        const char* error;
    } cases[] = {
        {{100}, "44 Invalid args"},
        {{100, 0}, "44 Invalid step count"},
        {{-1, 5}, "44 Invalid width"},
        {{"wide", 5}, "44 Invalid width"},
        {{100, "many"}, "44 Invalid step count"},
        {{100, 5, "x"}, "44 Invalid offset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(errorText(nimb().metaCommand("sweepuwf", c.arguments)), QString::fromLatin1(c.error));
        EXPECT_TRUE(rig.receivedSinceLastLook().isEmpty());
    }
}

TEST_F(NimbTelemetry, OlderSweepStreamsAnnouncedLinesAndRestoresTheMode)
{
    ASSERT_NO_FATAL_FAILURE(open());
    const kest::Value result = nimb().metaCommand("sweepuwf", {100, 4});
    EXPECT_EQ(QtValue::toString(result), QStringLiteral("Signal,Index,OffsetHz=-50,WidthHz=100,nPoints=2778"));
    EXPECT_EQ(rig.announcements, (QList<QByteArray>{"0.500,0", "0.510,1", "0.520,2", "0.530,3", "/u"}));
    EXPECT_EQ(rig.receivedSinceLastLook(), QByteArray("!MV\r\n!yS100\r\n!Mv\r\n"));
    ASSERT_TRUE(rig.control(QJsonObject{{"cmd", "state"}}));
    const auto state = rig.sim.waitForEvent(QStringLiteral("state"), 2000);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->value("state").toObject().value("mode").toInt() & 0x2000000, 0);
}

TEST_F(NimbTelemetry, NewerFirmwareSweepsWithOneRequest)
{
    const struct {
        bool hasU;
        QList<QVariant> arguments;
        const char* sent;
        const char* result;
    } cases[] = {
        {true, {100, 5}, "!u100,5\r\n", "Sweep 100,5"},
        {true, {100, 5, -20}, "!u100,5,-20\r\n", "Sweep 100,5,-20"},
        // Without "u" the older stream runs, without the mode bit.
        {false, {60, 5}, "!u60,5\r\n!yS60\r\n", "Signal,Index,OffsetHz=-30,WidthHz=60,nPoints=2778"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        NimbRig fresh;
        ASSERT_TRUE(fresh.start({"--preset", "v5", "--set", c.hasU ? "sweep_u=true" : "sweep_u=false"}, "clock", false,
                                "nimbb"));
        ASSERT_TRUE(fresh.attach());
        fresh.receivedSinceLastLook();
        const kest::Value result = fresh.device()->metaCommand("sweepuwf", c.arguments);
        EXPECT_EQ(QtValue::toString(result), QString::fromLatin1(c.result));
        EXPECT_EQ(fresh.receivedSinceLastLook(), QByteArray(c.sent));
    }
}

} // namespace
