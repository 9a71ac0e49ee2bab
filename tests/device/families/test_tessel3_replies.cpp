// The Tessel3 transaction against a far end the test plays: replies that
// never end are bounded in time and bytes, and the port stays usable.

#include "DeviceTestValues.h"
#include "FloodLine.h"

#include "device/ValueTable.h"
#include "device/families/Tessel3Interface.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using devtest::same;
using devtest::sameResult;
using devtest::str;
using devtest::text;

constexpr int kLimitMs = 2000;
constexpr qsizetype kLimitBytes = 4096;

const QByteArray kRequest = Tessel3Interface::buildFrame("A08", Tessel3Interface::AnyUnit, "");
const QByteArray kEcho = "\r\nA08 00000 \r\n";

TEST(Tessel3Replies, AReplyThatNeverEndsEndsTheRequestWithinTheLimits)
{
    struct Case {
        const char* label;
        QList<QByteArray> first;
        QByteArray endless;
    };
    const Case cases[] = {
        {"an STX and never an ETX", {"\x02" + kEcho}, "12:00:00 "},
        {"bytes and never a line end", {}, QByteArray(512, 'x')},
        {"lines of its own without end", {}, "noise from the unit\r\n"},
        {"a frame after the lines that never closes", {"noise\r\n", "\x02" + kEcho}, "\r\n"},
    };
    FloodLine far;
    Tessel3Interface tessel(QSharedPointer<ValueTable>::create(), &far.line, "Tessel3 Version 2.05\r\n");
    tessel.setReplyLimits(far.limits(kLimitMs, kLimitBytes));
    for (const Case& c : cases) {
        far.answer = [&c](const QByteArray&) { return FloodLine::Reply{c.first, c.endless}; };
        const qint64 before = far.nowMs();
        const kest::Value result = tessel.transact(kRequest, true);
        EXPECT_TRUE(sameResult(result, kest::Value::makeError(5, "Read failed"))) << c.label << ": " << text(result);
        EXPECT_LE(far.readSinceWrite(), kLimitBytes + Tessel3Interface::kReadChunkBytes) << c.label;
        EXPECT_LE(far.nowMs() - before, kLimitMs + far.stepMs) << c.label;

        far.quiet();
        far.answer = [](const QByteArray&) { return FloodLine::Reply{{"\x02" + kEcho + "OK\r\n\x03"}, {}}; };
        EXPECT_TRUE(same(tessel.transact(kRequest, true), str("\r\nA08 00000 \r\nOK\r\n"))) << c.label;
    }
}

} // namespace
