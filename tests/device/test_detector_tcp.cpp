// Whole detections over TCP against the simulated units: which creator is
// called with which arguments, and which probes reached the unit on the
// way there.

#include "DetectionTestSupport.h"
#include "SimProcess.h"

#include "device/DeviceKind.h"
#include "device/TcpConnection.h"
#include "device/ValueTable.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

struct Unit {
    const char* name;
    const char* personality;
    QStringList options;
    unsigned hint;
    // The creator call (CreatorCall::text), empty when none is expected.
    QString call;
    // Everything the unit received, in order.
    QByteArray probes;
};

// Detects over TCP with the recording creators; the interface found, if
// any, is deleted at once.
QStringList detectOverTcp(SimProcess& sim, unsigned hint)
{
    auto values = QSharedPointer<ValueTable>::create();
    TcpConnection connection(sim.address());
    EXPECT_EQ(connection.open(), 0);
    RecordingCreators creators;
    {
        DeviceDetector detector(values, &connection, creators.table());
        const std::unique_ptr<DeviceInterface> found(detector.detect(hint, true));
        EXPECT_EQ(found != nullptr, !creators.calls().isEmpty());
        for (const CreatorCall& call : creators.calls()) {
            EXPECT_EQ(call.values, values.data());
            EXPECT_EQ(call.connection, &connection);
        }
    }
    connection.close();
    return creators.texts();
}

class TcpUnits : public ::testing::TestWithParam<Unit>
{};

TEST_P(TcpUnits, DetectedAs)
{
    const Unit& unit = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.start(QString::fromLatin1(unit.personality), SimProcess::Tcp, unit.options))
        << sim.errorString().toStdString();
    const QStringList calls = detectOverTcp(sim, unit.hint);
    EXPECT_EQ(calls, unit.call.isEmpty() ? QStringList() : QStringList{unit.call});
    EXPECT_EQ(sim.receivedByDevice(), unit.probes);
}

const QString kTarnReply = QStringLiteral("tarn(*IDN?<CR><LF>%1,TarnB,SIM000001,1.00<CR><LF>TARN1> )");

