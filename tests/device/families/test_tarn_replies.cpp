// The Tarn transaction against a far end the test plays: replies that never
// end (bounded in time and bytes, the port usable afterwards), lines the
// unit prints on its own around a reply, and a unit whose prompt always
// shows an error.

#include "DeviceTestValues.h"
#include "FloodLine.h"

#include "device/LogEntry.h"
#include "device/ValueTable.h"
#include "device/families/CsTarnInterface.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace {

using devtest::same;
using devtest::sameResult;
using devtest::str;
using devtest::text;

const QByteArray kIdn = "*IDN?\r\nQUELLSTAR,Tarn,1,2\r\nTARN1> ";
// Small limits, so that a test passes them in a few dozen reads.
constexpr int kLimitMs = 2000;
constexpr qsizetype kLimitBytes = 4096;
// The most one read of the interface takes.
constexpr qsizetype kReadBytes = 512;

struct LogLine {
    QString text;
    uint attributes = 0;
    int verbosity = 0;
};

class TarnReplies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone::utc());
        tarn = std::make_unique<CsTarnInterface>(QSharedPointer<ValueTable>::create(), &far.line, kIdn,
                                                 [this, start] { return start.addMSecs(far.nowMs()); });
        QObject::connect(tarn.get(), &DeviceInterface::logEntry, tarn.get(),
                         [this](const QString& line, uint attributes, int verbosity) {
                             log.append(LogLine{line, attributes, verbosity});
                         });
        tarn->setReplyLimits(far.limits(kLimitMs, kLimitBytes));
        far.line.writes.clear();
    }

    // The unit answers every line with its echo, the answer and the prompt.
    void answerWith(const QByteArray& answer, const QByteArray& prompt = "TARN1> ")
    {
        far.answer = [answer, prompt](const QByteArray& request) {
            return FloodLine::Reply{{request + answer + prompt}, {}};
        };
    }

    QStringList deviceLines() const
    {
        QStringList lines;
        for (const LogLine& line : log) {
            if (line.verbosity == CsTarnInterface::kDeviceLineVerbosity && line.attributes == LogAttributes::Device)
                lines << line.text;
        }
        return lines;
    }

    FloodLine far;
    std::unique_ptr<CsTarnInterface> tarn;
    QList<LogLine> log;
};

TEST_F(TarnReplies, AReplyThatNeverEndsEndsTheRequestWithinTheLimits)
{
    struct Case {
        const char* label;
        QList<QByteArray> first; // after the request, before the endless part
        QByteArray endless;
    };
    const Case cases[] = {
        {"a flood after the echo", {"SYST:REM?\r\n"}, QByteArray(512, 'x')},
        {"a flood and never an echo", {}, QByteArray(512, 'x')},
        {"answers that never reach the prompt", {"SYST:REM?\r\n"}, "1;2;3;4\r\n"},
        {"lines of its own and never an echo", {}, "EVENT door open\r\n"},
    };
    for (const Case& c : cases) {
        far.answer = [&c](const QByteArray&) { return FloodLine::Reply{c.first, c.endless}; };
        const qint64 before = far.nowMs();
        const kest::Value result = tarn->command("SYST:REM?", {});
        EXPECT_TRUE(sameResult(result, kest::Value::makeError(5, "Read failed"))) << c.label << ": " << text(result);
        EXPECT_LE(far.readSinceWrite(), kLimitBytes + kReadBytes) << c.label;
        // The drain's read before the write, then the reads up to the limit.
        EXPECT_LE(far.nowMs() - before, kLimitMs + 2 * far.stepMs) << c.label;

        // The unit falls quiet: the next request is answered as usual.
        far.quiet();
        answerWith("1\r\n");
        EXPECT_TRUE(same(tarn->command("SYST:REM?", {}), str("1"))) << c.label;
    }
}

