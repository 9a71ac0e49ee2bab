// The client record, its settings and the building of request frames.

#include "device/link/LinkClient.h"
#include "device/link/LinkText.h"

#include <climits>
#include <cstdlib>
#include <cstring>

// The callbacks are stored as given. The buffer is allocated later, by ensureLinkBuffer, the first
// time a command is begun.
LinkClient::LinkClient(LinkWriteFn write, LinkReadFn read) : writeFn(write), readFn(read) {}

LinkClient::~LinkClient()
{
    // A buffer handed in through setBuffer is left to the caller.
    if (ownsBuffer)
        std::free(buffer);
}

bool ensureLinkBuffer(LinkClient& client)
{
    if (!client.buffer) {
        // The block is 256 frame bytes plus the receive capacity, 2048 bytes by default. The
        // receive area starts right after the frame area.
        client.buffer = static_cast<char*>(std::malloc(kLinkFrameLimit + client.receiveCapacity));
        if (!client.buffer)
            return false;
        client.ownsBuffer = true;
        client.receiveArea = client.buffer + kLinkFrameLimit;
    }
    return true;
}

bool setBuffer(LinkClient& client, size_t size, char* buffer)
{
    // While a callback runs the receive loop is using the old buffer.
    if (size < 2 * kLinkFrameLimit || client.busy)
        return false;
    // Resetting first drops any half-read reply that lived in the old buffer.
    reset(client);
    if (client.ownsBuffer)
        std::free(client.buffer);
    client.buffer = buffer;
    // A null buffer is allocated and owned later by ensureLinkBuffer, at the new capacity.
    client.ownsBuffer = buffer == nullptr;
    client.receiveArea = buffer ? buffer + kLinkFrameLimit : nullptr;
    // Positions in the receive area are int32 and the read callback takes an
    // int; a larger area would only be left unused.
    const size_t receive = size - kLinkFrameLimit;
    // For example, a size of 512 leaves a receive capacity of 256.
    client.receiveCapacity = receive > INT_MAX ? INT_MAX : static_cast<uint32_t>(receive);
    return true;
}

void setChecksum(LinkClient& client, bool on) { client.useChecksum = on; }
void setSequenceNumbers(LinkClient& client, bool on) { client.useSequence = on; }
void setUserData(LinkClient& client, void* context) { client.context = context; }
void setAnnouncementHandler(LinkClient& client, LinkAnnouncementFn handler) { client.announcementFn = handler; }

int setError(LinkClient& client, int code)
{
    client.lastError = code;
    return code;
}

int lastError(const LinkClient& client) { return client.lastError; }

void reset(LinkClient& client)
{
    client.frameLength = 0;
    client.frameCut = false;
    client.receivePos = 0;
    client.leftover = 0;
    client.pending = false;
    // The last error is cleared as well. The sequence number and the settings are kept.
    client.lastError = 0;
}

void appendRaw(LinkClient& client, const char* bytes, size_t length)
{
    // With no buffer or no bytes, nothing is appended.
    if (!client.buffer || !bytes)
        return;
    const size_t room = kLinkFrameLimit - client.frameLength;
    // With 250 bytes already in the frame, a 10-byte append keeps 6 bytes and marks the frame as
    // cut. The check byte covers only bytes that pass through here, so the "\{" written by
    // beginCommand is outside it.
    if (length > room) {
        length = room;
        client.frameCut = true;
    }
    char* out = client.buffer + client.frameLength;
    for (size_t i = 0; i < length; ++i) {
        out[i] = bytes[i];
        if (client.useChecksum)
            client.checkByte ^= static_cast<uint8_t>(bytes[i]);
    }
    client.frameLength += length;
}

static size_t textLength(const char* text, int length)
{
    // A null text counts as empty, whatever length is given.
    if (!text)
        return 0;
    return length < 0 ? std::strlen(text) : static_cast<size_t>(length);
}

// How many bytes of the command are a frame opening the caller wrote itself.
static size_t rawPrefix(const char* command, size_t length)
{
    // "\{" is skipped entirely because beginCommand writes its own opening. A lone "{" or
    // backslash is skipped too.
    if (length >= 2 && command[0] == '\\' && command[1] == '{')
        return 2;
    if (length >= 1 && (command[0] == '{' || command[0] == '\\'))
        return 1;
    return 0;
}

// A raw frame may name its own sequence number: the first "#" with two
// hexadecimal digits before the arguments and the check field.
static void takeExplicitSequence(LinkClient& client, const char* command, size_t from, size_t length)
{
    if (length < 3)
        return;
    // The scan stops at the first "," or "|", so a "#" inside the arguments or the check field is
    // never taken. A "#" without two hex digits after it is passed over.
    for (size_t i = from; i < length - 3; ++i) {
        const char c = command[i];
        if (c == ',' || c == '|')
            return;
        const int number = c == '#' ? linkHexByte(command[i + 1], command[i + 2]) : -1;
        if (number >= 0) {
            client.sequence = static_cast<uint8_t>(number);
            client.explicitSequence = true;
            return;
        }
    }
}

void beginCommand(LinkClient& client, const char* command, int length)
{
    // If allocation fails, no frame is started.
    if (!ensureLinkBuffer(client))
        return;
    const size_t size = textLength(command, length);
    client.buffer[0] = '\\';
    client.buffer[1] = '{';
    client.frameLength = 2;
    client.frameCut = false;
    // The check byte restarts at 0, so the XOR covers only this request.
    client.checkByte = 0;
    client.explicitSequence = false;

    const size_t skipped = rawPrefix(command, size);
    appendRaw(client, command + skipped, size - skipped);
    if (skipped > 0) {
        takeExplicitSequence(client, command, skipped, size);
    } else if (client.useSequence) {
        // 00 is never used: it is the number of replies without a sequence field.
        client.sequence = client.sequence == 0xFF ? 1 : client.sequence + 1;
        // The field is "#" and two hex digits of the new number, such as #02 after #01. After FF
        // the next number is 01.
        char field[3] = {'#'};
        writeLinkHex(field + 1, client.sequence);
        appendRaw(client, field, sizeof field);
    }
}

static bool isBareByte(char c)
{
    // These are the bytes of a plain number. An argument made only of them, or an empty one, goes
    // out unquoted.
    return c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e' || (c >= '0' && c <= '9');
}

static const char* escapeOf(char c)
{
    switch (c) {
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    default:
        return nullptr;
    }
}

void addArgument(LinkClient& client, const char* argument, int length)
{
    // No argument is added before beginCommand, or after a raw command that already ends with "}".
    if (!argument || !client.buffer || client.frameLength < 2 || client.buffer[client.frameLength - 1] == '}')
        return;
    const size_t size = textLength(argument, length);
    appendRaw(client, ",", 1);

    // "-1.5e3" stays bare. "1 2" is quoted because of the space.
    bool bare = true;
    for (size_t i = 0; i < size && bare; ++i)
        bare = isBareByte(argument[i]);
    if (bare) {
        appendRaw(client, argument, size);
        return;
    }
    appendRaw(client, "\"", 1);
    // run marks where the span not yet appended begins. For a"b, the code appends "a", then the
    // two-byte escape for the quote, then "b".
    size_t run = 0; // bytes that pass unchanged, appended in one go
    for (size_t i = 0; i < size; ++i) {
        const char* escape = escapeOf(argument[i]);
        if (!escape)
            continue;
        appendRaw(client, argument + run, i - run);
        appendRaw(client, escape, 2);
        run = i + 1;
    }
    appendRaw(client, argument + run, size - run);
    appendRaw(client, "\"", 1);
}