INSTANTIATE_TEST_SUITE_P(
    Hint47, TcpUnits,
    ::testing::Values(
        Unit{"nimb1",
             "nimb",
             {"--preset", "v1"},
             47,
             "nimb(nimb,clock,nimb,checksums)",
             kClearLine + kStartProbe + "!6*36\r\n"},
        Unit{"nimb2", "nimb", {"--preset", "v2"}, 47, "nimb(nimb,clock,nimb,plain)", kClearLine + kStartProbe + "6"},
        Unit{"nimb3", "nimb", {"--preset", "v3"}, 47, "nimb(nimb,bsl,nimb,plain)", kClearLine + kStartProbe + "B\r\n"},
        Unit{
            "nimb4", "nimb", {"--preset", "v4"}, 47, "nimb(nimbb,bsl,nimbb,plain)", kClearLine + kStartProbe + "B\r\n"},
        // The device and the application come from the bracketed reply.
        Unit{"nimb5",
             "nimb",
             {"--preset", "v5", "--set", "device=nimbb7", "--set", "app=keeper"},
             47,
             "nimb(nimbb7,keeper,nimbb,checksums)",
             kClearLine + kStartProbe + kT3Probe},
        // Clocks that answer the bracketed request: "!M?" tells whether
        // they want checksums.
        Unit{"nimb1ById",
             "nimb",
             {"--preset", "v1-id"},
             47,
             "nimb(nimb,clock,nimb,checksums)",
             kClearLine + kStartProbe + kT3Probe + "!M?\r\n"},
        Unit{"nimb2ById",
             "nimb",
             {"--preset", "v2-id"},
             47,
             "nimb(nimb,clock,nimb,plain)",
             kClearLine + kStartProbe + kT3Probe + "!M?\r\n"},
        Unit{"t3Announcing", "t3", {"--preset", "announcing"}, 47, "t3()", kClearLine + kStartProbe + kT3Probe},
        Unit{"t3Silent", "t3", {}, 47, "t3()", kClearLine + kStartProbe + kT3Probe},
        Unit{"t3Refusing", "t3", {"--preset", "refusing"}, 47, "t3()", kClearLine + kStartProbe + kT3Probe},
        Unit{"tessel3",
             "tessel3",
             {},
             47,
             "tessel3(<STX><CR><LF>C03 00000<CR><LF>Tessel3 Cesium Standard, Version 2.1<CR><LF><ETX>)",
             kClearLine + kStartProbe + kT3Probe + kBusProbe},
        // Recognised and refused.
        Unit{"bite", "nimb", {"--preset", "bite"}, 47, "", kClearLine + kStartProbe + "6"},
        Unit{"oldBootLoader", "nimb", {"--preset", "bsl-old"}, 47, "", kClearLine + kStartProbe + "B\r\n"},
        Unit{"nimbBootLoaderByIdWithT3",
             "t3",
             {"--set", "device=nimb", "--set", "app=bsl"},
             47,
             "",
             kClearLine + kStartProbe + kT3Probe}),
    [](const ::testing::TestParamInfo<Unit>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(
    OtherHints, TcpUnits,
    ::testing::Values(
        // Without T3 among the kinds, nothing accepts the boot loader's reply.
        Unit{"nimbBootLoaderByIdForNimb",
             "t3",
             {"--set", "device=nimb", "--set", "app=bsl"},
             1,
             "",
             kClearLine + kStartProbe + kT3Probe},
        // The Tarn creator gets the echo, the identity line and the prompt.
        Unit{"tarnQuellstar", "tarn", {"--preset", "quellstar"}, 8, kTarnReply.arg("QUELLSTAR  "), kScpiProbe},
        Unit{"tarnKestrelmoor", "tarn", {"--preset", "kestrelmoor"}, 8, kTarnReply.arg("KESTRELMOOR"), kScpiProbe},
        Unit{"tarnWithoutEcho", "tarn", {"--preset", "quiet"}, 8, "", kScpiProbe},
        // Tarn and Tessel3: the SCPI query, then the bus query.
        Unit{"tarnOrTessel3",
             "tessel3",
             {},
             40,
             "tessel3(<STX><CR><LF>C03 00000<CR><LF>Tessel3 Cesium Standard, "
             "Version 2.1<CR><LF><ETX>)",
             kScpiProbe + kBusProbe},
        // A silent line: "CHECK_CS_STD", then "CHANGE_BAUD", which has no
        // row to go to.
        Unit{"tarnSilent", "terminal", {}, 8, "", kScpiProbe},
        // Asked for a terminal, the detector writes nothing at all.
        Unit{"terminal", "terminal", {}, 16, "terminal()", ""}),
    [](const ::testing::TestParamInfo<Unit>& param) { return std::string(param.param.name); });

// Units that still hold bytes an earlier connection left in their input:
// half a request, or a probe of another family taken for the start of a
// line. Each is found as on a clean line.
struct StaleUnit {
    const char* name;
    const char* personality;
    QStringList options;
    unsigned hint;
    QByteArray stale;
    QString call;
};

class StaleInput : public ::testing::TestWithParam<StaleUnit>
{};

TEST_P(StaleInput, FoundAsOnACleanLine)
{
    const StaleUnit& unit = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.start(QString::fromLatin1(unit.personality), SimProcess::Tcp, unit.options))
        << sim.errorString().toStdString();
    const std::optional<QJsonObject> taken =
        sim.control({{QStringLiteral("cmd"), QStringLiteral("stale")},
                     {QStringLiteral("hex"), QString::fromLatin1(unit.stale.toHex())}});
    ASSERT_TRUE(taken);
    ASSERT_EQ(taken->value(QStringLiteral("event")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(detectOverTcp(sim, unit.hint), QStringList{unit.call});
}

const QString kTessel3Reply =
    QStringLiteral("tessel3(<STX><CR><LF>C03 00000<CR><LF>Tessel3 Cesium Standard, Version 2.1<CR><LF><ETX>)");

INSTANTIATE_TEST_SUITE_P(
    Units, StaleInput,
    ::testing::Values(
        // The bus probe of a detection that found nothing: a clock that wants
        // checksums answers what follows it with "?", as a plain one would.
        StaleUnit{"nimbChecksumsAfterABusProbe",
                  "nimb",
                  {"--preset", "v1"},
                  47,
                  kBusProbe,
                  "nimb(nimb,clock,nimb,checksums)"},
        StaleUnit{
            "nimbChecksumsAfterAOneKeyProbe", "nimb", {"--preset", "v1"}, 1, "6", "nimb(nimb,clock,nimb,checksums)"},
        StaleUnit{"nimbPlainAfterHalfAPoll", "nimb", {"--preset", "v2"}, 47, "!^", "nimb(nimb,clock,nimb,plain)"},
        StaleUnit{"t3AfterHalfAFrame", "t3", {}, 47, "\\{upd", "t3()"},
        StaleUnit{"t3AloneAfterHalfAFrame", "t3", {}, 4, "\\{upd", "t3()"},
        StaleUnit{
            "tarnAfterHalfALine", "tarn", {"--preset", "quellstar"}, 8, "SYST:STAT", kTarnReply.arg("QUELLSTAR  ")},
        StaleUnit{"tessel3AfterHalfAFrame", "tessel3", {}, 47, "\x02D*1 123", kTessel3Reply}),
    [](const ::testing::TestParamInfo<StaleUnit>& param) { return std::string(param.param.name); });

TEST(TcpLoopingUnit, EndsWithoutAnInterface)
{
    // A unit that keeps sending the detector back to its start.
    SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("nimb"), SimProcess::Tcp, {"--preset", "ate-loop"}))
        << sim.errorString().toStdString();
    EXPECT_EQ(detectOverTcp(sim, DeviceKind::Any), QStringList());
    const QByteArray loop = kStartProbe + "6" + "!Mw\r\n";
    EXPECT_EQ(sim.receivedByDevice(), kClearLine + loop + loop + loop + loop);
    int leaveRequests = 0;
    for (const QJsonObject& event : sim.events())
        leaveRequests += event.value(QStringLiteral("text")).toString() == QLatin1String("!Mw") ? 1 : 0;
    EXPECT_EQ(leaveRequests, 4);
}

} // namespace
