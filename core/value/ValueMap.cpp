// Map values: pairs kept in ascending key order in one array, found by
// bisection. Insertion shifts the pairs above it; a full array grows by a
// third. Pairs are moved as raw words (a value is trivially relocatable).
//
// A map that mapStore grows one key at a time keeps its new pairs after the
// sorted ones and finds string keys through a hash index instead; the new
// pairs are sorted and merged in once there are as many as sorted ones, so
// that each insertion costs a constant amount of work plus its share of the
// sorting (see MapObject).
#include "core/value/Value.h"

#include "core/value/ValueObjects.h"
#include "core/value/WorkMeter.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace kest {

// Open addressing with linear probing: each slot holds a key's hash in its
// upper half and its pair position plus one in its lower half; 0 is empty.
// At most half the slots are used.
struct Map_Index {
    uint64_t mask; // slot count - 1, the count a power of two
    int64_t used;
    uint64_t* slots;
};

namespace {

constexpr int64_t kMapFirstCapacity = 8;
// Smaller maps insert in order: shifting a few pairs costs less than an index.
constexpr int64_t kIndexedFrom = 32;
constexpr uint64_t kMinIndexSlots = 64;
// Positions are kept in 32 bits in the index.
constexpr int64_t kMaxIndexedCount = INT32_MAX;

// Pair arrays come from malloc, so that growth is a realloc: a large array
// is then remapped rather than copied into pages that must be taken anew.
void fillNull(Value::Pair* p, int64_t from, int64_t to)
{
    for (int64_t i = from; i < to; ++i)
        new (&p[i]) Value::Pair();
}

// A pair array whose slots from..capacity-1 hold null/null; the caller
// moves pairs into the slots below.
Value::Pair* newPairs(int64_t capacity, int64_t from = 0)
{
    auto* p = static_cast<Value::Pair*>(std::malloc(sizeof(Value::Pair) * size_t(capacity)));
    if (p == nullptr)
        throw std::bad_alloc();
    fillNull(p, from, capacity);
    return p;
}

// More slots, the new ones null/null; the map is unchanged when it fails.
void growPairs(MapObject* m, int64_t capacity)
{
    void* grown = std::realloc(static_cast<void*>(m->pairs), sizeof(Value::Pair) * size_t(capacity));
    if (grown == nullptr)
        throw std::bad_alloc();
    m->pairs = static_cast<Value::Pair*>(grown);
    fillNull(m->pairs, m->capacity, capacity);
    m->capacity = capacity;
}

void movePairs(Value::Pair* dst, const Value::Pair* src, int64_t n)
{
    std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(Value::Pair) * size_t(n));
}

MapObject* newMap(int64_t capacity)
{
    auto* m = static_cast<MapObject*>(::operator new(sizeof(MapObject)));
    new (&m->refs) std::atomic<int32_t>(1);
    m->capacity = capacity;
    m->count = 0;
    m->pairs = newPairs(capacity);
    m->sorted = 0;
    m->index = nullptr;
    return m;
}

bool keyBefore(const Value::Pair& a, const Value::Pair& b) { return Value::compare(a.key, b.key) < 0; }

// ---- the index ----

// Keys compare as NUL-terminated texts (Value::compare), so two keys are
// equal when their bytes up to the first NUL are: that is what is hashed.
uint32_t textHash(const StringObject* s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s->chars);
    const int32_t n = stringLength(s);
    uint64_t h = 1469598103934665603ull;
    for (int32_t i = 0; i < n && p[i] != 0; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return uint32_t(h ^ (h >> 29));
}

bool sameText(const StringObject* a, const StringObject* b)
{
    return a == b || std::strncmp(a->chars, b->chars, size_t(std::max(stringLength(a), stringLength(b)))) == 0;
}

void freeIndex(Map_Index* index)
{
    if (index != nullptr) {
        std::free(index->slots);
        delete index;
    }
}

