// The XMODEM sender against a receiver the test plays over a scripted line:
// the block layout, the start and its fall-backs, the retries and the
// cancel and end sequences. No time passes on the scripted line; the waits
// the sender asked for are read from the line's log of read time-outs.

#include "ScriptedLine.h"
#include "XModemReceiver.h"

#include "device/XModem.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace xmodemtest;

QByteArray bytes(std::initializer_list<char> list) { return QByteArray(list.begin(), qsizetype(list.size())); }

QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data)
        c = char(generator.bounded(256));
    return data;
}

QByteArray crcTrailer(const QByteArray& field)
{
    const quint16 crc = XModem::crc16(field.constData(), field.size());
    return bytes({char(crc >> 8), char(crc & 0xFF)});
}

QByteArray sumTrailer(const QByteArray& field)
{
    return QByteArray(1, char(XModem::checksum(field.constData(), field.size())));
}

int countOf(const QList<int>& list, int value) { return int(std::count(list.cbegin(), list.cend(), value)); }

} // namespace

TEST(XModemChecks, CrcCheckValueAndChecksum)
{
    EXPECT_EQ(XModem::crc16("123456789", 9), 0x31C3);
    EXPECT_EQ(XModem::crc16("", 0), 0);
    EXPECT_EQ(XModem::checksum("\xFF\x02", 2), 0x01);
    EXPECT_EQ(XModem::checksum("123456789", 9), quint8(0x1DD));
}

TEST(XModemChecks, CrcAgreesWithPython)
{
    QList<QByteArray> blocks;
    QByteArray input;
    for (int i = 0; i < 24; ++i) {
        blocks.append(randomBytes(1 + (i * 97) % 1024, 100 + quint32(i)));
        input += blocks.last().toHex() + '\n';
    }
    QProcess python;
    python.start(
        QStringLiteral(OSC_PYTHON3),
        {QStringLiteral("-c"), QStringLiteral("import binascii, sys\n"
                                              "for line in sys.stdin:\n"
                                              "    print(binascii.crc_hqx(bytes.fromhex(line.strip()), 0))\n")});
    ASSERT_TRUE(python.waitForStarted(5000));
    python.write(input);
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(10000));
    const QList<QByteArray> answers = python.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(answers.size(), blocks.size());
    for (int i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(XModem::crc16(blocks[i].constData(), blocks[i].size()), answers[i].toUInt()) << "block " << i;
}

TEST(XModemBlocks, LastBlockIsPaddedInBothSizes)
{
    {
        ScriptedLine line;
        Receiver receiver(line, NAK);
        XModem sender;
        ASSERT_TRUE(sender.begin(&line));
        const QByteArray data = randomBytes(129, 1);
        ASSERT_TRUE(sender.send(data, Pad));
        ASSERT_EQ(receiver.blocks.size(), 2);
        const Block& last = receiver.blocks[1];
        EXPECT_EQ(last.header, SOH);
        EXPECT_EQ(last.number, 2);
        EXPECT_EQ(last.complement, 253);
        EXPECT_EQ(last.data, data.mid(128) + QByteArray(127, Pad));
        EXPECT_EQ(last.trailer, sumTrailer(last.data));
        EXPECT_EQ(receiver.blocks[0].data, data.left(128));
    }
    {
        ScriptedLine line;
        Receiver receiver(line, 'C');
        XModem sender;
        ASSERT_TRUE(sender.begin(&line));
        const QByteArray data = randomBytes(100, 2);
        ASSERT_TRUE(sender.send(data, Pad));
        ASSERT_EQ(receiver.blocks.size(), 1);
        const Block& only = receiver.blocks[0];
        EXPECT_EQ(only.header, STX);
        EXPECT_TRUE(only.probed);
        EXPECT_EQ(only.data, data + QByteArray(924, Pad));
        EXPECT_EQ(only.trailer, crcTrailer(only.data));
    }
}

