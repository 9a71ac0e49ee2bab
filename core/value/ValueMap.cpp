// Map values: pairs kept in ascending key order in one array, found by
// bisection. Insertion shifts the pairs above it; a full array grows by a
// third. Pairs are moved as raw words (a value is trivially relocatable).
#include "core/value/Value.h"

#include "core/value/ValueObjects.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <utility>

namespace kest {
namespace {

constexpr int64_t kMapFirstCapacity = 8;

Value::Pair* newPairs(int64_t capacity)
{
    auto* p = static_cast<Value::Pair*>(::operator new(sizeof(Value::Pair) * size_t(capacity)));
    for (int64_t i = 0; i < capacity; ++i)
        new (&p[i]) Value::Pair();
    return p;
}

void movePairs(Value::Pair* dst, const Value::Pair* src, int64_t n)
{
    std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(Value::Pair) * size_t(n));
}

MapObject* newMap()
{
    auto* m = static_cast<MapObject*>(::operator new(sizeof(MapObject)));
    new (&m->refs) std::atomic<int32_t>(1);
    m->capacity = kMapFirstCapacity;
    m->count = 0;
    m->pairs = newPairs(kMapFirstCapacity);
    return m;
}

// Bisection over pairs 0..count-1: the lowest index whose key is not below
// the probe (count - 1 at most); *found when that key equals the probe.
int64_t search(const MapObject* m, const Value& key, bool* found)
{
    int64_t lo = 0;
    int64_t hi = m->count - 1;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (Value::compare(m->pairs[mid].key, key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = m->count > 0 && Value::compare(m->pairs[lo].key, key) == 0;
    return lo;
}

void removeAt(MapObject* m, int64_t i)
{
    m->pairs[i].~Pair();
    movePairs(&m->pairs[i], &m->pairs[i + 1], m->count - i - 1);
    --m->count;
    new (&m->pairs[m->count]) Value::Pair(); // the freed last slot back to null/null
}

} // namespace

int64_t mapFind(const MapObject* m, const Value& key)
{
    bool found;
    const int64_t i = search(m, key, &found);
    return found ? i : -1;
}

void mapInsert(MapObject* m, const Value& keyRef, const Value& item, bool shared)
{
    Value key = keyRef; // the caller's key may live in the pair array that moves below
    Value stored = shared ? Value(item) : item.clone();
    bool found;
    int64_t i = search(m, key, &found);
    if (found) {
        m->pairs[i].value = std::move(stored);
        return;
    }
    if (m->count > 0 && (i == m->count || Value::compare(key, m->pairs[i].key) > 0))
        ++i;
    if (m->count < m->capacity) {
        // Slot count holds null/null: overwriting it loses no reference.
        movePairs(&m->pairs[i + 1], &m->pairs[i], m->count - i);
    } else {
        const int64_t capacity = std::max(m->capacity * 4 / 3, m->capacity + 1);
        Value::Pair* grown = newPairs(capacity);
        movePairs(grown, m->pairs, i);
        movePairs(&grown[i + 1], &m->pairs[i], m->count - i);
        // The old slots from count on hold only nulls; the rest were moved.
        ::operator delete(m->pairs);
        m->pairs = grown;
        m->capacity = capacity;
    }
    new (&m->pairs[i].key) Value(std::move(key));
    new (&m->pairs[i].value) Value(std::move(stored));
    ++m->count;
}

void mapReserve(MapObject* m, int64_t capacity)
{
    if (capacity <= m->capacity)
        return;
    Value::Pair* grown = newPairs(capacity);
    movePairs(grown, m->pairs, m->count);
    // The old slots from count on hold only nulls; the rest were moved.
    ::operator delete(m->pairs);
    m->pairs = grown;
    m->capacity = capacity;
}

void mapAppendSorted(MapObject* m, Value&& key, Value&& item)
{
    assert(m->count == 0 || Value::compare(m->pairs[m->count - 1].key, key) < 0);
    if (m->count == m->capacity)
        mapReserve(m, std::max(m->capacity * 4 / 3, m->capacity + 1));
    // Slot count holds null/null: overwriting it releases nothing.
    m->pairs[m->count].key = std::move(key);
    m->pairs[m->count].value = std::move(item);
    ++m->count;
}

void freeMap(MapObject* m)
{
    for (int64_t i = 0; i < m->capacity; ++i)
        m->pairs[i].~Pair();
    ::operator delete(m->pairs);
    ::operator delete(m);
}

Value cloneMap(const Value& map, int depth)
{
    const MapObject* src = mapObject(map);
    MapObject* dst = newMap();
    Value copy = Value::fromObject(Value::TagMap, dst);
    for (int64_t i = 0; i < src->count; ++i) // keys are immutable strings: shared
        mapInsert(dst, src->pairs[i].key, cloneAt(src->pairs[i].value, depth), true);
    return copy;
}

Value Value::makeMap() { return fromObject(TagMap, newMap()); }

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
        const int64_t i = mapFind(m, key);
        if (i >= 0)
            removeAt(m, i);
        return;
    }
    mapInsert(m, key, item, shared);
}

Value Value::keys() const
{
    if (!isMap())
        return Value();
    const MapObject* m = mapObject(*this);
    Value list = makeList(int(m->count));
    for (int64_t i = 0; i < m->count; ++i)
        list.append(m->pairs[i].key, false);
    return list;
}

} // namespace kest