Map_Index* newIndex(uint64_t slots)
{
    // calloc: a large block comes zeroed from the system, without a pass.
    auto* zeroed = static_cast<uint64_t*>(std::calloc(slots, sizeof(uint64_t)));
    if (zeroed == nullptr)
        throw std::bad_alloc();
    return new Map_Index{slots - 1, 0, zeroed};
}

void indexPut(Map_Index* index, uint32_t hash, int64_t position)
{
    uint64_t i = hash & index->mask;
    while (index->slots[i] != 0)
        i = (i + 1) & index->mask;
    index->slots[i] = (uint64_t(hash) << 32) | uint64_t(position + 1);
    ++index->used;
}

// Every string key of the map, from scratch (its positions have changed);
// an index that has room for them is cleared and used again.
void rebuildIndex(MapObject* m)
{
    uint64_t slots = kMinIndexSlots;
    while (slots < uint64_t(m->count) * 2 + 2)
        slots *= 2;
    Map_Index* index = m->index;
    if (index != nullptr && index->mask + 1 >= slots) {
        std::fill(index->slots, index->slots + index->mask + 1, 0);
        index->used = 0;
    } else {
        freeIndex(index);
        index = m->index = newIndex(slots);
    }
    for (int64_t i = 0; i < m->count; ++i) {
        const Value& key = m->pairs[i].key;
        if (key.isString())
            indexPut(index, textHash(stringObject(key)), i);
    }
    chargeWork(m->count);
}

// Twice the slots, from the hashes the slots hold.
void growIndex(MapObject* m)
{
    const Map_Index* old = m->index;
    Map_Index* index = newIndex((old->mask + 1) * 2);
    for (uint64_t i = 0; i <= old->mask; ++i)
        if (const uint64_t e = old->slots[i])
            indexPut(index, uint32_t(e >> 32), int64_t(uint32_t(e)) - 1);
    freeIndex(m->index);
    m->index = index;
}

int64_t indexFind(const MapObject* m, const StringObject* key, uint32_t hash)
{
    const Map_Index* index = m->index;
    for (uint64_t i = hash & index->mask;; i = (i + 1) & index->mask) {
        const uint64_t e = index->slots[i];
        if (e == 0)
            return -1;
        if (uint32_t(e >> 32) != hash)
            continue;
        const int64_t position = int64_t(uint32_t(e)) - 1;
        if (sameText(stringObject(m->pairs[position].key), key))
            return position;
    }
}

// ---- order ----

// The pairs in key order: the appended ones sorted, merged into the sorted.
void collectInOrder(const MapObject* m, std::vector<const Value::Pair*>& order)
{
    const Value::Pair* pairs = m->pairs;
    std::vector<const Value::Pair*> appended;
    appended.reserve(size_t(m->count - m->sorted));
    for (int64_t i = m->sorted; i < m->count; ++i)
        appended.push_back(&pairs[i]);
    std::sort(appended.begin(), appended.end(),
              [](const Value::Pair* a, const Value::Pair* b) { return keyBefore(*a, *b); });
    order.clear();
    order.reserve(size_t(m->count));
    int64_t i = 0;
    for (const Value::Pair* p : appended) {
        while (i < m->sorted && keyBefore(pairs[i], *p))
            order.push_back(&pairs[i++]);
        order.push_back(p);
    }
    while (i < m->sorted)
        order.push_back(&pairs[i++]);
    chargeWork(m->count + int64_t(appended.size()) * 4);
}

// Sorts the appended pairs and merges them into the sorted ones, from the
// back, with the appended ones moved aside.
void mergeAppended(MapObject* m)
{
    Value::Pair* pairs = m->pairs;
    const int64_t sorted = m->sorted;
    const int64_t appended = m->count - sorted;
    std::sort(pairs + sorted, pairs + m->count, keyBefore);
    auto* aside = static_cast<Value::Pair*>(::operator new(sizeof(Value::Pair) * size_t(appended)));
    movePairs(aside, pairs + sorted, appended);
    int64_t i = sorted - 1;
    int64_t j = appended - 1;
    for (int64_t k = m->count - 1; j >= 0; --k) {
        if (i >= 0 && keyBefore(aside[j], pairs[i]))
            movePairs(&pairs[k], &pairs[i--], 1);
        else
            movePairs(&pairs[k], &aside[j--], 1);
    }
    ::operator delete(aside); // all of its pairs were moved back
    chargeWork(m->count + appended * 4);
    m->sorted = m->count;
    rebuildIndex(m);
}

