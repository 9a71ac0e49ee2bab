// Tessel3 access control and the factory commands against the simulator:
// which unit field a guarded command carries, that the factory code and
// the password show nowhere but on the wire, and the factory meta commands
// with the microwave sweep and the clock setting.

#include "MessageCapture.h"
#include "Tessel3Unit.h"

#include "../DeviceTestValues.h"

#include "core/value/Status.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace devtest;

namespace {

// The factory code of the device test pack, and a user password.
const QByteArray kFactoryCode = "24680";
const QByteArray kPassword = "01234";

// A "varden" unit that wants the pack's factory code for the codes of its
// list and the sweep, unlock and outlier requests, and the password (while
// its security is on) for those of the password list.
const QStringList kGuardedUnit = {"--set", "factory_code=24680",    "--set", "factory_commands=C05,C09,A24,A04",
                                  "--set", "password_commands=C08", "--set", "password=01234"};

kest::Value error(int code, const char* message) { return kest::Value::makeError(code, message); }

// ---- the unit field of a guarded raw command ----

struct GuardCase {
    const char* what;
    bool factory;
    int security;         // the unit's security state, read before the command
    const char* password; // "connection.password"; null: none
    QByteArray command;   // the raw command text
    QByteArray wire;      // what goes out; empty: nothing
    kest::Value refusal;  // the error when nothing goes out
};

TEST(Tessel3Guard, TheUnitFieldCarriesTheCodeThePasswordOrWhatWasTyped)
{
    const GuardCase cases[] = {
        {"factory code for the data only", true, 1, nullptr, "C05", "C05 24680 09600,8,N,1", {}},
        {"an explicit unit is kept", true, 1, nullptr, "C05 00001 09600,8,N,1", "C05 00001 09600,8,N,1", {}},
        {"password codes take the factory code", true, 1, nullptr, "C08", "C08 24680 x", {}},
        {"a code on no list", true, 1, nullptr, "A14", "A14 00000 x", {}},
        {"password", false, 1, "01234", "C08", "C08 01234 x", {}},
        {"four digits", false, 1, "1234", "C08", "", error(33, "User password required")},
        {"zero", false, 1, "00000", "C08", "", error(33, "User password required")},
        {"not a number", false, 1, "0123a", "C08", "", error(33, "User password required")},
        {"no password", false, 1, nullptr, "C08", "", error(33, "User password required")},
        {"security off", false, 0, "01234", "C08", "C08 00000 x", {}},
        {"not guarded outside factory mode", false, 1, nullptr, "C05", "C05 00000 09600,8,N,1", {}},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.what);
        Tessel3Unit unit;
        QStringList options = kGuardedUnit;
        options << "--set" << QStringLiteral("security=%1").arg(c.security);
        ASSERT_TRUE(unit.open(options, c.factory)) << unit.rig.errorString().toStdString();
        ASSERT_TRUE(unit.device->pollSecurity());
        if (c.password != nullptr)
            unit.rig.values->setValue(QStringLiteral("connection.password"), kest::Value::makeString(c.password));
        unit.rig.receivedSinceLastLook();
        const QByteArray data = c.command.startsWith("C05") ? "09600,8,N,1" : "x";
        const kest::Value result =
            c.command.size() > 3 ? unit.device->command(c.command, {}) : unit.device->command(c.command, {data});
        const QByteArray sent = unit.rig.receivedSinceLastLook();
        if (c.wire.isEmpty()) {
            EXPECT_TRUE(sameResult(result, c.refusal)) << text(result);
            EXPECT_EQ(sent, QByteArray());
        } else {
            EXPECT_EQ(sent, S + c.wire + E);
        }
    }
}

