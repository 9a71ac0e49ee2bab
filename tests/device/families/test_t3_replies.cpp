// The T3 upload against a far end the test plays: a unit that never stops
// sending after the transfer.

#include "DeviceTestValues.h"
#include "FloodLine.h"

#include "core/value/Status.h"
#include "device/ValueTable.h"
#include "device/families/T3Interface.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using devtest::sameResult;
using devtest::text;

constexpr int kLimitMs = 2000;
constexpr qsizetype kLimitBytes = 4096;
constexpr char ACK = 0x06;
constexpr char EOT = 0x04;

TEST(T3Replies, ATailThatNeverEndsFailsTheUpload)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString image = folder.filePath(QStringLiteral("t3_image.bin"));
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'i'));
    file.close();

    // A unit that takes the image itself, then prints without end.
    FloodLine far;
    T3Interface t3(QSharedPointer<ValueTable>::create(), &far.line);
    t3.setPause([](int) {});
    t3.setReplyLimits(far.limits(kLimitMs, kLimitBytes));
    far.answer = [](const QByteArray& request) -> FloodLine::Reply {
        if (request.contains("platform?"))
            return {{"[#01=T3]\r\n"}, {}};
        // Quiet while it waits for the transfer (the request's reply and the
        // sender's drain find nothing), then asks for CRC blocks.
        if (request.contains("upload"))
            return {{{}, {}, "C"}, {}};
        if (request == QByteArray(1, EOT))
            return {{QByteArray(1, ACK)}, QByteArray(64, 'x')};
        return {{QByteArray(1, ACK)}, {}}; // the lone STX and the block
    };
    const kest::Value result = t3.metaCommand("uploadFirmware", {image});
    EXPECT_TRUE(sameResult(
        result, kest::Value::makeError(kest::StatusException, "Transfer failed - firmware recovery required")))
        << text(result);
    EXPECT_TRUE(far.line.writes.contains(QByteArray(1, EOT)));
    EXPECT_LE(far.readSinceWrite(), kLimitBytes + 64);
}

} // namespace
