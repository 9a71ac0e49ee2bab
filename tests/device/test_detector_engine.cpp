// The detector's own rules, on a scripted connection: the checks of a
// reply, the start states and the serial table, how a state collects and
// tests its answer, how a detection ends, the creator table and the
// connect-mode door.

#include "DetectionTestSupport.h"
#include "ScriptedConnection.h"

#include "device/DeviceDetector.h"
#include "device/DeviceKind.h"
#include "device/DeviceServices.h"
#include "device/ValueTable.h"
#include "tests/support/MessageCapture.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

namespace {

const QByteArray kNimbHeader = QByteArrayLiteral(
    "Status,Alarm,SN,Mode,Contrast,LaserI,TCXO,HeatP,Sig,Temp,Steer,ATune,Phase,DiscOK,TOD,LTime,Ver\r\n");

// ---- the checks of a reply ----

struct MatchCase {
    QByteArray pattern;
    QByteArray reply;
    bool matches;
};

class ReplyMatches : public ::testing::TestWithParam<MatchCase>
{};

TEST_P(ReplyMatches, AgainstPattern)
{
    DetectionState state(nullptr, "probe", "\r\n", 100);
    state.setReply(GetParam().reply, true, false);
    EXPECT_EQ(state.matches(GetParam().pattern), GetParam().matches)
        << GetParam().pattern.toStdString() << " / " << GetParam().reply.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Patterns, ReplyMatches,
                         ::testing::Values(MatchCase{"[>%]\r\n", "[>]\r\n", true},
                                           MatchCase{"[>%]\r\n", "[>abc]\r\n", true},
                                           MatchCase{"[>%]\r\n", "[=abc]\r\n", false},
                                           MatchCase{"0x%\r\n", "0x1A\r\n", true}, MatchCase{"0x%\r\n", "0x1A", false},
                                           MatchCase{"0x%\r\n", "x0x1A\r\n", false},
                                           // the two sides may overlap in a short reply
                                           MatchCase{"ab%bc", "abc", true}, MatchCase{"ab%bc", "ab", false},
                                           // without "%" the reply is the pattern
                                           MatchCase{"*\r\n", "*\r\n", true}, MatchCase{"*\r\n", "**\r\n", false},
                                           // only the first "%" stands for text
                                           MatchCase{"a%b%", "axb%", true}, MatchCase{"a%b%", "axbx", false},
                                           MatchCase{"%", "", true}, MatchCase{"%", "anything", true}));

struct GarbledCase {
    QByteArray terminator;
    QByteArray reply;
    bool garbled;
};

class ReplyGarbled : public ::testing::TestWithParam<GarbledCase>
{};

TEST_P(ReplyGarbled, TellsWrongLineSettings)
{
    DetectionState state(nullptr, "probe", GetParam().terminator, 100);
    state.setReply(GetParam().reply, true, true);
    EXPECT_EQ(state.isGarbled(), GetParam().garbled) << GetParam().reply.toHex().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyGarbled,
                         ::testing::Values(GarbledCase{"\r\n", QByteArray("\xff\x00\x13", 3), true},
                                           GarbledCase{"\r\n", "?\r", false}, GarbledCase{"\r\n", "", false},
                                           GarbledCase{"\r\n", "abc", false}, GarbledCase{"\r\n", "ab\x7f", true},
                                           GarbledCase{"\r\n", "ab\x80", true}, GarbledCase{"\r\n", "\x01", true},
                                           GarbledCase{"\r\n", "\x1f", true},
                                           // control bytes that frame some family's replies
                                           GarbledCase{"\r\n", "\x02\x03\x06\x08\x09\x15\x18 x", false},
                                           // a terminated reply is never garbled
                                           GarbledCase{"\r\n", "\xff\x01\r\n", false},
                                           GarbledCase{"\x03", "\x02\xfe\x03", false}, GarbledCase{"", "\xff", false}));

struct FieldCase {
    QByteArray reply;
    char key;
    QByteArray value;
};

class ReplyBracketField : public ::testing::TestWithParam<FieldCase>
{};

TEST_P(ReplyBracketField, ValueOfKey)
{
    DetectionState state(nullptr, "probe", "\r\n", 100);
    state.setReply(GetParam().reply, true, false);
    EXPECT_EQ(state.bracketField(GetParam().key), GetParam().value) << GetParam().reply.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fields, ReplyBracketField,
                         ::testing::Values(FieldCase{"[=,d:nimbb,a:clock,s:1]\r\n", 'd', "nimbb"},
                                           FieldCase{"[=,d:nimbb,a:clock,s:1]\r\n", 'a', "clock"},
                                           FieldCase{"[=,d:x,a:y]\r\n", 'a', "y"},
                                           FieldCase{"[=,d:x,a:y]\r\n", 'v', ""},
                                           // no "=" in a bracketed reply: nothing
                                           FieldCase{"[,d:x]\r\n", 'd', ""},
                                           // a field with a second colon counts as none
                                           FieldCase{"[=,d:x:y,d:z]\r\n", 'd', "z"},
                                           // any other reply is used whole
                                           FieldCase{"d:abc,a:q", 'a', "q"}, FieldCase{"[=,d:x]", 'd', "x]"},
                                           FieldCase{"", 'd', ""}));

// ---- the table ----

TEST(DetectionTable, TheNineDetectHintsHaveStartStates)
{
    const auto values = QSharedPointer<ValueTable>::create();
    const DeviceDetector detector(values, nullptr);
    const QList<unsigned> valid{1, 4, 5, 8, 15, 16, 32, 40, 47};
    for (unsigned mask = 0; mask < 64; ++mask)
        EXPECT_EQ(detector.hasStartState(mask), valid.contains(mask)) << mask;
    EXPECT_FALSE(detector.hasStartState(DeviceKind::Legacy));

    const QMap<unsigned, QByteArray> expected{
        {1, "START_DETECTION"}, {4, "CHECK_T3"},         {5, "START_DETECTION"},
        {8, "CHECK_CS_STD"},    {15, "START_DETECTION"}, {16, "ACCEPT_TERMINAL"},
        {32, "CHECK_TESSEL3"},  {40, "CHECK_CS_STD"},    {47, "START_DETECTION"},
    };
    EXPECT_EQ(detector.startStates(), expected);

    const QList<QByteArray> names{"ACCEPT_TERMINAL",
                                  "CHANGE_BAUD",
                                  "CHECK_CS_STD",
                                  "CHECK_LEGACY",
                                  "CHECK_LEGACY_BSL",
                                  "CHECK_LEGACY_CHECKSUM",
                                  "CHECK_NIMBA_CLOCK_V1_11",
                                  "CHECK_T3",
                                  "CHECK_TESSEL3",
                                  "DISABLE_ATE_MODE",
                                  "DISABLE_ATE_MODE_CHECKSUM",
                                  "START_DETECTION"};
    EXPECT_EQ(detector.states().keys(), names);
    // Each state's kinds are those of its transitions; each start state
    // serves its own mask.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_NE(detector.states().value(it.value())->kindMask() & it.key(), 0u) << it.key();
    for (const QSharedPointer<DetectionState>& state : detector.states()) {
        unsigned kinds = 0;
        for (const DetectionTransition& transition : state->transitions())
            kinds |= transition.kindMask;
        EXPECT_EQ(state->kindMask(), kinds);
        EXPECT_EQ(state->probe().isEmpty(), state->terminator().isEmpty());
    }
}

// The serial table as the groups of its description give it.
QList<DetectionSerialSetting> describedSerialTable()
{
    QList<DetectionSerialSetting> rows;
    const auto add = [&rows](int baud, const char* frame, unsigned kinds) {
        const int parity = frame[1] == 'O' ? 3 : frame[1] == 'E' ? 2 : 0;
        rows.append({SerialConfig{baud, frame[0] - '0', parity, frame[2] - '0'}, kinds});
    };
    add(57600, "8N1", 7);
    for (int baud : {230400, 921600, 115200})
        add(baud, "8N1", 4);
    add(2400, "8N1", 40);
    add(9600, "8N1", 40);
    add(9600, "7O2", 40);
    add(38400, "8N1", 32);
    add(19200, "8N1", 32);
    for (int baud : {4800, 1200, 600, 300})
        add(baud, "8N1", 40);
    for (int baud : {38400, 19200}) {
        for (const char* frame : {"7O2", "8O1", "8E1", "7O1", "7E1", "8N2", "7N2", "7E2"})
            add(baud, frame, 32);
    }
    const auto tarnOrBoth = [](const QByteArray& frame) {
        return frame == "7N1" || frame == "8O2" || frame == "8E2" ? 8u : 40u;
    };
    for (const char* frame : {"8O1", "8E1", "7N1", "7O1", "7E1", "8N2", "8O2", "8E2", "7N2", "7E2"})
        add(9600, frame, tarnOrBoth(frame));
    for (int baud : {4800, 2400, 1200, 600, 300}) {
        for (const char* frame : {"8O1", "8E1", "7N1", "7O1", "7E1", "8N2", "8O2", "8E2", "7N2", "7O2", "7E2"})
            add(baud, frame, tarnOrBoth(frame));
    }
    add(0, "8N1", 0);
    return rows;
}

TEST(DetectionTable, SerialSettingsInScanOrder)
{
    const QList<DetectionSerialSetting>& table = DeviceDetector::serialSettings();
    const QList<DetectionSerialSetting> described = describedSerialTable();
    ASSERT_EQ(described.size(), 95);
    ASSERT_EQ(table.size(), described.size());
    for (int row = 0; row < table.size(); ++row) {
        EXPECT_EQ(table.at(row).config, described.at(row).config) << "row " << row;
        EXPECT_EQ(table.at(row).kindMask, described.at(row).kindMask) << "row " << row;
    }

    // Which rows a scan for one kind tries.
    const auto rowsFor = [&table](unsigned kinds) {
        QList<int> rows;
        for (int row = 0; row < table.size(); ++row) {
            if (table.at(row).kindMask & kinds)
                rows.append(row);
        }
        return rows;
    };
    EXPECT_EQ(rowsFor(DeviceKind::Nimb), QList<int>{0});
    EXPECT_EQ(rowsFor(DeviceKind::T3), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(rowsFor(DeviceKind::Terminal), QList<int>{});
    EXPECT_EQ(rowsFor(DeviceKind::Tessel3).size(), 94 - 4 - 3 * 6); // not the fast ones, nor Tarn's own frames
    EXPECT_EQ(rowsFor(DeviceKind::Tarn).size(), 94 - 4 - 2 - 16);   // not the fast ones nor 38400 and 19200
}

// ---- detections on a scripted line ----

// A detector over a scripted connection with the recording creators.
struct ScriptedDetection {
    explicit ScriptedDetection(ScriptedConnection::Script script, int baud = 0) : connection(std::move(script), baud) {}

    // Runs detect and keeps the interface found.
    void run(unsigned hint, bool allowSerialScan = false, const DeviceCreators* table = nullptr)
    {
        DeviceDetector detector(values, &connection, table ? *table : creators.table());
        if (revisitMs >= 0)
            detector.setRevisitInterval(revisitMs);
        found.reset(detector.detect(hint, allowSerialScan, knownSetting));
        settingIndex = detector.settingIndex();
        lastState = detector.currentState();
        startState = detector.states().value("START_DETECTION");
    }

    QSharedPointer<ValueTable> values = QSharedPointer<ValueTable>::create();
    ScriptedConnection connection;
    RecordingCreators creators;
    std::unique_ptr<DeviceInterface> found;
    int knownSetting = -1; // the row a unit was found at before
    int revisitMs = -1;    // the detector's own unless set
    int settingIndex = -2;
    QByteArray lastState;
    QSharedPointer<DetectionState> startState;
};

// Answers each probe with the chunks listed for it; nothing for others.
ScriptedConnection::Script answers(const QMap<QByteArray, QList<QByteArray>>& table)
{
    return [table](const QByteArray& probe) { return table.value(probe); };
}

struct StartCase {
    int baud; // 0: not serial
    unsigned hint;
    QByteArray firstProbe;
};

// The writes of a start state that clears the line first.
QList<QByteArray> cleared(const QByteArray& probe) { return {kClearLine, probe}; }

class FixedLineStart : public ::testing::TestWithParam<StartCase>
{};

TEST_P(FixedLineStart, FirstProbe)
{
    ScriptedDetection detection(nullptr, GetParam().baud);
    detection.run(GetParam().hint);
    ASSERT_FALSE(detection.connection.written.isEmpty());
    // The backslash line and the framed identity request are the probes
    // that bytes a unit still holds would spoil: the line is cleared first.
    const QByteArray& probe = GetParam().firstProbe;
    const QList<QByteArray> first =
        probe == kStartProbe || probe == kT3Probe ? cleared(probe) : QList<QByteArray>{probe};
    EXPECT_EQ(detection.connection.written.mid(0, first.size()), first);
    EXPECT_TRUE(detection.connection.configs.isEmpty()) << "the line stays as it is";
    EXPECT_EQ(detection.settingIndex, -1);
    EXPECT_EQ(detection.found, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Bauds, FixedLineStart,
                         ::testing::Values(StartCase{115200, 47, kT3Probe}, StartCase{9600, 47, kScpiProbe},
                                           StartCase{57600, 47, kStartProbe}, StartCase{19200, 47, kStartProbe},
                                           StartCase{0, 47, kStartProbe}, StartCase{300, 47, kScpiProbe},
                                           StartCase{921600, 5, kT3Probe}, StartCase{921600, 1, kStartProbe},
                                           StartCase{2400, 32, kBusProbe}, StartCase{9600, 5, kStartProbe},
                                           StartCase{115200, 40, kScpiProbe}, StartCase{0, 8, kScpiProbe},
                                           StartCase{0, 4, kT3Probe}, StartCase{0, 32, kBusProbe},
                                           StartCase{0, 15, kStartProbe}));

TEST(DetectionRun, RepliesAreSplitAtTheTerminatorAndTestedInTurn)
{
    // The first line of the answer leads nowhere, the second does.
    ScriptedDetection detection(answers({{kStartProbe, {"hello\r\n*\r\n"}}, {"!6*36\r\n", {kNimbHeader}}}));
    detection.run(DeviceKind::Nimb);
    EXPECT_NE(detection.found, nullptr);
    EXPECT_EQ(detection.creators.texts(), QStringList{"nimb(nimb,clock,nimb,checksums)"});
    EXPECT_EQ(detection.connection.written, (QList<QByteArray>{kClearLine, kStartProbe, "!6*36\r\n"}));
}

TEST(DetectionRun, WhatFollowsTheActingReplyGoesWithItUnlessTheBufferWasEmpty)
{
    // Bytes after the reply that acted, and those that follow without a
    // pause, are read by the same run and dropped: the header never
    // reaches the next state.
    // (The clearing before the start probe takes one read: no answer.)
    ScriptedDetection drained(answers({{kStartProbe, {"*\r\nleft", kNimbHeader}}}));
    drained.run(DeviceKind::Nimb);
    EXPECT_EQ(drained.connection.readsBeforeWrite, (QList<int>{0, 1, 4}));
    EXPECT_TRUE(drained.creators.calls().isEmpty());

    // When the reply was all there was, the run ends at once, and what
    // comes next is the next state's.
    ScriptedDetection atOnce(answers({{kStartProbe, {"*\r\n", kNimbHeader}}}));
    atOnce.run(DeviceKind::Nimb);
    EXPECT_EQ(atOnce.connection.readsBeforeWrite, (QList<int>{0, 1, 2}));
    EXPECT_EQ(atOnce.creators.texts(), QStringList{"nimb(nimb,clock,nimb,checksums)"});
}

TEST(DetectionRun, TransitionsAreTriedInOrderForTheKindsAskedFor)
{
    const QByteArray clock = "[=,d:nimb,a:clock,v:1]\r\n";
    // With Nimb among the kinds the clock gets its further check...
    ScriptedDetection nimb(answers({{kT3Probe, {clock}}, {"!M?\r\n", {"0x0000\r\n"}}}));
    nimb.run(DeviceKind::Nimb | DeviceKind::T3);
    EXPECT_EQ(nimb.connection.written, (QList<QByteArray>{kClearLine, kStartProbe, kT3Probe, "!M?\r\n"}));
    EXPECT_EQ(nimb.creators.texts(), QStringList{"nimb(nimb,clock,nimb,plain)"});

    // ...for T3 alone the same reply is a refused unit.
    ScriptedDetection t3(answers({{kT3Probe, {clock}}}));
    t3.run(DeviceKind::T3);
    EXPECT_EQ(t3.connection.written, cleared(kT3Probe));
    EXPECT_TRUE(t3.creators.calls().isEmpty());
    EXPECT_EQ(t3.found, nullptr);
}

TEST(DetectionRun, AChatteringLineEndsAtThreeTimesTheTimeOut)
{
    // Bytes keep coming, never a line end: the 400 ms state gives up at 1200 ms.
    ScriptedDetection detection([](const QByteArray& probe) {
        return probe == kStartProbe ? QList<QByteArray>(500, "x") : QList<QByteArray>();
    });
    detection.connection.readDelayMs = 10;
    detection.run(DeviceKind::Nimb);
    EXPECT_EQ(detection.found, nullptr);
    EXPECT_EQ(detection.connection.written, cleared(kStartProbe));
    EXPECT_TRUE(detection.startState->timedOut());
    EXPECT_TRUE(detection.startState->gotData());
    EXPECT_LT(detection.connection.reads, 500) << "stopped before the line did";
    const int startReads = detection.connection.reads - detection.connection.readsBeforeWrite.last();
    EXPECT_EQ(detection.startState->reply(), QByteArray(startReads, 'x'));
}

TEST(DetectionRun, AFailedWriteOrReadEndsTheDetectionAtOnce)
{
    ScriptedDetection writeFails(nullptr);
    writeFails.connection.failWrites = true;
    writeFails.run(DeviceKind::Any);
    EXPECT_EQ(writeFails.found, nullptr);
    EXPECT_EQ(writeFails.connection.written, QList<QByteArray>{kClearLine});
    EXPECT_EQ(writeFails.connection.reads, 0);

    ScriptedDetection readFails(nullptr);
    readFails.connection.failReads = true;
    readFails.run(DeviceKind::Any);
    EXPECT_EQ(readFails.found, nullptr);
    EXPECT_EQ(readFails.connection.written, QList<QByteArray>{kClearLine});
    EXPECT_EQ(readFails.connection.reads, 1);
}

TEST(DetectionRun, ANewRowSettlesAndDropsWhatTheLineHeld)
{
    // Garbage at 57600, and more of it still arriving: 600 bytes, which the
    // settle drains in full reads of 256 until the short one.
    ScriptedDetection detection(answers({{kStartProbe, {"\xff\xfe", "", QByteArray(600, '\xff')}}}), 57600);
    QElapsedTimer clock;
    clock.start();
    detection.run(DeviceKind::Nimb | DeviceKind::T3, true);
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(detection.found, nullptr);
    const QList<DetectionSerialSetting>& rows = DeviceDetector::serialSettings();
    // Row 0 is what the line already has: it is not set again.
    EXPECT_EQ(detection.connection.configs,
              (QList<SerialConfig>{rows.at(1).config, rows.at(2).config, rows.at(3).config}));
    // Only the first probe is cleared for: the framed requests of the
    // other rows need none.
    EXPECT_EQ(detection.connection.written, (QList<QByteArray>{kClearLine, kStartProbe, kT3Probe, kT3Probe, kT3Probe}));
    // One read finds the clearing unanswered; two reads for the garbled
    // answer, three to drain the rest; then one read of silence per request
    // and one empty drain per row.
    EXPECT_EQ(detection.connection.readsBeforeWrite, (QList<int>{0, 1, 6, 8, 10}));
    EXPECT_GE(elapsed, 3 * DeviceDetector::kSettleMs);
    EXPECT_EQ(detection.settingIndex, 94);
}

// ---- the line cleared before the first probe ----

TEST(DetectionClearing, WhatTheClearingBringsBackNeverReachesTheStartState)
{
    // A clock that wants checksums, with half a request in its input: the
    // clearing ends that line ("?", then a late second piece), and only
    // then comes the start probe's own answer.
    ScriptedDetection detection(answers({{kClearLine, {"?", "\r\n", "?\r\n"}},
                                         {kStartProbe, {"*\r\n"}},
                                         {"!6*36\r\n", {kNimbHeader}},
                                         {"6", {"?\r\n"}}}));
    detection.run(DeviceKind::Any);
    EXPECT_EQ(detection.creators.texts(), QStringList{"nimb(nimb,clock,nimb,checksums)"});
    EXPECT_EQ(detection.connection.written, (QList<QByteArray>{kClearLine, kStartProbe, "!6*36\r\n"}));
    // Read until a read came back empty: three pieces and the silence.
    EXPECT_EQ(detection.connection.readsBeforeWrite.at(1), 4);
}

TEST(DetectionClearing, AUnitThatKeepsTalkingIsLeftAfterTheLimit)
{
    // Three seconds of chatter, read 5 ms a piece: the probe goes out
    // while the line still talks.
    constexpr int kPieces = 600;
    ScriptedDetection detection([](const QByteArray& probe) {
        return probe == kClearLine ? QList<QByteArray>(kPieces, "x") : QList<QByteArray>();
    });
    detection.connection.readDelayMs = 5;
    QElapsedTimer clock;
    clock.start();
    detection.run(DeviceKind::T3);
    EXPECT_GE(clock.elapsed(), DeviceDetector::kClearLimitMs);
    EXPECT_EQ(detection.connection.written, cleared(kT3Probe));
    EXPECT_LT(detection.connection.readsBeforeWrite.at(1), kPieces);
    EXPECT_EQ(detection.found, nullptr);
}

TEST(DetectionClearing, AFailedClearingEndsTheDetection)
{
    ScriptedDetection readFails(answers({{kStartProbe, {"*\r\n"}}}));
    readFails.connection.failReads = true;
    readFails.run(DeviceKind::Nimb);
    EXPECT_EQ(readFails.found, nullptr);
    EXPECT_EQ(readFails.connection.written, QList<QByteArray>{kClearLine});
}

TEST(DetectionClearing, ProbesThatClearTheLineThemselvesGoFirst)
{
    // The SCPI probe begins with CAN, the bus probe with STX; the terminal
    // is written nothing at all.
    for (const auto& [hint, probe] : {std::pair<unsigned, QByteArray>{DeviceKind::Tarn, kScpiProbe},
                                      {DeviceKind::Tarn | DeviceKind::Tessel3, kScpiProbe},
                                      {DeviceKind::Tessel3, kBusProbe}}) {
        SCOPED_TRACE(hint);
        ScriptedDetection detection(nullptr);
        detection.run(hint);
        ASSERT_FALSE(detection.connection.written.isEmpty());
        EXPECT_EQ(detection.connection.written.first(), probe);
        EXPECT_FALSE(detection.connection.written.contains(kClearLine));
    }
    ScriptedDetection terminal(nullptr);
    terminal.run(DeviceKind::Terminal);
    EXPECT_TRUE(terminal.connection.written.isEmpty());
}

// A Nimb unit in test-station mode that leaves it at the given "!Mw".
ScriptedConnection::Script stationMode(int leavesAt)
{
    auto mw = std::make_shared<int>(0);
    return [mw, leavesAt](const QByteArray& probe) -> QList<QByteArray> {
        if (probe == kStartProbe)
            return {"?\r\n"};
        if (probe == "6")
            return {*mw >= leavesAt ? kNimbHeader : QByteArray("?\r\n")};
        if (probe == "!Mw\r\n")
            return {QByteArray(++*mw >= leavesAt ? "0x0000\r\n" : "0x0100\r\n")};
        return {};
    };
}

TEST(DetectionRun, TheFourthReturnToTheStartEndsTheDetection)
{
    const QList<QByteArray> loop{kStartProbe, "6", "!Mw\r\n"};
    ScriptedDetection looping(stationMode(1000));
    looping.run(DeviceKind::Any);
    EXPECT_EQ(looping.found, nullptr);
    // The line is cleared before the first probe only, not at each return.
    EXPECT_EQ(looping.connection.written, QList<QByteArray>{kClearLine} + loop + loop + loop + loop);
    EXPECT_EQ(looping.lastState, "START_DETECTION");

    // Three returns are still a detection.
    ScriptedDetection third(stationMode(3));
    third.run(DeviceKind::Any);
    EXPECT_EQ(third.creators.texts(), QStringList({"nimb(nimb,clock,nimb,plain)"}));
    EXPECT_EQ(third.connection.written,
              QList<QByteArray>{kClearLine} + loop + loop + loop + QList<QByteArray>({kStartProbe, "6"}));

    // Each detect counts afresh.
    auto values = QSharedPointer<ValueTable>::create();
    ScriptedConnection connection(stationMode(1000));
    DeviceDetector detector(values, &connection);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        connection.written.clear();
        const std::unique_ptr<DeviceInterface> none(detector.detect(DeviceKind::Any, false));
        EXPECT_EQ(connection.written.size(), 1 + 4 * loop.size()) << "attempt " << attempt;
    }
}

TEST(DetectionRun, WithoutAStartStateNothingIsWritten)
{
    MessageCapture messages;
    ScriptedDetection detection(nullptr);
    detection.run(DeviceKind::Legacy);
    EXPECT_EQ(detection.found, nullptr);
    EXPECT_TRUE(detection.connection.written.isEmpty());
    EXPECT_EQ(messages.count(QtCriticalMsg, QStringLiteral("DeviceDetector: No detection path for [0x2]; Failed")), 1);
}

TEST(DetectionRun, UnknownOrForeignStatesEndTheDetection)
{
    // A detection for T3 alone that found its unit leaves the detector
    // standing, not failed: then one action's call at a time.
    struct Case {
        QByteArray state;
        bool fails;
    };
    for (const Case& c : {Case{"NO_SUCH_STATE", true}, Case{"CHECK_LEGACY", true}, Case{"DISABLE_ATE_MODE", true},
                          Case{"CHECK_CS_STD", false}, Case{"CHANGE_BAUD", false}}) {
        SCOPED_TRACE(c.state.toStdString());
        const auto values = QSharedPointer<ValueTable>::create();
        ScriptedConnection connection(answers({{kT3Probe, {"[!1]\r\n"}}}));
        RecordingCreators creators;
        DeviceDetector detector(values, &connection, creators.table());
        const std::unique_ptr<DeviceInterface> found(detector.detect(DeviceKind::T3, false));
        ASSERT_NE(found, nullptr);
        ASSERT_FALSE(detector.isFailed());
        detector.gotoState(c.state);
        EXPECT_EQ(detector.isFailed(), c.fails);
        EXPECT_EQ(detector.currentState(), c.state);
    }

    // Another row while not scanning is a dead end too.
    const auto values = QSharedPointer<ValueTable>::create();
    ScriptedConnection connection(answers({{kT3Probe, {"[!1]\r\n"}}}), 115200);
    RecordingCreators creators;
    DeviceDetector detector(values, &connection, creators.table());
    const std::unique_ptr<DeviceInterface> found(detector.detect(DeviceKind::T3, false));
    ASSERT_NE(found, nullptr);
    detector.nextSerialSetting();
    EXPECT_TRUE(detector.isFailed());
    EXPECT_TRUE(connection.configs.isEmpty());
}

// ---- the creator table ----

TEST(DetectionCreators, AnEmptyEntryEndsTheDetectionWithAWarning)
{
    MessageCapture messages;
    ScriptedDetection detection(answers({{kT3Probe, {"[=,d:t3,a:clock]\r\n"}}}));
    DeviceCreators table = detection.creators.table();
    table.t3 = nullptr;
    detection.run(DeviceKind::T3, false, &table);
    EXPECT_EQ(detection.found, nullptr);
    EXPECT_EQ(detection.connection.written, cleared(kT3Probe));
    EXPECT_EQ(messages.count(QtWarningMsg, QStringLiteral("DeviceDetector: no creator for t3")), 1);
}

TEST(DetectionCreators, ACreatorThatBuildsNothingEndsTheDetection)
{
    ScriptedDetection detection(answers({{kT3Probe, {"[=,d:t3,a:clock]\r\n"}}}));
    DeviceCreators table;
    int calls = 0;
    table.t3 = [&calls](DeviceCreators::Values, DeviceConnection*) {
        ++calls;
        return nullptr;
    };
    detection.run(DeviceKind::T3, false, &table);
    EXPECT_EQ(detection.found, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(detection.connection.written, cleared(kT3Probe));
}

TEST(DetectionCreators, TheInterfaceGetsTheValuesAndTheConnection)
{
    ScriptedDetection detection(answers({{kT3Probe, {"[!1]\r\n"}}}));
    detection.run(DeviceKind::T3);
    ASSERT_EQ(detection.creators.calls().size(), 1);
    EXPECT_EQ(detection.creators.calls().first().values, detection.values.data());
    EXPECT_EQ(detection.creators.calls().first().connection, &detection.connection);
    ASSERT_NE(detection.found, nullptr);
    EXPECT_EQ(detection.found->connection(), &detection.connection);
    EXPECT_EQ(detection.found->parent(), nullptr);
}

// ---- the session's traffic switch and the connect-mode door ----

TEST(DetectionRun, TrafficLoggingFollowsTheSessionVariableFromTheNextState)
{
    auto values = QSharedPointer<ValueTable>::create();
    ScriptedConnection connection([values](const QByteArray& probe) {
        if (probe == kStartProbe)
            values->setValue(QStringLiteral("connection.logComms"), kest::Value(true));
        return QList<QByteArray>();
    });
    DeviceDetector detector(values, &connection);
    std::unique_ptr<DeviceInterface> none(detector.detect(DeviceKind::Nimb | DeviceKind::T3, false));
    EXPECT_EQ(connection.written, (QList<QByteArray>{kClearLine, kStartProbe, kT3Probe}));
    EXPECT_EQ(connection.logCommsAtWrite, (QList<bool>{false, false, true}));
}

// Connect modes by hint: whether each lets the baud be detected.
class FakeModes : public DeviceServices
{
public:
    explicit FakeModes(std::map<unsigned, bool> modes) : m_modes(std::move(modes)) { install(this); }
    ~FakeModes() override { withdraw(this); }
    std::optional<bool> connectModeBaudDetectable(unsigned hint) const override
    {
        const auto it = m_modes.find(hint);
        return it == m_modes.end() ? std::nullopt : std::optional<bool>(it->second);
    }

private:
    std::map<unsigned, bool> m_modes;
};

TEST(DetectionConnectModes, ATerminalModeWithAFixedBaudWritesNothing)
{
    const FakeModes modes({{DeviceKind::Terminal, false}});
    ScriptedDetection detection(nullptr, 9600);
    detection.run(DeviceKind::Terminal, true);
    EXPECT_EQ(detection.creators.texts(), QStringList{"terminal()"});
    EXPECT_TRUE(detection.connection.written.isEmpty());
    EXPECT_TRUE(detection.connection.configs.isEmpty());
}

TEST(DetectionConnectModes, ScanningForATerminalFindsNoRow)
{
    const FakeModes modes({});
    ScriptedDetection detection(nullptr, 9600);
    detection.run(DeviceKind::Terminal, true);
    EXPECT_EQ(detection.found, nullptr);
    EXPECT_TRUE(detection.connection.written.isEmpty());
    EXPECT_TRUE(detection.connection.configs.isEmpty());
    EXPECT_EQ(detection.settingIndex, -1);
}

TEST(DetectionConnectModes, AModeWithAFixedBaudKeepsTheLine)
{
    const FakeModes modes({{DeviceKind::Any, false}});
    ScriptedDetection detection(nullptr, 9600);
    detection.run(DeviceKind::Any, true);
    EXPECT_TRUE(detection.connection.configs.isEmpty());
    // The fixed slow line starts with the SCPI check, then the bus check;
    // the next setting is not there to be had.
    EXPECT_EQ(detection.connection.written, (QList<QByteArray>{kScpiProbe, kBusProbe}));
    EXPECT_EQ(detection.found, nullptr);
}

TEST(DetectionConnectModes, ADetectableBaudIsScannedRowByRow)
{
    const FakeModes modes({{DeviceKind::Tarn, true}});
    ScriptedDetection detection(nullptr, 57600);
    detection.run(DeviceKind::Tarn, true);
    EXPECT_EQ(detection.found, nullptr);
    QList<SerialConfig> tarnRows;
    for (const DetectionSerialSetting& row : DeviceDetector::serialSettings()) {
        if (row.kindMask & DeviceKind::Tarn)
            tarnRows.append(row.config);
    }
    EXPECT_EQ(detection.connection.configs, tarnRows);
    EXPECT_EQ(detection.settingIndex, 94) << "ran out at the end row";
    // One SCPI query per row, nothing else: Tessel3 is not asked for.
    EXPECT_EQ(detection.connection.written, QList<QByteArray>(tarnRows.size(), kScpiProbe));

    // The same over a connection that is not serial: nothing to scan.
    ScriptedDetection tcp(nullptr, 0);
    tcp.run(DeviceKind::Tarn, true);
    EXPECT_TRUE(tcp.connection.configs.isEmpty());
    EXPECT_EQ(tcp.connection.written, QList<QByteArray>{kScpiProbe});
}

// A reconnection: the row the unit was found at goes first, then the whole
// table from the top without it, and the known row again each time the
// revisit interval has passed.
TEST(DetectionConnectModes, AKnownRowGoesFirstThenTheTableAndAgainWhenDue)
{
    const FakeModes modes({{DeviceKind::Tarn, true}});
    QList<SerialConfig> tarnRows;
    for (const DetectionSerialSetting& row : DeviceDetector::serialSettings()) {
        if (row.kindMask & DeviceKind::Tarn)
            tarnRows.append(row.config);
    }
    const int known = 6; // 9600,7O2
    const SerialConfig knownConfig = DeviceDetector::serialSettings().at(known).config;
    QList<SerialConfig> others = tarnRows;
    ASSERT_EQ(others.removeAll(knownConfig), 1);

    // Found where it was: nothing else is tried.
    ScriptedDetection back(answers({{kScpiProbe, {"*IDN?\r\nQUELLSTAR  ,TarnB,1,1\r\nTARN1> "}}}), 57600);
    back.knownSetting = known;
    back.run(DeviceKind::Tarn, true);
    EXPECT_EQ(back.creators.calls().size(), 1);
    EXPECT_EQ(back.connection.configs, QList<SerialConfig>{knownConfig});
    EXPECT_EQ(back.settingIndex, known);

    // Not there: the table follows, once, to its end.
    ScriptedDetection gone(nullptr, 57600);
    gone.knownSetting = known;
    gone.run(DeviceKind::Tarn, true);
    EXPECT_EQ(gone.found, nullptr);
    EXPECT_EQ(gone.connection.configs, QList<SerialConfig>{knownConfig} + others);
    EXPECT_EQ(gone.settingIndex, 94) << "ran out at the end row";

    // With the interval passed at every row, the known row comes between
    // every two others.
    ScriptedDetection revisiting(nullptr, 57600);
    revisiting.knownSetting = known;
    revisiting.revisitMs = 0;
    revisiting.run(DeviceKind::Tarn, true);
    QList<SerialConfig> alternating{knownConfig};
    for (const SerialConfig& other : others)
        alternating << other << knownConfig;
    EXPECT_EQ(revisiting.connection.configs, alternating);

    // A known row that carries none of the kinds asked for, or is no row,
    // is no known row: the scan is the plain one.
    for (const int notKnown : {1, 94, 500, -3}) {
        SCOPED_TRACE(notKnown);
        ScriptedDetection plain(nullptr, 57600);
        plain.knownSetting = notKnown;
        plain.run(DeviceKind::Tarn, true);
        EXPECT_EQ(plain.connection.configs, tarnRows);
    }
}

} // namespace
