// List values: a chain of blocks, positions numbered from 1. Items never
// move once stored (growth links a new block), so appending never copies.
// Blocks after the first have twice its capacity, up to a chain of
// kUniformBlocks blocks; a longer list adds twice its length at a time.
#include "core/value/Value.h"

#include "core/value/Status.h"
#include "core/value/ValueObjects.h"
#include "core/value/WorkMeter.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace kest {
namespace {

constexpr int32_t kUniformBlocks = 16;

Value::Block* newBlock(int32_t capacity)
{
    auto* b = static_cast<Value::Block*>(::operator new(sizeof(Value::Block) + size_t(capacity) * sizeof(Value)));
    b->next = nullptr;
    b->capacity = capacity;
    b->count = 0;
    b->items = reinterpret_cast<Value*>(b + 1);
    return b;
}

// A list is one allocation until it grows: the object, a directory of
// kFirstBlockSlots entries and the first block with its items.
constexpr int32_t kFirstBlockSlots = 4;
constexpr size_t kFirstSlotsAt = sizeof(ListObject);
constexpr size_t kFirstBlockAt = kFirstSlotsAt + sizeof(ListBlockRef) * kFirstBlockSlots;
static_assert(kFirstSlotsAt % alignof(ListBlockRef) == 0 && kFirstBlockAt % alignof(Value::Block) == 0);

ListBlockRef* firstSlots(const ListObject* l)
{
    return reinterpret_cast<ListBlockRef*>(reinterpret_cast<uintptr_t>(l) + kFirstSlotsAt);
}

Value::Block* firstBlock(const ListObject* l)
{
    return reinterpret_cast<Value::Block*>(reinterpret_cast<uintptr_t>(l) + kFirstBlockAt);
}

ListObject* newList(int32_t capacity)
{
    const size_t bytes = kFirstBlockAt + sizeof(Value::Block) + size_t(capacity) * sizeof(Value);
    auto* l = static_cast<ListObject*>(::operator new(bytes));
    new (&l->refs) std::atomic<int32_t>(1);
    l->growth = capacity * 2;
    Value::Block* b = firstBlock(l);
    b->next = nullptr;
    b->capacity = capacity;
    b->count = 0;
    b->items = reinterpret_cast<Value*>(b + 1);
    l->head = l->tail = b;
    l->blockSlots = kFirstBlockSlots;
    l->blocks = firstSlots(l);
    l->blocks[0] = {0, l->head};
    l->blockCount = 1;
    l->uniform = true;
    l->holdsLists = false;
    return l;
}

// Links a block after the tail. The tail is full at this point, so the new
// block's first item follows the tail's last slot.
void linkBlock(ListObject* l, Value::Block* b)
{
    const ListBlockRef& last = l->blocks[l->blockCount - 1];
    const int64_t first = int64_t(last.first) + last.block->capacity;
    if (first + b->capacity > INT32_MAX) { // positions are 32-bit: cannot grow further
        ::operator delete(b);
        throw std::bad_alloc();
    }
    if (l->blockCount == l->blockSlots) {
        const int32_t slots = l->blockSlots * 2;
        auto* grown = static_cast<ListBlockRef*>(::operator new(sizeof(ListBlockRef) * size_t(slots)));
        std::copy(l->blocks, l->blocks + l->blockCount, grown);
        if (l->blocks != firstSlots(l))
            ::operator delete(l->blocks);
        l->blocks = grown;
        l->blockSlots = slots;
    }
    l->blocks[l->blockCount++] = {int32_t(first), b};
    if (b->capacity != l->growth)
        l->uniform = false;
    l->tail->next = b;
    l->tail = b;
}

Value& slotAt(const ListObject* l, int32_t index)
{
    const ListBlockRef* r = l->blocks;
    const int32_t headCapacity = r[0].block->capacity;
    if (index < headCapacity)
        return r[0].block->items[index];
    if (l->uniform) {
        const int32_t k = (index - headCapacity) / l->growth;
        return r[1 + k].block->items[(index - headCapacity) - k * l->growth];
    }
    int32_t lo = 0; // the last block whose first item is at or before index
    int32_t hi = l->blockCount - 1;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo + 1) / 2;
        if (r[mid].first <= index)
            lo = mid;
        else
            hi = mid - 1;
    }
    return r[lo].block->items[index - r[lo].first];
}

// The capacity of the next block: the growth capacity, until the chain is
// long; then twice the list's length, so that a list built one item at a
// time takes a number of blocks (allocations, directory entries) that grows
// with the logarithm of its length, and its last block is the larger part
// of it (the allocator then keeps the memory of a freed list for the next
// one instead of giving it back and taking it again, page by page).
int32_t nextCapacity(const ListObject* l)
{
    if (l->blockCount < kUniformBlocks)
        return l->growth;
    return int32_t(std::clamp<int64_t>(listLength(l) * 2, l->growth, Value::kMaxListItems));
}

