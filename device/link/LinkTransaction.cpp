// Transactions: closing and sending a request, waiting for its reply, and
// reading announcements while no request is outstanding.

#include "device/link/LinkClient.h"
#include "device/link/LinkRequest.h"
#include "device/link/LinkResult.h"
#include "device/link/LinkText.h"

#include <cstring>
#include <initializer_list>

namespace {

// The unit answers a garbled frame with error 3; the same frame goes out
// again, this many times in all.
constexpr int kMaxWrites = 3;

// busy is raised around the write callback, so any transaction the callback starts is refused with
// 6.
bool writeFrame(LinkClient& client, const char* data, int length)
{
    client.busy = true;
    const bool written = client.writeFn(client.context, data, length);
    client.busy = false;
    return written;
}

// Adds the check field and "}" unless the frame already ends with "}" (a
// raw frame complete as given). False when the frame does not fit.
bool closeFrame(LinkClient& client)
{
    // transact has made sure frameLength is at least 2. With checksums on, the field "|XX" of
    // checkByte goes in before the "}".
    if (client.buffer[client.frameLength - 1] != '}') {
        if (client.useChecksum) {
            char field[3] = {'|'};
            writeLinkHex(field + 1, client.checkByte);
            appendRaw(client, field, sizeof field);
        }
        if (client.frameLength >= kLinkFrameLimit)
            return false;
        appendRaw(client, "}", 1);
    }
    // A frame with frameCut set fails here too, which transact reports as LinkInvalidCommand.
    return !client.frameCut;
}

int transact(LinkClient& client, const char** reply, int timeoutMs)
{
    // Fewer than two bytes means no command was begun.
    if (client.frameLength < 2 || !closeFrame(client))
        return LinkInvalidCommand;
    // A zero-timeout read with expected -1 drains bytes that arrived before this request. Stray
    // replies and errors match no sequence and are dropped, announcements reach their callback,
    // and the read ends at the first empty read. Only a failed read stops the transaction.
    if (readReply(client, nullptr, -1, 0, 0) == LinkCommunicationFailed)
        return LinkCommunicationFailed;
    // Without sequence numbers the expected value is 0, which is what parseFrame gives a frame
    // without a "#xx" field.
    const int expected = client.useSequence || client.explicitSequence ? client.sequence : 0;
    int result = LinkBadChecksum;
    // Example: two "!3" answers and then a reply send the frame three times and return LinkOk; a
    // third "!3" returns 3 instead.
    for (int write = 0; write < kMaxWrites && result == LinkBadChecksum; ++write) {
        if (!writeFrame(client, client.buffer, static_cast<int>(client.frameLength)))
            return LinkCommunicationFailed;
        result = readReply(client, reply, expected, 0, timeoutMs);
    }
    return result;
}

} // namespace

int execute(LinkClient& client, const char** reply, int timeoutMs)
{
    if (reply)
        *reply = nullptr;
    // This refusal returns before setError, so lastError is left alone; linkRequest records it for
    // its callers.
    if (client.busy)
        return LinkInvalidOperation;
    if (!ensureLinkBuffer(client))
        return setError(client, LinkOutOfMemory);
    return setError(client, transact(client, reply, timeoutMs));
}

int command(LinkClient& client, const char** reply, int timeoutMs, const char* command, const char* arg1,
            const char* arg2, const char* arg3, const char* arg4, const char* arg5, const char* arg6, const char* arg7,
            const char* arg8)
{
    if (reply)
        *reply = nullptr;
    if (client.busy)
        return LinkInvalidOperation;
    beginCommand(client, command);
    // All eight arguments, null ones included, go to addArgument in order.
    for (const char* argument : {arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8})
        addArgument(client, argument);
    return execute(client, reply, timeoutMs);
}

int writeRaw(LinkClient& client, const char* data, int length)
{
    if (client.busy)
        return LinkInvalidOperation;
    // A negative length means up to the terminating zero; null data writes zero bytes.
    const int size = data ? (length < 0 ? static_cast<int>(std::strlen(data)) : length) : 0;
    return setError(client, writeFrame(client, data, size) ? LinkOk : LinkCommunicationFailed);
}

int pollAnnouncements(LinkClient& client, int maxCount, int timeoutMs)
{
    // Called from inside a callback, polling does nothing and reports success without touching
    // lastError.
    if (client.busy)
        return LinkOk;
    if (!ensureLinkBuffer(client))
        return setError(client, LinkOutOfMemory);
    // A maxCount of 0 reads one announcement, since 0 would mean no limit to readReply. Replies
    // and errors are dropped, so the usual result is LinkTimedOut once maxCount announcements have
    // come or the timeout has passed.
    return setError(client, readReply(client, nullptr, -1, maxCount == 0 ? 1 : maxCount, timeoutMs));
}

int linkRequest(LinkClient& client, const char** reply, int timeoutMs, const char* command, const char* arg1,
                const char* arg2, const char* arg3)
{
    // The qualified name reaches the function, which the parameter `command` hides here.
    const int result = ::command(client, reply, timeoutMs, command, arg1, arg2, arg3);
    return result == LinkInvalidOperation ? setError(client, result) : result;
}
