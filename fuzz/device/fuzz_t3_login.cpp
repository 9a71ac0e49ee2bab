// The T3 login exchange: the access level query, the challenge the unit
// sends for levels 1 and 2 (hashed with the level's secret), and the level
// it echoes. The first byte picks the level; the rest is what the unit sends.

#include "LinkFuzzClient.h"

#include "device/link/LinkSession.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    LinkFuzzClient unit(data + 1, size - 1);
    LinkSession session(&unit.client);
    static const char kSecret[] = "fuzz-secret";
    setSecret(session, 1, kSecret, sizeof kSecret - 1);
    setSecret(session, 2, kSecret, sizeof kSecret - 1);
    const int level = data[0] % kLinkLevelCount;
    if (data[0] & 0x80)
        query(session);
    login(session, level);
    query(session);
    return 0;
}