TEST(XModemBlocks, BlockNumbersWrapAfter255)
{
    ScriptedLine line;
    Receiver receiver(line, NAK);
    XModem sender;
    ASSERT_TRUE(sender.begin(&line));
    ASSERT_TRUE(sender.send(randomBytes(256 * 128 + 1, 3), Pad));
    ASSERT_EQ(receiver.blocks.size(), 257);
    EXPECT_EQ(receiver.blocks[254].number, 255);
    EXPECT_EQ(receiver.blocks[254].complement, 0);
    EXPECT_EQ(receiver.blocks[255].number, 0);
    EXPECT_EQ(receiver.blocks[255].complement, 255);
    EXPECT_EQ(receiver.blocks[256].number, 1);
    // More data continues the numbering.
    ASSERT_TRUE(sender.send("x", Pad));
    EXPECT_EQ(receiver.blocks.last().number, 2);
}

TEST(XModemStart, StartByteChoosesTheBlockForm)
{
    struct Case {
        const char* label;
        char start;
        bool use1KBeforeBegin;
        bool use1KAfterBegin;
        char header;
        int trailer;
    };
    const Case cases[] = {
        {"NAK: 128-byte blocks with the checksum", NAK, true, false, SOH, 1},
        {"NAK, 1024 chosen after begin", NAK, false, true, STX, 1},
        {"C: 1024-byte blocks with the CRC", 'C', false, false, STX, 2},
    };
    for (const Case& c : cases) {
        ScriptedLine line;
        Receiver receiver(line, c.start);
        XModem sender;
        if (c.use1KBeforeBegin)
            sender.setUse1K(true); // no transfer open: no effect
        ASSERT_TRUE(sender.begin(&line)) << c.label;
        if (c.use1KAfterBegin)
            sender.setUse1K(true);
        ASSERT_TRUE(sender.send(randomBytes(300, 4), Pad)) << c.label;
        ASSERT_FALSE(receiver.blocks.isEmpty()) << c.label;
        EXPECT_EQ(receiver.blocks[0].header, c.header) << c.label;
        EXPECT_EQ(receiver.blocks[0].trailer.size(), c.trailer) << c.label;
    }
}

TEST(XModemStart, LoneStxAnswerChoosesTheFallback)
{
    struct Case {
        const char* label;
        QByteArray answer;
        char header;
        int trailer;
    };
    const Case cases[] = {
        {"silence: the rest of the 1024-byte block", {}, STX, 2},
        {"ACK: the rest of the block, taken without another answer", QByteArray(1, ACK), STX, 2},
        {"C: 128-byte blocks with the CRC", QByteArray(1, 'C'), SOH, 2},
        {"NAK: 128-byte blocks with the checksum", QByteArray(1, NAK), SOH, 1},
        {"anything else: 128-byte blocks with the checksum", QByteArray(1, 'x'), SOH, 1},
    };
    for (const Case& c : cases) {
        ScriptedLine line;
        Receiver receiver(line, 'C');
        receiver.loneStx = c.answer;
        const bool ackedByProbe = c.answer == QByteArray(1, ACK);
        // A receiver that acknowledged the probe does not acknowledge the block.
        receiver.onBlock = [&](const Block& b) { return b.probed && ackedByProbe ? QByteArray() : QByteArray(1, ACK); };
        XModem sender;
        ASSERT_TRUE(sender.begin(&line)) << c.label;
        line.readTimeouts.clear();
        const QByteArray data = randomBytes(2000, 5);
        ASSERT_TRUE(sender.send(data, Pad)) << c.label;
        EXPECT_EQ(receiver.probes, 1) << c.label;
        ASSERT_FALSE(receiver.blocks.isEmpty()) << c.label;
        EXPECT_EQ(receiver.blocks[0].header, c.header) << c.label;
        EXPECT_EQ(receiver.blocks[0].number, 1) << c.label;
        EXPECT_EQ(receiver.blocks[0].trailer.size(), c.trailer) << c.label;
        EXPECT_EQ(image(receiver.blocks).left(data.size()), data) << c.label;
        EXPECT_EQ(line.readTimeouts.value(0), XModem::kProbeWaitMs) << c.label;
        // The block after a silent probe is waited for; one the probe's ACK
        // took is not.
        const int waits = countOf(line.readTimeouts, XModem::kAckWaitMs);
        EXPECT_EQ(waits, int(receiver.blocks.size()) - (ackedByProbe ? 1 : 0)) << c.label;
    }
}

