// The Kcl front end's exception family: each keeps a private message copy.
#include "core/kcl/Kest_Exception.h"

#include <cstring>

namespace kest {

namespace {

// A null text counts as length 0, so the constructors below never pass null to strlen.
size_t textLength(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

} // namespace

Kest_Exception::Kest_Exception(const char* text, size_t length)
{
    if (text == nullptr)
        length = 0;
    // One byte more than the text for the terminating NUL, so what() always returns a terminated
    // string, "" for a null or empty text.
    size_ = length + 1;
    message_ = new char[size_](); // all NUL: bytes after an early NUL stay NUL
    if (length > 0) {
        // The caller's length may run past a NUL-terminated text: stop there.
        const void* nul = std::memchr(text, '\0', length);
        // For example, the text "abc" with length 10: memchr finds the NUL at offset 3, so three
        // bytes are copied, size_ is 11 and the last eight bytes stay NUL.
        const size_t n = nul != nullptr ? size_t(static_cast<const char*>(nul) - text) : length;
        std::memcpy(message_, text, n);
    }
}

// Copies all size_ bytes, trailing NULs included, so each copy owns its own buffer and deleting
// one never affects another.
Kest_Exception::Kest_Exception(const Kest_Exception& other)
    : std::exception(other)
    , message_(new char[other.size_])
    , size_(other.size_)
{
    std::memcpy(message_, other.message_, size_);
}

Kest_Exception& Kest_Exception::operator=(const Kest_Exception& other)
{
    if (this != &other) {
        // The new buffer is allocated and filled before the old one is freed, so a failed
        // allocation throws and leaves this object unchanged.
        char* copy = new char[other.size_];
        std::memcpy(copy, other.message_, other.size_);
        std::exception::operator=(other);
        delete[] message_;
        message_ = copy;
        size_ = other.size_;
    }
    return *this;
}

Kest_Exception::~Kest_Exception() { delete[] message_; }

const char* Kest_Exception::what() const noexcept { return message_; }

// The position is kept beside the message. The length form copies at most length bytes and stops
// early at a NUL.
Parse_Error::Parse_Error(const char* text, Text_Position position)
    : Kest_Exception(text, textLength(text))
    , position_(position)
{}

Parse_Error::Parse_Error(const char* text, size_t length, Text_Position position)
    : Kest_Exception(text, length)
    , position_(position)
{}

Token_Error::Token_Error(const char* text, Text_Position position)
    : Kest_Exception(text, textLength(text))
    , position_(position)
{}

Token_Error::Token_Error(const char* text, size_t length, Text_Position position)
    : Kest_Exception(text, length)
    , position_(position)
{}

Stream_Error::Stream_Error(const char* text) : Kest_Exception(text, textLength(text)) {}

Stack_Error::Stack_Error(const char* text) : Kest_Exception(text, textLength(text)) {}

} // namespace kest
