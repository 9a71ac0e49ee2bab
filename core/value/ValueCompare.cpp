// Value::compare: the one equality and ordering of values. Numbers compare
// numerically whatever their representation; other kinds order by tag.
#include "core/value/Value.h"

#include "core/value/ValueObjects.h"
#include "core/value/WorkMeter.h"

#include <algorithm>
#include <cstring>

namespace kest {
namespace {

// Callers reach this only when the two words differ, so it never returns 0; the result orders
// values by their raw words and not by content.
int byWord(const Value& a, const Value& b) { return a.word() > b.word() ? 1 : -1; }

int compareStrings(const Value& a, const Value& b)
{
    const StringObject* sa = stringObject(a);
    const StringObject* sb = stringObject(b);
    // The same object, or two values sharing one string object, compares equal without reading any
    // text.
    if (sa == sb)
        return 0;
    // As NUL-terminated texts: a NUL ends the comparison.
    const int n = std::max(stringLength(sa), stringLength(sb));
    // The work charged is the shorter length, not the number of bytes strncmp reads.
    chargeBytes(std::min(stringLength(sa), stringLength(sb)));
    const int r = std::strncmp(sa->chars, sb->chars, size_t(n));
    // Folds the strncmp result to -1, 0 or 1.
    return (r > 0) - (r < 0);
}

// Orders lists item by item: the first differing item decides, and a list that is a prefix of the
// other comes first. For example, [1, 2] against [1, 2, 3] gives -1.
int compareLists(const Value& a, const Value& b, int depth)
{
    const ListObject* la = listObject(a);
    const ListObject* lb = listObject(b);
    const int32_t na = listLength(la);
    const int32_t nb = listLength(lb);
    const int32_t n = std::min(na, nb);
    for (int32_t i = 0; i < n; ++i) {
        if (const int c = compareAt(listItem(la, i), listItem(lb, i), depth)) {
            // Only the items before the difference are charged as work.
            chargeWork(i);
            return c;
        }
    }
    chargeWork(n);
    return na > nb ? 1 : (na < nb ? -1 : 0);
}

// Pairs are compared in the order Map_In_Order gives. The key decides first and the value only on
// equal keys; a map whose pairs all match a prefix of the other's comes first.
int compareMaps(const Value& a, const Value& b, int depth)
{
    const MapObject* ma = mapObject(a);
    const MapObject* mb = mapObject(b);
    const Map_In_Order pa(ma);
    const Map_In_Order pb(mb);
    const int64_t n = std::min(ma->count, mb->count);
    for (int64_t i = 0; i < n; ++i) {
        int c = compareAt(pa[i].key, pb[i].key, depth);
        if (c == 0)
            c = compareAt(pa[i].value, pb[i].value, depth);
        if (c != 0) {
            chargeWork(i);
            return c;
        }
    }
    chargeWork(n);
    return ma->count > mb->count ? 1 : (ma->count < mb->count ? -1 : 0);
}

} // namespace

int compareAt(const Value& a, const Value& b, int depth)
{
    // Identical words (the same object or the same immediate value) are equal before any tag is
    // read.
    if (a.word() == b.word())
        return 0;
    if (!a.isBoxed() && !b.isBoxed()) // two doubles with different bits are never equal
        return a.number() > b.number() ? 1 : -1;

    const uint16_t ta = a.tag();
    const uint16_t tb = b.tag();
    if (ta == tb) {
        switch (ta) {
        case Value::TagInt32:
        case Value::TagInt48:
            return a.number() > b.number() ? 1 : -1; // exact: at most 48 bits
        case Value::TagString:
            return compareStrings(a, b);
        case Value::TagList:
            // Past kMaxNestingDepth, nested lists and maps are ordered by word instead of by
            // content, which bounds the recursion.
            return depth < kMaxNestingDepth ? compareLists(a, b, depth + 1) : byWord(a, b);
        case Value::TagMap:
            return depth < kMaxNestingDepth ? compareMaps(a, b, depth + 1) : byWord(a, b);
        case Value::TagVector:
            return compareVectors(a, b);
        case Value::TagDate: {
            // Dates compare by their stored time as an unsigned 64-bit value.
            const uint64_t x = dateObject(a)->time;
            const uint64_t y = dateObject(b)->time;
            return x == y ? 0 : (x > y ? 1 : -1);
        }
        case Value::TagError:
            // Error objects with different words give -1 in both directions, so such a pair is
            // never equal and each is "less" than the other.
            return -1; // two error objects are never equal
        default:       // functions and the immediate kinds
            return byWord(a, b);
        }
    }
    // Tags differ here, but two numbers still compare by value, so an int32 3 and a double 3.0
    // give 0.
    if (a.isNumber() && b.isNumber()) {
        const double x = a.number();
        const double y = b.number();
        if (x == y)
            return 0;
        return x > y ? 1 : -1; // unordered gives -1
    }
    // Different kinds that are not both numbers order by tag alone.
    return ta > tb ? 1 : -1;
}

int Value::compare(const Value& a, const Value& b) { return compareAt(a, b, 0); }

} // namespace kest
