// Loading the browser's cache, polling it with "upd" and writing values.

#include "device/link/LinkBrowser.h"
#include "device/link/LinkRequest.h"
#include "device/link/LinkResult.h"
#include "device/link/LinkText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// One list request of the cache load; fills at most cacheCount entries, so
// a list longer than the id list is cut and a shorter one leaves defaults.
template <typename Fill>
int fillFromList(LinkBrowser& browser, const char* what, Fill fill)
{
    const char* reply = nullptr;
    const int result = linkRequest(*browser.client, &reply, browser.timeoutMs, "browse", what);
    if (result != LinkOk)
        return result;
    LinkItems items(reply);
    const char* begin;
    const char* end;
    for (size_t k = 0; k < browser.cacheCount && items.next(begin, end); ++k)
        fill(browser.cache[k].body, begin, end);
    return LinkOk;
}

// Sorts the heads by name: quicksort around the middle head's name. The
// smaller side recurses and the larger one loops, so the depth stays
// logarithmic whatever names the unit sends.
void sortHeads(LinkCacheEntry* entries, long low, long high)
{
    while (low < high) {
        const char* pivot = entries[low + (high - low) / 2].head.nameRef;
        long i = low;
        long j = high;
        while (i <= j) {
            while (std::strncmp(entries[i].head.nameRef, pivot, kLinkNameLimit) < 0)
                ++i;
            while (std::strncmp(entries[j].head.nameRef, pivot, kLinkNameLimit) > 0)
                --j;
            if (i <= j) {
                std::swap(entries[i].head, entries[j].head);
                ++i;
                --j;
            }
        }
        if (j - low < high - i) {
            sortHeads(entries, low, j);
            low = i;
        } else {
            sortHeads(entries, i, high);
            high = j;
        }
    }
}

int loadFailed(LinkBrowser& browser, int result)
{
    clearCache(browser);
    return result;
}

} // namespace

int loadCache(LinkBrowser& browser)
{
    clearCache(browser);
    LinkClient& client = *browser.client;
    const char* reply = nullptr;
    if (linkRequest(client, &reply, browser.timeoutMs, "browse", "id") != LinkOk)
        return lastError(client);

    const size_t count = countLinkCommas(reply);
    // At least one entry's room, so that a unit without parameters still
    // gets a cache (an empty one) and lookups stay local.
    browser.cache = static_cast<LinkCacheEntry*>(std::calloc(count > 0 ? count : 1, sizeof(LinkCacheEntry)));
    if (!browser.cache)
        return setError(client, LinkOutOfMemory);
    browser.cacheCount = count;
    LinkItems items(reply);
    const char* begin;
    const char* end;
    for (size_t k = 0; k < count; ++k) {
        LinkCacheEntry& entry = browser.cache[k];
        if (items.next(begin, end))
            entry.body.id = static_cast<uint16_t>(readLinkInt(begin, end));
        entry.head.nameRef = entry.body.name;
        entry.head.bodyIndex = static_cast<int32_t>(k);
    }

    int result = fillFromList(browser, "name", [](LinkCacheBody& body, const char* first, const char* last) {
        const size_t length = std::min(static_cast<size_t>(last - first), kLinkNameLimit);
        std::memcpy(body.name, first, length);
        body.name[length] = '\0';
    });
    if (result == LinkOk)
        result = fillFromList(browser, "value", [](LinkCacheBody& body, const char* first, const char* last) {
            body.value = readLinkNumber(first, last);
        });
    if (result == LinkOk)
        result = fillFromList(browser, "attrs", [](LinkCacheBody& body, const char* first, const char* last) {
            body.attributes = readLinkInt(first, last);
        });
    if (result != LinkOk)
        return loadFailed(browser, result);
    if (browser.cacheCount > 1)
        sortHeads(browser.cache, 0, static_cast<long>(browser.cacheCount) - 1);
    return lastError(client);
}

int update(LinkBrowser& browser)
{
    LinkClient& client = *browser.client;
    if (!browser.cache) {
        if (loadCache(browser) == LinkOk && browser.changeFn) {
            for (size_t k = 0; k < browser.cacheCount; ++k)
                browser.changeFn(browser.context, browser.cache[k].body.id, browser.cache[k].body.value);
        }
        return lastError(client);
    }
    const char* reply = nullptr;
    if (linkRequest(client, &reply, browser.timeoutMs, "upd") != LinkOk)
        return lastError(client);
    // Pairs of an id item and a value item; an id item that reads as 0 is
    // no id, and the next item is tried instead.
    LinkItems items(reply);
    const char* begin;
    const char* end;
    while (items.next(begin, end)) {
        const int id = readLinkInt(begin, end);
        if (id == 0 || !items.next(begin, end))
            continue;
        LinkCacheBody* body = find(browser, id);
        if (!body)
            continue;
        const double value = readLinkNumber(begin, end);
        if (!(value == body->value)) { // NaN always counts as a change
            body->value = value;
            if (browser.changeFn)
                browser.changeFn(browser.context, body->id, value);
        }
    }
    return lastError(client);
}

int set(LinkBrowser& browser, int id, double value, double* readBack)
{
    LinkClient& client = *browser.client;
    char idText[kLinkNumberTextSize];
    char valueText[kLinkNumberTextSize];
    formatLinkInt(idText, id);
    formatLinkNumber(valueText, value);
    const char* reply = nullptr;
    double held = 0;
    if (linkRequest(client, &reply, browser.timeoutMs, "set", idText, valueText) == LinkOk) {
        held = readLinkNumber(reply);
        if (LinkCacheBody* body = find(browser, id))
            body->value = held;
    }
    if (readBack)
        *readBack = held;
    return lastError(client);
}
