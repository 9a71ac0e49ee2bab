// Detections over a socat pty against the simulated units: the serial scan
// steps through the table's rows in order and finds a unit at the row of
// its own settings; fixed settings choose the start state by their baud.
//
// A pty carries only the baud (and, for some frames, the stop bits), so
// the scans run on DeclaringSerialConnection, which tells the simulator the
// whole frame of each row; the simulator then answers only at the unit's
// own frame, as a real line would. What the pty itself carried is checked
// too: the baud of every row.

#include "DetectionTestSupport.h"
#include "SimProcess.h"

#include "device/ControlChars.h"
#include "device/DeviceKind.h"
#include "device/ValueTable.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Scan {
    QStringList calls;
    int settingIndex = -1;
    SerialConfig config;
};

// A scan with the hint over the simulator's pty; with knownSetting, that
// row first.
Scan scanFor(SimProcess& sim, unsigned hint, int knownSetting = -1)
{
    Scan scan;
    auto values = QSharedPointer<ValueTable>::create();
    DeclaringSerialConnection connection(ptyAddress(sim), sim);
    EXPECT_EQ(connection.open(), 0);
    RecordingCreators creators;
    {
        DeviceDetector detector(values, &connection, creators.table());
        const std::unique_ptr<DeviceInterface> found(detector.detect(hint, true, knownSetting));
        EXPECT_EQ(found != nullptr, !creators.calls().isEmpty());
        scan.settingIndex = detector.settingIndex();
    }
    scan.config = connection.serialConfig();
    EXPECT_FALSE(connection.declarationsFailed());
    connection.close();
    scan.calls = creators.texts();
    return scan;
}

TEST(PtyScan, TarnAt9600With7O2IsFoundAtRow6)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("tarn"), SimProcess::Pty, {"--line", "9600,7O2"}))
        << sim.errorString().toStdString();
    const Scan scan = scanFor(sim, DeviceKind::Any);
    ASSERT_EQ(scan.calls.size(), 1);
    EXPECT_TRUE(scan.calls.first().startsWith(QStringLiteral("tarn(*IDN?<CR><LF>QUELLSTAR  ,Tarn")))
        << scan.calls.first().toStdString();
    EXPECT_EQ(scan.settingIndex, 6);
    EXPECT_EQ(scan.config, DeviceDetector::serialSettings().at(6).config);
    // The simulator saw rows 0 to 6 in order, each with its own frame, and
    // the pty carried each row's baud.
    EXPECT_EQ(observedSettings(sim), rowTexts(7));
    EXPECT_EQ(baudsOf(observedSettings(sim, "tty")), baudsOf(rowTexts(7)));
}

// A reconnection tries the row its unit was found at first: a unit still
// there is found at once; one whose settings changed is found by the scan
// of the rest of the table, from the top.
TEST(PtyScan, AKnownRowIsTriedFirstThenTheRestOfTheTable)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("tarn"), SimProcess::Pty, {"--line", "9600,7O2"}))
        << sim.errorString().toStdString();
    const QStringList rows = rowTexts(7);
    const Scan found = scanFor(sim, DeviceKind::Any, 6);
    EXPECT_EQ(found.calls.size(), 1);
    EXPECT_EQ(found.settingIndex, 6);
    EXPECT_EQ(observedSettings(sim), QStringList{rows.at(6)});

    const Scan moved = scanFor(sim, DeviceKind::Any, 3);
    EXPECT_EQ(moved.calls.size(), 1);
    EXPECT_EQ(moved.settingIndex, 6);
    // On a slow machine the known row may come round again during the
    // scan; each such revisit shows as one more visit to row 3.
    QStringList seen = observedSettings(sim).mid(1);
    for (qsizetype i = seen.size() - 1; i > 0; --i) {
        if (seen.at(i) == rows.at(3))
            seen.removeAt(i);
    }
    EXPECT_EQ(seen, (QStringList{rows.at(3), rows.at(0), rows.at(1), rows.at(2), rows.at(4), rows.at(5), rows.at(6)}));
}

TEST(PtyScan, Tessel3At38400With8N1IsFoundAtRow7)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("tessel3"), SimProcess::Pty, {"--line", "38400,8N1"}))
        << sim.errorString().toStdString();
    const Scan scan = scanFor(sim, DeviceKind::Any);
    EXPECT_EQ(scan.calls,
              QStringList{"tessel3(<STX><CR><LF>C03 00000<CR><LF>Tessel3 Cesium Standard, Version 2.1<CR><LF><ETX>)"});
    EXPECT_EQ(scan.settingIndex, 7);
    EXPECT_EQ(observedSettings(sim), rowTexts(8));
    EXPECT_EQ(baudsOf(observedSettings(sim, "tty")), baudsOf(rowTexts(8)));
}

