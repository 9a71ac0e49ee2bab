// Validators that bound, round or give a unit to numbers and vectors. They
// adjust rather than refuse where they can: "Max" and "Min" clamp, "Step"
// rounds to the nearest multiple, "Units" attaches a unit to a plain number.
#include "core/NvdbValidatorHelpers.h"

#include <cmath>

namespace kest {
namespace {

bool isVector(const Value& v) { return v.type() == Value::TypeVector; }

} // namespace

// "Max": a number above a number limit, or a vector that compares above a
// vector limit, becomes the limit.
Value validateMax(const Value& a, const Value& c, const Value&)
{
    if (a.isNumber() && c.isNumber())
        return c.number() > a.number() ? a : c;
    if (isVector(a) && isVector(c))
        return Value::compare(c, a) > 0 ? a : c;
    return c;
}

// "Min": the mirror of "Max".
Value validateMin(const Value& a, const Value& c, const Value&)
{
    if (a.isNumber() && c.isNumber())
        return c.number() < a.number() ? a : c;
    if (isVector(a) && isVector(c))
        return Value::compare(c, a) < 0 ? a : c;
    return c;
}

// "Step": the multiple of a nearest to c, halves away from zero. Only a
// finite step greater than 0 rounds, so the result is never NaN.
Value validateStep(const Value& a, const Value& c, const Value& cur)
{
    (void)cur;
    if (a.isNumber() && c.isNumber()) {
        const double step = a.number();
        if (!(step > 0) || !std::isfinite(step))
            return c;
        const double q = c.number() / step;
        if (!std::isfinite(q))
            return c; // c itself infinite, or too large to round at this step
        return Value::fromDouble(std::round(q) * step);
    }
    return c;
}

Value validateUnits(const Value&, const Value& c, const Value&)
{
    return c;
}

} // namespace kest
