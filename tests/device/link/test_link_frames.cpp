// Request frames as they reach the wire: bytes, argument forms, sequence
// numbers, raw frames and the 256-byte limit.

#include "FakePeer.h"

#include "device/link/LinkClient.h"
#include "device/link/LinkResult.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a string from byte values, so a written frame can be compared with the expected bytes in
// full.
std::string bytes(std::initializer_list<unsigned char> list) { return std::string(list.begin(), list.end()); }

TEST(LinkFrames, WorkedExampleRequestByteForByte)
{
    PeerClient t;
    // The field holds the last number used; with 0x06 set here, the next request is numbered 07,
    // as the "#07" in the browse example below shows.
    t.client.sequence = 0x06;
    const char* reply = nullptr;
    command(t.client, &reply, 10, "get", "12");
    ASSERT_EQ(t.peer.written.size(), 1u);
    EXPECT_EQ(t.peer.written[0],
              bytes({0x5C, 0x7B, 0x67, 0x65, 0x74, 0x23, 0x30, 0x37, 0x2C, 0x31, 0x32, 0x7C, 0x37, 0x44, 0x7D}));
}

// The frame written for one argument, with sequence numbers and check bytes off.
std::string frameFor(const std::string& argument)
{
    PeerClient t;
    // With both switched off, the frame holds only the backslash, "{", the command, the argument
    // and "}", which is the form the case table lists.
    setSequenceNumbers(t.client, false);
    setChecksum(t.client, false);
    beginCommand(t.client, "x");
    // The length is passed explicitly, so an argument can contain a zero byte, as the last case
    // does.
    addArgument(t.client, argument.data(), static_cast<int>(argument.size()));
    const char* reply = nullptr;
    execute(t.client, &reply, 10);
    // A fixed marker is returned when nothing was written, so a missing write shows up in the
    // failure message instead of as an empty string.
    return t.peer.written.empty() ? std::string("<nothing written>") : t.peer.written[0];
}

TEST(LinkFrames, ArgumentsTravelBareOrQuoted)
{
    const struct {
        std::string argument;
        std::string frame;
    } cases[] = {
        {"-1.5E+3", "\\{x,-1.5E+3}"},
        {"-1.5e-3", "\\{x,-1.5e-3}"},
        {"+.0123456789", "\\{x,+.0123456789}"},
        {"", "\\{x,}"},
        {"'Format", "\\{x,\"'Format\"}"},
        {"1.5x", "\\{x,\"1.5x\"}"},
        {"1,5", "\\{x,\"1,5\"}"},
        {"a\tb", "\\{x,\"a\\tb\"}"},
        {"E", "\\{x,E}"},
        {"1 ", "\\{x,\"1 \"}"},
        {"q\"b\\s\nn\rr", "\\{x,\"q\\\"b\\\\s\\nn\\rr\"}"},
        {"\xC3\xA9\x7F", "\\{x,\"\xC3\xA9\x7F\"}"},
        {std::string("a\0b", 3), std::string("\\{x,\"a\0b\"}", 10)},
    };
    // Plain decimal numbers, including ones with a sign, an exponent or a leading point, travel
    // bare, and so do the empty string and "E". Everything else is put in double quotes. Inside
    // the quotes, quote, backslash, tab, newline and carriage return are escaped, while bytes
    // above 0x7F and the zero byte are copied unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(frameFor(c.argument), c.frame) << "argument: " << c.argument;
}

TEST(LinkFrames, WorkedExampleArgumentIsQuotedAndChecked)
{
    PeerClient t;
    t.client.sequence = 0x06;
    const char* reply = nullptr;
    command(t.client, &reply, 10, "browse", "'Format");
    ASSERT_EQ(t.peer.written.size(), 1u);
    // parseRequest comes from FakePeer.h; here only its hasCheck and checkOk flags are used, so
    // the check bytes are verified without writing them out.
    const ParsedRequest r = parseRequest(t.peer.written[0]);
    // The first 21 bytes cover the backslash, the command, the sequence field and the quoted
    // argument; the check field after them is left to parseRequest.
    EXPECT_EQ(t.peer.written[0].substr(0, 21), "\\{browse#07,\"'Format\"");
    EXPECT_TRUE(r.hasCheck);
    EXPECT_TRUE(r.checkOk);
}

TEST(LinkFrames, NullArgumentsAreSkippedAndOrderKept)
{
    PeerClient t;
    setChecksum(t.client, false);
    setSequenceNumbers(t.client, false);
    const char* reply = nullptr;
    // Null pointers mixed into the argument list are skipped. The frame keeps "1", "b" and "8" in
    // their order, and "b" is quoted because it is not a number.
    command(t.client, &reply, 10, "c", "1", nullptr, "b", nullptr, nullptr, nullptr, nullptr, "8");
    ASSERT_EQ(t.peer.written.size(), 1u);
    EXPECT_EQ(t.peer.written[0], "\\{c,1,\"b\",8}");
}

