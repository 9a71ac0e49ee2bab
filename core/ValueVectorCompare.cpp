// Ordering of two vector values until the unit rules take it over: equal
// units compare by magnitude, different units by their stored bytes.
#include "core/Value.h"

#include "core/ValueObjects.h"

#include <cstring>

namespace kest {

int compareVectors(const Value& a, const Value& b)
{
    const VectorHead* va = vectorHead(a);
    const VectorHead* vb = vectorHead(b);
    if (va == vb)
        return 0;
    const auto* ua = reinterpret_cast<const unsigned char*>(va) + kVectorUnitOffset;
    const auto* ub = reinterpret_cast<const unsigned char*>(vb) + kVectorUnitOffset;
    if (const int c = std::memcmp(ua, ub, kVectorUnitBytes))
        return c > 0 ? 1 : -1;
    if (va->magnitude == vb->magnitude)
        return 0;
    return va->magnitude > vb->magnitude ? 1 : -1; // a NaN magnitude gives -1
}

} // namespace kest
