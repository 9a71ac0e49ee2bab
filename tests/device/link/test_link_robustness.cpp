// Hostile input for the receive loop: random byte streams and frames cut at
// every length, fed in random pieces. Every result must be one the client
// can give, and every reply and announcement must lie inside the receive
// area (the sanitizer build catches any read or write outside it).

#include "FakePeer.h"

#include "device/link/LinkClient.h"
#include "device/link/LinkResult.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

namespace {

// Error numbers the generated error frames carry.
const int deviceErrors[] = {3, 44, 100};

// The client whose announcements are being checked.
const LinkClient* checkedClient = nullptr;

// True only when text starts within the receive area and a zero byte follows before the area ends,
// so reading it as a C string stays inside the area.
bool insideArea(const LinkClient& client, const char* text)
{
    const char* begin = client.receiveArea;
    const char* end = begin + client.receiveCapacity;
    if (text < begin || text >= end)
        return false;
    return std::memchr(text, '\0', static_cast<size_t>(end - text)) != nullptr;
}

// The handler receives no client, so it reaches the client through checkedClient; each round sets
// that pointer before anything is read.
void checkAnnouncement(void*, const char* text) { EXPECT_TRUE(insideArea(*checkedClient, text)); }

std::string randomFrame(std::mt19937& rng)
{
    const char types[] = {'=', '!', '>', '?'};
    const char type = types[rng() % 4];
    // Sequence numbers from -1 to 3; -1 asks replyFrame for a frame without a sequence field.
    const int sequence = static_cast<int>(rng() % 5) - 1;
    std::string payload;
    if (type == '!') {
        // One error frame in eight carries "0"; the others carry one of deviceErrors, all of which
        // are in the set of possible results.
        payload = rng() % 8 == 0 ? "0" : std::to_string(deviceErrors[rng() % 3]);
    } else {
        // The alphabet is weighted toward quote, backslash, "|", "#", brackets and line ends, plus
        // two bytes above 0x7F. sizeof - 1 leaves out the string's closing zero.
        const char alphabet[] = "ab1.,-\"\\tn|#[]\r\n\t\x80\xff";
        const size_t length = rng() % 12;
        for (size_t i = 0; i < length; ++i)
            payload += alphabet[rng() % (sizeof alphabet - 1)];
    }
    // The check field is present in two frames out of three. The last argument is 1 in one frame
    // out of six; in WrongCheckByteIsDroppedAndTimesOut that value makes the frame carry a wrong
    // check byte.
    return replyFrame(sequence, type, payload, rng() % 3 != 0, rng() % 6 == 0 ? 1 : 0);
}

std::string randomJunk(std::mt19937& rng)
{
    const char alphabet[] = "[]\r\n#|=!>\"\\0123456789ABCDEFxyz";
    std::string junk;
    const size_t length = rng() % 20;
    for (size_t i = 0; i < length; ++i)
        junk += rng() % 4 == 0 ? static_cast<char>(rng() & 0xFF) : alphabet[rng() % (sizeof alphabet - 1)];
    return junk;
}

// Queues the stream in random pieces.
void queueInPieces(FakePeer& peer, const std::string& stream, std::mt19937& rng)
{
    for (size_t at = 0; at < stream.size();) {
        // Each piece holds 1 to 40 bytes; substr shortens the last piece at the end of the stream.
        const size_t piece = 1 + rng() % 40;
        peer.incoming.push_back(stream.substr(at, piece));
        at += piece;
    }
}

void expectPossibleResult(int result, const std::string& context)
{
    static const std::set<int> possible = {LinkOk, LinkTimedOut, LinkUnknownError, 3, 44, 100};
    EXPECT_TRUE(possible.count(result)) << result << " " << context;
}

TEST(LinkRobustness, RandomStreamsThroughReadReply)
{
    std::mt19937 rng(20240611);
    for (int round = 0; round < 400; ++round) {
        PeerClient t;
        char small[512];
        // Even rounds use a 512-byte caller buffer, which leaves 256 bytes of receive area; odd
        // rounds keep the client's own buffer.
        if (round % 2 == 0) {
            ASSERT_TRUE(setBuffer(t.client, sizeof small, small));
        }
        checkedClient = &t.client;
        std::string stream;
        const int parts = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < parts; ++i)
            stream += rng() % 3 == 0 ? randomJunk(rng) : randomFrame(rng);
        if (rng() % 4 == 0)
            stream += std::string(700, '[');
        queueInPieces(t.peer, stream, rng);
        setAnnouncementHandler(t.client, checkAnnouncement);

        // The loop ends once every queued piece has been read; the 10000 cap keeps a reader that
        // stops consuming from hanging the test.
        for (int call = 0; call < 10000 && !t.peer.incoming.empty(); ++call) {
            const char* reply = nullptr;
            const int expected = static_cast<int>(rng() % 5) - 1;
            const int result = readReply(t.client, &reply, expected, static_cast<int>(rng() % 3), 0);
            expectPossibleResult(result, stream);
            if (result == LinkOk) {
                ASSERT_NE(reply, nullptr);
                EXPECT_TRUE(insideArea(t.client, reply));
            } else {
                EXPECT_EQ(reply, nullptr);
            }
            // After every call, the read position and the leftover count are non-negative and
            // together stay within the receive capacity.
            ASSERT_GE(t.client.receivePos, 0);
            ASSERT_GE(t.client.leftover, 0);
            ASSERT_LE(t.client.receivePos + t.client.leftover, static_cast<int32_t>(t.client.receiveCapacity));
        }
        // All pieces must have been consumed, so no call left input unread when the loop ended.
        EXPECT_TRUE(t.peer.incoming.empty());
    }
}

