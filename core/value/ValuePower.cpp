// "$pow": powers of numbers and vectors, element-wise over lists. A power of
// numbers is always done in doubles, also for two integers; a vector takes
// only integral exponents, which its unit can follow.
#include "core/value/Value.h"

#include "core/value/Status.h"
#include "core/value/ValueOperators.h"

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
    if (!a.isVector())
        return typeMismatch();
    if (isInteger(b))
        return a.vectorPow(b.roundToInt()); // the low 32 bits of the exponent
    const double y = b.number();
    if (y != std::floor(y))
        return Value::makeError(StatusExponentError);
    // A unit follows only exponents of -8..7, so beyond the int range a
    // vector with a unit is out of range (and converting the exponent to an
    // int would be undefined); one without a unit is a plain power.
    if (!(y >= -2147483648.0 && y <= 2147483647.0)) {
        if (a.vectorUnit().isEmpty())
            return Value::fromDouble(std::pow(a.vectorMagnitude(), y));
        return Value::makeError(StatusOutOfRange);
    }
    return a.vectorPow(int(y));
}

} // namespace

Value Value::power(const Value& a, const Value& b) { return runWalk(a, b, powerIn); }

} // namespace kest