TEST(LinkFrames, SequenceNumbersStartAtOneAndSkipZero)
{
    PeerClient t;
    const char* reply = nullptr;
    command(t.client, &reply, 10, "a");
    // A new client numbers its first request 01.
    EXPECT_EQ(parseRequest(t.peer.written.back()).sequence, 0x01);
    // Starting from 0xFE, the next number is 0xFF and the one after that wraps to 0x01. Zero is
    // skipped; a reply without a sequence field counts as number 0.
    t.client.sequence = 0xFE;
    command(t.client, &reply, 10, "a");
    EXPECT_EQ(parseRequest(t.peer.written.back()).sequence, 0xFF);
    command(t.client, &reply, 10, "a");
    EXPECT_EQ(parseRequest(t.peer.written.back()).sequence, 0x01);
    EXPECT_EQ(t.peer.written.back().substr(0, 6), "\\{a#01");
}

TEST(LinkFrames, ResendingSendsTheSameFrame)
{
    PeerClient t;
    const char* reply = nullptr;
    command(t.client, &reply, 10, "get", "1");
    // Calling execute again without beginCommand sends the kept frame once more, so both writes
    // must be equal, sequence number and check field included.
    execute(t.client, &reply, 10);
    ASSERT_EQ(t.peer.written.size(), 2u);
    EXPECT_EQ(t.peer.written[0], t.peer.written[1]);
}

TEST(LinkFrames, RawFramesAreSentAsGiven)
{
    const struct {
        const char* command;
        std::string frame;
    } cases[] = {
        {"{get,12}", "\\{get,12}"},
        {"\\{get,12}", "\\{get,12}"},
        {"{reset}", "\\{reset}"},
        // A raw frame without its "}" is closed like any other, check byte included.
        {"{get,1", "\\{get,1|6B}"},
        {"\\get", "\\{get|76}"},
    };
    // A raw command starting with "{" or a backslash is written with one leading backslash. One
    // without its "}" is closed and given a check field. The sequence stays at 0xFF, the value a
    // new client starts from, because no automatic number is used.
    for (const auto& c : cases) {
        PeerClient t;
        beginCommand(t.client, c.command);
        const char* reply = nullptr;
        execute(t.client, &reply, 10);
        ASSERT_EQ(t.peer.written.size(), 1u) << c.command;
        EXPECT_EQ(t.peer.written[0], c.frame) << c.command;
        EXPECT_EQ(t.client.sequence, 0xFF) << "a raw frame takes no automatic number: " << c.command;
    }
}

// The result of a raw frame answered with one reply frame.
int rawTransaction(const char* raw, bool sequenceNumbers, const std::string& answer, uint8_t lastSequence = 0xFF)
{
    // The helper switches automatic numbers on or off and sets the last number used. The peer then
    // answers any frame with the one given reply, and the 20 time-out ends a wait for a reply that
    // never matches.
    PeerClient t;
    setSequenceNumbers(t.client, sequenceNumbers);
    t.client.sequence = lastSequence;
    // answer is captured by reference; this is fine because execute finishes before the helper
    // returns.
    t.peer.respond = [&](FakePeer& p, const std::string&) { p.incoming.push_back(answer); };
    beginCommand(t.client, raw);
    const char* reply = nullptr;
    return execute(t.client, &reply, 20);
}

TEST(LinkFrames, RawFrameRepliesAreMatchedByTheirOwnSequence)
{
    // Automatic numbers off: no "#" means a reply without a sequence field.
    EXPECT_EQ(rawTransaction("{get,12}", false, replyFrame(-1, '=', "1")), LinkOk);
    // A reply numbered 01 is not the reply without a sequence field that is awaited, so it is
    // skipped and the wait runs out.
    EXPECT_EQ(rawTransaction("{get,12}", false, replyFrame(0x01, '=', "1")), LinkTimedOut);
    // A "#" with two hexadecimal digits names the number to wait for.
    EXPECT_EQ(rawTransaction("{get#2a,12}", false, replyFrame(0x2A, '=', "1")), LinkOk);
    // Once "#2a" names the number, a reply without a sequence field counts as a different reply.
    EXPECT_EQ(rawTransaction("{get#2a,12}", false, replyFrame(-1, '=', "1")), LinkTimedOut);
    EXPECT_EQ(rawTransaction("{get#2a,12}", true, replyFrame(0x2A, '=', "1")), LinkOk);
    // A "#" after the first "," is an argument, not the sequence field.
    EXPECT_EQ(rawTransaction("{get,#2a}", false, replyFrame(-1, '=', "1")), LinkOk);
    // Automatic numbers on and no "#": the last automatic number is awaited.
    EXPECT_EQ(rawTransaction("{get,12}", true, replyFrame(0x06, '=', "1"), 0x06), LinkOk);
    // The awaited number is 0x06, the last automatic number, so a reply without a sequence field
    // does not match.
    EXPECT_EQ(rawTransaction("{get,12}", true, replyFrame(-1, '=', "1"), 0x06), LinkTimedOut);
}