TEST(PtyScan, TarnAndTessel3TryBothQueriesAtRow4BeforeRow5)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("tarn"), SimProcess::Pty, {"--line", "9600,8N1"}))
        << sim.errorString().toStdString();
    const Scan scan = scanFor(sim, DeviceKind::Tarn | DeviceKind::Tessel3);
    EXPECT_EQ(scan.calls.size(), 1);
    EXPECT_EQ(scan.settingIndex, 5);

    // What the unit received, by the settings it came at: rows 0 to 3
    // carry neither kind and are not tried.
    QStringList received;
    QString line;
    QByteArray bytes;
    for (const SimProcess::Record& record : sim.transcript()) {
        if (!record.toDevice)
            continue;
        if (record.line != line && !bytes.isEmpty()) {
            received.append(line + QStringLiteral(": ") + QString::fromLatin1(escapeControlChars(bytes)));
            bytes.clear();
        }
        line = record.line;
        bytes += record.data;
    }
    received.append(line + QStringLiteral(": ") + QString::fromLatin1(escapeControlChars(bytes)));
    EXPECT_EQ(received, (QStringList{"2400,8N1: <XON><CAN>*IDN?<CR><LF><STX>C03 00000<ETX>",
                                     "9600,8N1: <XON><CAN>*IDN?<CR><LF>"}));
}

struct FixedCase {
    const char* name;
    const char* settings; // after the pty's path
    const char* personality;
    QStringList options;
    QByteArray firstProbe;
    QString call;
};

class PtyFixedSettings : public ::testing::TestWithParam<FixedCase>
{};

TEST_P(PtyFixedSettings, StartStateByBaud)
{
    const FixedCase& c = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.start(QString::fromLatin1(c.personality), SimProcess::Pty, c.options))
        << sim.errorString().toStdString();
    auto values = QSharedPointer<ValueTable>::create();
    std::unique_ptr<DeviceConnection> connection(DeviceConnection::create(ptyAddress(sim) + c.settings));
    ASSERT_EQ(connection->open(), 0);
    const SerialConfig fixed = connection->serialConfig();
    RecordingCreators creators;
    {
        DeviceDetector detector(values, connection.get(), creators.table());
        const std::unique_ptr<DeviceInterface> found(detector.detect(DeviceKind::Any, false));
        EXPECT_EQ(detector.settingIndex(), -1);
    }
    EXPECT_EQ(creators.texts(), QStringList{c.call});
    EXPECT_TRUE(sim.receivedByDevice().startsWith(c.firstProbe)) << sim.receivedByDevice().toStdString();
    // The line kept its settings throughout.
    EXPECT_EQ(connection->serialConfig(), fixed);
    EXPECT_EQ(baudsOf(observedSettings(sim)), QStringList{QString::fromLatin1(c.settings).mid(1)});
}

INSTANTIATE_TEST_SUITE_P(
    Bauds, PtyFixedSettings,
    ::testing::Values(FixedCase{"fast", ":115200", "t3", {"--line", "115200,8N1"}, kClearLine + kT3Probe, "t3()"},
                      FixedCase{"slow",
                                ":9600",
                                "tarn",
                                {"--line", "9600,8N1"},
                                kScpiProbe,
                                "tarn(*IDN?<CR><LF>QUELLSTAR  ,TarnB,SIM000001,1.00<CR><LF>TARN1> )"},
                      FixedCase{"middle",
                                ":57600",
                                "nimb",
                                {"--preset", "v1"},
                                kClearLine + kStartProbe,
                                "nimb(nimb,clock,nimb,checksums)"},
                      FixedCase{"middleLow",
                                ":19200",
                                "tessel3",
                                {"--line", "19200,8N1"},
                                kClearLine + kStartProbe + kT3Probe + kBusProbe,
                                "tessel3(<STX><CR><LF>C03 00000<CR><LF>Tessel3 Cesium Standard, Version "
                                "2.1<CR><LF><ETX>)"}),
    [](const ::testing::TestParamInfo<FixedCase>& param) { return std::string(param.param.name); });

TEST(PtyTerminal, AScanForATerminalEndsAtOnce)
{
    // No row of the table carries the terminal: nothing is written.
    SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("terminal"), SimProcess::Pty)) << sim.errorString().toStdString();
    auto values = QSharedPointer<ValueTable>::create();
    std::unique_ptr<DeviceConnection> connection(DeviceConnection::create(ptyAddress(sim)));
    ASSERT_EQ(connection->open(), 0);
    RecordingCreators creators;
    {
        DeviceDetector detector(values, connection.get(), creators.table());
        EXPECT_EQ(std::unique_ptr<DeviceInterface>(detector.detect(DeviceKind::Terminal, true)), nullptr);
        // Without a scan the terminal is taken as it is.
        EXPECT_NE(std::unique_ptr<DeviceInterface>(detector.detect(DeviceKind::Terminal, false)), nullptr);
    }
    EXPECT_EQ(creators.texts(), QStringList{"terminal()"});
    EXPECT_EQ(sim.receivedByDevice(), QByteArray());
}

} // namespace
