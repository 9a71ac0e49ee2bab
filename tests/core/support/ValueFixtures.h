#pragma once
// Small builders for value tests. Dates and vectors are made directly as
// heap objects because their own makers live in the date and vector code.

#include "core/value/Value.h"
#include "core/value/ValueObjects.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

namespace fixtures {

using kest::Value;

inline Value str(const char* text) { return Value::makeString(text); }
inline Value num(double d) { return Value::fromDouble(d); }
inline Value i32(int32_t i) { return Value(i); }
inline Value i48(int64_t i) // an int48 word even for small numbers
{
    return Value::fromWord((uint64_t(Value::TagInt48) << 48) | (uint64_t(i) & Value::kAddressMask));
}

inline Value list(std::initializer_list<Value> items, int capacity = 4)
{
    Value l = Value::makeList(capacity);
    for (const Value& v : items)
        l.append(v, true);
    return l;
}

// Pairs as key, value, key, value, ...
inline Value map(std::initializer_list<Value> kv)
{
    Value m = Value::makeMap();
    for (auto it = kv.begin(); it != kv.end(); it += 2)
        m.set(it[0], it[1], true);
    return m;
}

inline Value date(uint64_t time)
{
    auto* d = static_cast<kest::DateObject*>(::operator new(sizeof(kest::DateObject)));
    new (&d->refs) std::atomic<int32_t>(1);
    d->time = time;
    return Value::fromObject(Value::TagDate, d);
}

// A vector whose unit bytes are all `unitByte` (enough to tell units apart).
inline Value vec(double magnitude, unsigned char unitByte = 0)
{
    auto* v = static_cast<kest::VectorObject*>(::operator new(sizeof(kest::VectorObject)));
    new (&v->refs) std::atomic<int32_t>(1);
    v->magnitude = magnitude;
    std::memset(static_cast<void*>(&v->unit), unitByte, sizeof(v->unit));
    return Value::fromObject(Value::TagVector, v);
}

inline Value function(int32_t word)
{
    auto* code = new int32_t[1]{word};
    return Value::makeFunction(0, 0, nullptr, code, 1, nullptr, 0);
}

// A function value from its parts, each copied into the new[] array that
// makeFunction takes over (none for an empty part); the defaults belong to
// the last maxArgs - minArgs parameters.
inline Value function(int minArgs, int maxArgs, std::initializer_list<Value> defaults,
                      std::initializer_list<int32_t> code, std::initializer_list<Value> constants)
{
    assert(defaults.size() == 0 || int(defaults.size()) == maxArgs - minArgs);
    Value* d = defaults.size() ? new Value[defaults.size()] : nullptr;
    std::copy(defaults.begin(), defaults.end(), d);
    auto* c = code.size() ? new int32_t[code.size()] : nullptr;
    std::copy(code.begin(), code.end(), c);
    Value* k = constants.size() ? new Value[constants.size()] : nullptr;
    std::copy(constants.begin(), constants.end(), k);
    return Value::makeFunction(minArgs, maxArgs, d, c, int(code.size()), k, int(constants.size()));
}

inline std::string bytes(const Value& s) { return std::string(s.chars(), size_t(s.size())); }

inline int sign(int c) { return (c > 0) - (c < 0); }

} // namespace fixtures
