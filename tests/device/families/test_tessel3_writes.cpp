// Tessel3 parameter writes and the serial settings against the simulator:
// what each write sends, what it reports, and what it refuses without
// sending anything.

#include "MessageCapture.h"
#include "StubbornLine.h"
#include "Tessel3Unit.h"

#include "../DeviceTestValues.h"

#include "core/value/Status.h"
#include "device/LogEntry.h"

#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

using namespace devtest;

namespace {

// The simulated "varden" unit with a factory code and guarded codes like
// those of the device test pack.
const QStringList kSerialGuardedUnit = {"--set", "factory_code=24680",    "--set", "factory_commands=C05",
                                        "--set", "password_commands=C08", "--set", "password=01234"};

// Wraps a double into a kest::Value; the MJD, FreqOffset and TimeConstant cases use it for
// fractional requests.
kest::Value dbl(double x) { return kest::Value::fromDouble(x); }

// One write: the value asked for, the frames it must send (none: refused
// before anything went out) and what it must report (null: the value the
// parameter held before).
struct WriteCase {
    const char* parameter;
    kest::Value requested;
    // Frames are listed without the S and E framing, which the loop adds around them; the MJD case
    // shows one write carrying two requests, joined by E + S.
    QByteArray sent;
    // A null value makes the loop expect whatever the parameter held just before the write, so
    // each refused case is also checked to leave the value as it was.
    kest::Value reported;
};

// All cases run in order against one unit, so each sees the values earlier cases left; the checks
// after the loop rely on the MJD case coming after the Date and Time cases.
TEST(Tessel3Writes, EachWriteSendsItsRequestOrNothing)
{
    Tessel3Unit unit;
    // Factory mode is asserted because UnitId writes are offered only there, as
    // FactoryWritesExistOnlyInFactoryMode shows.
    ASSERT_TRUE(unit.open(kSerialGuardedUnit, true)) << unit.rig.errorString().toStdString();
    ASSERT_TRUE(unit.device->factoryMode());

    // Worked cases: FreqOffset 12.6 is rounded to 13 and sent signed and six digits wide, so
    // -1000000 cannot fit and is refused; TimeConstant 12.34 goes out as 12.3 yet reports 12.34;
    // EudicsMessage is cut to nine characters, padded with dots, and a tab becomes a dot; MJD
    // 60000.5 sends the date 02/25/23 and noon.
    const WriteCase cases[] = {
        {"Date", str("2024/3/7"), "A06 00000 03/07/24", str("2024/3/7")},
        {"Date", str("2024-03-07"), "A06 00000 03/07/24", str("2024-03-07")},
        {"Date", str("2099/01/01"), "", {}},
        {"Date", str("1998/12/31"), "", {}},
        {"Date", str("2024/13/01"), "", {}},
        {"Date", str("24/3/7"), "", {}},
        {"Date", num(20240307), "", {}},
        {"ManufactureDate", str("2024-03-07"), "", {}},
        {"ManufactureDate", str("2019/03/15"), "A17 00000 03/15/19", str("2019/03/15")},
        {"Time", str("23:59:60"), "A07 00000 23:59:60", str("23:59:60")},
        {"Time", str("24:00:00"), "", {}},
        {"Time", str("9:5:1"), "A07 00000 09:05:01", str("9:5:1")},
        {"Time", str("12:00"), "", {}},
        {"MJD", dbl(60000.5), "A06 00000 02/25/23" + E + S + "A07 00000 12:00:00", dbl(60000.5)},
        {"MJD", num(40586), "", {}},
        {"MJD", str("60000"), "", {}},
        {"FreqOffset", dbl(12.6), "W01 00000 +000013", num(13)},
        {"FreqOffset", num(-999999), "W01 00000 -999999", num(-999999)},
        {"FreqOffset", num(-1000000), "", {}},
        {"TimeConstant", dbl(12.34), "A18 00000 1,12.3", dbl(12.34)},
        {"TimeConstant", num(0), "", {}},
        {"TimeConstant", dbl(99.9), "", {}},
        {"RestartIsPersistent", kest::Value(true), "A18 00000 1", kest::Value(true)},
        {"RestartIsPersistent", num(0), "", {}},
        {"UnitId", num(7), "C01 00000 7", num(7)},
        {"UnitId", num(100000), "", {}},
        {"EudicsMessage", str("ABCDEFGHIJKL"), "C06 00000 ABCDEFGHI", str("ABCDEFGHI")},
        {"EudicsMessage", str("ABC"), "C06 00000 ABC......", str("ABC......")},
        {"EudicsMessage", str("A\tB"), "C06 00000 A.B......", str("A.B......")},
    };
    for (const WriteCase& c : cases) {
        // Names the case in any failure, since the same parameter appears in several cases.
        SCOPED_TRACE(std::string(c.parameter) + " " + text(c.requested));
        const kest::Value before = unit.value(c.parameter);
        // Discards what earlier steps sent, so the comparison below sees only this write's frames.
        unit.rig.receivedSinceLastLook();
        const kest::Value result = unit.device->setValue(QString::fromLatin1(c.parameter), c.requested);
        const QByteArray sent = unit.rig.receivedSinceLastLook();
        // Expected value for this case: the table's value, or the value from before the write when
        // the table gives none.
        const kest::Value expected = c.reported.isNull() ? before : c.reported;
        EXPECT_TRUE(same(result, expected)) << text(result);
        // The published parameter must agree with what setValue returned, not only the return
        // value itself.
        EXPECT_TRUE(same(unit.value(c.parameter), expected)) << text(unit.value(c.parameter));
        // An empty table entry means nothing at all may reach the line; otherwise exactly one
        // framed exchange is expected.
        EXPECT_EQ(sent, c.sent.isEmpty() ? QByteArray() : S + c.sent + E);
    }
    // The written unit id addresses the following polls; the clock write
    // published the date and time it sent.
    EXPECT_EQ(unit.device->unitId(), "00007");
    // The MJD case ran last among the clock writes, so its 2023/02/25 and 12:00:00 remain,
    // published zero-padded rather than in the form requested.
    EXPECT_TRUE(same(unit.value("Date"), str("2023/02/25"))) << text(unit.value("Date"));
    EXPECT_TRUE(same(unit.value("Time"), str("12:00:00"))) << text(unit.value("Time"));
}

// A scripted refusal and two unconfirmed answers must each leave both the returned and the
// published value unchanged.
TEST(Tessel3Writes, ARefusedOrUnconfirmedWriteKeepsTheValue)
{
    Tessel3Unit unit;
    ASSERT_TRUE(unit.open(kSerialGuardedUnit, true)) << unit.rig.errorString().toStdString();
    // The device refuses the date; it confirms another unit id than asked,
    // or the right one without the line end after it.
    ASSERT_TRUE(unit.rig.respond("A06", {{S + "\r\nA06 00000 03/07/24?\r\n" + E, 0}}));
    // An empty answer means no C01 reply is scripted for the case, so the A06 reply installed
    // above is the one that matters.
    const struct {
        const char* parameter;
        kest::Value requested;
        QByteArray answer;
    } cases[] = {
        {"Date", str("2024/3/7"), {}},
        {"UnitId", num(7), S + "Setting UnitId to 77\r\n" + E},
        {"UnitId", num(7), S + "Setting UnitId to 7" + E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        if (!c.answer.isEmpty()) {
            // Each UnitId case installs its own C01 reply before writing, replacing the one from
            // the case before.
            ASSERT_TRUE(unit.rig.respond("C01", {{c.answer, 0}}));
        }
        const kest::Value before = unit.value(c.parameter);
        const kest::Value result = unit.device->setValue(QString::fromLatin1(c.parameter), c.requested);
        // The write reports the old value rather than the requested 7.
        EXPECT_TRUE(same(result, before)) << text(result);
        EXPECT_TRUE(same(unit.value(c.parameter), before));
    }
    // Neither unconfirmed UnitId write changed the id the device addresses; 12345 is the same id
    // the clock poll carries in ADateOrTimeWriteReadsTheClockBack.
    EXPECT_EQ(unit.device->unitId(), "12345");
}

TEST(Tessel3Writes, FactoryWritesExistOnlyInFactoryMode)
{
    Tessel3Unit unit;
    // Opened without factory mode and without the guarded settings.
    ASSERT_TRUE(unit.open({}, false)) << unit.rig.errorString().toStdString();
    // Clears the opening traffic, so the check below sees only what the refused write sends.
    unit.rig.receivedSinceLastLook();
    const kest::Value before = unit.value("UnitId");
    EXPECT_TRUE(same(unit.device->setValue(QStringLiteral("UnitId"), num(7)), before));
    // The UnitId write is dropped before anything reaches the line.
    EXPECT_EQ(unit.rig.receivedSinceLastLook(), QByteArray());
    // The everyday ones stay.
    EXPECT_TRUE(same(unit.device->setValue(QStringLiteral("FreqOffset"), num(5)), num(5)));
}

TEST(Tessel3Writes, ADateOrTimeWriteReadsTheClockBack)
{
    Tessel3Unit unit;
    ASSERT_TRUE(unit.open({}, false)) << unit.rig.errorString().toStdString();
    // Runs the work queued while opening, so the drain after each write leaves only that write's
    // follow-up traffic.
    unit.runQueued();
    for (const auto& [parameter, requested] : {std::pair{"Date", "2024/3/7"}, std::pair{"Time", "9:5:1"}}) {
        SCOPED_TRACE(parameter);
        unit.device->setValue(QString::fromLatin1(parameter), str(requested));
        // Drops the write's own frames; only what the queued work sends next is checked for the
        // A08 read.
        unit.rig.receivedSinceLastLook();
        unit.runQueued();
        EXPECT_TRUE(unit.rig.receivedSinceLastLook().contains(S + "A08 12345 " + E));
    }
    // The device's clock as it now reads.
    EXPECT_TRUE(same(unit.value("Date"), str("2024/03/07"))) << text(unit.value("Date"));
    // The read-back clock is published zero-padded, unlike the 9:5:1 that was requested.
    EXPECT_TRUE(same(unit.value("Time"), str("09:05:01"))) << text(unit.value("Time"));
}

// ---- serial settings ----

struct SerialCase {
    QVariantList arguments;
    // The message also names each case in the SCOPED_TRACE below.
    const char* error; // null: accepted
};

// Each bad argument list must fail with StatusInvalidArguments and its own message, and the line
// must stay silent throughout.
TEST(Tessel3Serial, ArgumentsAreCheckedBeforeAnythingIsSent)
{
    Tessel3Unit unit;
    ASSERT_TRUE(unit.open({}, false)) << unit.rig.errorString().toStdString();
    // NONE in capitals gets past the parity check and fails only as a combination with 7 data
    // bits; 57600 is refused here even though a unit can be opened at it.
    const SerialCase cases[] = {
        {{57600, 8, "none", 1}, "Unsupported baud rate"},
        {{"fast", 8, "none", 1}, "Unsupported baud rate"},
        {{9600.5, 8, "none", 1}, "Unsupported baud rate"},
        {{9600, 6, "none", 1}, "Unsupported data bits"},
        {{9600, 8, "mark", 1}, "Unsupported parity"},
        {{9600, 8, 0, 1}, "Unsupported parity"},
        {{9600, 8, "none", 3}, "Unsupported stop bits"},
        {{9600, 7, "NONE", 1}, "Unsupported serial configuration"},
        {{9600, 8, "even", 2}, "Unsupported serial configuration"},
        {{9600, 8, "none"}, "Invalid args"},
        {{9600, 8, "none", 1, 0}, "Invalid args"},
    };
    unit.rig.receivedSinceLastLook();
    for (const SerialCase& c : cases) {
        SCOPED_TRACE(c.error);
        const kest::Value result = unit.device->metaCommand("setSerial", c.arguments);
        // sameResult is used because the result is an error value, not a parameter value.
        EXPECT_TRUE(sameResult(result, kest::Value::makeError(kest::StatusInvalidArguments, c.error))) << text(result);
    }
    EXPECT_EQ(unit.rig.receivedSinceLastLook(), QByteArray());
}

// Returns the stty -a report of a device path, waiting up to five seconds; if stty fails the text
// is empty and every contains check below fails.
QString sttyOf(const QString& pty)
{
    QProcess stty;
    stty.start(QStringLiteral("stty"), {QStringLiteral("-F"), pty, QStringLiteral("-a")});
    stty.waitForFinished(5000);
    return QString::fromLatin1(stty.readAllStandardOutput());
}

TEST(Tessel3Serial, TheUnitSwitchesAndTheLineFollows)
{
    Tessel3Unit unit;
    // Starts at 57600,8N1, so the switch to 9600 is visible on the line, on the poll timer and in
    // the pty.
    ASSERT_TRUE(unit.open({}, false, QStringLiteral("57600,8N1"))) << unit.rig.errorString().toStdString();
    unit.runQueued();
    // Created before the command so that the single details change it causes is counted.
    QSignalSpy details(unit.device, &DeviceInterface::connectionDetailsChanged);
    unit.rig.receivedSinceLastLook();
    const kest::Value result = unit.device->metaCommand("setSerial", {9600, 8, "none", 1});
    EXPECT_TRUE(same(result, kest::Value(true))) << text(result);
    // Baud is sent five digits wide and parity as one letter: 9600, 8, none, 1 becomes
    // 09600,8,N,1.
    EXPECT_EQ(unit.rig.receivedSinceLastLook(), S + "C05 00000 09600,8,N,1" + E);
    // Parity 0 is the same value a 57600,8N1 line holds, as ARefusedRequestLeavesTheLine shows.
    EXPECT_EQ(unit.rig.connection->serialConfig(), (SerialConfig{9600, 8, 0, 1}));
    // The poll timer follows the new baud as well.
    EXPECT_EQ(unit.device->pollTimer().baud(), 9600);
    ASSERT_EQ(details.size(), 1);
    EXPECT_EQ(details.at(0).at(0).toString(), unit.rig.connection->displayName());
    // The pty itself: 9600 baud (a pty keeps 8 data bits without parity
    // whatever it is asked, so only the baud and the stop bits show).
    const QString stty = sttyOf(unit.rig.connection->address().section(':', 0, 0));
    EXPECT_TRUE(stty.contains("speed 9600 baud")) << qPrintable(stty);
    EXPECT_TRUE(stty.contains("-cstopb")) << qPrintable(stty);
    EXPECT_TRUE(same(unit.value("SerialBaud"), num(9600)));
    EXPECT_TRUE(same(unit.value("SerialParity"), str("NONE")));
    // The unit answers at its new settings once it has switched.
    QThread::msleep(150);
    EXPECT_TRUE(unit.device->pollPowerOn());
}

TEST(Tessel3Serial, InFactoryModeTheRequestCarriesTheFactoryCode)
{
    Tessel3Unit unit;
    // Factory mode together with the guarded settings makes C05 carry the factory code 24680.
    ASSERT_TRUE(unit.open(kSerialGuardedUnit, true)) << unit.rig.errorString().toStdString();
    unit.rig.receivedSinceLastLook();
    // Over TCP the unit switches, and the line behind it is not ours.
    EXPECT_TRUE(same(unit.device->metaCommand("setSerial", {4800, 7, "odd", 2}), kest::Value(true)));
    // 4800, 7, odd, 2 becomes 04800,7,O,2.
    EXPECT_EQ(unit.rig.receivedSinceLastLook(), S + "C05 24680 04800,7,O,2" + E);
    EXPECT_TRUE(same(unit.value("SerialBaud"), num(4800)));
    EXPECT_TRUE(same(unit.value("SerialParity"), str("ODD")));
}

TEST(Tessel3Serial, ARefusedRequestLeavesTheLine)
{
    Tessel3Unit unit;
    // C05 is factory-guarded, but the unit is not opened in factory mode.
    ASSERT_TRUE(unit.open({"--set", "factory_commands=C05"}, false, QStringLiteral("57600,8N1")))
        << unit.rig.errorString().toStdString();
    // Without factory mode the unit id goes out, and the unit wants its code.
    const kest::Value result = unit.device->metaCommand("setSerial", {9600, 8, "none", 1});
    // The unit's refusal arrives as StatusUnauthorized with the unit's own text.
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(kest::StatusUnauthorized, "Invalid Unit ID")))
        << text(result);
    // The line keeps the settings it was opened with.
    EXPECT_EQ(unit.rig.connection->serialConfig(), (SerialConfig{57600, 8, 0, 1}));
}

