// String values: byte texts, always followed by a NUL. Bytes are copied into
// the object, borrowed from a constant text, or adopted from a heap buffer.
#include "core/value/Value.h"

#include "core/value/Status.h"
#include "core/value/ValueObjects.h"
#include "core/value/WorkMeter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace kest {
namespace {

// The one empty string: its own reference is never released, so it is never
// freed, and making an empty string only raises its count.
constinit StringObject gEmptyString{{1}, 0, ""};

Value emptyString()
{
    gEmptyString.refs.fetch_add(1, std::memory_order_relaxed);
    return Value::fromObject(Value::TagString, &gEmptyString);
}

StringObject* newStringObject(int32_t length, const char* chars)
{
    auto* s = static_cast<StringObject*>(::operator new(sizeof(StringObject)));
    new (&s->refs) std::atomic<int32_t>(1);
    s->length = length;
    s->chars = chars;
    return s;
}

// Copies at most n bytes of a NUL-terminated source: a NUL ends the copy and
// the destination (already all NUL) keeps NULs after it.
void copyText(char* dst, const char* src, size_t n)
{
    const void* nul = std::memchr(src, 0, n);
    std::memcpy(dst, src, nul ? size_t(static_cast<const char*>(nul) - src) : n);
}

bool isTrimByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A length argument: negative means the text's strlen; no text is empty.
int64_t textLength(const char* text, int length)
{
    if (text == nullptr)
        return 0;
    return length < 0 ? int64_t(std::strlen(text)) : length;
}

// A new string of the first text followed by the second, each copied as a
// NUL-terminated text (copyText); error 60 past the longest string.
Value joinedTexts(const char* first, int64_t firstLength, const char* second, int64_t secondLength)
{
    if (firstLength + secondLength > INT32_MAX)
        return Value::makeError(StatusOutOfRange);
    char* bytes;
    Value v = makeStringBuffer(int32_t(firstLength + secondLength), &bytes);
    copyText(bytes, first, size_t(firstLength));
    copyText(bytes + firstLength, second, size_t(secondLength));
    return v;
}

} // namespace

Value makeStringBuffer(int32_t length, char** bytes)
{
    chargeBytes(length); // every string that copies its bytes is made here
    auto* s = static_cast<StringObject*>(::operator new(sizeof(StringObject) + size_t(length) + 1));
    new (&s->refs) std::atomic<int32_t>(1);
    char* b = reinterpret_cast<char*>(s + 1);
    std::memset(b, 0, size_t(length) + 1);
    s->length = length;
    s->chars = b;
    *bytes = b;
    return Value::fromObject(Value::TagString, s);
}

void freeString(StringObject* s)
{
    if (s->length < 0)
        delete[] const_cast<char*>(s->chars);
    ::operator delete(s);
}

Value Value::makeString(const char* text, int length)
{
    const int64_t n = textLength(text, length);
    if (n < 1)
        return emptyString();
    if (n > INT32_MAX)
        return makeError(StatusOutOfRange);
    char* bytes;
    Value v = makeStringBuffer(int32_t(n), &bytes);
    std::memcpy(bytes, text, size_t(n)); // NUL bytes inside are kept
    return v;
}

Value Value::fromStatic(const char* text)
{
    const int64_t n = textLength(text, -1);
    if (n < 1)
        return emptyString();
    if (n > INT32_MAX)
        return makeError(StatusOutOfRange);
    return fromObject(TagString, newStringObject(int32_t(n), text));
}

Value Value::adoptString(char* text)
{
    const int64_t n = textLength(text, -1);
    if (n < 1 || n > INT32_MAX) {
        // A zero stored length could not mark the buffer as ours to free.
        delete[] text;
        return n < 1 ? emptyString() : makeError(StatusOutOfRange);
    }
    return fromObject(TagString, newStringObject(-int32_t(n), text));
}

const char* Value::charsAt(int offset) const noexcept
{
    if (!isString())
        return "";
    const StringObject* s = stringObject(*this);
    if (offset < 0 || offset >= stringLength(s))
        return "";
    return s->chars + offset;
}

int Value::find(const char* pattern, int start) const noexcept
{
    if (!isString() || pattern == nullptr)
        return -1;
    const StringObject* s = stringObject(*this);
    if (start < 0 || start >= stringLength(s))
        return -1;
    chargeBytes(stringLength(s) - start);
    const char* hit = std::strstr(s->chars + start, pattern);
    return hit ? int(hit - s->chars) : -1;
}

Value Value::substr(int pos, int length) const
{
    if (!isString())
        return Value();
    const StringObject* s = stringObject(*this);
    const int32_t n = stringLength(s);
    if (pos <= 0 && length >= n)
        return *this;
    const int32_t from = std::max(pos, 0);
    if (length <= 0 || from >= n)
        return emptyString();
    const int32_t count = std::min(length, n - from);
    char* bytes;
    Value v = makeStringBuffer(count, &bytes);
    copyText(bytes, s->chars + from, size_t(count));
    return v;
}

Value Value::trimmed() const
{
    if (!isString())
        return Value();
    const StringObject* s = stringObject(*this);
    int32_t b = 0;
    int32_t e = stringLength(s);
    while (b < e && isTrimByte(s->chars[b]))
        ++b;
    while (e > b && isTrimByte(s->chars[e - 1]))
        --e;
    if (b == e)
        return emptyString();
    return substr(b, e - b);
}

Value Value::appendText(const char* text, int length) const
{
    if (!isString())
        return Value();
    const int64_t n = textLength(text, length);
    if (n == 0)
        return *this;
    const StringObject* s = stringObject(*this);
    return joinedTexts(s->chars, stringLength(s), text, n);
}

Value Value::prependText(const char* text, int length) const
{
    if (!isString())
        return Value();
    const int64_t n = textLength(text, length);
    if (n == 0)
        return *this;
    const StringObject* s = stringObject(*this);
    return joinedTexts(text, n, s->chars, stringLength(s));
}

} // namespace kest
