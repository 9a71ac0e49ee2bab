// Lookups of the parameter browser: local with a cache, requests without.

#include "device/link/LinkBrowser.h"
#include "device/link/LinkRequest.h"
#include "device/link/LinkResult.h"
#include "device/link/LinkText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Only the client pointer is stored. The cache starts null, so every lookup is a request until
// loadCache or update fills it.
LinkBrowser::LinkBrowser(LinkClient* c) : client(c) {}

// Only the cache is released. The client is never freed here and stays with its owner.
LinkBrowser::~LinkBrowser() { clearCache(*this); }

void clearCache(LinkBrowser& browser)
{
    // Nulling the pointer, not just the count, is what sends later lookups back to requests.
    std::free(browser.cache);
    browser.cache = nullptr;
    browser.cacheCount = 0;
}

void setChangeHandler(LinkBrowser& browser, LinkChangeFn handler) { browser.changeFn = handler; }
void setUserData(LinkBrowser& browser, void* context) { browser.context = context; }

LinkCacheBody* find(LinkBrowser& browser, int id)
{
    // The id is cut to 16 bits to match the stored ids, so 65537 finds the body with id 1. The
    // binary search needs the bodies in ascending id order.
    const uint16_t wanted = static_cast<uint16_t>(id);
    size_t low = 0;
    // A null cache gives an empty range, so the loop never reads it.
    size_t high = browser.cache ? browser.cacheCount : 0;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        LinkCacheBody& body = browser.cache[middle].body;
        if (body.id == wanted)
            return &body;
        if (body.id < wanted)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

// The cached body of an id; a miss sets 100 in the client.
static LinkCacheBody* findOrFlag(LinkBrowser& browser, int id)
{
    LinkCacheBody* body = find(browser, id);
    if (!body)
        setError(*browser.client, LinkInvalidParameter);
    return body;
}

// One "browse" request about a single parameter; its reply, or null.
static const char* browseOne(LinkBrowser& browser, const char* what, int id)
{
    char idText[kLinkNumberTextSize];
    formatLinkInt(idText, id);
    const char* reply = nullptr;
    linkRequest(*browser.client, &reply, browser.timeoutMs, "browse", what, idText);
    return reply;
}

// The reply to "browse" with the single argument "id": the list of all ids.
static const char* browseIds(LinkBrowser& browser)
{
    const char* reply = nullptr;
    linkRequest(*browser.client, &reply, browser.timeoutMs, "browse", "id");
    return reply;
}

int attributes(LinkBrowser& browser, int id)
{
    if (browser.cache) {
        const LinkCacheBody* body = findOrFlag(browser, id);
        return body ? body->attributes : 0;
    }
    // Without a cache the "attrs" reply is parsed as an integer.
    return readLinkInt(browseOne(browser, "attrs", id));
}

int idOf(LinkBrowser& browser, const char* name)
{
    // A null name is treated as the empty name, both in the cache search and as the request
    // argument.
    if (!name)
        name = "";
    if (!browser.cache) {
        const char* reply = nullptr;
        linkRequest(*browser.client, &reply, browser.timeoutMs, "browse", "id", name);
        return readLinkInt(reply);
    }
    // This is a binary search over the heads, which sortHeads keeps in name order, comparing at
    // most kLinkNameLimit bytes. For example, with heads "alpha" and "beta", the name "beta" meets
    // the middle head 1 at once, and its bodyIndex leads to the body that holds the id.
    size_t low = 0;
    size_t high = browser.cacheCount;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const LinkCacheHead& head = browser.cache[middle].head;
        const int order = std::strncmp(name, head.nameRef, kLinkNameLimit);
        if (order == 0)
            return browser.cache[head.bodyIndex].body.id;
        if (order > 0)
            low = middle + 1;
        else
            high = middle;
    }
    // A name not in the cache flags the client and yields 0.
    setError(*browser.client, LinkInvalidParameter);
    return 0;
}

char* nameOf(LinkBrowser& browser, int id, char* dst, size_t size)
{
    // A null or zero-size destination is returned as given, with no terminator written.
    if (!dst || size == 0)
        return dst;
    const char* name = "";
    if (browser.cache) {
        if (const LinkCacheBody* body = findOrFlag(browser, id))
            name = body->name;
    } else if (const char* reply = browseOne(browser, "name", id)) {
        name = reply;
    }
    // The name is cut to size - 1 bytes. With size 4, "pressure" becomes "pre". A miss or a null
    // reply leaves the empty name.
    const size_t length = std::min(std::strlen(name), size - 1);
    std::memcpy(dst, name, length);
    dst[length] = '\0';
    return dst;
}

double get(LinkBrowser& browser, int id)
{
    if (browser.cache) {
        const LinkCacheBody* body = findOrFlag(browser, id);
        return body ? body->value : 0;
    }
    char idText[kLinkNumberTextSize];
    formatLinkInt(idText, id);
    const char* reply = nullptr;
    linkRequest(*browser.client, &reply, browser.timeoutMs, "get", idText);
    return readLinkNumber(reply);
}

size_t count(LinkBrowser& browser)
{
    if (browser.cache)
        return browser.cacheCount;
    // The count is taken from the reply to the id list, the same way loadCache sizes its cache.
    return countLinkCommas(browseIds(browser));
}

size_t ids(LinkBrowser& browser, int* dst, size_t first, size_t max)
{
    // A null destination returns 0 before any request is sent.
    if (!dst)
        return 0;
    size_t written = 0;
    if (browser.cache) {
        for (size_t i = first; i < browser.cacheCount && written < max; ++i)
            dst[written++] = browser.cache[i].body.id;
        return written;
    }
    LinkItems items(browseIds(browser));
    const char* begin;
    const char* end;
    // The whole reply is walked. Items before first are skipped and writing stops at max, so first
    // 2 and max 3 copies items 2, 3 and 4.
    for (size_t index = 0; written < max && items.next(begin, end); ++index) {
        if (index >= first)
            dst[written++] = readLinkInt(begin, end);
    }
    return written;
}