TEST(Tessel3Guard, CodesAndPasswordsShowNowhereButOnTheWire)
{
    for (const bool factory : {true, false}) {
        SCOPED_TRACE(factory ? "factory" : "customer");
        Tessel3Unit unit;
        ASSERT_TRUE(unit.open(kGuardedUnit, factory)) << unit.rig.errorString().toStdString();
        unit.runQueued();
        unit.rig.values->setValue(QStringLiteral("connection.logComms"), kest::Value(true));
        unit.rig.values->setValue(QStringLiteral("connection.password"), kest::Value::makeString("01234"));
        MessageCapture capture;
        unit.rig.lines.clear();
        QStringList returned;
        const auto keep = [&returned](const kest::Value& result) {
            returned << (result.isString() ? QtValue::toString(result) : QtValue::toDisplayString(result));
        };
        keep(unit.device->command("C08", {"1"}));
        keep(unit.device->command("C08 01234 1", {}));
        if (factory) {
            keep(unit.device->command("C05", {"09600,8,N,1"}));
            keep(unit.device->command("C05 24680 09600,8,N,1", {}));
            keep(unit.device->metaCommand("setSerial", {9600, 8, "none", 1}));
            keep(unit.device->metaCommand("unlock", {}));
            keep(unit.device->metaCommand("sweepuwf", {100, 1}));
            EXPECT_TRUE(unit.device->pollOutliers());
        }
        const QByteArray secret = factory ? kFactoryCode : kPassword;
        // The wire had it.
        EXPECT_TRUE(unit.rig.sim.receivedByDevice().contains(' ' + secret + ' '));
        QStringList everything = returned + capture.texts(QtInfoMsg) + capture.texts(QtWarningMsg);
        for (const LogLine& line : std::as_const(unit.rig.lines))
            everything << line.text;
        EXPECT_TRUE(everything.join('\n').contains("*****")) << qPrintable(everything.join('\n'));
        for (const QString& line : std::as_const(everything)) {
            EXPECT_FALSE(line.contains(QLatin1String(kFactoryCode))) << qPrintable(line);
            EXPECT_FALSE(line.contains(QLatin1String(kPassword))) << qPrintable(line);
        }
    }
}

// ---- unlock ----

TEST(Tessel3Unlock, OnlyInFactoryModeWithTheCodeOfThePack)
{
    {
        Tessel3Unit unit;
        ASSERT_TRUE(unit.open(kGuardedUnit, true)) << unit.rig.errorString().toStdString();
        unit.rig.receivedSinceLastLook();
        const kest::Value result = unit.device->metaCommand("unlock", {});
        EXPECT_TRUE(result.isString()) << text(result);
        EXPECT_EQ(unit.rig.receivedSinceLastLook(), S + "C09 24680 " + E);
    }
    {
        Tessel3Unit unit;
        ASSERT_TRUE(unit.open(kGuardedUnit, false)) << unit.rig.errorString().toStdString();
        unit.rig.receivedSinceLastLook();
        EXPECT_TRUE(sameResult(unit.device->metaCommand("unlock", {}), error(33, "Not authorized")));
        EXPECT_EQ(unit.rig.receivedSinceLastLook(), QByteArray());
    }
    {
        // No pack: no code, so no factory mode either.
        ParameterManager parameters;
        Tessel3Rig rig;
        ASSERT_TRUE(rig.start(kGuardedUnit)) << rig.errorString().toStdString();
        rig.values->setValue(QStringLiteral("connection.useFactoryMode"), kest::Value(true));
        Tessel3Interface* device = rig.build(QByteArray(Tessel3Unit::kProbe));
        ASSERT_TRUE(device->attach(&parameters));
        EXPECT_FALSE(device->factoryMode());
        rig.receivedSinceLastLook();
        EXPECT_TRUE(sameResult(device->metaCommand("unlock", {}), error(33, "Not authorized")));
        EXPECT_EQ(rig.receivedSinceLastLook(), QByteArray());
    }
}

