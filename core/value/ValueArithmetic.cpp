// "$add", "$sub", "$mul", "$div", "$mod" and "$neg" on numbers, vectors,
// dates, lists and series pairs. Integers stay exact as long as an int48
// holds them; a plain number next to a vector takes the vector's unit.
#include "core/value/Value.h"

#include "core/value/Status.h"
#include "core/value/ValueOperators.h"

#include <cmath>

namespace kest {
namespace {

int64_t integer(const Value& v)
{
    return v.toInt64(0); // exact for int32 and int48 words
}

bool bothNumbers(const Value& a, const Value& b) { return a.isNumber() && b.isNumber(); }

bool bothIntegers(const Value& a, const Value& b) { return isInteger(a) && isInteger(b); }

// The operand kinds a list operator applies to element-wise.
bool elementWiseOperand(const Value& b) { return b.isNumber() || b.isVector(); }

// A vector in v's unit (no vector holds a NaN: that gives error 63).
Value inUnitOf(const Value& v, double magnitude) { return Value::makeVector(magnitude, v.vectorUnit()); }

const Unit& nanoseconds()
{
    static const Unit ns = [] {
        Unit u;
        Unit::parse("[ns]", 4, u);
        return u;
    }();
    return ns;
}

// The date moved by a time vector (backwards for direction -1), the vector
// converted to whole nanoseconds, truncated toward zero.
Value moveDate(const Value& date, const Value& time, int direction)
{
    const Value ns = time.convertUnits(nanoseconds());
    if (ns.isError())
        return ns;
    if (!ns.isVector())
        return Value::makeError(StatusUnitsMismatch); // not a time
    const double offset = std::trunc(ns.vectorMagnitude());
    // Outside the int64 range (an infinity included) no date can be reached,
    // and the conversion to an integer would be undefined.
    if (!(offset > -9223372036854775808.0 && offset < 9223372036854775808.0))
        return Value::makeError(StatusOutOfRange);
    return date.dateAdd(int64_t(offset) * direction);
}

Value addIn(const Value& a, const Value& b, OpWalk& walk)
{
    if (const Value* e = errorOperand(a, b))
        return *e;
    if (bothNumbers(a, b)) {
        if (bothIntegers(a, b))
            return Value::fromInteger(integer(a) + integer(b));
        return Value::fromDouble(a.number() + b.number());
    }
    if (a.isNumber() && b.isVector())
        return inUnitOf(b, b.vectorMagnitude() + a.number());
    if (a.isVector() && b.isNumber())
        return inUnitOf(a, a.vectorMagnitude() + b.number());
    if (a.isVector() && b.isVector())
        return a.vectorAdd(b);
    if (a.isDate() && b.isVector())
        return moveDate(a, b, 1);
    if (a.isList() && elementWiseOperand(b))
        return elementWise(a, b, walk, addIn);
    return typeMismatch();
}

Value subtractIn(const Value& a, const Value& b, OpWalk& walk)
{
    if (const Value* e = errorOperand(a, b))
        return *e;
    if (bothNumbers(a, b)) {
        if (bothIntegers(a, b))
            return Value::fromInteger(integer(a) - integer(b));
        return Value::fromDouble(a.number() - b.number());
    }
    if (a.isNumber() && b.isVector())
        return inUnitOf(b, a.number() - b.vectorMagnitude());
    if (a.isVector() && b.isNumber())
        return inUnitOf(a, a.vectorMagnitude() - b.number());
    if (a.isVector() && b.isVector())
        return a.vectorSub(b);
    if (a.isDate() && b.isDate())
        return Value::makeVector(double(a.dateDiff(b)), nanoseconds());
    if (a.isDate() && b.isVector())
        return moveDate(a, b, -1);
    if (a.isList() && elementWiseOperand(b))
        return elementWise(a, b, walk, subtractIn);
    return typeMismatch();
}

Value multiplyIn(const Value& a, const Value& b, OpWalk& walk)
{
    if (const Value* e = errorOperand(a, b))
        return *e;
    if (bothNumbers(a, b)) {
        int64_t product;
        // Two int48s can overflow 64 bits; such a product is far beyond the
        // int48 range, so it is the double product either way.
        if (bothIntegers(a, b) && !__builtin_mul_overflow(integer(a), integer(b), &product))
            return Value::fromInteger(product);
        return Value::fromDouble(a.number() * b.number());
    }
    if (a.isNumber() && b.isVector())
        return inUnitOf(b, b.vectorMagnitude() * a.number());
    if (a.isVector() && b.isNumber())
        return inUnitOf(a, a.vectorMagnitude() * b.number());
    if (a.isVector() && b.isVector())
        return a.vectorMul(b);
    if (a.isList() && elementWiseOperand(b))
        return elementWise(a, b, walk, multiplyIn);
    if (a.isString() && b.isNumber())
        return a.repeat(b.roundToInt());
    return typeMismatch();
}

Value divideIn(const Value& a, const Value& b, OpWalk& walk)
{
    if (const Value* e = errorOperand(a, b))
        return *e;
    if (bothNumbers(a, b)) {
        if (b.number() == 0.0)
            return Value::makeError(StatusDivideByZero);
        return Value::fromDouble(a.number() / b.number()); // always a double
    }
    if (a.isNumber() && b.isVector()) {
        if (b.vectorMagnitude() == 0.0)
            return Value::makeError(StatusDivideByZero);
        const Value dividend = Value::makeVector(a.number(), Unit());
        return dividend.isError() ? dividend : dividend.vectorDiv(b); // the unit inverted
    }
    if (a.isVector() && b.isNumber()) {
        if (b.number() == 0.0)
            return Value::makeError(StatusDivideByZero);
        return inUnitOf(a, a.vectorMagnitude() / b.number());
    }
    if (a.isVector() && b.isVector())
        return a.vectorDiv(b);
    if (a.isList() && elementWiseOperand(b))
        return elementWise(a, b, walk, divideIn);
    return typeMismatch();
}

Value moduloIn(const Value& a, const Value& b, OpWalk& walk)
{
    if (const Value* e = errorOperand(a, b))
        return *e;
    if (bothNumbers(a, b)) {
        if (b.number() == 0.0)
            return Value::makeError(StatusDivideByZero);
        if (bothIntegers(a, b))
            return Value::fromInteger(integer(a) % integer(b)); // the dividend's sign
        return Value::fromDouble(std::fmod(a.number(), b.number()));
    }
    if (a.isNumber() && b.isVector()) {
        if (b.vectorMagnitude() == 0.0)
            return Value::makeError(StatusDivideByZero);
        return inUnitOf(b, std::fmod(a.number(), b.vectorMagnitude())); // the divisor's unit
    }
    if (a.isVector() && b.isNumber()) {
        if (b.number() == 0.0)
            return Value::makeError(StatusDivideByZero);
        return inUnitOf(a, std::fmod(a.vectorMagnitude(), b.number()));
    }
    if (a.isVector() && b.isVector())
        return a.vectorMod(b);
    if (a.isList() && elementWiseOperand(b))
        return elementWise(a, b, walk, moduloIn);
    return typeMismatch();
}

Value negateIn(const Value& a, const Value&, OpWalk& walk)
{
    if (a.isError())
        return a;
    if (isInteger(a))
        return Value::fromInteger(-integer(a));
    if (a.isNumber())
        return Value::fromDouble(-a.number()); // also flips the sign of 0
    if (a.isVector())
        return inUnitOf(a, -a.vectorMagnitude());
    if (a.isList())
        return elementWise(a, Value(), walk, negateIn);
    return typeMismatch();
}

} // namespace

Value Value::add(const Value& a, const Value& b) { return runWalk(a, b, addIn); }

Value Value::subtract(const Value& a, const Value& b) { return runWalk(a, b, subtractIn); }

Value Value::multiply(const Value& a, const Value& b) { return runWalk(a, b, multiplyIn); }

Value Value::divide(const Value& a, const Value& b) { return runWalk(a, b, divideIn); }

Value Value::modulo(const Value& a, const Value& b) { return runWalk(a, b, moduloIn); }

Value Value::negate(const Value& a) { return runWalk(a, Value(), negateIn); }

} // namespace kest
