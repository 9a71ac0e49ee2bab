// The receive loop: assembling reply frames in the receive area, checking
// them and handing them out. Every index stays inside the bytes received.

#include "device/link/LinkClient.h"
#include "device/link/LinkClock.h"
#include "device/link/LinkResult.h"
#include "device/link/LinkText.h"

#include <cstring>

namespace {

// Runs one of the owner's callbacks with the re-entry guard up.
struct BusyScope {
    explicit BusyScope(LinkClient& c) : client(c) { client.busy = true; }
    ~BusyScope() { client.busy = false; }
    LinkClient& client;
};

// Decodes a payload in place and zero-terminates it. A quoted payload is
// read up to its closing quote; anything after that is ignored.
char* decodePayload(char* begin, char* end)
{
    if (begin == end || *begin != '"') {
        *end = '\0';
        return begin;
    }
    char* out = begin;
    for (const char* in = begin + 1; in < end && *in != '"'; ++in) {
        if (*in != '\\') {
            *out++ = *in;
            continue;
        }
        if (++in == end)
            break;
        switch (*in) {
        case '"':
            *out++ = '"';
            break;
        case '\\':
            *out++ = '\\';
            break;
        case 'n':
            *out++ = '\n';
            break;
        case 'r':
            *out++ = '\r';
            break;
        case 't':
            *out++ = '\t';
            break;
        default:
            break; // an unknown escape drops both bytes
        }
    }
    *out = '\0';
    return begin;
}

// The end of the frame that starts with "[" at area[0]: the index of a LF
// preceded by CR and "]", at least 3 bytes from the "["; -1 when none yet.
int32_t findFrameEnd(const char* area, int32_t from, int32_t total)
{
    for (int32_t i = from < 3 ? 3 : from; i < total; ++i) {
        if (area[i] == '\n' && area[i - 1] == '\r' && area[i - 2] == ']')
            return i;
    }
    return -1;
}

enum class FrameOutcome { Discard, Reply, Error, Announcement };

struct Frame {
    FrameOutcome outcome = FrameOutcome::Discard;
    const char* text = nullptr; // decoded payload of a reply or an announcement
    int sequence = 0;           // 0 for a frame without a sequence field
    int error = 0;
};

// Reads the frame area[0 .. length): "[", optional "#xx", type byte,
// payload, optional "|xx", "]", CR, LF. The payload is decoded in place.
Frame parseFrame(char* area, int32_t length)
{
    Frame frame;
    const int32_t close = length - 3; // the "]"
    int32_t type = 1;
    if (length >= 7 && area[1] == '#') {
        frame.sequence = linkHexByte(area[2], area[3]);
        if (frame.sequence < 0)
            return frame;
        type = 4;
    }
    int32_t payloadEnd = close;
    if (length >= 7 && area[close - 3] == '|' && area[close - 2] != '"' && area[close - 1] != '"') {
        payloadEnd = close - 3;
        uint8_t check = 0;
        for (int32_t i = 1; i < payloadEnd; ++i)
            check ^= static_cast<uint8_t>(area[i]);
        if (linkHexByte(area[close - 2], area[close - 1]) != check)
            return frame;
    }
    // The type byte lies before the "]" (type <= close); a "|" field that
    // overlaps it leaves an empty payload.
    char* payload = area + type + 1;
    char* end = area + (payloadEnd > type ? payloadEnd : type + 1);
    switch (area[type]) {
    case '=':
        frame.outcome = FrameOutcome::Reply;
        frame.text = decodePayload(payload, end);
        break;
    case '>':
        frame.outcome = FrameOutcome::Announcement;
        frame.text = decodePayload(payload, end);
        break;
    case '!':
        frame.outcome = FrameOutcome::Error;
        frame.error = readLinkInt(payload, end);
        break;
    default:
        break;
    }
    return frame;
}

} // namespace

int readReply(LinkClient& client, const char** reply, int expected, int maxAnnouncements, int timeoutMs)
{
    if (reply)
        *reply = nullptr;
    if (client.busy)
        return LinkInvalidOperation;
    if (!ensureLinkBuffer(client))
        return LinkOutOfMemory;
    char* const area = client.receiveArea;
    const int32_t capacity = static_cast<int32_t>(client.receiveCapacity);

    if (client.pending) {
        std::memmove(area, area + client.receivePos, static_cast<size_t>(client.leftover));
        client.receivePos = 0;
        client.pending = false;
    }
    const int64_t start = linkClockMs();
    int announcements = 0;

    for (;;) {
        // New bytes sit at area[receivePos ..): kept ones first, else fresh ones.
        int32_t received = client.leftover;
        client.leftover = 0;
        if (received == 0) {
            int wait = timeoutMs;
            if (timeoutMs > 0) {
                // Bytes that never complete a frame must not extend the wait.
                const int64_t left = timeoutMs - (linkClockMs() - start);
                if (left <= 0)
                    return LinkTimedOut;
                wait = static_cast<int>(left);
            }
            const int32_t room = capacity - client.receivePos;
            {
                BusyScope guard(client);
                received = client.readFn(client.context, area + client.receivePos, room, wait);
            }
            if (received == 0)
                return LinkTimedOut;
            if (received < 0)
                return LinkCommunicationFailed;
            if (received > room)
                received = room;
        }

        int32_t total = client.receivePos + received;
        int32_t searchFrom = client.receivePos;
        if (client.receivePos == 0) {
            const void* open = std::memchr(area, '[', static_cast<size_t>(received));
            if (!open)
                continue; // stray bytes, dropped
            const int32_t skip = static_cast<int32_t>(static_cast<const char*>(open) - area);
            total = received - skip;
            std::memmove(area, area + skip, static_cast<size_t>(total));
        }
        const int32_t frameEnd = findFrameEnd(area, searchFrom, total);
        if (frameEnd < 0) {
            // A full area without a frame end is junk: start over.
            client.receivePos = total >= capacity ? 0 : total;
            continue;
        }

        const int32_t length = frameEnd + 1;
        client.receivePos = length;
        client.leftover = total - length;
        const Frame frame = parseFrame(area, length);
        switch (frame.outcome) {
        case FrameOutcome::Reply:
            if (frame.sequence == expected) {
                if (reply)
                    *reply = frame.text;
                client.pending = true;
                return LinkOk;
            }
            break;
        case FrameOutcome::Error:
            if (frame.sequence == expected || (expected >= 0 && frame.error == LinkBadChecksum)) {
                client.pending = true;
                // An error frame never reports success.
                return frame.error == LinkOk ? LinkUnknownError : frame.error;
            }
            break;
        case FrameOutcome::Announcement:
            if (client.announcementFn) {
                BusyScope guard(client);
                client.announcementFn(client.context, frame.text);
            }
            ++announcements;
            break;
        case FrameOutcome::Discard:
            break;
        }

        std::memmove(area, area + length, static_cast<size_t>(client.leftover));
        client.receivePos = 0;
        if (timeoutMs > 0 && linkClockMs() - start >= timeoutMs)
            return LinkTimedOut;
        if (maxAnnouncements != 0 && announcements >= maxAnnouncements)
            return LinkTimedOut;
    }
}