TEST(Tessel3Factory, StartUpReadsTheListsAndTheModeFromThePack)
{
    const struct {
        const char* preset;
        bool wanted;
        bool factory;
        const char* code;
        QList<QByteArray> factoryCommands;
    } cases[] = {
        {"varden", true, true, "24680", {"C05", "C08"}},
        {"varden", false, false, "12345", {}},
        {"hollin", true, true, "12345", {"C05"}}, // the unit id is the code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + (c.wanted ? " factory" : " customer"));
        Tessel3Unit unit;
        ASSERT_TRUE(unit.open({"--preset", c.preset}, c.wanted)) << unit.rig.errorString().toStdString();
        EXPECT_EQ(unit.device->factoryMode(), c.factory);
        EXPECT_EQ(unit.device->factoryCode(), c.code);
        EXPECT_EQ(unit.device->factoryCommands(), c.factoryCommands);
        EXPECT_EQ(text(unit.info("authMode")), c.factory ? "Factory" : "Customer");
        EXPECT_EQ(unit.defined("Background"), c.factory);
        // Arguments none of them takes: a registered one refuses them, an
        // unknown name is no command at all.
        for (const char* name : {"setSN", "startTest", "stopTest", "sweepuwf"})
            EXPECT_EQ(unit.device->metaCommand(name, {"bad", "bad"}).errorCode(), c.factory ? 44 : 1) << name;
    }
}

// ---- serial number and factory tests ----

TEST(Tessel3Factory, SerialNumbers)
{
    Tessel3Unit unit;
    ASSERT_TRUE(unit.open(kGuardedUnit, true)) << unit.rig.errorString().toStdString();
    const struct {
        QVariantList arguments;
        kest::Value result;
    } refused[] = {
        {{"12345678901"}, error(44, "Invalid serial number")},
        {{-5}, error(44, "Invalid serial number")},
        {{"12a"}, error(44, "Invalid serial number")},
        {{}, error(44, "Invalid args")},
        {{1, 2}, error(44, "Invalid args")},
    };
    unit.rig.receivedSinceLastLook();
    for (const auto& c : refused) {
        EXPECT_TRUE(sameResult(unit.device->metaCommand("setSN", c.arguments), c.result)) << text(c.result);
    }
    EXPECT_EQ(unit.rig.receivedSinceLastLook(), QByteArray());

    QSignalSpy record(&unit.parameters, &ParameterManager::deviceInfoChanged);
    EXPECT_TRUE(same(unit.device->metaCommand("setSN", {"123.0"}), kest::Value(true)));
    EXPECT_EQ(unit.rig.receivedSinceLastLook(), S + "C01 00000 123" + E + S + "C06 00000 00000...." + E);
    EXPECT_EQ(unit.device->serialText(), "0000000123");
    EXPECT_EQ(text(unit.info("serial")), "0000000123");
    EXPECT_EQ(unit.device->unitId(), "00123");
    EXPECT_EQ(record.size(), 1);

    // A refused unit id stops it: the serial stays.
    ASSERT_TRUE(unit.rig.respond("C01", {{S + "\r\nC01 00000 4?\r\n" + E, 0}}));
    EXPECT_TRUE(
        sameResult(unit.device->metaCommand("setSN", {"9876543214"}), error(41, "Failed to set serial number")));
    EXPECT_EQ(unit.device->serialText(), "0000000123");
    EXPECT_EQ(text(unit.info("serial")), "0000000123");
    EXPECT_EQ(unit.rig.receivedSinceLastLook(), S + "C01 00000 43214" + E);
}

