#pragma once
// The parameter browser of a T3-family unit: ids, names, attribute words and
// values through a LinkClient. Without a cache every lookup is a request;
// `update` loads the cache on first use, after which lookups are local and
// only "upd" and "set" reach the unit.
//
// Results are the client's result codes; a cache lookup that misses sets
// 100 in the client and returns 0 or an empty name. Not thread-safe: it runs
// in the thread of its client.

#include "device/link/LinkClient.h"

#include <cstddef>
#include <cstdint>

// A parameter's value changed (update) or was loaded (first update).
using LinkChangeFn = void (*)(void* context, int id, double value);

constexpr size_t kLinkNameLimit = 48;

// The cache is one allocation of entries with two parts used differently:
// the bodies stay in the unit's id order (binary search by id), the heads are
// sorted by name and point at the body carrying that name.
struct LinkCacheHead {
    const char* nameRef;
    int32_t bodyIndex;
};

struct LinkCacheBody {
    uint16_t id;
    int32_t attributes;
    double value;
    char name[kLinkNameLimit + 1];
};

struct LinkCacheEntry {
    LinkCacheHead head;
    LinkCacheBody body;
};

struct LinkBrowser {
    explicit LinkBrowser(LinkClient* client);
    ~LinkBrowser();
    LinkBrowser(const LinkBrowser&) = delete;
    LinkBrowser& operator=(const LinkBrowser&) = delete;

    LinkClient* client;
    LinkCacheEntry* cache = nullptr; // null: no cache (a loaded empty list is a cache)
    size_t cacheCount = 0;
    LinkChangeFn changeFn = nullptr;
    void* context = nullptr;
    int timeoutMs = 1000;
};

int attributes(LinkBrowser& browser, int id);
int idOf(LinkBrowser& browser, const char* name);
char* nameOf(LinkBrowser& browser, int id, char* dst, size_t size);
double get(LinkBrowser& browser, int id);
size_t count(LinkBrowser& browser);
size_t ids(LinkBrowser& browser, int* dst, size_t first, size_t max);
int update(LinkBrowser& browser);
int set(LinkBrowser& browser, int id, double value, double* readBack = nullptr);
void setChangeHandler(LinkBrowser& browser, LinkChangeFn handler);
void setUserData(LinkBrowser& browser, void* context);

int loadCache(LinkBrowser& browser);
void clearCache(LinkBrowser& browser);
// The cached body of an id (compared as 16-bit numbers), or null.
LinkCacheBody* find(LinkBrowser& browser, int id);