TEST_F(TarnReplies, AFloodBeforeTheRequestIsTooMuchChatter)
{
    far.floodNow(QByteArray(256, 'x'));
    const kest::Value result = tarn->command("SYST:REM?", {});
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(5, "Too much chatter"))) << text(result);
    EXPECT_TRUE(far.line.writes.isEmpty());
    // Within the reply's byte limit, long before the chatter's time limit.
    EXPECT_LE(far.readSinceWrite(), kLimitBytes + 256);
    EXPECT_LT(far.nowMs(), CsTarnInterface::kChatterLimitMs);

    far.quiet();
    answerWith("1\r\n");
    EXPECT_TRUE(same(tarn->command("SYST:REM?", {}), str("1")));
}

TEST_F(TarnReplies, LinesPrintedEvery50MsDoNotHoldTheReplyUp)
{
    struct Case {
        const char* label;
        QList<QByteArray> chunks; // %1 stands for the echo
    };
    const Case cases[] = {
        {"a line before the echo", {"EVENT 1\r\n", "%1+4.5\r\nTARN1> "}},
        {"a line in two pieces before the echo", {"EVE", "NT 1\r\n%1", "+4.5\r\nTARN1> "}},
        {"the echo, then the rest", {"EVENT 1\r\n", "%1", "+4.5\r\nTARN1> "}},
    };
    for (const Case& c : cases) {
        log.clear();
        // One line every 50 ms, the first just after the request, and no
        // pause of 100 ms ever.
        far.answer = [&c](const QByteArray& request) {
            FloodLine::Reply reply{{}, "EVENT n\r\n"};
            for (const QByteArray& chunk : c.chunks)
                reply.chunks << QByteArray(chunk).replace("%1", request);
            return reply;
        };
        far.stepMs = 50;
        const kest::Value result = tarn->command("DIAG:GAIN?", {});
        EXPECT_TRUE(same(result, str("+4.5"))) << c.label << ": " << text(result);
        // What the unit said on its own is in the session log.
        EXPECT_EQ(deviceLines().value(0), "EVENT 1") << c.label;
        far.quiet();
    }
}

TEST_F(TarnReplies, TheLinesAUnitPrintsBetweenRequestsGoToTheSessionLog)
{
    answerWith("1\r\n");
    far.line.feed("Event 1: door open\r\nEvent 2: do");
    EXPECT_TRUE(same(tarn->command("SYST:REM?", {}), str("1")));
    EXPECT_EQ(deviceLines(), QStringList({"Event 1: door open", "Event 2: do"}));
}

TEST_F(TarnReplies, AnErrorPromptIsClearedOnceAndNeverFromTheClearingRequest)
{
    struct Case {
        const char* label;
        QByteArray prompt; // on every line the unit answers
        QByteArray command;
        const char* error;
        QList<QByteArray> writes;
    };
    const Case cases[] = {
        {"an error on every prompt", "E-100> ", "BOGUS", "Device error -100: Command error", {"BOGUS\r\n", "*CLS\r\n"}},
        {"remote mode refused on every prompt",
         "E+201> ",
         "PTIM:STAN 1",
         "Device error +201: SYSTem:REMote must be ON",
         {"PTIM:STAN 1\r\n", "SYST:REM 1;*CLS;:PTIM:STAN 1\r\n", "*CLS\r\n"}},
    };
    for (const Case& c : cases) {
        answerWith(QByteArray(), c.prompt);
        // Twice: the port serves the next request the same way.
        for (int round = 0; round < 2; ++round) {
            far.line.writes.clear();
            const kest::Value result = tarn->command(c.command, {});
            EXPECT_TRUE(sameResult(result, kest::Value::makeError(CsTarnInterface::DeviceErrorCode, c.error)))
                << c.label << ": " << text(result);
            EXPECT_EQ(far.line.writes, c.writes) << c.label;
        }
    }
    // A unit that answers again gets its requests through.
    answerWith("1\r\n");
    EXPECT_TRUE(same(tarn->command("SYST:REM?", {}), str("1")));
}

} // namespace