TEST(LinkRobustness, FramesCutAtEveryLength)
{
    // The cases are a quoted reply with escapes, an error frame, an announcement without a
    // sequence field and a reply without a check field.
    const std::string frames[] = {
        replyFrame(1, '=', "\"quoted \\\"text\\\" \\t\""),
        replyFrame(1, '!', "44"),
        replyFrame(-1, '>', "news"),
        replyFrame(1, '=', "25.5", false),
    };
    const std::string good = replyFrame(2, '=', "ok");
    for (const std::string& frame : frames) {
        for (size_t cut = 0; cut <= frame.size(); ++cut) {
            PeerClient t;
            const char* reply = nullptr;
            // The cut piece on its own: the wait ends without a crash and
            // with a result the client can give.
            t.peer.incoming.push_back(frame.substr(0, cut));
            // The expected sequence is 1. At cut 0 nothing arrives, and at the full length the
            // whole frame arrives, so success, a device error and a time-out are all possible.
            expectPossibleResult(readReply(t.client, &reply, 1, 0, 0), frame.substr(0, cut));
            // Once forgotten, the next whole frame is read normally.
            reset(t.client);
            t.peer.incoming.clear();
            t.peer.incoming.push_back(good);
            EXPECT_EQ(readReply(t.client, &reply, 2, 0, 0), LinkOk) << cut;
            EXPECT_STREQ(reply, "ok");
        }
    }
}

TEST(LinkRobustness, RandomRepliesThroughTransactions)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 300; ++round) {
        PeerClient t;
        // Each answer is random junk, then with even odds a frame that carries either the
        // request's number or none, an error or a value, and a check field or not, then more junk,
        // all queued in random pieces.
        t.peer.respond = [&rng](FakePeer& p, const std::string& frame) {
            std::string answer = randomJunk(rng);
            const int sequence = parseRequest(frame).sequence;
            if (rng() % 2)
                answer +=
                    replyFrame(rng() % 2 ? sequence : -1, rng() % 2 ? '=' : '!', rng() % 2 ? "3" : "v", rng() % 2 != 0);
            answer += randomJunk(rng);
            queueInPieces(p, answer, rng);
        };
        const char* reply = nullptr;
        const int result = command(t.client, &reply, 5, "get", "1");
        expectPossibleResult(result, "transaction");
        // At most three writes: the request and up to two resends, the same limit
        // ErrorThreeResendsTheSameFrameThreeWritesAtMost shows.
        EXPECT_LE(t.peer.written.size(), 3u);
        if (result == LinkOk) {
            EXPECT_TRUE(reply != nullptr && insideArea(t.client, reply));
        }
    }
}

} // namespace
