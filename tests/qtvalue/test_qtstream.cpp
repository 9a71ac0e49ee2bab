// QtStream: the library's streams over a Qt data stream.

#include "qtvalue/QtStream.h"
#include "core/io/Text_Stream.h"
#include "core/value/Value.h"
#include "tests/support/TestDevice.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

#include <gtest/gtest.h>

#include <string>

namespace {

// Packs the four state flags into a fixed four-letter code (eof, failed, marked, good), with "-"
// for each flag that is off, so a whole state is checked in one comparison; a fresh adapter reads
// "--Mg".
std::string flags(const kest::Stream& s)
{
    std::string f;
    f += s.isEof() ? "E" : "-";
    f += s.isFailed() ? "F" : "-";
    f += s.isMarked() ? "M" : "-";
    f += s.isGood() ? "g" : "-";
    return f;
}

TEST(QtStream, StartsWithOnlyTheMarkedFlag)
{
    QByteArray bytes;
    QDataStream data(&bytes, QIODevice::ReadWrite);
    QtStream s(&data);
    EXPECT_EQ(flags(s), "--Mg");
    // The adapter hands back the very pointer it was built with.
    EXPECT_EQ(s.dataStream(), &data);
    // Clearing the other flags leaves the third alone.
    s.setFailed();
    s.clear();
    EXPECT_EQ(flags(s), "--Mg");
}

// Reads from a device that hands out at most `chunk` bytes per call and
// refuses after `refuseAfter` bytes: how many bytes one read moves, and the
// flags it leaves.
TEST(QtStream, ReadMovesOneRequestOrAllBytes)
{
    // Per row: the device's bytes per call and its byte count before refusing (-1 never), the
    // request's length and all flag, then the expected bytes moved, flags and device read calls.
    // Row three traced: chunks of 4 from ten input bytes give 4, 4 and 2, and a fourth call
    // returns nothing, so 10 bytes move in 4 calls with no flag beyond the start.
    const struct {
        const char* name;
        int chunk;
        int refuseAfter;
        int length;
        bool all;
        int moved;
        const char* flags;
        int calls;
    } cases[] = {
        {"one request takes what the device gives", 3, -1, 8, false, 3, "--Mg", 1},
        {"all asks again until the length is in", 3, -1, 8, true, 8, "--Mg", 3},
        {"all stops at the end of the data", 4, -1, 20, true, 10, "--Mg", 4},
        {"a refusal after some bytes is failed", 3, 5, 8, true, 5, "-FM-", 3},
        {"a refusal at once is failed, not end", 3, 0, 8, false, 0, "-FM-", 1},
    };
    for (const auto& c : cases) {
        TestDevice device;
        device.input = "0123456789";
        device.readChunk = c.chunk;
        device.refuseReadAfter = c.refuseAfter;
        QDataStream data(&device);
        QtStream s(&data);
        s.setEof(); // a read starts by clearing both flags
        // 32 bytes cover the longest request, 20.
        char buffer[32] = {};
        EXPECT_EQ(s.read(buffer, c.length, c.all), c.moved) << c.name;
        // Only the moved prefix is compared, and it must be the input's start, with nothing
        // skipped or reordered.
        EXPECT_EQ(std::string(buffer, size_t(c.moved)), std::string("0123456789", size_t(c.moved))) << c.name;
        EXPECT_EQ(flags(s), c.flags) << c.name;
        // The call count shows that a single request reads the device once, while all asks again
        // until done.
        EXPECT_EQ(device.readCalls, c.calls) << c.name;
    }
}

TEST(QtStream, ReadAtTheEndSetsEndOfInput)
{
    QByteArray bytes("ab");
    QDataStream data(&bytes, QIODevice::ReadOnly);
    QtStream s(&data);
    char buffer[4];
    EXPECT_EQ(s.read(buffer, 4, true), 2);
    // Two of four bytes arrived, short of the length, yet eof stays off.
    EXPECT_EQ(flags(s), "--Mg");
    EXPECT_EQ(s.read(buffer, 4, true), 0);
    // Only a read that gets nothing sets eof, and it drops good as well.
    EXPECT_EQ(flags(s), "E-M-");
}

TEST(QtStream, WriteMovesOneRequestOrAllBytes)
{
    // Per row: the device's bytes per call, its byte count before refusing (-1 never), and whether
    // it accepts zero bytes instead of refusing; then the request mode and the expected count,
    // flags and device contents.
    const struct {
        const char* name;
        int chunk;
        int limit;
        bool stall;
        bool all;
        int moved;
        const char* flags;
        const char* output;
    } cases[] = {
        {"one request", 3, -1, false, false, 3, "--Mg", "abc"},
        {"a full write in one call", 100, -1, false, true, 6, "--Mg", "abcdef"},
        // A short write leaves the data stream failed: the next request is refused.
        {"all after a short write", 4, -1, false, true, 4, "-FM-", "abcd"},
        {"a device that refuses at once", 4, 0, false, true, 0, "-FM-", ""},
        {"a device that takes nothing: end, not failed", 4, 0, true, true, 0, "E-M-", ""},
    };
    for (const auto& c : cases) {
        TestDevice device;
        device.writeChunk = c.chunk;
        device.refuseWriteAfter = c.limit;
        device.stallInsteadOfRefuse = c.stall;
        QDataStream data(&device);
        QtStream s(&data);
        EXPECT_EQ(s.write("abcdef", 6, c.all), c.moved) << c.name;
        EXPECT_EQ(flags(s), c.flags) << c.name;
        EXPECT_EQ(device.output, QByteArray(c.output)) << c.name;
    }
}

TEST(QtStream, AFailedWriteStaysVisibleInTheDataStream)
{
    // Every write clears the adapter's flags first, so a writer that checks
    // only at the end asks the data stream, whose status stays set.
    TestDevice device;
    device.refuseWriteAfter = 4;
    QDataStream data(&device);
    QtStream s(&data);
    // Four bytes go in, then the device refuses and the data stream's status leaves Ok.
    EXPECT_EQ(s.write("abcdef", 6, true), 4);
    // An empty write moves nothing but still clears the adapter's flags, hiding the earlier
    // failure from isFailed().
    EXPECT_EQ(s.write("", 0, true), 0);
    EXPECT_FALSE(s.isFailed());
    EXPECT_NE(data.status(), QDataStream::Ok);
    // A real request meets the failed data stream, is refused, and sets failed again.
    EXPECT_EQ(s.write("gh", 2, true), 0);
    EXPECT_TRUE(s.isFailed());
}

TEST(QtStream, TextStreamWritesTextIntoTheDevice)
{
    // The inner block ends the adapter and the text stream before the bytes are checked.
    QByteArray bytes;
    {
        QDataStream data(&bytes, QIODevice::WriteOnly);
        QtStream adapter(&data);
        kest::Text_Stream text(&adapter, false);
        text << "n=" << int32_t(-42) << ' ' << 0.1 << ' ' << true;
        text.endl();
        EXPECT_TRUE(text.isMarked()); // the filter forwards the adapter's flags
    }
    // The text filter ends the line with CR LF and prints the boolean as a word, and the data
    // stream adds no framing of its own.
    EXPECT_EQ(bytes, QByteArray("n=-42 0.1 true\r\n"));
}

TEST(QtStream, BinaryValuesTravelThroughTheDevice)
{
    kest::Value list = kest::Value::makeList(3);
    list.append(kest::Value(int32_t(7)), true);
    list.append(kest::Value::makeString("\xc3\xa9t\xc3\xa9"), true);
    list.append(kest::Value::fromDouble(-2.5), true);

    QByteArray bytes;
    {
        QDataStream data(&bytes, QIODevice::WriteOnly);
        data.setByteOrder(QDataStream::BigEndian); // no influence: the library writes its own bytes
        QtStream out(&data);
        list.write(out);
        EXPECT_TRUE(out.isGood());
    }
    QDataStream data(bytes);
    QtStream in(&data);
    // Before reading, the whole byte array still counts as remaining.
    EXPECT_EQ(in.remaining(), bytes.size());
    const kest::Value back = kest::Value::read(in);
    EXPECT_EQ(kest::Value::compare(back, list), 0);
    // Reading consumed exactly the bytes that writing produced.
    EXPECT_EQ(in.remaining(), 0);

    int32_t word = 0;
    in >> word; // nothing left: the target keeps its value
    EXPECT_EQ(word, 0);
    // The empty read sets eof.
    EXPECT_TRUE(in.isEof());
}

TEST(QtStream, RemainingIsKnownOnlyForRandomAccessDevices)
{
    QByteArray bytes("0123456789");
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QDataStream data(&buffer);
    QtStream s(&data);
    char three[3];
    ASSERT_EQ(s.read(three, 3, true), 3);
    // Three of ten bytes read leave 7 in the buffer.
    EXPECT_EQ(s.remaining(), 7);

    TestDevice device;
    device.input = bytes;
    QDataStream sequential(&device);
    // The test device gives -1, meaning the count is unknown.
    EXPECT_EQ(QtStream(&sequential).remaining(), -1);

    QBuffer writeOnly;
    ASSERT_TRUE(writeOnly.open(QIODevice::WriteOnly));
    QDataStream sink(&writeOnly);
    // A write-only buffer also gives -1, so the open mode matters as well as the device.
    EXPECT_EQ(QtStream(&sink).remaining(), -1);
}

} // namespace
