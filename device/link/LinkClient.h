#pragma once
// Client side of the framed line protocol of the T3-family units.
//
// A request is a backslash, "{", the command, an optional "#" sequence field,
// the arguments (each after a ","; bare when purely numeric, else quoted), an
// optional "|" check byte and "}": at most 256 bytes. A reply frame is "[",
// an optional "#" sequence field, a type byte ("=" reply, "!" error,
// ">" announcement), the payload, an optional "|" check byte, "]", CR, LF.
//
// The client is a plain record with free functions. It moves bytes only
// through the owner's two callbacks, never throws, allocates nothing but one
// buffer (frame area and receive area in one block) and reports every
// outcome as an integer (LinkResult.h; other numbers are the unit's own
// errors). It is not thread-safe: one thread uses it. `busy` guards only
// against re-entry from its own callbacks.

#include <cstddef>
#include <cstdint>

// Writes all bytes of one frame; true on success.
using LinkWriteFn = bool (*)(void* context, const char* data, int length);
// Reads up to maxLength bytes, waiting at most timeoutMs (0: do not wait).
// Returns the count read (> 0), 0 when nothing arrived, < 0 on failure.
using LinkReadFn = int (*)(void* context, char* buffer, int maxLength, int timeoutMs);
// One decoded announcement; the text is valid only during the call.
using LinkAnnouncementFn = void (*)(void* context, const char* text);

constexpr size_t kLinkFrameLimit = 256;
constexpr uint32_t kLinkDefaultReceiveCapacity = 1792;

struct LinkClient {
    LinkClient(LinkWriteFn write, LinkReadFn read);
    ~LinkClient();
    LinkClient(const LinkClient&) = delete;
    LinkClient& operator=(const LinkClient&) = delete;

    LinkWriteFn writeFn;
    LinkReadFn readFn;
    LinkAnnouncementFn announcementFn = nullptr;
    void* context = nullptr;
    int lastError = 0;
    bool useChecksum = true;
    bool useSequence = true;
    bool explicitSequence = false; // the frame's sequence number came from the command text
    uint8_t sequence = 0xFF;       // last number used; the first automatic one is 01
    bool busy = false;
    bool ownsBuffer = true;
    char* buffer = nullptr; // frame area (256 bytes), then the receive area
    size_t frameLength = 0;
    uint8_t checkByte = 0; // XOR of the request bytes after "\{"
    uint32_t receiveCapacity = kLinkDefaultReceiveCapacity;
    char* receiveArea = nullptr;
    int32_t receivePos = 0; // bytes of the reply frame assembled; 0: no "[" seen yet
    bool pending = false;   // an accepted frame still sits at the start of the area
    int32_t leftover = 0;   // bytes after the last processed frame, not yet examined
    // Some bytes of the current request were cut at the 256-byte limit: such
    // a frame is refused even when its last kept byte happens to be "}".
    bool frameCut = false;
};

// Settings. setBuffer refuses sizes below 512 (and any change while a
// callback runs); a null buffer makes the client allocate and own one of
// that size on first use. The receive capacity becomes size - 256.
bool setBuffer(LinkClient& client, size_t size, char* buffer);
void setChecksum(LinkClient& client, bool on);
void setSequenceNumbers(LinkClient& client, bool on);
void setUserData(LinkClient& client, void* context);
void setAnnouncementHandler(LinkClient& client, LinkAnnouncementFn handler);
int setError(LinkClient& client, int code);
int lastError(const LinkClient& client);
// Forgets the request and any half-read reply (after the unit restarted).
void reset(LinkClient& client);

// Building a request. A negative length means up to the terminating zero.
// A command that begins with "{" or a backslash is a raw frame: it gets no
// automatic sequence number, and one written in it after "#" is awaited.
void beginCommand(LinkClient& client, const char* command, int length = -1);
void addArgument(LinkClient& client, const char* argument, int length = -1);
void appendRaw(LinkClient& client, const char* bytes, size_t length);

// Transactions. *reply receives the decoded payload of an accepted "="
// frame (valid until the next call that reads) and is null otherwise.
int execute(LinkClient& client, const char** reply, int timeoutMs);
int command(LinkClient& client, const char** reply, int timeoutMs, const char* command, const char* arg1 = nullptr,
            const char* arg2 = nullptr, const char* arg3 = nullptr, const char* arg4 = nullptr,
            const char* arg5 = nullptr, const char* arg6 = nullptr, const char* arg7 = nullptr,
            const char* arg8 = nullptr);
int writeRaw(LinkClient& client, const char* data, int length = -1);
int pollAnnouncements(LinkClient& client, int maxCount, int timeoutMs);
// The receive loop of execute and pollAnnouncements; expectedSequence -1
// accepts no reply, maxAnnouncements 0 means no limit. Leaves lastError alone.
int readReply(LinkClient& client, const char** reply, int expectedSequence, int maxAnnouncements, int timeoutMs);

// Allocates the client's own buffer when it has none; false when that fails.
bool ensureLinkBuffer(LinkClient& client);
