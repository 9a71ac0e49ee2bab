// Reply frames of the T3 line protocol: sequence and check fields, quoted
// payloads, error and announcement frames, through the client's receive
// loop, and the list replies the parameter browser takes apart. The first
// byte picks the settings and the requests; the rest is what the unit sends.

#include "LinkFuzzClient.h"

#include "device/link/LinkBrowser.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The T3 interface's reply wait for queries.
constexpr int kTimeoutMs = 1000;

// Reads the whole text, as the interface's handler does.
volatile size_t readLength = 0;

void onAnnouncement(void*, const char* text) { readLength = std::strlen(text); }

void onChange(void*, int, double) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    LinkFuzzClient unit(data + 1, size - 1);
    LinkClient& client = unit.client;
    setChecksum(client, (pick & 0x01) != 0);
    setSequenceNumbers(client, (pick & 0x02) != 0);
    setAnnouncementHandler(client, &onAnnouncement);

    const char* reply = nullptr;
    switch ((pick >> 2) & 0x07) {
    case 0:
        command(client, &reply, kTimeoutMs, "get", "17", "text with \"quotes\"");
        break;
    case 1:
        command(client, &reply, kTimeoutMs, "{raw#2A}");
        break;
    case 2:
        pollAnnouncements(client, 0, kTimeoutMs);
        pollAnnouncements(client, 4, kTimeoutMs);
        break;
    default: {
        LinkBrowser browser(&client);
        setChangeHandler(browser, &onChange);
        // Loads the cache, then reads the changes; then the lookups.
        update(browser);
        update(browser);
        char name[kLinkNameLimit + 1];
        int id[8];
        ids(browser, id, 0, 8);
        nameOf(browser, 3, name, sizeof name);
        idOf(browser, "Frequency");
        attributes(browser, 5);
        get(browser, 3);
        double readBack = 0;
        set(browser, 3, 1.5, &readBack);
        break;
    }
    }
    // A reply's text is read to its end by every caller.
    if (reply)
        readLength = std::strlen(reply);
    return 0;
}