// All pairs in key order and no index, for the operations that insert and
// remove in place.
void settle(MapObject* m)
{
    if (m->sorted < m->count)
        mergeAppended(m);
    freeIndex(m->index);
    m->index = nullptr;
}

// Bisection over pairs 0..sorted-1: the lowest index whose key is not below
// the probe (sorted - 1 at most); *found when that key equals the probe.
int64_t search(const MapObject* m, const Value& key, bool* found)
{
    int64_t lo = 0;
    int64_t hi = m->sorted - 1;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (Value::compare(m->pairs[mid].key, key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = m->sorted > 0 && Value::compare(m->pairs[lo].key, key) == 0;
    return lo;
}

void removeAt(MapObject* m, int64_t i)
{
    m->pairs[i].~Pair();
    movePairs(&m->pairs[i], &m->pairs[i + 1], m->count - i - 1);
    chargeWork((m->count - i) / 4);
    --m->count;
    m->sorted = m->count;
    new (&m->pairs[m->count]) Value::Pair(); // the freed last slot back to null/null
}

int64_t grownCapacity(int64_t capacity) { return std::max(capacity * 4 / 3, capacity + 1); }

} // namespace

int64_t mapFind(const MapObject* m, const Value& key)
{
    // Keys that are no strings are never appended, so the sorted pairs hold
    // them all.
    if (m->index != nullptr && key.isString()) {
        const StringObject* s = stringObject(key);
        return indexFind(m, s, textHash(s));
    }
    bool found;
    const int64_t i = search(m, key, &found);
    return found ? i : -1;
}

void mapInsert(MapObject* m, const Value& keyRef, const Value& item, bool shared)
{
    Value key = keyRef; // the caller's key may live in the pair array that moves below
    Value stored = shared ? Value(item) : item.clone();
    if (m->index != nullptr) {
        const int64_t i = mapFind(m, key);
        if (i >= 0) {
            m->pairs[i].value = std::move(stored);
            return;
        }
        settle(m);
    }
    bool found;
    int64_t i = search(m, key, &found);
    if (found) {
        m->pairs[i].value = std::move(stored);
        return;
    }
    if (m->count > 0 && (i == m->count || Value::compare(key, m->pairs[i].key) > 0))
        ++i;
    chargeWork((m->count - i) / 4);
    if (m->count == m->capacity)
        growPairs(m, grownCapacity(m->capacity));
    // Slot count holds null/null: overwriting it loses no reference.
    movePairs(&m->pairs[i + 1], &m->pairs[i], m->count - i);
    new (&m->pairs[i].key) Value(std::move(key));
    new (&m->pairs[i].value) Value(std::move(stored));
    ++m->count;
    m->sorted = m->count;
}

void mapStore(MapObject* m, const Value& keyRef, Value&& item)
{
    assert(keyRef.isString() && !item.isNull());
    if (m->index == nullptr) {
        if (m->count < kIndexedFrom || m->count >= kMaxIndexedCount) {
            mapInsert(m, keyRef, item, true);
            return;
        }
        rebuildIndex(m);
    }
    const StringObject* s = stringObject(keyRef);
    const uint32_t hash = textHash(s);
    const int64_t found = indexFind(m, s, hash);
    if (found >= 0) {
        m->pairs[found].value = std::move(item);
        return;
    }
    if (m->count >= kMaxIndexedCount) {
        mapInsert(m, keyRef, item, true);
        return;
    }
    Value key = keyRef; // the caller's key may live in the pair array that moves below
    if (m->count == m->capacity) {
        growPairs(m, grownCapacity(m->capacity));
        chargeWork(m->count / 4);
    }
    // Slot count holds null/null: overwriting it releases nothing.
    m->pairs[m->count].key = std::move(key);
    m->pairs[m->count].value = std::move(item);
    if (uint64_t(m->index->used + 1) * 2 > m->index->mask + 1)
        growIndex(m);
    indexPut(m->index, hash, m->count);
    ++m->count;
    chargeWork(1);
    if (m->count - m->sorted > std::max(m->sorted, kIndexedFrom))
        mergeAppended(m);
}

void mapRemove(MapObject* m, const Value& key)
{
    const int64_t i = mapFind(m, key);
    if (i < 0)
        return;
    if (m->index != nullptr) {
        const Value kept = m->pairs[i].key;
        settle(m);
        removeAt(m, mapFind(m, kept));
        return;
    }
    removeAt(m, i);
}

void mapReserve(MapObject* m, int64_t capacity)
{
    if (capacity > m->capacity)
        growPairs(m, capacity);
}

void mapAppendSorted(MapObject* m, Value&& key, Value&& item)
{
    settle(m);
    assert(m->count == 0 || Value::compare(m->pairs[m->count - 1].key, key) < 0);
    if (m->count == m->capacity)
        mapReserve(m, grownCapacity(m->capacity));
    // Slot count holds null/null: overwriting it releases nothing.
    m->pairs[m->count].key = std::move(key);
    m->pairs[m->count].value = std::move(item);
    ++m->count;
    m->sorted = m->count;
}

Map_In_Order::Map_In_Order(const MapObject* map) : map_(map)
{
    if (map->sorted < map->count)
        collectInOrder(map, order_);
}

void freeMap(MapObject* m)
{
    for (int64_t i = 0; i < m->capacity; ++i)
        m->pairs[i].~Pair();
    std::free(m->pairs);
    freeIndex(m->index);
    ::operator delete(m);
}

// The pair array as it is, with the keys shared (keys are immutable strings)
// and the values cloned, and a copy of the index: no pair is searched for.
Value cloneMap(const Value& map, int depth)
{
    const MapObject* src = mapObject(map);
    MapObject* dst = newMap(std::max<int64_t>(src->capacity, 1));
    Value copy = Value::fromObject(Value::TagMap, dst);
    chargeWork(src->count);
    for (int64_t i = 0; i < src->count; ++i) {
        dst->pairs[i].key = src->pairs[i].key;
        dst->pairs[i].value = cloneAt(src->pairs[i].value, depth);
        dst->count = i + 1; // a clone that throws frees what it holds
    }
    dst->sorted = src->sorted;
    if (src->index != nullptr) {
        dst->index = newIndex(src->index->mask + 1);
        std::copy(src->index->slots, src->index->slots + src->index->mask + 1, dst->index->slots);
        dst->index->used = src->index->used;
    }
    return copy;
}

Value Value::makeMap() { return fromObject(TagMap, newMap(kMapFirstCapacity)); }

Value Value::get(const Value& key) const
{
    if (!isMap())
        return Value();
    const MapObject* m = mapObject(*this);
    const int64_t i = mapFind(m, key);
    return i < 0 ? Value() : m->pairs[i].value;
}

bool Value::contains(const Value& key) const { return isMap() && mapFind(mapObject(*this), key) >= 0; }

void Value::set(const Value& key, const Value& item, bool shared)
{
    if (!isMap() || !key.isString())
        return;
    MapObject* m = mapObject(*this);
    if (item.isNull()) {
        mapRemove(m, key);
        return;
    }
    mapInsert(m, key, item, shared);
}

Value Value::keys() const
{
    if (!isMap())
        return Value();
    const MapObject* m = mapObject(*this);
    const Map_In_Order pairs(m);
    Value list = makeList(int(m->count));
    chargeWork(m->count);
    for (int64_t i = 0; i < m->count; ++i)
        list.append(pairs[i].key, false);
    return list;
}

} // namespace kest