TEST(XModemStart, FallbackCountsAsOneOfTheTenTries)
{
    ScriptedLine line;
    Receiver receiver(line, 'C');
    receiver.loneStx = QByteArray(1, NAK);
    receiver.onBlock = [](const Block&) { return QByteArray(1, NAK); };
    XModem sender;
    ASSERT_TRUE(sender.begin(&line));
    EXPECT_FALSE(sender.send(randomBytes(200, 6), Pad));
    EXPECT_EQ(receiver.probes, 1);
    EXPECT_EQ(receiver.blocks.size(), XModem::kBlockTries - 1);
}

TEST(XModemStart, SilentReceiverGetsTwentyOneWaitsAndTheNudge)
{
    ScriptedLine line;
    int waitsBeforeNudge = -1;
    line.afterWrite = [&](const QByteArray& data) {
        if (data == QByteArray(3, SOH))
            waitsBeforeNudge = countOf(line.readTimeouts, XModem::kStartWaitMs);
    };
    XModem sender;
    EXPECT_FALSE(sender.begin(&line));
    EXPECT_FALSE(sender.isOpen());
    EXPECT_EQ(countOf(line.readTimeouts, XModem::kStartWaitMs), XModem::kStartWaits);
    EXPECT_EQ(waitsBeforeNudge, XModem::kStartNudgeAfter);
    EXPECT_EQ(line.writes, QList<QByteArray>{QByteArray(3, SOH)});

    // The failed start left nothing open: the next one starts afresh.
    line.afterWrite = nullptr;
    Receiver receiver(line, 'C');
    EXPECT_TRUE(sender.begin(&line));
}

TEST(XModemStart, NoiseIsDrainedAndTheWaitGoesOn)
{
    ScriptedLine line;
    int waits = 0;
    line.beforeRead = [&](int timeoutMs) {
        if (timeoutMs != XModem::kStartWaitMs)
            return;
        ++waits;
        line.feed(waits == 1 ? QByteArray("xyz") : QByteArray(1, 'C'));
    };
    XModem sender;
    ASSERT_TRUE(sender.begin(&line));
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(line.pending(), 0); // "yz" went with the drain
}

TEST(XModemStart, AReceiverThatNeverStopsSendingEndsTheStart)
{
    struct Case {
        const char* label;
        int fromWait; // the read time-out at which the junk begins (0: the first read)
    };
    const Case cases[] = {
        {"junk from the first drain on", 0},
        {"junk from the first start wait on", XModem::kStartWaitMs},
    };
    for (const Case& c : cases) {
        ScriptedLine line;
        bool flooding = false;
        line.beforeRead = [&](int timeoutMs) {
            flooding = flooding || c.fromWait == 0 || timeoutMs == c.fromWait;
            if (flooding && line.pending() == 0)
                line.feed("junk");
        };
        XModem sender;
        EXPECT_FALSE(sender.begin(&line)) << c.label;
        EXPECT_FALSE(sender.isOpen()) << c.label;
        // One drain's worth of reads and the start's own waits at most.
        EXPECT_LE(line.readTimeouts.size(), XModem::kDrainLimitBytes + XModem::kStartWaits + 1) << c.label;
        EXPECT_GE(line.readTimeouts.size(), XModem::kDrainLimitBytes) << c.label;

        // The receiver fell quiet and asks to start: the sender starts afresh.
        line.dropPending();
        Receiver receiver(line, 'C');
        EXPECT_TRUE(sender.begin(&line)) << c.label;
    }
}

