// Validators that bound, round or give a unit to numbers and vectors. They
// adjust rather than refuse where they can: "Max" and "Min" clamp, "Step"
// rounds to the nearest multiple, "Units" attaches a unit to a plain number.
#include "core/nvdb/NVDB_ValidatorHelpers.h"

#include "core/units/Unit.h"

#include <cmath>

namespace kest {
namespace {

bool isVector(const Value& v) { return v.isVector(); }

// A vector that carries a unit: the only kind of "Units" item that counts.
bool hasUnit(const Value& v) { return v.isVector() && !v.vectorUnit().isEmpty(); }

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

// "Step": the multiple of a nearest to c, halves away from zero. For vectors
// c / a must be a plain number (the units cancel) and the result is a
// vector in a's unit; c is refused when a unit remains. Only a finite step
// greater than 0 rounds, so the result is never NaN.
Value validateStep(const Value& a, const Value& c, const Value& cur)
{
    if (a.isNumber() && c.isNumber()) {
        const double step = a.number();
        if (!(step > 0) || !std::isfinite(step))
            return c;
        const double q = c.number() / step;
        return std::isfinite(q) ? Value::fromDouble(std::round(q) * step) : c;
    }
    if (isVector(a) && isVector(c)) {
        const double step = a.vectorMagnitude();
        if (!(step > 0) || !std::isfinite(step))
            return c;
        const Value q = c.vectorDiv(a);
        if (!q.isNumber())
            return cur; // the units do not cancel
        if (!std::isfinite(q.number()))
            return c;
        return Value::makeVector(step * std::round(q.number()), a.vectorUnit());
    }
    return c;
}

// "Units": a vector with a unit, or a list of them. A plain number gets the
// (first) unit; a vector must have a compatible unit and keeps its own (it
// is never converted). Anything else is not checked.
Value validateUnits(const Value& a, const Value& c, const Value& cur)
{
    if (!c.isNumber() && !isVector(c))
        return c;
    if (hasUnit(a)) {
        if (c.isNumber())
            return Value::makeVector(c.number(), a.vectorUnit());
        return Unit::isCompatible(c.vectorUnit(), a.vectorUnit()) ? c : cur;
    }
    if (!a.isList() || a.size() == 0)
        return c;
    for (int p = 1; p <= a.size(); ++p) {
        const Value item = a.at(p);
        if (!hasUnit(item))
            continue;
        if (c.isNumber())
            return Value::makeVector(c.number(), item.vectorUnit());
        if (Unit::isCompatible(c.vectorUnit(), item.vectorUnit()))
            return c;
    }
    return cur;
}

} // namespace kest