TEST(LinkFrames, ExecuteWithoutCommandGivesOneAndWritesNothing)
{
    PeerClient t;
    const char* reply = "stale";
    // reply starts as "stale" so the test can show that execute clears it to null and also records
    // the result as the last error.
    EXPECT_EQ(execute(t.client, &reply, 10), LinkInvalidCommand);
    EXPECT_EQ(reply, nullptr);
    EXPECT_EQ(lastError(t.client), LinkInvalidCommand);
    EXPECT_TRUE(t.peer.written.empty());
    // An argument without a begun command is ignored, too.
    addArgument(t.client, "1");
    EXPECT_EQ(execute(t.client, &reply, 10), LinkInvalidCommand);
    EXPECT_TRUE(t.peer.written.empty());
}

TEST(LinkFrames, OversizedFramesAreRefusedBeforeWriting)
{
    // "\{x#01," + digits + "|cc}" is 11 bytes plus the digits.
    for (size_t digits : {245u, 246u, 300u}) {
        PeerClient t;
        const std::string argument(digits, '1');
        const char* reply = nullptr;
        const int result = command(t.client, &reply, 10, "x", argument.c_str());
        if (digits == 245) {
            ASSERT_EQ(t.peer.written.size(), 1u);
            EXPECT_EQ(t.peer.written[0].size(), 256u);
            EXPECT_TRUE(parseRequest(t.peer.written[0]).checkOk);
        } else {
            EXPECT_EQ(result, LinkInvalidCommand) << digits;
            EXPECT_TRUE(t.peer.written.empty()) << digits;
        }
    }
}

TEST(LinkFrames, CutRawFrameEndingWithBraceIsRefused)
{
    // The 256th byte is a "}" of the text, but the frame went on: sending
    // the kept part would send a different, complete-looking command.
    PeerClient t;
    // With the added backslash, "\{" and the 253 bytes fill indices 0 to 254, so the first "}"
    // lands at index 255, the last of the 256 bytes kept.
    const std::string raw = "{" + std::string(253, 'a') + "}bbbb}";
    beginCommand(t.client, raw.c_str());
    ASSERT_EQ(t.client.frameLength, 256u);
    ASSERT_EQ(t.client.buffer[255], '}');
    const char* reply = nullptr;
    EXPECT_EQ(execute(t.client, &reply, 10), LinkInvalidCommand);
    EXPECT_TRUE(t.peer.written.empty());
}

TEST(LinkFrames, ArgumentsAfterAClosedRawFrameAreIgnored)
{
    PeerClient t;
    // The raw frame is closed by its own "}", so the "2" added afterwards is not expected in the
    // written frame.
    beginCommand(t.client, "{get,1}");
    addArgument(t.client, "2");
    const char* reply = nullptr;
    execute(t.client, &reply, 10);
    ASSERT_EQ(t.peer.written.size(), 1u);
    EXPECT_EQ(t.peer.written[0], "\\{get,1}");
}

TEST(LinkFrames, SetBufferRulesAndClientOwnedBuffer)
{
    PeerClient t;
    char storage[600];
    // 511 bytes is refused and the receive capacity keeps its default. With 600 bytes, 256 of them
    // are not counted, leaving 344 as receive capacity.
    EXPECT_FALSE(setBuffer(t.client, 511, storage));
    EXPECT_EQ(t.client.receiveCapacity, kLinkDefaultReceiveCapacity);
    EXPECT_TRUE(setBuffer(t.client, sizeof storage, storage));
    EXPECT_EQ(t.client.receiveCapacity, sizeof storage - 256);
    EXPECT_FALSE(t.client.ownsBuffer);
    t.peer.respond = [](FakePeer& p, const std::string& frame) {
        p.incoming.push_back(replyFrame(parseRequest(frame).sequence, '=', "ok"));
    };
    const char* reply = nullptr;
    EXPECT_EQ(command(t.client, &reply, 10, "get"), LinkOk);
    EXPECT_STREQ(reply, "ok");
    // The reply pointer lies inside the caller's storage, so the reply is read in place in that
    // buffer.
    EXPECT_GE(reply, storage);
    EXPECT_LT(reply, storage + sizeof storage);
    // Back to a buffer of the client's own, allocated on first use.
    EXPECT_TRUE(setBuffer(t.client, 4096, nullptr));
    EXPECT_EQ(t.client.buffer, nullptr);
    EXPECT_EQ(command(t.client, &reply, 10, "get"), LinkOk);
    EXPECT_TRUE(t.client.ownsBuffer);
    EXPECT_EQ(t.client.receiveCapacity, 4096u - 256);
}

} // namespace