void push(ListObject* l, Value&& item)
{
    if (item.isList())
        l->holdsLists = true;
    if (l->tail->count == l->tail->capacity)
        linkBlock(l, newBlock(nextCapacity(l)));
    Value::Block* t = l->tail;
    new (&t->items[t->count]) Value(std::move(item));
    ++t->count;
}

// Lengthens the list to n items with nulls: the tail's free slots first, then
// one new block for the excess, at least the growth capacity.
void lengthen(ListObject* l, int32_t n)
{
    const int32_t m = listLength(l);
    if (n <= m)
        return;
    chargeWork(n - m);
    Value::Block* t = l->tail;
    const int32_t inTail = std::min(n - m, t->capacity - t->count);
    for (int32_t i = 0; i < inTail; ++i)
        new (&t->items[t->count + i]) Value();
    t->count += inTail;
    const int32_t excess = n - m - inTail;
    if (excess > 0) {
        Value::Block* b = newBlock(std::max(nextCapacity(l), excess));
        for (int32_t i = 0; i < excess; ++i)
            new (&b->items[i]) Value();
        b->count = excess;
        linkBlock(l, b);
    }
}

} // namespace

void listPush(ListObject* l, Value&& item) { push(l, std::move(item)); }

int32_t listLength(const ListObject* l)
{
    const ListBlockRef& last = l->blocks[l->blockCount - 1];
    return last.first + last.block->count;
}

const Value& listItem(const ListObject* l, int32_t index) { return slotAt(l, index); }

void freeList(ListObject* l)
{
    Value::Block* b = l->head;
    while (b) {
        Value::Block* next = b->next;
        for (int32_t i = 0; i < b->count; ++i)
            b->items[i].~Value();
        if (b != firstBlock(l))
            ::operator delete(b);
        b = next;
    }
    if (l->blocks != firstSlots(l))
        ::operator delete(l->blocks);
    ::operator delete(l);
}

Value cloneList(const Value& list, int depth)
{
    const ListObject* src = listObject(list);
    const ListBlockRef& last = src->blocks[src->blockCount - 1];
    const int64_t capacity = int64_t(last.first) + last.block->capacity;
    ListObject* dst = newList(int32_t(std::clamp<int64_t>(capacity, 1, Value::kMaxListItems)));
    Value copy = Value::fromObject(Value::TagList, dst);
    const int32_t n = listLength(src);
    chargeWork(n);
    for (int32_t i = 0; i < n; ++i)
        push(dst, cloneAt(slotAt(src, i), depth));
    return copy;
}

Value Value::makeList(int capacity) { return fromObject(TagList, newList(std::clamp(capacity, 1, kMaxListItems))); }

void Value::append(const Value& item, bool shared)
{
    if (!isList())
        return;
    push(listObject(*this), shared ? Value(item) : item.clone());
}

void Value::appendAll(const Value& list, bool shared)
{
    if (!isList() || !list.isList())
        return;
    ListObject* l = listObject(*this);
    const ListObject* src = listObject(list);
    const int32_t n = listLength(src); // fixed at the start: the source may be this list
    chargeWork(n);
    for (int32_t i = 0; i < n; ++i) {
        const Value& item = slotAt(src, i);
        push(l, shared ? Value(item) : item.clone());
    }
}

Value Value::at(int position) const
{
    if (!isList())
        return Value();
    const ListObject* l = listObject(*this);
    if (position < 1 || position > listLength(l))
        return Value();
    return slotAt(l, position - 1);
}

Value Value::setAt(int position, const Value& item, bool shared)
{
    if (!isList())
        return Value();
    return listSetAt(listObject(*this), position, item, shared);
}

Value listSetAt(ListObject* l, int position, const Value& item, bool shared)
{
    if (position < 1)
        return Value();
    if (position > listLength(l)) {
        if (position > Value::kMaxListItems)
            return Value::makeError(StatusOutOfRange);
        lengthen(l, position);
    }
    Value stored = shared ? Value(item) : item.clone();
    if (stored.isList())
        l->holdsLists = true;
    slotAt(l, position - 1) = std::move(stored);
    return Value();
}

int Value::indexOf(const Value& item, int start) const
{
    if (!isList())
        return 0;
    const ListObject* l = listObject(*this);
    const int32_t n = listLength(l);
    for (int32_t p = std::max(start, 1); p <= n; ++p) {
        if (compare(slotAt(l, p - 1), item) == 0) {
            chargeWork(p);
            return p;
        }
    }
    chargeWork(n);
    return 0;
}

} // namespace kest
