// Ordering of two vector values. Quantities in compatible units compare by
// size whatever their prefixes (1000 [m] equals 1 [km]); incompatible units
// order by the units themselves, so sorting stays total.
#include "core/value/Value.h"

#include "core/text/PowerOfTen.h"
#include "core/value/ValueObjects.h"

namespace kest {

int compareVectors(const Value& a, const Value& b)
{
    const VectorObject* va = vectorObject(a);
    const VectorObject* vb = vectorObject(b);
    if (va == vb)
        return 0;
    ScaledUnit ua{va->unit, 0, false};
    ScaledUnit ub{vb->unit, 0, false};
    if (!Unit::reconcile(ua, ub))
        return va->unit > vb->unit ? 1 : -1;
    const double x = scaleByPowerOfTen(va->magnitude, ua.power);
    const double y = scaleByPowerOfTen(vb->magnitude, ub.power);
    if (x == y)
        return 0;
    return x > y ? 1 : -1; // a NaN gives -1
}

} // namespace kest