// The rig is assembled by hand so that a StubbornLine replaces the usual connection before the
// device is built.
TEST(Tessel3Serial, ALineThatCannotFollowIsReportedWithTheSettingsInForce)
{
    DevtestEnvironment environment;
    ParameterManager parameters;
    Tessel3Rig rig;
    ASSERT_TRUE(rig.start()) << rig.errorString().toStdString();
    // StubbornLine opens at 19200 8N1; the test expects it to be unable to take the new settings.
    rig.connection.reset(new StubbornLine(rig.sim.address(), SerialConfig{19200, 8, 0, 1}));
    // open reports success as 0.
    ASSERT_EQ(rig.connection->open(), 0);
    Tessel3Interface* device = rig.build(QByteArray(Tessel3Unit::kProbe));
    ASSERT_TRUE(device->attach(&parameters));

    // The unit accepts 9600 7E1, but the line cannot follow.
    const kest::Value result = device->metaCommand("setSerial", {9600, 7, "even", 1});
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(kest::StatusCommunicationFailed,
                                                          "Port could not follow the new serial settings")))
        << text(result);
    // The parameters report the line's 19200 8N1 still in force, not the requested settings.
    EXPECT_TRUE(same(parameters.value("SerialBaud"), num(19200)));
    EXPECT_TRUE(same(parameters.value("SerialBits"), num(8)));
    EXPECT_TRUE(same(parameters.value("SerialParity"), str("NONE")));
    // The poll timer also stays at 19200.
    EXPECT_EQ(device->pollTimer().baud(), 19200);
    // The failure is also logged, as the last line, at error verbosity.
    ASSERT_FALSE(rig.lines.isEmpty());
    EXPECT_TRUE(rig.lines.last().text.contains("Port could not follow the new serial settings"));
    EXPECT_EQ(rig.lines.last().verbosity, LogVerbosity::Error);
}

} // namespace
