/*
 * Keeps a copy of each level's secret and drives the login exchange. query sends "session?" and
 * reads the level number. login sends "session" with the level directly for level 0; for levels 1
 * and 2 it first fetches a challenge with "chap" and sends md5Hex of it as a second argument.
 * Every request goes through linkRequest, so any outcome is also left in the client's lastError,
 * which login returns.
 */
#include "device/link/LinkSession.h"
#include "device/link/LinkRequest.h"
#include "device/link/LinkResult.h"
#include "device/link/LinkText.h"
#include "device/link/Md5.h"

#include <cstdlib>
#include <cstring>

LinkSession::LinkSession(LinkClient* c) : client(c) {}

LinkSession::~LinkSession()
{
    // std::free of a null pointer does nothing, so levels without a secret need no check.
    for (char*& secret : secrets)
        std::free(secret);
}

void setSecret(LinkSession& session, int level, const char* data, size_t length)
{
    if (level < 0 || level >= kLinkLevelCount)
        return;
    char*& secret = session.secrets[level];
    // The old secret goes first, so null data or a failed allocation leaves the level with no
    // secret at all.
    std::free(secret);
    secret = nullptr;
    if (!data)
        return;
    const void* zero = std::memchr(data, '\0', length);
    // Example: data "ab\0cd" with length 5 stores "ab".
    if (zero)
        length = static_cast<size_t>(static_cast<const char*>(zero) - data);
    secret = static_cast<char*>(std::malloc(length + 1));
    if (!secret)
        return;
    std::memcpy(secret, data, length);
    secret[length] = '\0';
}

int query(LinkSession& session)
{
    const char* reply = nullptr;
    if (linkRequest(*session.client, &reply, session.timeoutMs, "session?") != LinkOk)
        return -1;
    // A reply without leading digits reads as level 0.
    return readLinkInt(reply);
}

int login(LinkSession& session, int level)
{
    LinkClient& client = *session.client;
    if (level < 0 || level >= kLinkLevelCount)
        return setError(client, LinkUnauthorized);
    char levelText[kLinkNumberTextSize];
    formatLinkInt(levelText, level);
    const char* reply = nullptr;
    int result;
    if (level == 0) {
        result = linkRequest(client, &reply, session.timeoutMs, "session", levelText);
    } else {
        const char* secret = session.secrets[level];
        if (!secret)
            return setError(client, LinkUnauthorized);
        if (linkRequest(client, &reply, session.timeoutMs, "chap") != LinkOk)
            return lastError(client);
        // The challenge lives in the receive area only until the next request.
        char digest[33];
        // Both lengths are -1, so md5Hex measures each text with strlen; setSecret keeps the
        // secret zero-terminated.
        md5Hex(secret, -1, reply, -1, digest);
        result = linkRequest(client, &reply, session.timeoutMs, "session", levelText, digest);
    }
    // A login counts only when the unit echoes the level asked for.
    if (result == LinkOk && readLinkInt(reply) != level)
        return setError(client, LinkUnauthorized);
    // Every path through linkRequest records its result, so this is the outcome of the last
    // "session" request.
    return lastError(client);
}

void md5Hex(const char* secret, int secretLength, const char* challenge, int challengeLength, char* out)
{
    // A null text counts as empty; a negative given length means up to the terminating zero.
    const auto length = [](const char* text, int given) -> size_t {
        if (!text)
            return 0;
        return given < 0 ? std::strlen(text) : static_cast<size_t>(given);
    };
    Md5Context context;
    md5Init(context);
    md5Add(context, challenge, length(challenge, challengeLength));
    md5Add(context, secret, length(secret, secretLength));
    uint8_t digest[16];
    md5Finish(context, digest);
    // Each digest byte becomes two lower-case digits, high nibble first: 0x3F gives "3f".
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = digits[digest[i] >> 4];
        out[2 * i + 1] = digits[digest[i] & 0x0F];
    }
    out[32] = '\0';
}
