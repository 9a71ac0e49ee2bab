// Value lifetime, conversions and deep copy.
#include "core/value/Value.h"

#include "core/value/Status.h"
#include "core/value/ValueObjects.h"
#include "core/value/WorkMeter.h"

#include <cmath>
#include <new>

namespace kest {

// Each thread has its own counter, zero-initialised at compile time so that no per-thread
// initialisation code runs.
constinit thread_local int64_t gThreadWork = 0;

// Runs only from release, after the count reached 0; the tag in the upper 16 bits picks how the
// object at the lower 48 bits is torn down.
void Value::freeObject(uint64_t w) noexcept
{
    void* p = reinterpret_cast<void*>(w & kAddressMask);
    switch (uint16_t(w >> 48)) {
    case TagVector:
    case TagDate:
    case TagError:
        ::operator delete(p); // everything lives inside the one allocation
        break;
    case TagString:
        freeString(static_cast<StringObject*>(p));
        break;
    case TagList:
        freeList(static_cast<ListObject*>(p));
        break;
    case TagMap:
        freeMap(static_cast<MapObject*>(p));
        break;
    case TagFunction:
        freeFunction(static_cast<FunctionObject*>(p));
        break;
    default: // TagNone: never made, nothing kind-specific to free
        break;
    }
}

Value Value::fromDouble(double d) noexcept
{
    // Any NaN, whatever its payload, becomes error 63 rather than a stored word.
    if (std::isnan(d))
        return makeError(StatusNaN);
    Value v;
    v.w_ = std::bit_cast<uint64_t>(d);
    return v;
}

Value Value::fromInteger(int64_t i) noexcept
{
    // Narrowest form first: 3000000000 misses int32 but fits int48, while 2^47 and above become a
    // double, exact only up to 2^53.
    if (i >= INT32_MIN && i <= INT32_MAX)
        return Value(int32_t(i));
    constexpr int64_t kInt48Max = (int64_t(1) << 47) - 1;
    if (i >= -kInt48Max - 1 && i <= kInt48Max) {
        Value v;
        // Masking keeps the two's-complement low 48 bits; int48() shifts them up 16 and back
        // arithmetically to restore the sign.
        v.w_ = (uint64_t(TagInt48) << 48) | (uint64_t(i) & kAddressMask);
        return v;
    }
    return fromDouble(double(i));
}

namespace {

// Rounds half away from zero; NaN and values outside the range give min.
int32_t roundedInt32(double d)
{
    // std::round rounds half away from zero (2.5 gives 3, -2.5 gives -3); a NaN fails both
    // comparisons and so takes the minimum.
    const double r = std::round(d);
    return (r >= -2147483648.0 && r <= 2147483647.0) ? int32_t(r) : INT32_MIN;
}

int64_t roundedInt64(double d)
{
    const double r = std::round(d);
    // The upper bound is strict because 2^63 is the nearest double to INT64_MAX and would overflow
    // the cast.
    return (r >= -9223372036854775808.0 && r < 9223372036854775808.0) ? int64_t(r) : INT64_MIN;
}

} // namespace

int Value::roundToInt() const noexcept
{
    // Every boxed word reads its low 32 bits as signed: true gives 1 and an int48 of 2^32+5 gives
    // 5.
    if (isBoxed())
        return int32_t(lo());
    return roundedInt32(bitsToDouble(w_));
}

int64_t Value::roundToInteger(const Value& v) noexcept
{
    if (!v.isBoxed())
        return roundedInt64(bitsToDouble(v.w_));
    if (v.tag() == TagInt32)
        return int32_t(v.lo());
    return v.int48();
}

bool Value::toBool(bool fallback) const noexcept
{
    if (!isBoxed())
        return bitsToDouble(w_) != 0.0; // a plain NaN counts as true
    switch (tag()) {
    case TagNull:
        // False and true share the null tag with lo 0 and 1; type() tells them apart from null,
        // which takes the fallback.
        return type() == TypeBoolean ? lo() != 0 : fallback;
    case TagInt32:
        return lo() != 0;
    case TagInt48:
        return int48() != 0;
    default:
        return fallback;
    }
}

double Value::toDouble(double fallback) const noexcept
{
    if (!isBoxed())
        return bitsToDouble(w_);
    switch (tag()) {
    case TagNull:
        return type() == TypeBoolean ? (lo() != 0 ? 1.0 : 0.0) : fallback;
    case TagInt32:
        return double(int32_t(lo()));
    case TagInt48:
        return double(int48());
    case TagVector:
        // The magnitude is in the vector's own unit, with no conversion.
        return vectorObject(*this)->magnitude;
    default:
        return fallback;
    }
}

int64_t Value::toInt64(int64_t fallback) const noexcept
{
    if (!isBoxed())
        return roundedInt64(bitsToDouble(w_));
    switch (tag()) {
    case TagNull:
        return type() == TypeBoolean ? (lo() != 0 ? 1 : 0) : fallback;
    case TagInt32:
        return int32_t(lo());
    case TagInt48:
        return int48();
    case TagVector:
        // A vector's magnitude is truncated before rounding, so 2.7 gives 2 here while a plain
        // double 2.7 gives 3.
        return roundedInt64(std::trunc(vectorObject(*this)->magnitude));
    default:
        return fallback;
    }
}

int Value::toInt(int fallback) const noexcept
{
    if (!isBoxed())
        return roundedInt32(bitsToDouble(w_));
    switch (tag()) {
    case TagNull:
        return type() == TypeBoolean ? (lo() != 0 ? 1 : 0) : fallback;
    case TagInt32:
        return int32_t(lo());
    case TagInt48:
        return int32_t(lo()); // its low 32 bits
    case TagVector:
        return roundedInt32(std::trunc(vectorObject(*this)->magnitude));
    default:
        return fallback;
    }
}

int Value::size() const noexcept
{
    switch (tag()) {
    case TagString:
        return stringLength(stringObject(*this));
    case TagList:
        return listLength(listObject(*this));
    case TagMap:
        return int(mapObject(*this)->count);
    default:
        return 0;
    }
}

// Past kMaxNestingDepth levels, lists and maps are no longer copied but shared with the source;
// each nested container is cloned one level deeper.
Value cloneAt(const Value& v, int depth)
{
    if (depth < kMaxNestingDepth) {
        if (v.isList())
            return cloneList(v, depth + 1);
        if (v.isMap())
            return cloneMap(v, depth + 1);
    }
    return v; // immutable kinds are shared
}

// Starts the depth count at 0.
Value Value::clone() const { return cloneAt(*this, 0); }

} // namespace kest
