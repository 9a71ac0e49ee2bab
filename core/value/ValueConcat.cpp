// "$concat" and the string repetition of "$mul". Both refuse a result past
// kMaxResultBytes before allocating anything: a short script line such as
// "ab" * 40000000 must not be able to claim memory without bound.
#include "core/value/Value.h"

#include "core/value/Status.h"
#include "core/io/String_Stream.h"
#include "core/value/ValueObjects.h"
#include "core/value/ValueOperators.h"

#include <cstring>

namespace kest {
namespace {

Value outOfMemory() { return Value::makeError(StatusOutOfMemory); }

Value concatStrings(const Value& a, const Value& b)
{
    if (int64_t(a.size()) + b.size() > Value::kMaxResultBytes)
        return outOfMemory();
    return a.appendText(b.chars(), b.size());
}

// The kinds whose display text joins a string.
bool printable(const Value& v) { return v.isNumber() || v.isVector() || v.type() == Value::TypeBoolean; }

// The string joined with the display text of a number, vector or boolean,
// after it (the text appended) or before it.
Value concatDisplayText(const Value& string, const Value& v, bool after)
{
    String_Stream out(128);
    v.print(out);
    const bool tooLong = out.isEof(); // the stream refused the text
    const char* text = tooLong ? "<string-too-long>" : out.text();
    const int length = tooLong ? int(std::strlen(text)) : out.length();
    if (int64_t(string.size()) + length > Value::kMaxResultBytes)
        return outOfMemory();
    return after ? string.appendText(text, length) : string.prependText(text, length);
}

// Every item is copied deeply, inner lists included, so all of them count
// towards the bound (a list shared many times inside is copied as often).
Value concatLists(const Value& a, const Value& b)
{
    int64_t items = 0;
    if (!countDeepCopy(a, &items) || !countDeepCopy(b, &items))
        return Value::makeError(StatusOutOfRange);
    Value result = Value::makeList(a.size() + b.size());
    result.appendAll(a, false); // deep copies: the result shares nothing
    result.appendAll(b, false);
    return result;
}

} // namespace

bool concatInPlace(Value& a, const Value& b)
{
    if (!a.isList() || !b.isList() || a.word() == b.word() || heldBy(a) != 1)
        return false;
    // The bound of concatLists: the items of the result, inner lists
    // included. A list that never held a list counts its length.
    const ListObject* l = listObject(a);
    int64_t items = l->holdsLists ? 0 : listLength(l);
    if ((l->holdsLists && !countDeepCopy(a, &items)) || !countDeepCopy(b, &items) || items > Value::kMaxListItems)
        return false;
    a.appendAll(b, false);
    return true;
}

Value Value::concat(const Value& a, const Value& b)
{
    if (const Value* e = errorOperand(a, b))
        return *e;
    if (a.isString() && b.isString())
        return concatStrings(a, b);
    if (a.isString() && printable(b))
        return concatDisplayText(a, b, true);
    if (printable(a) && b.isString())
        return concatDisplayText(b, a, false);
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
