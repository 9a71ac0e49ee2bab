// Vector values: a magnitude with a unit. Arithmetic folds the powers of ten
// that unit algebra hands back into the magnitude. No vector operation lets
// a NaN through: 0 x inf, inf - inf, inf / inf, the remainder of an infinity
// and an overflowing power of ten on a zero all give error 63.
#include "core/value/Value.h"

#include "core/text/PowerOfTen.h"
#include "core/value/Status.h"
#include "core/value/ValueObjects.h"

#include <cmath>
#include <new>

namespace kest {
namespace {

const Unit kNoUnit{};

// A vector, or a plain double when the unit is empty (products and
// quotients whose units cancel); error 63 for a NaN.
Value vectorOrNumber(double m, const Unit& unit)
{
    if (unit.isEmpty())
        return Value::fromDouble(m);
    return Value::makeVector(m, unit);
}

// The two units paired with power 0 and reconciled; false when they are
// not compatible. a's unit as reconcile left it is the result's unit.
bool reconciled(const VectorObject* a, const VectorObject* b, ScaledUnit& sa, double& ma, double& mb)
{
    sa = ScaledUnit{a->unit, 0, false};
    ScaledUnit sb{b->unit, 0, false};
    if (!Unit::reconcile(sa, sb))
        return false;
    ma = scaleByPowerOfTen(a->magnitude, sa.power);
    mb = scaleByPowerOfTen(b->magnitude, sb.power);
    return true;
}

enum class Conversion { Done, Mismatch, NaN };

// The magnitude of v in the target unit.
Conversion convert(const VectorObject* v, const Unit& target, double& out)
{
    if (v->unit.isEmpty()) { // a bare magnitude converts to any unit
        out = v->magnitude;
        return Conversion::Done;
    }
    ScaledUnit sv{v->unit, 0, false};
    ScaledUnit st{target, 0, false};
    if (!Unit::reconcile(sv, st))
        return Conversion::Mismatch;
    const double m = scaleByPowerOfTen(v->magnitude, int64_t(sv.power) - st.power);
    if (std::isnan(m))
        return Conversion::NaN;
    out = m;
    return Conversion::Done;
}

} // namespace

Value Value::makeVector(double magnitude, const Unit& unit)
{
    if (std::isnan(magnitude))
        return makeError(StatusNaN);
    auto* v = static_cast<VectorObject*>(::operator new(sizeof(VectorObject)));
    new (&v->refs) std::atomic<int32_t>(1);
    v->magnitude = magnitude;
    v->unit = unit;
    return fromObject(TagVector, v);
}

double Value::vectorMagnitude() const noexcept { return isVector() ? vectorObject(*this)->magnitude : 0.0; }

const Unit& Value::vectorUnit() const noexcept { return isVector() ? vectorObject(*this)->unit : kNoUnit; }

Value Value::vectorAdd(const Value& b) const
{
    if (!isVector() || !b.isVector())
        return makeError(StatusTypeMismatch);
    ScaledUnit unit;
    double x, y;
    if (!reconciled(vectorObject(*this), vectorObject(b), unit, x, y))
        return makeError(StatusUnitsMismatch);
    return makeVector(x + y, unit.unit);
}

Value Value::vectorSub(const Value& b) const
{
    if (!isVector() || !b.isVector())
        return makeError(StatusTypeMismatch);
    ScaledUnit unit;
    double x, y;
    if (!reconciled(vectorObject(*this), vectorObject(b), unit, x, y))
        return makeError(StatusUnitsMismatch);
    return makeVector(x - y, unit.unit);
}

Value Value::vectorMul(const Value& b) const
{
    if (!isVector() || !b.isVector())
        return makeError(StatusTypeMismatch);
    const VectorObject* x = vectorObject(*this);
    const VectorObject* y = vectorObject(b);
    const ScaledUnit unit = Unit::multiply(x->unit, y->unit);
    if (unit.outOfRange) // more than four factors: no unit can hold it
        return makeError(StatusOutOfRange);
    return vectorOrNumber(scaleByPowerOfTen(x->magnitude * y->magnitude, unit.power), unit.unit);
}

Value Value::vectorDiv(const Value& b) const
{
    if (!isVector() || !b.isVector())
        return makeError(StatusTypeMismatch);
    const VectorObject* x = vectorObject(*this);
    const VectorObject* y = vectorObject(b);
    if (y->magnitude == 0.0)
        return makeError(StatusDivideByZero);
    const ScaledUnit unit = Unit::divide(x->unit, y->unit);
    if (unit.outOfRange)
        return makeError(StatusOutOfRange);
    return vectorOrNumber(scaleByPowerOfTen(x->magnitude / y->magnitude, unit.power), unit.unit);
}

Value Value::vectorMod(const Value& b) const
{
    if (!isVector() || !b.isVector())
        return makeError(StatusTypeMismatch);
    const VectorObject* x = vectorObject(*this);
    const VectorObject* y = vectorObject(b);
    if (y->magnitude == 0.0)
        return makeError(StatusDivideByZero);
    if (y->unit.isEmpty())
        return makeVector(std::fmod(x->magnitude, y->magnitude), x->unit);
    ScaledUnit unit;
    double m, n;
    if (!reconciled(x, y, unit, m, n))
        return makeError(StatusUnitsMismatch);
    return makeVector(std::fmod(m, n), unit.unit); // a divisor scaled down to 0 gives NaN: 63
}

Value Value::vectorPow(int exponent) const
{
    if (!isVector())
        return makeError(StatusTypeMismatch);
    const VectorObject* v = vectorObject(*this);
    const double m = v->magnitude;
    if (v->unit.isEmpty())
        return fromDouble(std::pow(m, exponent));
    if (m == 0.0 && exponent <= 0)
        return makeError(StatusExponentError);
    ScaledUnit unit;
    if (!Unit::power(v->unit, exponent, unit))
        return makeError(StatusOutOfRange);
    return makeVector(scaleByPowerOfTen(std::pow(m, exponent), unit.power), unit.unit);
}

bool Value::magnitudeIn(const Unit& target, double* out) const
{
    if (!isVector())
        return false;
    double m;
    if (convert(vectorObject(*this), target, m) != Conversion::Done)
        return false;
    if (out != nullptr)
        *out = m;
    return true;
}

Value Value::convertUnits(const Unit& target) const
{
    if (!isVector())
        return Value();
    const VectorObject* v = vectorObject(*this);
    if (target.isEmpty())
        return fromDouble(v->magnitude); // no unit to convert to
    double m;
    switch (convert(v, target, m)) {
    case Conversion::Done:
        return makeVector(m, target);
    case Conversion::NaN:
        return makeError(StatusNaN);
    case Conversion::Mismatch:
        break;
    }
    return Value();
}

double Value::toDoubleIn(const Unit& target, double fallback) const
{
    const Value r = convertUnits(target);
    if (r.isVector())
        return vectorObject(r)->magnitude;
    if (r.isNumber())
        return r.number();
    return fallback;
}

Value Value::reduce() const
{
    if (!isVector())
        return *this; // nothing to re-express
    const VectorObject* v = vectorObject(*this);
    const double m = v->magnitude;
    // Zero and the infinities have no decade: they stay as they are.
    if (m == 0.0 || !std::isfinite(m) || v->unit.isEmpty())
        return *this;
    const double a = std::fabs(m);
    const int32_t decade = (a < 1.0 || a >= 1000.0) ? int32_t(std::floor(std::log10(a))) : 0;
    const ScaledUnit unit = Unit::normalizeFactors(v->unit, decade);
    if (unit.outOfRange)
        return *this;
    return makeVector(scaleByPowerOfTen(m, int64_t(unit.power) - decade), unit.unit);
}

} // namespace kest