TEST(Tessel3Factory, OneTestAtATime)
{
    Tessel3Unit unit;
    ASSERT_TRUE(unit.open(kGuardedUnit, true)) << unit.rig.errorString().toStdString();
    const struct {
        const char* name;
        QVariantList arguments;
        QByteArray sent;
        kest::Value result;
        int running;
    } steps[] = {
        {"stopTest", {}, "A03 00000 0", kest::Value(true), 0},
        {"startTest", {2, 10}, "A02 00000 10", kest::Value(true), 2},
        {"startTest", {1, 5}, "A02 00000 0" + E + S + "A01 00000 5", kest::Value(true), 1},
        {"stopTest", {4}, "", error(44, "Unsupported test"), 1},
        {"stopTest", {1, 2}, "", error(44, "Invalid args"), 1},
        {"startTest", {4, 1}, "", error(44, "Unsupported test"), 1},
        {"startTest", {2}, "", error(44, "Invalid args"), 1},
        {"startTest", {2, "x"}, "", error(44, "Invalid args"), 1},
        {"stopTest", {}, "A01 00000 0", kest::Value(true), 0},
        {"startTest", {3, "x"}, "", error(44, "Invalid args"), 0},
    };
    unit.rig.receivedSinceLastLook();
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.name) + " " + step.sent.toStdString());
        const kest::Value result = unit.device->metaCommand(step.name, step.arguments);
        EXPECT_TRUE(sameResult(result, step.result)) << text(result);
        EXPECT_EQ(unit.rig.receivedSinceLastLook(), step.sent.isEmpty() ? QByteArray() : S + step.sent + E);
        EXPECT_EQ(unit.device->runningTest(), step.running);
    }
    // The device's answer goes to the session log.
    EXPECT_TRUE(unit.rig.linesAt(1).join('|').contains("Test 1 stopped")) << qPrintable(unit.rig.linesAt(1).join('|'));
}

// ---- the microwave sweep ----

QByteArray word(double offsetHz)
{
    return QByteArray::number(qulonglong(std::llround((offsetHz + 12631771.872) * 6254999.48246)), 16)
        .toUpper()
        .rightJustified(12, '0');
}

QStringList announced(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& call : spy)
        texts << QString::fromLatin1(call.at(0).toByteArray());
    return texts;
}

TEST(Tessel3Sweep, StepsAcrossTheBandAndAnnouncesEachPoint)
{
    Tessel3Unit unit;
    ASSERT_TRUE(unit.open(kGuardedUnit, true)) << unit.rig.errorString().toStdString();
    QSignalSpy spy(unit.device, &DeviceInterface::announcement);
    unit.rig.receivedSinceLastLook();
    EXPECT_TRUE(same(unit.device->metaCommand("sweepuwf", {1000, 10}), kest::Value(true)));
    const QStringList texts = announced(spy);
    ASSERT_EQ(texts.size(), 13) << qPrintable(texts.join('\n'));
    EXPECT_EQ(texts.first(), "UF,Signal,Index,nPoints=11,WidthHz=1000,OffsetHz=-500");
    for (int point = 0; point <= 10; ++point)
        EXPECT_TRUE(texts.at(point + 1).startsWith("UF,") && texts.at(point + 1).endsWith(',' + QString::number(point)))
            << qPrintable(texts.at(point + 1));
    EXPECT_EQ(texts.last(), "UF");
    // The point in the middle sits on the resonance.
    EXPECT_GT(texts.at(6).section(',', 1, 1).toDouble(), texts.at(1).section(',', 1, 1).toDouble());
    const QByteArray sent = unit.rig.receivedSinceLastLook();
    EXPECT_TRUE(sent.startsWith(S + "A04 24680 " + word(-500) + E)) << sent.left(40).toStdString();
    EXPECT_TRUE(sent.endsWith(S + "A04 24680 off" + E));
    // After the silent start word: one query for the signal there, one that
    // shows the synthesizer settled, and one for each of the eleven points.
    EXPECT_EQ(sent.count("A04 24680 ?"), 13);
}

TEST(Tessel3Sweep, TheOffsetIsClampedAndBadArgumentsSendNothing)
{
    Tessel3Unit unit;
    ASSERT_TRUE(unit.open(kGuardedUnit, true)) << unit.rig.errorString().toStdString();
    QSignalSpy spy(unit.device, &DeviceInterface::announcement);
    unit.rig.receivedSinceLastLook();
    EXPECT_TRUE(same(unit.device->metaCommand("sweepuwf", {10, 1, 600000}), kest::Value(true)));
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(announced(spy).first(), "UF,Signal,Index,nPoints=2,WidthHz=10,OffsetHz=500000");
    EXPECT_TRUE(unit.rig.receivedSinceLastLook().startsWith(S + "A04 24680 " + word(500000) + E));

    // The last: a band whose tuning word would not fit 64 bits.
    const QVariantList bad[] = {{1000, 0},   {1000, -2},  {-10, 5},       {1000},
                                {"wide", 5}, {1000, 2.5}, {1000, 5, "x"}, {3.0e12, 5}};
    for (const QVariantList& arguments : bad) {
        EXPECT_TRUE(sameResult(unit.device->metaCommand("sweepuwf", arguments), error(44, "Invalid args")));
    }
    EXPECT_EQ(unit.rig.receivedSinceLastLook(), QByteArray());
}

