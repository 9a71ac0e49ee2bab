#pragma once
// The unit's access level: asking for it, and changing it with a
// challenge-response login. Levels: 0 customer (no secret), 1 extended,
// 2 factory; levels 1 and 2 prove knowledge of the level's shared secret by
// answering the unit's challenge with the MD5 digest of the challenge
// followed by the secret. The secrets are never sent.

#include "device/link/LinkClient.h"

#include <cstddef>

constexpr int kLinkLevelCount = 3;

struct LinkSession {
    explicit LinkSession(LinkClient* client);
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    LinkClient* client;
    int timeoutMs = 1000;
    char* secrets[kLinkLevelCount] = {}; // owned copies; null: no secret for that level
};

// Replaces a level's secret with the first length bytes of data (cut at a
// zero byte); null data clears it; levels outside 0 to 2 are ignored.
void setSecret(LinkSession& session, int level, const char* data, size_t length);
// The unit's current access level; -1 when the request fails.
int query(LinkSession& session);
// 0 when the unit granted the level, 33 when it did not or could not be
// asked, else the failed request's result. Also left in the client's lastError.
int login(LinkSession& session, int level);

// The MD5 digest of the challenge followed by the secret, as 32 lower-case
// hexadecimal digits and a zero in out (33 bytes). A negative length means
// up to the terminating zero.
void md5Hex(const char* secret, int secretLength, const char* challenge, int challengeLength, char* out);
