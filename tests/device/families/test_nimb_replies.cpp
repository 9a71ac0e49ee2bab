// The Nimb transaction against a far end the test plays: multi-line and
// boot-loader replies streamed without a pause, replies that never reach
// their line end and a flood before the request are bounded in time and
// bytes, and the port stays usable.

#include "DeviceTestValues.h"
#include "FloodLine.h"

#include "device/ValueTable.h"
#include "device/families/NimbInterface.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using devtest::same;
using devtest::sameResult;
using devtest::str;
using devtest::text;

constexpr int kLimitMs = 2000;
constexpr qsizetype kLimitBytes = 4096;

TEST(NimbReplies, AReplyThatNeverEndsEndsTheRequestWithinTheLimits)
{
    struct Case {
        const char* label;
        QByteArray app;
        QByteArray command;
        QByteArray endless; // after the write
        QByteArray before;  // sent without end before the request
        QByteArray next;    // a command the quiet unit then answers
    };
    const Case cases[] = {
        {"help lines streamed without a pause", "clock", "!?", "help line\r\n", {}, "V"},
        {"a multi-line reply with no line end", "clock", "!FL", QByteArray(512, 'x'), {}, "V"},
        {"an ordinary reply with no line end", "clock", "V", QByteArray(512, 'x'), {}, "V"},
        {"a flood before the request", "clock", "V", {}, QByteArray(256, 'x'), "V"},
        {"boot-loader text with no line end", "bsl", "BN", "Erasing...", {}, "B"},
    };
    for (const Case& c : cases) {
        FloodLine far;
        NimbInterface nimb(QSharedPointer<ValueTable>::create(), &far.line, "nimb", c.app, "nimb", false);
        nimb.setReplyLimits(far.limits(kLimitMs, kLimitBytes));
        if (!c.before.isEmpty())
            far.floodNow(c.before);
        far.answer = [&c](const QByteArray&) { return FloodLine::Reply{{}, c.endless}; };
        const kest::Value result = nimb.transact(c.command, {}, true);
        EXPECT_TRUE(sameResult(result, kest::Value::makeError(5, "Communication failed")))
            << c.label << ": " << text(result);
        EXPECT_LE(far.readSinceWrite(), kLimitBytes + NimbInterface::kReplyChunkBytes) << c.label;
        // The drain's read before the write, then the reads up to the limit.
        EXPECT_LE(far.nowMs(), kLimitMs + 2 * far.stepMs) << c.label;

        far.quiet();
        far.answer = [](const QByteArray&) { return FloodLine::Reply{{"12.5\r\n"}, {}}; };
        EXPECT_TRUE(same(nimb.transact(c.next, {}, true), str("12.5"))) << c.label;
    }
}

TEST(NimbReplies, AnOlderSweepThatNeverEndsIsCutByItsBytes)
{
    FloodLine far;
    NimbInterface nimb(QSharedPointer<ValueTable>::create(), &far.line, "nimb", "clock", "nimb", false);
    nimb.setReplyLimits(far.limits(kLimitMs, kLimitBytes));
    int points = 0;
    QObject::connect(&nimb, &DeviceInterface::announcement, [&points](const QByteArray&) { ++points; });
    far.answer = [](const QByteArray& request) {
        if (request.startsWith("!yS"))
            return FloodLine::Reply{{"Sweep Span = 100 Hz\r\n", "Signal,Index\r\n"}, "1.5,2\r\n"};
        return FloodLine::Reply{{"OK\r\n"}, {}};
    };
    const kest::Value result = nimb.metaCommand("sweepuwf", {100, 4});
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(5, "Communication failed"))) << text(result);
    // Every point up to the byte limit was announced, however long they took,
    // and the sweep's mode bit was cleared again.
    EXPECT_GT(points, 0);
    EXPECT_LE(points, kLimitBytes / 6);
    EXPECT_GT(far.nowMs(), kLimitMs);
    EXPECT_EQ(far.line.writes.value(1), "!yS100\r\n");
    EXPECT_EQ(far.line.writes.last(), "!Mv\r\n");
}

TEST(NimbReplies, ResultLinesThatNeverEndFailTheLoad)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString image = folder.filePath(QStringLiteral("nimb_image.bin"));
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'i'));
    file.close();

    // A boot loader that erases, takes the image over XMODEM and then never
    // stops printing without ending its result line.
    FloodLine far;
    NimbInterface nimb(QSharedPointer<ValueTable>::create(), &far.line, "nimb", "bsl", "nimb", false);
    nimb.setReplyLimits(far.limits(kLimitMs, kLimitBytes));
    const QByteArray ack(1, 0x06);
    far.answer = [&ack](const QByteArray& request) -> FloodLine::Reply {
        if (request == "L+ERASE\r")
            return {{"Continue\r\n"}, {}};
        if (request == "Y\r")
            return {{"Ready\r\n", {}, "C"}, {}}; // the drain finds nothing, the start wait a "C"
        if (request == QByteArray(1, 0x04))
            return {{ack}, "Loading..."};
        return {{ack}, {}}; // the lone STX and the block
    };
    const kest::Value result = nimb.metaCommand("uploadFirmware", {image});
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(5, "Load failure - firmware recovery required")))
        << text(result);
    EXPECT_LE(far.readSinceWrite(), kLimitBytes + 256);
}

TEST(NimbReplies, AnOrdinaryReplyKeepsItsOwnLimit)
{
    // Bytes that never end the line, slower than the reply limits: the
    // request's own limit ends it as before.
    FloodLine far;
    NimbInterface nimb(QSharedPointer<ValueTable>::create(), &far.line, "nimb", "clock", "nimb", false);
    nimb.setReplyLimits(far.limits(kLimitMs, kLimitBytes));
    far.stepMs = 300;
    far.answer = [](const QByteArray&) { return FloodLine::Reply{{}, "1"}; };
    const kest::Value result = nimb.transact("V", {}, true);
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(4, "No response/timed out"))) << text(result);
    EXPECT_LE(far.nowMs(), NimbInterface::kDefaultLimitMs + 2 * far.stepMs);
}

} // namespace