TEST(Tessel3Sweep, AnotherThreadStopsIt)
{
    Tessel3Unit unit;
    ASSERT_TRUE(unit.open(kGuardedUnit, true)) << unit.rig.errorString().toStdString();
    const QSharedPointer<ValueTable> values = unit.rig.values;
    std::thread stopper([values] {
        QThread::msleep(1500);
        values->setValue(QStringLiteral("spectrum.abort"), kest::Value(true));
    });
    unit.rig.receivedSinceLastLook();
    const kest::Value result = unit.device->metaCommand("sweepuwf", {1000, 10000});
    stopper.join();
    EXPECT_TRUE(sameResult(result, error(30, "Sweep aborted"))) << text(result);
    EXPECT_TRUE(unit.rig.receivedSinceLastLook().endsWith(S + "A04 24680 off" + E));
}

TEST(Tessel3Sweep, ASynthesizerThatDoesNotSettleTimesOut)
{
    Tessel3Unit unit;
    QStringList options = kGuardedUnit;
    options << "--set"
            << "sweep_settle_ms=30000";
    ASSERT_TRUE(unit.open(options, true)) << unit.rig.errorString().toStdString();
    QSignalSpy spy(unit.device, &DeviceInterface::announcement);
    unit.rig.receivedSinceLastLook();
    const kest::Value result = unit.device->metaCommand("sweepuwf", {1000, 10});
    EXPECT_TRUE(sameResult(result, error(4, "Timed out"))) << text(result);
    EXPECT_EQ(spy.size(), 1); // the header only
    EXPECT_TRUE(unit.rig.receivedSinceLastLook().endsWith(S + "A04 24680 off" + E));
}

TEST(Tessel3Sweep, AnAnswerThatIsNoNumberEndsIt)
{
    Tessel3Unit unit;
    ASSERT_TRUE(unit.open(kGuardedUnit, true)) << unit.rig.errorString().toStdString();
    ASSERT_TRUE(unit.rig.respond("A04", {{"no signal", 0}}));
    unit.rig.receivedSinceLastLook();
    const kest::Value result = unit.device->metaCommand("sweepuwf", {1000, 10});
    EXPECT_TRUE(sameResult(result, error(20, "Unrecognized device response"))) << text(result);
    EXPECT_TRUE(unit.rig.receivedSinceLastLook().endsWith(S + "A04 24680 off" + E));
}

// ---- the clock ----

TEST(Tessel3Clock, AnUnsetClockIsSetOnceInFactoryMode)
{
    for (const bool factory : {true, false}) {
        SCOPED_TRACE(factory ? "factory" : "customer");
        Tessel3Unit unit;
        QStringList options = kGuardedUnit;
        options << "--set"
                << "clock_set=0";
        ASSERT_TRUE(unit.open(options, factory)) << unit.rig.errorString().toStdString();
        unit.runQueued();
        unit.device->poll(QStringLiteral("time"));
        const QByteArray sent = unit.rig.receivedSinceLastLook();
        // The test clock reads 2023-11-14 22:13:20 UTC.
        EXPECT_EQ(sent.count(S + "A06 00000 11/14/23" + E), factory ? 1 : 0);
        EXPECT_EQ(sent.count(S + "A07 00000 22:13:20" + E), factory ? 1 : 0);
        if (factory) {
            EXPECT_TRUE(same(unit.value("Date"), str("2023/11/14"))) << text(unit.value("Date"));
            EXPECT_TRUE(same(unit.value("Time"), str("22:13:20"))) << text(unit.value("Time"));
            EXPECT_NEAR(unit.value("MJD").number(), 60262.9259259, 1e-6);
        }
    }
}

} // namespace