TEST(XModemFinish, AReceiverThatNeverStopsSendingGetsTheEndsAndCanCan)
{
    ScriptedLine line;
    Receiver receiver(line, NAK);
    receiver.endAnswer = QByteArray();
    XModem sender;
    ASSERT_TRUE(sender.begin(&line));
    ASSERT_TRUE(sender.send("image", Pad));
    line.beforeRead = [&](int) { line.feed(QByteArray(64, 'x')); };
    EXPECT_FALSE(sender.finish());
    EXPECT_FALSE(sender.isOpen());
    EXPECT_EQ(receiver.ends, XModem::kEndTries);
    EXPECT_EQ(line.writes.last(), QByteArray(2, CAN));
}

TEST(XModemStart, StatesAndRefusals)
{
    ScriptedLine line;
    XModem sender;
    EXPECT_FALSE(sender.begin(nullptr));
    EXPECT_FALSE(sender.send("data", Pad)); // nothing open
    EXPECT_FALSE(sender.finish());

    Receiver receiver(line, NAK);
    ASSERT_TRUE(sender.begin(&line));
    const int readsSoFar = int(line.readTimeouts.size());
    EXPECT_FALSE(sender.begin(&line)); // already open: untouched
    EXPECT_EQ(line.readTimeouts.size(), readsSoFar);
    EXPECT_TRUE(sender.isOpen());
    EXPECT_FALSE(sender.send(QByteArray(), Pad));
    EXPECT_TRUE(sender.isOpen());
    EXPECT_TRUE(sender.send("data", Pad));
    EXPECT_TRUE(sender.finish());
    EXPECT_FALSE(sender.isOpen());

    // A line that fails ends the start at once.
    ScriptedLine broken;
    broken.failReads = true;
    EXPECT_FALSE(sender.begin(&broken));
    EXPECT_EQ(broken.readTimeouts.size(), 1);
    EXPECT_FALSE(sender.isOpen());
}

TEST(XModemSend, AnswersThatEndOrRepeatABlock)
{
    struct Case {
        const char* label;
        QByteArray answer;   // to every block
        QByteArray onCancel; // to CAN CAN CAN
        int blocksSent;      // attempts of the first block
        int cancels;         // CAN CAN CAN written
    };
    const Case cases[] = {
        {"CAN: the receiver gave up", QByteArray(1, CAN), QByteArray(1, ACK), 1, 1},
        {"EOT: the receiver gave up", QByteArray(1, EOT), QByteArray(1, ACK), 1, 1},
        {"two CANs: the drain finds the second, nothing more is sent", QByteArray(2, CAN), {}, 1, 0},
        {"NAK to every block: ten tries", QByteArray(1, NAK), QByteArray(1, ACK), 10, 1},
        {"C to every block: ten tries", QByteArray(1, 'C'), QByteArray(1, ACK), 10, 1},
        {"silence: ten tries", {}, QByteArray(1, ACK), 10, 1},
        {"other bytes cost a further try", QByteArray(1, 'x'), QByteArray(1, ACK), 5, 1},
        {"a cancel nobody acknowledges: five passes", QByteArray(1, NAK), {}, 10, 5},
    };
    for (const Case& c : cases) {
        ScriptedLine line;
        Receiver receiver(line, NAK);
        receiver.onBlock = [&](const Block&) { return c.answer; };
        receiver.cancelAnswer = c.onCancel;
        XModem sender;
        ASSERT_TRUE(sender.begin(&line)) << c.label;
        EXPECT_FALSE(sender.send(randomBytes(300, 7), Pad)) << c.label;
        EXPECT_FALSE(sender.isOpen()) << c.label;
        EXPECT_EQ(receiver.blocks.size(), c.blocksSent) << c.label;
        for (const Block& b : receiver.blocks)
            EXPECT_EQ(b.number, 1) << c.label;
        EXPECT_EQ(receiver.cancels, c.cancels) << c.label;
        if (c.answer.isEmpty()) {
            EXPECT_EQ(countOf(line.readTimeouts, XModem::kAckWaitMs), XModem::kBlockTries) << c.label;
        }
    }
}

