#pragma once
// Heap object layouts behind kest::Value, for the core's own code (text and
// binary forms, dates, vectors, the evaluator). Every object begins with its
// atomic reference count; a new object starts at 1, owned by the value that
// wraps it (Value::fromObject).

#include "core/units/Unit.h"
#include "core/value/Value.h"

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace kest {

// String (TagString). A negative length marks an adopted buffer (new char[])
// that the last release frees; copied bytes follow the object, then a NUL.
struct StringObject {
    std::atomic<int32_t> refs;
    int32_t length;
    const char* chars;
};

// One block of a list's chain; its items follow it in the same allocation.
// Only the first count items are constructed.
struct Value::Block {
    Block* next;
    int32_t capacity;
    int32_t count;
    Value* items;
};

// Where a block starts: index of its first item (0-based) and the block.
struct ListBlockRef {
    int32_t first;
    Value::Block* block;
};

// List (TagList). Blocks are filled in chain order and every block before
// the tail is full, so append goes straight to the tail. The block directory
// finds the block of a position without walking the chain: by arithmetic
// while every block after the head has the growth capacity, by bisection
// once a larger block was added (by lengthening, or to a long chain).
struct ListObject {
    std::atomic<int32_t> refs;
    int32_t growth; // capacity of every further block: twice the first
    Value::Block* tail;
    Value::Block* head;
    ListBlockRef* blocks; // the directory, blockCount entries in chain order
    int32_t blockCount;
    int32_t blockSlots;
    bool uniform;    // every block after the head has capacity growth
    bool holdsLists; // a list was stored as an item at some time
};

// Map (TagMap): pairs 0..sorted-1 in strictly ascending key order, then
// the pairs that mapStore added since, in the order they came; the slots
// from count to capacity-1 hold null/null. The pair array comes from
// malloc (it grows by realloc). Maps that grow one key at a time in no
// particular order (the Kcl evaluator's m[k] := v) would shift half the
// array on every insertion; mapStore appends instead and merges the new
// pairs into the sorted ones once they are a good part of the map, and the
// index finds a string key among all pairs. Readers that need key order
// take the pairs through Map_In_Order, which never changes the map (two
// threads may read one map at once).
struct Value::Pair {
    Value key;
    Value value;
};

struct Map_Index; // string key hash -> pair position (ValueMap.cpp)

struct MapObject {
    std::atomic<int32_t> refs;
    int64_t capacity;
    int64_t count;
    Value::Pair* pairs;
    int64_t sorted;   // count unless index is set
    Map_Index* index; // null for small maps and maps built in key order
};

// What the byte-code check (Kcl_Verifier.h) found for a function object; the
// check runs once per object and its answer is kept here.
enum Code_Check_State : uint8_t {
    CodeUnchecked = 0,
    CodeAccepted = 1,
    CodeRefused = 2,
};

struct Execution_Form; // the evaluator's form of accepted code (Kcl_Execution.h)

// Compiled Kcl function (TagFunction). It owns its three arrays (new[]) and
// the execution form derived from its code on its first run. Code, constants
// and defaults never change after construction.
struct FunctionObject {
    std::atomic<int32_t> refs;
    std::atomic<uint8_t> codeCheck; // a Code_Check_State
    int32_t* code;
    Value* constants;
    Value* defaults; // maxArgs - minArgs entries
    int32_t codeLength;
    int32_t constantCount;
    int32_t minArgs;
    int32_t maxArgs;
    std::atomic<Execution_Form*> form; // null until first run
};

// Error with message (TagError); the message bytes and a NUL follow.
struct ErrorObject {
    std::atomic<int32_t> refs;
    int16_t code;
    int32_t length;
};

// Date (TagDate): nanoseconds on the leap-second time scale.
struct DateObject {
    std::atomic<int32_t> refs;
    uint64_t time;
};

// Vector (TagVector): a magnitude in a unit. Never NaN: the vector code turns
// a NaN magnitude into error 63 before an object is made.
// Dates and vectors are trivially destructible and allocated with
// ::operator new, so a release frees them with ::operator delete.
struct VectorObject {
    std::atomic<int32_t> refs;
    double magnitude;
    Unit unit;
};
static_assert(std::is_trivially_destructible_v<VectorObject>, "freed with ::operator delete");
static_assert(std::is_trivially_destructible_v<DateObject>, "freed with ::operator delete");
static_assert(sizeof(Unit) == 12, "four three-byte factors");

// Clone and compare recurse into lists and maps; past this depth (only
// reached by a container that holds itself) clone shares and compare falls
// back to the words, so neither can exhaust the stack.
constexpr int kMaxNestingDepth = 1000;

inline StringObject* stringObject(const Value& v) { return static_cast<StringObject*>(v.object()); }
inline ListObject* listObject(const Value& v) { return static_cast<ListObject*>(v.object()); }
inline MapObject* mapObject(const Value& v) { return static_cast<MapObject*>(v.object()); }
inline FunctionObject* functionObject(const Value& v) { return static_cast<FunctionObject*>(v.object()); }
inline ErrorObject* errorObject(const Value& v) { return static_cast<ErrorObject*>(v.object()); }
inline DateObject* dateObject(const Value& v) { return static_cast<DateObject*>(v.object()); }
inline VectorObject* vectorObject(const Value& v) { return static_cast<VectorObject*>(v.object()); }

inline int32_t stringLength(const StringObject* s) { return s->length < 0 ? -s->length : s->length; }

// A new string of length bytes, all NUL, for the caller to fill (length >= 1).
Value makeStringBuffer(int32_t length, char** bytes);

// The item at a 0-based index below the list's length.
const Value& listItem(const ListObject* list, int32_t index);
int32_t listLength(const ListObject* list);

// Appends an item to a list, taking it over (no reference is counted).
void listPush(ListObject* list, Value&& item);
// Value::setAt on the list object.
Value listSetAt(ListObject* list, int position, const Value& item, bool shared);

// Inserts or replaces a pair whatever the key's kind and whether the item is
// null (the binary reader and clone keep what they are given). The pairs are
// all in key order afterwards.
void mapInsert(MapObject* map, const Value& key, const Value& item, bool shared);
// Inserts or replaces the pair of a string key, taking the item over; new
// keys of a large map are appended after the sorted pairs (see MapObject).
void mapStore(MapObject* map, const Value& key, Value&& item);
// Removes the pair of the key, if there is one.
void mapRemove(MapObject* map, const Value& key);
// Makes room for at least capacity pairs.
void mapReserve(MapObject* map, int64_t capacity);
// Appends a pair whose key sorts after every key present, taking both over
// (for readers that order their pairs first).
void mapAppendSorted(MapObject* map, Value&& key, Value&& item);
// Index of the key in pairs, or -1.
int64_t mapFind(const MapObject* map, const Value& key);

// The pairs of a map in key order. Sorted maps are read in place; a map
// with appended pairs gets an order of its own for this reader.
class Map_In_Order
{
public:
    explicit Map_In_Order(const MapObject* map);
    int64_t size() const noexcept { return map_->count; }
    const Value::Pair& operator[](int64_t i) const noexcept
    {
        return order_.empty() ? map_->pairs[i] : *order_[size_t(i)];
    }

private:
    const MapObject* map_;
    std::vector<const Value::Pair*> order_; // empty when the pairs are sorted
};

// The references to the object of a heap value, read so that the changes
// of other threads that have since let it go are seen: a count that only
// the caller's own references make up means that nothing else can reach
// the object, so the caller may change it in place.
inline int32_t heldBy(const Value& v) noexcept
{
    return static_cast<std::atomic<int32_t>*>(v.object())->load(std::memory_order_acquire);
}

// "$concat" of two lists with the result built in a itself: for a caller
// whose reference is the only one to a (heldBy 1) and that puts the result
// where a was. The result is the one Value::concat gives (a's items, then
// deep copies of b's), without copying a's items. False, with nothing
// changed, when it does not apply; Value::concat then gives the result.
bool concatInPlace(Value& a, const Value& b);

// Per-kind freeing and deep copy, called by Value.
void freeString(StringObject* s);
void freeList(ListObject* l);
void freeMap(MapObject* m);
void freeFunction(FunctionObject* f);
// Frees a function's execution form (Kcl_Execution.cpp).
void freeExecutionForm(Execution_Form* form);
Value cloneAt(const Value& v, int depth);
Value cloneList(const Value& list, int depth);
Value cloneMap(const Value& map, int depth);
int compareAt(const Value& a, const Value& b, int depth);

// Ordering of two vectors; the vector code provides it (the unit rules).
int compareVectors(const Value& a, const Value& b);

} // namespace kest
