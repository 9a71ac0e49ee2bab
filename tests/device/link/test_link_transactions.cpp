// Transactions against a fake peer: replies, errors, resends, time-outs,
// announcements, the re-entry guard and payload decoding.

#include "FakePeer.h"

#include "device/link/LinkClient.h"
#include "device/link/LinkResult.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Answers every request with one frame built from its sequence number.
void answerWith(FakePeer& peer, char type, const std::string& payload)
{
    // respond runs after each written frame, and the reply reuses that frame's own sequence
    // number, so it always matches the request.
    peer.respond = [type, payload](FakePeer& p, const std::string& frame) {
        p.incoming.push_back(replyFrame(parseRequest(frame).sequence, type, payload));
    };
}

TEST(LinkTransactions, WorkedExampleReply)
{
    PeerClient t;
    t.client.sequence = 0x06;
    // The reply is given as fixed bytes instead of coming from replyFrame, so the parser is
    // checked against a frame built by hand for the sequence set above.
    t.peer.respond = [](FakePeer& p, const std::string&) {
        const unsigned char reply[] = {0x5B, 0x23, 0x30, 0x37, 0x3D, 0x32, 0x35, 0x2E,
                                       0x35, 0x7C, 0x30, 0x35, 0x5D, 0x0D, 0x0A};
        p.incoming.emplace_back(reinterpret_cast<const char*>(reply), sizeof reply);
    };
    const char* reply = nullptr;
    EXPECT_EQ(command(t.client, &reply, 100, "get", "12"), LinkOk);
    ASSERT_NE(reply, nullptr);
    EXPECT_STREQ(reply, "25.5");
    EXPECT_EQ(lastError(t.client), LinkOk);
}

TEST(LinkTransactions, ReplyFramesInTheirAcceptedForms)
{
    const struct {
        std::string frame;
        const char* payload; // null: not accepted
    } cases[] = {
        {"[#01=abc|"
         "00"
         "]\r\n",
         nullptr}, // wrong check byte
        {replyFrame(1, '=', "abc"), "abc"},
        {replyFrame(1, '=', "abc", false), "abc"}, // check field is optional
        {"[#01=ab|1c]\r\n", "ab"},                 // lower-case hex
        {replyFrame(1, '=', ""), ""},              // empty payload
        {replyFrame(2, '=', "abc"), nullptr},      // another request's reply
        {replyFrame(-1, '=', "abc"), nullptr},     // no sequence field: number 0
        {replyFrame(1, '?', "abc"), nullptr},      // unknown type
        {"[#01=\"|a\"]\r\n", "|a"},                // a quote after "|": no check field
        {"junk[#01=ok]\r\n", "ok"},                // bytes before "[" are dropped
        {"[#01=a]b]\r\n", "a]b"},                  // "]" alone does not end a frame
        {"[#01]\r\n", nullptr},                    // no type byte
    };
    // Each case answers any request with its frame. An accepted frame gives LinkOk and the
    // payload; any other frame is skipped until the 50 time-out gives LinkTimedOut and a null
    // reply.
    for (const auto& c : cases) {
        PeerClient t;
        t.peer.respond = [&](FakePeer& p, const std::string&) { p.incoming.push_back(c.frame); };
        const char* reply = nullptr;
        const int result = command(t.client, &reply, 50, "get");
        if (c.payload) {
            EXPECT_EQ(result, LinkOk) << c.frame;
            EXPECT_STREQ(reply, c.payload) << c.frame;
        } else {
            EXPECT_EQ(result, LinkTimedOut) << c.frame;
            EXPECT_EQ(reply, nullptr) << c.frame;
        }
    }
}

TEST(LinkTransactions, ReplySplitAcrossReadsIsAssembled)
{
    const std::string frame = replyFrame(1, '=', "\"split \\\"reply\\\"\"");
    // Every cut from 1 to size - 1 is tried, so the frame always arrives in two reads, and the
    // escaped quotes must still decode.
    for (size_t cut = 1; cut < frame.size(); ++cut) {
        PeerClient t;
        t.peer.respond = [&](FakePeer& p, const std::string&) {
            p.incoming.push_back(frame.substr(0, cut));
            p.incoming.push_back(frame.substr(cut));
        };
        const char* reply = nullptr;
        EXPECT_EQ(command(t.client, &reply, 50, "get"), LinkOk) << cut;
        EXPECT_STREQ(reply, "split \"reply\"") << cut;
    }
}

