// "$set_nth": the nested store behind indexed assignments (a[i][k] += v)
// and behind the items of list and map constructors that are not constants.
//
// Arguments: container, key 1 .. key n, operator code, value. The keys lead
// from the container down to the element to store; the containers on the
// way are reached through shared references, so the store lands inside the
// first argument's structure, which is also the result. Every check comes
// before the one store, so an error value as the result means nothing was
// stored.
#include "core/kcl/Kcl_Builtins.h"

#include "core/value/Status.h"
#include "core/value/ValueObjects.h"
#include "core/value/WorkMeter.h"

#include <algorithm>
#include <cmath>

namespace kest {
namespace {

bool isInteger(const Value& v) { return v.tag() == Value::TagInt32 || v.tag() == Value::TagInt48; }

// A number as a whole number, doubles rounded half away from zero and held
// to a range that the callers' bounds (list positions, operator codes)
// already cut far inside.
int64_t wholeNumber(const Value& v)
{
    if (isInteger(v))
        return v.toInt64(0);
    const double d = std::round(v.number());
    constexpr double kLimit = 4611686018427387904.0; // 2^62
    if (d >= kLimit)
        return int64_t(kLimit);
    if (d <= -kLimit)
        return -int64_t(kLimit);
    return int64_t(d);
}

// The second-to-last argument: an integer gives its value, a double is
// rounded, anything else is 0 (plain store).
int64_t operatorCode(const Value& v) { return v.isNumber() ? wholeNumber(v) : 0; }

// Whether the operator code reads the old element: the assignment kinds
// 1 "+=", 2 "-=", 3 "*=", 4 "/=", 5 "&=" do, 0 ":=" and any other do not.
bool readsElement(int64_t code) { return code >= 1 && code <= 5; }

// The value to store for an operator code: the assignment kinds applied to
// the old element and the value; any other code stores the value.
Value newValue(int64_t code, const Value& old, const Value& value)
{
    switch (code) {
    case 1:
        return Value::add(old, value);
    case 2:
        return Value::subtract(old, value);
    case 3:
        return Value::multiply(old, value);
    case 4:
        return Value::divide(old, value);
    case 5:
        return Value::concat(old, value);
    default:
        return value;
    }
}

// The item at a position, null outside the list.
Value itemAt(const Value& list, int64_t position)
{
    return position >= 1 && position <= list.size() ? list.at(int(position)) : Value();
}

// The levels of lists, maps, functions and errors a value nests, counted up
// to limit + 1 at most.
int levels(const Value& v, int limit)
{
    if (limit < 0)
        return 1;
    int inner = 0;
    if (v.isList()) {
        const ListObject* l = listObject(v);
        const int32_t n = listLength(l);
        chargeWork(n);
        for (int32_t i = 0; i < n && inner <= limit; ++i)
            inner = std::max(inner, levels(listItem(l, i), limit - 1));
    } else if (v.isMap()) {
        const MapObject* m = mapObject(v);
        chargeWork(m->count);
        for (int64_t i = 0; i < m->count && inner <= limit; ++i)
            inner = std::max(inner, levels(m->pairs[i].value, limit - 1));
    } else if (v.isFunction()) {
        const FunctionObject* f = functionObject(v);
        for (int32_t i = 0; i < f->constantCount && inner <= limit; ++i)
            inner = std::max(inner, levels(f->constants[i], limit - 1));
        for (int32_t i = 0; f->defaults != nullptr && i < f->maxArgs - f->minArgs && inner <= limit; ++i)
            inner = std::max(inner, levels(f->defaults[i], limit - 1));
    } else if (!v.isError() || v.errorMessageLength() == 0) {
        return 0;
    }
    return inner + 1;
}

// The element stored under keyCount keys lies that many levels down: a
// value nested deeper than the text and binary forms read (a := [a] in a
// loop nests one more level per pass) is refused, so that copying,
// comparing, printing and releasing it stay within their bounds.
bool tooDeep(int keyCount, const Value& value)
{
    const int room = Value::kBinaryMaxDepth - keyCount;
    return levels(value, room) > room;
}

} // namespace

void builtinSetNth(Builtin_Call& call)
{
    if (call.argc < 4) {
        call.result = Value::makeError(StatusInsufficientArguments, "Too few arguments");
        return;
    }
    const Value* args = call.args;
    const int keyCount = call.argc - 3;
    const int64_t code = operatorCode(args[call.argc - 2]);
    const Value& value = args[call.argc - 1];

    // The first container is the argument itself; those below it are held
    // by inner, through the references their containers give out.
    const Value* container = &args[0];
    Value inner;
    for (int k = 1; k <= keyCount; ++k) {
        const Value& key = args[k];
        const bool last = k == keyCount;
        if (container->isMap()) {
            if (!key.isString()) {
                call.result = Value::makeError(StatusTypeMismatch, "Expected string key");
                return;
            }
            if (!last) {
                inner = container->get(key);
                container = &inner;
                continue;
            }
            // Lists and maps are stored as deep copies: a value may be the
            // container itself (a[1] := a), and a list that holds itself
            // could never be copied, printed or released.
            const Value stored = newValue(code, readsElement(code) ? container->get(key) : Value(), value);
            if (tooDeep(keyCount, stored)) {
                call.result = Value::makeError(StatusOutOfRange, "Out of range");
                return;
            }
            // Insertion in key order would shift half the map each time a
            // loop adds a key: mapStore appends (see MapObject).
            if (stored.isNull())
                mapRemove(mapObject(*container), key);
            else
                mapStore(mapObject(*container), key, stored.clone());
        } else if (container->isList()) {
            if (!key.isNumber()) {
                call.result = Value::makeError(StatusInvalidArguments, "Expected integer index");
                return;
            }
            const int64_t position = wholeNumber(key);
            if (!last) {
                inner = itemAt(*container, position);
                container = &inner;
                continue;
            }
            // A list grows with nulls up to the position, but never past
            // the list bound: a stray index must not take the memory.
            if (position > Value::kMaxListItems) {
                call.result = Value::makeError(StatusOutOfRange, "Out of range");
                return;
            }
            if (position >= 1) { // positions count from 1; below that nothing is stored
                const Value stored = newValue(code, readsElement(code) ? itemAt(*container, position) : Value(), value);
                if (tooDeep(keyCount, stored)) {
                    call.result = Value::makeError(StatusOutOfRange, "Out of range");
                    return;
                }
                const Value r = listSetAt(listObject(*container), int(position), stored, false);
                if (r.isError()) {
                    call.result = r;
                    return;
                }
            }
        } else if (container->isNull()) {
            call.result = Value::makeError(StatusNullReference, "Null container");
            return;
        } else {
            call.result = Value::makeError(StatusTypeMismatch, "Not a container");
            return;
        }
    }
    call.result = args[0];
}

} // namespace kest
