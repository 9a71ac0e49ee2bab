// The element-wise walk of the value operators over lists and series pairs.
#include "core/value/ValueOperators.h"

#include "core/value/Status.h"
#include "core/value/ValueObjects.h"
#include "core/value/WorkMeter.h"

namespace kest {
namespace {

bool isSeriesPair(const ListObject* l)
{
    return listLength(l) == 2 && listItem(l, 0).isList() && listItem(l, 1).isList();
}

// Adds to *items the items that a deep copy of list builds; false past the
// bounds. The walk recurses into every inner list whatever the operator, so
// this is also what it builds, apart from the series-pair rule below.
bool countCopy(const ListObject* l, int depth, int64_t* items)
{
    if (depth >= kMaxNestingDepth)
        return false;
    const int32_t n = listLength(l);
    *items += n;
    for (int32_t i = 0; i < n && *items <= Value::kMaxListItems; ++i) {
        const Value& item = listItem(l, i);
        if (item.isList() && !countCopy(listObject(item), depth + 1, items))
            return false;
    }
    return *items <= Value::kMaxListItems;
}

// The items the walk builds for list: a series pair builds itself, a copy
// of x and the walk over y; any other list itself and the walks over its
// inner lists.
bool countWalk(const ListObject* l, int depth, int64_t* items)
{
    if (depth >= kMaxNestingDepth)
        return false;
    if (!isSeriesPair(l))
        return countCopy(l, depth, items);
    *items += 2;
    return countCopy(listObject(listItem(l, 0)), depth + 1, items) &&
           countWalk(listObject(listItem(l, 1)), depth + 1, items);
}

} // namespace

bool countDeepCopy(const Value& list, int64_t* items)
{
    const int64_t before = *items;
    const bool within = countCopy(listObject(list), 0, items);
    chargeWork(*items - before);
    return within;
}

Value typeMismatch() { return Value::makeError(StatusTypeMismatch); }

Value elementWise(const Value& list, const Value& other, OpWalk& walk, WalkOp op)
{
    const ListObject* l = listObject(list);
    if (walk.depth == 0) {
        // Measured before anything is built, so that a refused walk costs
        // no memory.
        int64_t items = 0;
        const bool within = countWalk(l, 0, &items);
        chargeWork(items);
        if (!within) {
            walk.exceeded = true;
            return Value::makeError(StatusOutOfRange);
        }
    }
    const int32_t n = listLength(l);
    chargeWork(n);
    ++walk.depth;
    Value result = Value::makeList(n);
    if (isSeriesPair(l)) {
        result.append(listItem(l, 0), false); // x stays as it is, as a deep copy
        result.append(op(listItem(l, 1), other, walk), true);
    } else {
        for (int32_t i = 0; i < n; ++i)
            result.append(op(listItem(l, i), other, walk), true);
    }
    --walk.depth;
    return result;
}

Value runWalk(const Value& a, const Value& b, WalkOp op)
{
    OpWalk walk;
    Value result = op(a, b, walk);
    return walk.exceeded ? Value::makeError(StatusOutOfRange) : result;
}

} // namespace kest