TEST(LinkTransactions, QuotedPayloadsDecode)
{
    const struct {
        std::string payload;
        std::string decoded;
    } cases[] = {
        {"\"a\\tb\"", "a\tb"},
        {"\"q\\\"\\\\\\n\\r\"", "q\"\\\n\r"},
        {"\"a\\xb\"", "ab"},        // unknown escape drops both bytes
        {"\"ab\"tail", "ab"},       // what follows the closing quote is ignored
        {"\"open", "open"},         // no closing quote: up to the payload end
        {"\"a\\", "a"},             // backslash at the end
        {"plain \\t", "plain \\t"}, // unquoted payloads are taken as they are
        {"\"\xC3\xA9\"", "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        PeerClient t;
        answerWith(t.peer, '=', c.payload);
        const char* reply = nullptr;
        ASSERT_EQ(command(t.client, &reply, 50, "get"), LinkOk) << c.payload;
        EXPECT_EQ(std::string(reply), c.decoded) << c.payload;
    }
}

TEST(LinkTransactions, DeviceErrorsArePassedThrough)
{
    const struct {
        std::string payload;
        // The error frame's payload is read as a number and returned as the result.
        int result;
    } cases[] = {
        {"44", 44},
        {"100", 100},
        {"-7", -7},
        // An error frame never reads as success.
        {"0", LinkUnknownError},
        {"x", LinkUnknownError},
    };
    for (const auto& c : cases) {
        PeerClient t;
        answerWith(t.peer, '!', c.payload);
        const char* reply = "stale";
        EXPECT_EQ(command(t.client, &reply, 50, "get"), c.result) << c.payload;
        EXPECT_EQ(reply, nullptr);
        EXPECT_EQ(lastError(t.client), c.result);
        // One write only: these numbers cause no resend, unlike error 3 in the next test.
        EXPECT_EQ(t.peer.written.size(), 1u);
    }
}

TEST(LinkTransactions, ErrorThreeResendsTheSameFrameThreeWritesAtMost)
{
    PeerClient t;
    // Error 3 causes a resend even without a sequence field. After three writes the client gives
    // up with LinkBadChecksum.
    t.peer.respond = [](FakePeer& p, const std::string&) { p.incoming.push_back(replyFrame(-1, '!', "3")); };
    const char* reply = nullptr;
    EXPECT_EQ(command(t.client, &reply, 50, "get", "1"), LinkBadChecksum);
    ASSERT_EQ(t.peer.written.size(), 3u);
    EXPECT_EQ(t.peer.written[1], t.peer.written[0]);
    EXPECT_EQ(t.peer.written[2], t.peer.written[0]);
    EXPECT_EQ(lastError(t.client), LinkBadChecksum);
}

TEST(LinkTransactions, ErrorThreeThenReplySucceeds)
{
    PeerClient t;
    t.peer.respond = [](FakePeer& p, const std::string& frame) {
        // Only the first write gets error 3, so a single resend brings the real reply and two
        // writes in all.
        if (p.written.size() == 1)
            p.incoming.push_back(replyFrame(-1, '!', "3"));
        else
            p.incoming.push_back(replyFrame(parseRequest(frame).sequence, '=', "fine"));
    };
    const char* reply = nullptr;
    EXPECT_EQ(command(t.client, &reply, 50, "get"), LinkOk);
    EXPECT_STREQ(reply, "fine");
    EXPECT_EQ(t.peer.written.size(), 2u);
}

TEST(LinkTransactions, WrongCheckByteIsDroppedAndTimesOut)
{
    PeerClient t;
    t.peer.respond = [](FakePeer& p, const std::string& frame) {
        // The last argument, 1, gives a wrong check byte. The frame is dropped without a resend,
        // and the wait runs out after one write.
        p.incoming.push_back(replyFrame(parseRequest(frame).sequence, '=', "25.5", true, 1));
    };
    const char* reply = nullptr;
    EXPECT_EQ(command(t.client, &reply, 50, "get", "12"), LinkTimedOut);
    EXPECT_EQ(reply, nullptr);
    EXPECT_EQ(t.peer.written.size(), 1u);
}

TEST(LinkTransactions, LateReplyIsDroppedByTheNextDrain)
{
    PeerClient t;
    const char* reply = nullptr;
    // No respond handler is set yet, so this request gets no answer and times out.
    EXPECT_EQ(command(t.client, &reply, 20, "get", "1"), LinkTimedOut);
    // The answer to request 01 arrives only now, before request 02 is written.
    t.peer.incoming.push_back(replyFrame(0x01, '=', "late"));
    answerWith(t.peer, '=', "current");
    // Before request 02 is written, its drain reads and drops the late 01 reply, so "current" is
    // returned and not "late".
    EXPECT_EQ(command(t.client, &reply, 20, "get", "2"), LinkOk);
    EXPECT_STREQ(reply, "current");
    EXPECT_EQ(parseRequest(t.peer.written.back()).sequence, 0x02);
}

TEST(LinkTransactions, DrainHandsWaitingAnnouncementsToTheHandler)
{
    PeerClient t;
    // The handler casts its context to FakePeer and logs into written, so the order of entries
    // there shows whether the announcement came before the request.
    setAnnouncementHandler(t.client, [](void* context, const char* text) {
        static_cast<FakePeer*>(context)->written.push_back(std::string("announced:") + text);
    });
    t.peer.incoming.push_back(replyFrame(-1, '>', "\"early\""));
    answerWith(t.peer, '=', "ok");
    const char* reply = nullptr;
    EXPECT_EQ(command(t.client, &reply, 20, "get"), LinkOk);
    ASSERT_EQ(t.peer.written.size(), 2u);
    // The announcement is first and the request second, so the drain ran before the write.
    EXPECT_EQ(t.peer.written[0], "announced:early");
}

struct Recorder {
    FakePeer* peer = nullptr;
    std::vector<std::string> events;
};

TEST(LinkTransactions, AnnouncementInTheSameReadAsAReplyComesFirstNextTime)
{
    PeerClient t;
    Recorder recorder;
    // The handler and the peer share the context, so the peer logs events.
    t.peer.respond = [&](FakePeer& p, const std::string& frame) {
        const int sequence = parseRequest(frame).sequence;
        recorder.events.push_back("write " + std::to_string(sequence));
        // The reply to request 1 and an announcement arrive in one read. The announcement after
        // the accepted reply is handed out only in the second command's drain, before "write 2".
        if (sequence == 1)
            p.incoming.push_back(replyFrame(1, '=', "one") + replyFrame(-1, '>', "news"));
        else
            p.incoming.push_back(replyFrame(sequence, '=', "two"));
    };
    // The handler is a lambda without captures, so it reaches the recorder through this static
    // pointer.
    static Recorder* current = nullptr;
    current = &recorder;
    setAnnouncementHandler(t.client,
                           [](void*, const char* text) { current->events.push_back(std::string("announce ") + text); });
    const char* reply = nullptr;
    EXPECT_EQ(command(t.client, &reply, 50, "get"), LinkOk);
    EXPECT_STREQ(reply, "one");
    EXPECT_EQ(command(t.client, &reply, 50, "get"), LinkOk);
    EXPECT_STREQ(reply, "two");
    const std::vector<std::string> expected = {"write 1", "announce news", "write 2"};
    EXPECT_EQ(recorder.events, expected);
}

TEST(LinkTransactions, PollAnnouncementsCountsAndTimesOut)
{
    PeerClient t;
    static int heard = 0;
    heard = 0;
    setAnnouncementHandler(t.client, [](void*, const char*) { ++heard; });
    // The queue holds announcements a and b, a stray reply numbered 7, then announcement c.
    t.peer.incoming.push_back(replyFrame(-1, '>', "a") + replyFrame(-1, '>', "b") + replyFrame(7, '=', "stray") +
                              replyFrame(-1, '>', "c"));
    // A maxCount of 2 hands out a and b, yet the call still reports LinkTimedOut.
    EXPECT_EQ(pollAnnouncements(t.client, 2, 0), LinkTimedOut);
    EXPECT_EQ(heard, 2);
    // maxCount 0 counts as 1.
    EXPECT_EQ(pollAnnouncements(t.client, 0, 0), LinkTimedOut);
    // The stray reply is skipped, not counted, so the one allowed announcement is c.
    EXPECT_EQ(heard, 3);
    EXPECT_EQ(pollAnnouncements(t.client, 10, 0), LinkTimedOut);
    EXPECT_EQ(heard, 3);
    EXPECT_EQ(lastError(t.client), LinkTimedOut);
}

TEST(LinkTransactions, ReentryFromACallbackIsRefused)
{
    PeerClient t;
    struct Seen {
        // The starting values differ from every expected result, so a handler that never ran would
        // fail each check.
        int execute = -1, command = -1, writeRaw = -1, poll = -1, read = -1;
        bool setBuffer = true;
    };
    // These are static because the handler lambda has no captures.
    static Seen seen;
    static LinkClient* client = nullptr;
    seen = Seen();
    client = &t.client;
    setAnnouncementHandler(t.client, [](void*, const char*) {
        const char* reply = nullptr;
        seen.execute = execute(*client, &reply, 10);
        seen.command = command(*client, &reply, 10, "get");
        seen.writeRaw = writeRaw(*client, "x");
        seen.poll = pollAnnouncements(*client, 1, 0);
        seen.read = readReply(*client, &reply, -1, 1, 0);
        seen.setBuffer = setBuffer(*client, 1024, nullptr);
    });
    t.peer.respond = [](FakePeer& p, const std::string& frame) {
        const int sequence = parseRequest(frame).sequence;
        // The announcement comes before the reply in the same read, so the handler runs while the
        // transaction is still in progress.
        p.incoming.push_back(replyFrame(-1, '>', "news") + replyFrame(sequence, '=', "ok"));
    };
    const char* reply = nullptr;
    EXPECT_EQ(command(t.client, &reply, 50, "get"), LinkOk);
    EXPECT_STREQ(reply, "ok");
    EXPECT_EQ(seen.execute, LinkInvalidOperation);
    EXPECT_EQ(seen.command, LinkInvalidOperation);
    EXPECT_EQ(seen.writeRaw, LinkInvalidOperation);
    EXPECT_EQ(seen.poll, LinkOk);
    EXPECT_EQ(seen.read, LinkInvalidOperation);
    EXPECT_FALSE(seen.setBuffer);
    // Only one write: each nested call was refused before writing anything, and only
    // pollAnnouncements went through.
    EXPECT_EQ(t.peer.written.size(), 1u);
}

TEST(LinkTransactions, TransportFailures)
{
    {
        PeerClient t;
        // With failWrites set, command and writeRaw both report LinkCommunicationFailed, which is
        // also kept as the last error.
        t.peer.failWrites = true;
        const char* reply = nullptr;
        EXPECT_EQ(command(t.client, &reply, 10, "get"), LinkCommunicationFailed);
        EXPECT_EQ(writeRaw(t.client, "\\{reset}"), LinkCommunicationFailed);
        EXPECT_EQ(lastError(t.client), LinkCommunicationFailed);
    }
    {
        // A read failure in the drain stops the request before it is written.
        PeerClient t;
        t.peer.failReads = true;
        const char* reply = nullptr;
        EXPECT_EQ(command(t.client, &reply, 10, "get"), LinkCommunicationFailed);
        EXPECT_TRUE(t.peer.written.empty());
    }
    {
        PeerClient t;
        // Reads fail only from inside respond, after the request was written, so one write happens
        // before the failure.
        t.peer.respond = [](FakePeer& p, const std::string&) { p.failReads = true; };
        const char* reply = nullptr;
        EXPECT_EQ(command(t.client, &reply, 10, "get"), LinkCommunicationFailed);
        EXPECT_EQ(t.peer.written.size(), 1u);
    }
}

TEST(LinkTransactions, WriteRawSendsBytesUnframed)
{
    PeerClient t;
    EXPECT_EQ(writeRaw(t.client, "\\{reset}"), LinkOk);
    // The explicit length 2 sends only "ab".
    EXPECT_EQ(writeRaw(t.client, "abc", 2), LinkOk);
    const std::vector<std::string> expected = {"\\{reset}", "ab"};
    EXPECT_EQ(t.peer.written, expected);
}

TEST(LinkTransactions, DrainReadsWithoutWaitingAndTheWaitUsesTheTimeout)
{
    PeerClient t;
    answerWith(t.peer, '=', "ok");
    const char* reply = nullptr;
    ASSERT_EQ(command(t.client, &reply, 700, "get"), LinkOk);
    // Two reads: the drain uses time-out 0, and the wait uses a positive time-out no larger than
    // the 700 given.
    ASSERT_EQ(t.peer.readTimeouts.size(), 2u);
    EXPECT_EQ(t.peer.readTimeouts[0], 0);
    EXPECT_GT(t.peer.readTimeouts[1], 0);
    EXPECT_LE(t.peer.readTimeouts[1], 700);
}

TEST(LinkTransactions, EndlessOtherFramesEndWithTheTimeout)
{
    PeerClient t;
    const char* reply = nullptr;
    beginCommand(t.client, "get");
    // endless supplies the same non-matching frame on every read. The wait must still end by the
    // clock, which keeps the read count below the peer's readCap.
    t.peer.respond = [](FakePeer& p, const std::string&) { p.endless = replyFrame(0x55, '=', "other"); };
    EXPECT_EQ(execute(t.client, &reply, 30), LinkTimedOut);
    EXPECT_LT(t.peer.reads, t.peer.readCap);
}

TEST(LinkTransactions, EndlessJunkWithoutFrameEndEndsWithTheTimeout)
{
    // "x" never starts a frame, and "[unterminated" starts one that never ends.
    for (const std::string junk : {"x", "[unterminated"}) {
        PeerClient t;
        const char* reply = nullptr;
        beginCommand(t.client, "get");
        t.peer.respond = [junk](FakePeer& p, const std::string&) { p.endless = junk; };
        EXPECT_EQ(execute(t.client, &reply, 30), LinkTimedOut) << junk;
        EXPECT_LT(t.peer.reads, t.peer.readCap) << junk;
    }
}

TEST(LinkTransactions, JunkThatFillsTheReceiveAreaIsDiscarded)
{
    PeerClient t;
    char storage[512];
    // The 512 bytes leave 256 bytes of receive area. The 600 bytes after "[" overflow it and are
    // discarded, and the reply that follows is still found.
    ASSERT_TRUE(setBuffer(t.client, sizeof storage, storage));
    t.peer.respond = [](FakePeer& p, const std::string& frame) {
        // A frame start followed by more than the area holds, then the reply.
        p.incoming.push_back("[" + std::string(300, 'j'));
        p.incoming.push_back(std::string(300, 'k'));
        p.incoming.push_back(replyFrame(parseRequest(frame).sequence, '=', "after"));
    };
    const char* reply = nullptr;
    EXPECT_EQ(command(t.client, &reply, 50, "get"), LinkOk);
    EXPECT_STREQ(reply, "after");
}

TEST(LinkTransactions, ResetForgetsAHalfReadFrame)
{
    PeerClient t;
    // The poll reads a half frame and leaves it in the receive area.
    t.peer.incoming.push_back("[#01=par");
    EXPECT_EQ(pollAnnouncements(t.client, 1, 0), LinkTimedOut);
    EXPECT_GT(t.client.receivePos, 0);
    reset(t.client);
    EXPECT_EQ(t.client.receivePos, 0);
    EXPECT_EQ(lastError(t.client), LinkOk);
    // Without the reset the rest of this frame would join the half one.
    answerWith(t.peer, '=', "whole");
    const char* reply = nullptr;
    EXPECT_EQ(command(t.client, &reply, 50, "get"), LinkOk);
    EXPECT_STREQ(reply, "whole");
}

TEST(LinkTransactions, BytesAfterAnAcceptedReplyAreKept)
{
    PeerClient t;
    t.peer.respond = [](FakePeer& p, const std::string& frame) {
        const int sequence = parseRequest(frame).sequence;
        if (sequence == 1)
            p.incoming.push_back(replyFrame(1, '=', "one") + "[#02=tw");
        else
            p.incoming.push_back("o]\r\n");
    };
    const char* reply = nullptr;
    EXPECT_EQ(command(t.client, &reply, 50, "a"), LinkOk);
    EXPECT_STREQ(reply, "one");
    // The drain of the second request finds the half frame, the wait completes it.
    EXPECT_EQ(command(t.client, &reply, 50, "b"), LinkOk);
    EXPECT_STREQ(reply, "two");
}

} // namespace
