// Error values: a status code alone in the word, or a heap object holding the
// code and a message.
#include "core/value/Value.h"

#include "core/value/Status.h"
#include "core/value/ValueObjects.h"

#include <cstring>
#include <new>

namespace kest {

Value Value::makeError(int code, const char* message, int length)
{
    // A code that does not fit 16 bits is replaced by StatusUnknownError.
    if (code < -32768 || code > 32767)
        code = StatusUnknownError;
    // Without a message, no allocation is made: the code sits in the low 16 bits under
    // TagCodeError.
    if (message == nullptr)
        return fromWord((uint64_t(TagCodeError) << 48) | uint16_t(code));
    // A negative length means the message is NUL-terminated.
    const size_t n = length < 0 ? std::strlen(message) : size_t(length);
    const int32_t stored = n > size_t(INT32_MAX) ? INT32_MAX : int32_t(n);
    // A single allocation holds the object, then the text, then a terminating NUL.
    auto* e = static_cast<ErrorObject*>(::operator new(sizeof(ErrorObject) + size_t(stored) + 1));
    new (&e->refs) std::atomic<int32_t>(1);
    e->code = int16_t(code);
    e->length = stored;
    char* text = reinterpret_cast<char*>(e + 1);
    std::memcpy(text, message, size_t(stored));
    text[stored] = '\0';
    return fromObject(TagError, e);
}

int Value::errorCode() const noexcept
{
    // The low 16 bits are sign-extended back through int16, so negative codes survive the round
    // trip.
    if (tag() == TagCodeError)
        return int16_t(uint16_t(lo()));
    if (tag() == TagError)
        return errorObject(*this)->code;
    return 0;
}

const char* Value::errorMessage() const noexcept
{
    if (tag() != TagError)
        return "";
    return reinterpret_cast<const char*>(errorObject(*this) + 1);
}

int Value::errorMessageLength() const noexcept { return tag() == TagError ? errorObject(*this)->length : 0; }

} // namespace kest
