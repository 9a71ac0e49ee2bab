// Truth values, "$not", "$and", "$or", "$xor" and the comparison builtins.
#include "core/value/Value.h"

#include "core/value/ValueOperators.h"

namespace kest {
namespace {

Value notIn(const Value& a, const Value&, OpWalk& walk)
{
    if (a.isError())
        return a;
    // A list is negated item by item through elementWise, so nested lists are negated too.
    if (a.isList())
        return elementWise(a, Value(), walk, notIn);
    bool truth;
    // Kinds without a truth value, such as strings, give a type mismatch.
    if (!a.truthValue(truth))
        return typeMismatch();
    return Value(!truth);
}

// Both truths are taken, the first operand's first; no short-circuit.
template <class Combine>
Value logical(const Value& a, const Value& b, Combine combine)
{
    // An error operand is returned before any truth value is taken.
    if (const Value* e = errorOperand(a, b))
        return *e;
    bool x, y;
    if (!a.truthValue(x) || !b.truthValue(y))
        return typeMismatch();
    return Value(combine(x, y));
}

} // namespace

// Returns false, leaving truth unset, for every kind other than null, boolean, number and vector.
bool Value::truthValue(bool& truth) const noexcept
{
    switch (type()) {
    case TypeNull:
        truth = false;
        return true;
    case TypeBoolean:
        truth = lo() != 0;
        return true;
    case TypeNumber:
        truth = number() != 0.0; // 0 and -0 are false
        return true;
    case TypeVector:
        truth = vectorMagnitude() != 0.0; // a NaN magnitude would be true
        return true;
    default:
        return false;
    }
}

Value Value::logicalNot(const Value& a) { return runWalk(a, Value(), notIn); }

Value Value::logicalAnd(const Value& a, const Value& b)
{
    // Unlike notIn, these combinations do not walk lists: a list operand has no truth value, so it
    // gives a type mismatch.
    return logical(a, b, [](bool x, bool y) { return x && y; });
}

Value Value::logicalOr(const Value& a, const Value& b)
{
    return logical(a, b, [](bool x, bool y) { return x || y; });
}

Value Value::logicalXor(const Value& a, const Value& b)
{
    return logical(a, b, [](bool x, bool y) { return x != y; });
}

// Every comparison below rests on compare. Values of different kinds therefore always order, by
// tag, instead of giving an error.
Value Value::equal(const Value& a, const Value& b) { return Value(compare(a, b) == 0); }

Value Value::notEqual(const Value& a, const Value& b) { return Value(compare(a, b) != 0); }

Value Value::less(const Value& a, const Value& b) { return Value(compare(a, b) < 0); }

Value Value::lessOrEqual(const Value& a, const Value& b) { return Value(compare(a, b) <= 0); }

Value Value::greater(const Value& a, const Value& b) { return Value(compare(a, b) > 0); }

Value Value::greaterOrEqual(const Value& a, const Value& b) { return Value(compare(a, b) >= 0); }

} // namespace kest