TEST(XModemSend, RetriesStartAfreshAfterEachAcknowledgedBlock)
{
    ScriptedLine line;
    Receiver receiver(line, NAK);
    // Nine NAKs per block, then the ACK: always within the ten tries.
    int answered = 0;
    receiver.onBlock = [&](const Block&) { return QByteArray(1, ++answered % 10 == 0 ? ACK : NAK); };
    XModem sender;
    ASSERT_TRUE(sender.begin(&line));
    EXPECT_TRUE(sender.send(randomBytes(3 * 128, 8), Pad));
    EXPECT_EQ(receiver.blocks.size(), 30);
    EXPECT_EQ(receiver.cancels, 0);
}

TEST(XModemSend, ProgressRisesBeforeEachBlock)
{
    ScriptedLine line;
    Receiver receiver(line, NAK);
    XModem sender;
    ASSERT_TRUE(sender.begin(&line));
    EXPECT_EQ(sender.progress(), 0.0);
    QList<double> seen;
    QObject::connect(&sender, &XModem::progressChanged, [&] { seen.append(sender.progress()); });
    ASSERT_TRUE(sender.send(randomBytes(3 * 128, 9), Pad));
    EXPECT_EQ(seen, (QList<double>{1.0 / 3.0, 2.0 / 3.0}));
    EXPECT_EQ(sender.property("progress").toDouble(), 2.0 / 3.0); // not raised to 1
    ASSERT_TRUE(sender.finish());

    Receiver again(line, NAK);
    ASSERT_TRUE(sender.begin(&line));
    EXPECT_EQ(sender.progress(), 0.0);
    EXPECT_EQ(seen.last(), 0.0);
}

TEST(XModemFinish, EndAnswers)
{
    struct Case {
        const char* label;
        QByteArray answer;
        bool late;
        QByteArray blockAnswer;
        bool finished;
        int eots;
        bool canCan;
    };
    const QByteArray ack(1, ACK);
    const Case cases[] = {
        {"ACK", ack, false, ack, true, 1, false},
        {"an echoed EOT", QByteArray(1, EOT), false, ack, true, 1, false},
        {"CAN stops trying", QByteArray(1, CAN), false, ack, false, 1, true},
        {"silence: eleven tries", {}, false, ack, false, 11, true},
        {"NAK: eleven tries", QByteArray(1, NAK), false, ack, false, 11, true},
        // The receiver no longer listens: another EOT would go unanswered.
        {"an ACK just after the wait is the answer", ack, true, ack, true, 1, false},
        // Drained before the first EOT, it answers nothing of ours.
        {"a spare ACK of the last block is no answer", {}, false, QByteArray(2, ACK), false, 11, true},
    };
    for (const Case& c : cases) {
        ScriptedLine line;
        Receiver receiver(line, NAK);
        receiver.endAnswer = c.answer;
        receiver.endAnswerLate = c.late;
        receiver.onBlock = [&c](const Block&) { return c.blockAnswer; };
        XModem sender;
        ASSERT_TRUE(sender.begin(&line)) << c.label;
        ASSERT_TRUE(sender.send("image", Pad)) << c.label;
        EXPECT_EQ(sender.finish(), c.finished) << c.label;
        EXPECT_FALSE(sender.isOpen()) << c.label;
        EXPECT_EQ(receiver.ends, c.eots) << c.label;
        EXPECT_EQ(line.writes.last() == QByteArray(2, CAN), c.canCan) << c.label;
    }
}
