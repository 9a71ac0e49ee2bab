// "$concat" and the string repetition of "$mul". Both refuse a result past
// kMaxResultBytes before allocating anything: a short script line such as
// "ab" * 40000000 must not be able to claim memory without bound.
#include "core/Value.h"

#include "core/Status.h"
#include "core/ValueObjects.h"
#include "core/ValueOperators.h"

#include <cstring>

namespace kest {
namespace {

Value outOfMemory()
{
    return Value::makeError(StatusOutOfMemory);
}

Value concatStrings(const Value& a, const Value& b)
{
    if (int64_t(a.size()) + b.size() > Value::kMaxResultBytes)
        return outOfMemory();
    return a.appendText(b.chars(), b.size());
}

Value concatLists(const Value& a, const Value& b)
{
    const int64_t n = int64_t(a.size()) + b.size();
    if (n > Value::kMaxListItems)
        return Value::makeError(StatusOutOfRange);
    Value result = Value::makeList(int(n));
    result.appendAll(a, false); // deep copies: the result shares nothing
    result.appendAll(b, false);
    return result;
}

} // namespace

Value Value::concat(const Value& a, const Value& b)
{
    if (const Value* e = errorOperand(a, b))
        return *e;
    if (a.isString() && b.isString())
        return concatStrings(a, b);
    if (a.isList() && b.isList())
        return concatLists(a, b);
    return typeMismatch();
}

Value Value::repeat(int n) const
{
    if (!isString())
        return typeMismatch();
    const int64_t length = size();
    if (n <= 0 || length == 0)
        return makeString("", 0);
    const int64_t total = length * n;
    if (total > kMaxResultBytes)
        return outOfMemory();
    char* bytes;
    Value result = makeStringBuffer(int32_t(total), &bytes);
    std::memcpy(bytes, chars(), size_t(length));
    // Doubling: the copies made so far are appended to themselves while they
    // stay within n copies; the last append takes only what is missing.
    int64_t done = length;
    while (done * 2 <= total) {
        std::memcpy(bytes + done, bytes, size_t(done));
        done *= 2;
    }
    std::memcpy(bytes + done, bytes, size_t(total - done));
    return result;
}

} // namespace kest
