// The one transaction of the Tessel3 bus: how replies in pieces, lines the
// device sends on its own, unframed answers and device errors come out, as
// one table against scripted answers of the simulator.

#include "Tessel3Rig.h"

#include "../DeviceTestValues.h"

#include "core/value/Status.h"

#include <gtest/gtest.h>

using namespace devtest;

namespace {

struct TransactionCase {
    const char* name;
    QByteArray code;           // requested of unit 00000 with empty data
    QList<AnswerPiece> answer; // the device's answer; none: its own
    kest::Value result;        // a string, or an error with its code and text
    QStringList lines;         // device lines logged by the transaction
    QStringList laterLines;    // logged by the next request, once the whole answer is out
};

// A reply content of exactly that many bytes: the echo of "A08 00000 " and
// padding.
QByteArray echoedContent(qsizetype size)
{
    const QByteArray head("\r\nA08 00000 \r\n");
    return head + QByteArray(size - head.size() - 2, 'x') + "\r\n";
}

TEST(Tessel3Transaction, RepliesComeOutWhole)
{
    const kest::Value timedOut = kest::Value::makeError(kest::StatusTimedOut, "Response timed out");
    // The frame fills one 512-byte read exactly, its CR LF included: the
    // line after it is still in the socket when the reply is complete.
    const QByteArray fullRead = echoedContent(508);
    const TransactionCase cases[] = {
        {"pieces are joined; after the ETX the wait is short",
         "A08",
         {{S + "\r\nA08 00000 \r\nO", 0}, {"K\r\n" + E + "\r", 20}, {"tail\r\n", 400}},
         contentOf("\r\nA08 00000 \r\nOK\r\n"),
         {""}, // the lone CR, closed by the silence
         {"tail"}},
        {"ETX and CR LF complete at once",
         "A08",
         {{S + fullRead + E + "\r\nnext\r\n", 0}},
         contentOf(fullRead),
         {""},
         {"next"}},
        {"of two frames in one read the second is the reply",
         "A08",
         {{S + "old" + E + S + "\r\nA08 00000 \r\nnew\r\n" + E, 0}},
         contentOf("\r\nA08 00000 \r\nnew\r\n"),
         {},
         {}},
        {"a line before the frame is logged",
         "A08",
         {{"  Status 7 \r\n" + S + "\r\nA08 00000 \r\nOK\r\n" + E, 0}},
         contentOf("\r\nA08 00000 \r\nOK\r\n"),
         {"Status 7"},
         {}},
        {"lines in pieces around the frame",
         "A08",
         {{"Alarm ", 0}, {"3\r\n" + S + "\r\nA08", 30}, {" 00000 \r\nOK\r\n" + E + "\r\nA\r\nB\r\n", 30}},
         contentOf("\r\nA08 00000 \r\nOK\r\n"),
         {"Alarm 3", "", "A", "B"},
         {}},
        {"text without a line end, then silence", "A08", {{"no line end", 0}}, timedOut, {"no line end"}, {}},
        {"text after the frame without a line end",
         "A08",
         {{S + "\r\nA08 00000 \r\nOK\r\n" + E + "tail", 0}},
         contentOf("\r\nA08 00000 \r\nOK\r\n"),
         {"tail"},
         {}},
        {"part of a frame, then silence",
         "A08",
         {{S + "\r\nA08", 0}, {"rest" + E + "\r\n", 300}},
         timedOut,
         {},
         {"rest" + QString(QChar(3))}},
        {"'?' marks an invalid command",
         "A08",
         {{S + "\r\nA08 00000 ?\r\n" + E, 0}},
         kest::Value::makeError(kest::StatusInvalidCommand, "Invalid command"),
         {},
         {}},
        {"'!' marks an invalid unit id",
         "A08",
         {{S + "\r\nA08 00000 !\r\n" + E, 0}},
         kest::Value::makeError(kest::StatusUnauthorized, "Invalid Unit ID"),
         {},
         {}},
        {"an echo not at index 2 is a reply",
         "A08",
         {{S + "\r\n\r\nA08 00000 ?\r\n" + E, 0}},
         contentOf("\r\n\r\nA08 00000 ?\r\n"),
         {},
         {}},
        {"another request's echo is a reply",
         "A08",
         {{S + "\r\nA09 00000 ?\r\n" + E, 0}},
         contentOf("\r\nA09 00000 ?\r\n"),
         {},
         {}},
        {"a mark without the closing CR LF is a reply",
         "A08",
         {{S + "\r\nA08 00000 ?" + E, 0}},
         contentOf("\r\nA08 00000 ?"),
         {},
         {}},
        {"an empty frame is an empty reply", "A08", {{S + E, 0}}, contentOf(""), {}, {}},
        {"a long frame spans reads",
         "A08",
         {{S + QByteArray(2000, 'y') + E, 0}},
         contentOf(QByteArray(2000, 'y')),
         {},
         {}},
        {"A19 is answered by a bare line", "A19", {}, contentOf("Bus Interface Version 2.1\r\n"), {}, {}},
        {"A19 after a line of the device's own",
         "A19",
         {{"Hello\r\nBus Interface 7\r\n", 0}},
         contentOf("Bus Interface 7\r\n"),
         {"Hello"},
         {}},
        {"A04 is answered by a bare number", "A04", {{"-3.25e2", 0}}, contentOf("-3.25e2"), {}, {}},
    };

    Tessel3Rig rig;
    ASSERT_TRUE(rig.start()) << qPrintable(rig.errorString());
    Tessel3Interface* device = rig.build();
    const QByteArray followUp = Tessel3Interface::buildFrame("A15", "00000", "0");
    for (const TransactionCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rig.respond(c.code, c.answer));
        rig.lines.clear();
        const kest::Value result = device->transact(Tessel3Interface::buildFrame(c.code, "00000", ""), false);
        EXPECT_TRUE(sameResult(result, c.result)) << text(result);
        EXPECT_EQ(rig.linesAt(1), c.lines);
        EXPECT_EQ(rig.lines.size(), c.lines.size()); // no traffic, no error lines

        // Whatever the device sent after the reply reaches the next one.
        if (!c.answer.isEmpty()) {
            ASSERT_TRUE(rig.waitUntilSent(c.answer.last().data));
        }
        ASSERT_TRUE(rig.respond(c.code, {}));
        rig.lines.clear();
        const kest::Value next = device->transact(followUp, false);
        EXPECT_TRUE(sameResult(next, contentOf("\r\nA15 00000 0\r\nOK\r\n"))) << text(next);
        EXPECT_EQ(rig.linesAt(1), c.laterLines);
    }
}

TEST(Tessel3Transaction, BuildFrameKeepsTheUnitFieldFiveWide)
{
    struct Case {
        QByteArray code, unit, data, frame;
    };
    const Case cases[] = {
        {"A15", "00000", "0", S + "A15 00000 0" + E},      {"D*2", "12345", "", S + "D*2 12345 " + E},
        {"C05", "1234", "9600", S + "C05 00000 9600" + E}, {"C05", "123456", "", S + "C05 00000 " + E},
        {"C05", "", "x y", S + "C05 00000 x y" + E},       {"LONG", "00007", "", S + "LONG 00007 " + E},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tessel3Interface::buildFrame(c.code, c.unit, c.data), c.frame) << c.frame.constData();
}

} // namespace
