// "$pow": powers of numbers, element-wise over lists. A power of numbers is
// always done in doubles, also for two integers.
#include "core/Value.h"

#include "core/Status.h"
#include "core/ValueOperators.h"

#include <cmath>

namespace kest {
namespace {

Value powerOfNumbers(double x, double y)
{
    if (x == 0.0 && y <= 0.0)
        return Value::makeError(StatusExponentError); // 0^0 and poles
    if (x < 0.0 && y != std::floor(y))
        return Value::makeError(StatusExponentError); // no real root
    return Value::fromDouble(std::pow(x, y));
}

Value powerIn(const Value& a, const Value& b, OpWalk& walk)
{
    if (const Value* e = errorOperand(a, b))
        return *e;
    if (a.isList())
        return b.isNumber() ? elementWise(a, b, walk, powerIn) : typeMismatch();
    if (!b.isNumber())
        return typeMismatch();
    if (a.isNumber())
        return powerOfNumbers(a.number(), b.number());
    return typeMismatch();
}

} // namespace

Value Value::power(const Value& a, const Value& b)
{
    return runWalk(a, b, powerIn);
}

} // namespace kest
