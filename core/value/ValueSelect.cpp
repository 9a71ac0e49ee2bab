// "$in" and "$nth": membership and selection in maps, lists and strings.
#include "core/value/Value.h"

#include "core/value/ValueOperators.h"

#include <climits>

namespace kest {
namespace {

// The 1-based position a number selects. An int48 beyond the int32 range
// selects nothing (0) rather than the position of its low 32 bits.
int positionOf(const Value& selector)
{
    if (selector.tag() == Value::TagInt48) {
        const int64_t p = selector.toInt64(0);
        return p >= INT_MIN && p <= INT_MAX ? int(p) : 0;
    }
    return selector.roundToInt(); // doubles out of range give INT_MIN
}

} // namespace

Value Value::isIn(const Value& item, const Value& container)
{
    if (const Value* e = errorOperand(item, container))
        return *e;
    if (container.isMap())
        return Value(item.isString() && container.contains(item));
    if (container.isList())
        return Value(container.indexOf(item, 1) != 0);
    return Value(false);
}

Value Value::nth(const Value& container, const Value& selector)
{
    if (const Value* e = errorOperand(container, selector))
        return *e;
    if (container.isMap() && selector.isString())
        return container.get(selector);
    if (container.isList() && selector.isNumber())
        return container.at(positionOf(selector));
    if (container.isString() && selector.isNumber()) {
        const int p = positionOf(selector);
        if (p < 1 || p > container.size())
            return Value(); // outside the string, as outside a list
        return makeString(container.charsAt(p - 1), 1);
    }
    return typeMismatch();
}

} // namespace kest
