#pragma once
// Shared steps of the value operators: the error passthrough and the
// element-wise walk over lists. For the operator sources only.

#include "core/value/Value.h"

#include <cstdint>

namespace kest {

// One operator call. An element-wise operation recurses into nested lists
// and builds a new list for every list it meets, so a list that holds
// itself would recurse without end, and lists that share inner lists many
// times over would build results far larger than their sources. Before the
// walk starts, the items it would build are counted; past kMaxNestingDepth
// levels or kMaxListItems items, nothing is built and the whole call gives
// error 60 "Out of range".
struct OpWalk {
    int depth = 0;
    bool exceeded = false;
};

// An operation on two operands inside a walk (unary ones ignore b).
using WalkOp = Value (*)(const Value& a, const Value& b, OpWalk& walk);

// The first operand's error, else the second's, else null (no error).
inline const Value* errorOperand(const Value& a, const Value& b)
{
    if (a.isError())
        return &a;
    if (b.isError())
        return &b;
    return nullptr;
}

inline bool isInteger(const Value& v) { return v.tag() == Value::TagInt32 || v.tag() == Value::TagInt48; }

Value typeMismatch();

// The operation applied to every item of list with other. A series pair
// ([x list, y list]) keeps a deep copy of x and applies the operation to y;
// any other list gives a new list of the item results (errors included).
Value elementWise(const Value& list, const Value& other, OpWalk& walk, WalkOp op);

// Adds to *items the items that a deep copy of list builds, inner lists
// included; false past kMaxNestingDepth levels or kMaxListItems items.
bool countDeepCopy(const Value& list, int64_t* items);

// Runs op as one operator call: its result, or error 60 when the walk was
// cut short.
Value runWalk(const Value& a, const Value& b, WalkOp op);

} // namespace kest
