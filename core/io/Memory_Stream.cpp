/*
 * Reads and writes a caller's buffer in place: reads advance readPos_ towards writePos_, and
 * writes advance writePos_ towards capacity_.
 */
#include "core/io/Memory_Stream.h"

#include <cstring>

namespace kest {

Memory_Stream::Memory_Stream(char* buffer, int capacity, int length, bool fixed)
    : capacity_(buffer != nullptr && capacity > 0 ? capacity : 0)
    , buffer_(buffer)
    , readPos_(0)
    , writePos_(0)
    , fixed_(fixed)
{
    // Example: capacity 8 and length 12 give 8 bytes of data; length -3 gives none.
    writePos_ = length < 0 ? 0 : (length > capacity_ ? capacity_ : length);
}

int Memory_Stream::read(char* buffer, int length, bool all)
{
    clear();
    if (length <= 0)
        return 0;
    const int available = writePos_ - readPos_;
    const int n = available < length ? available : length;
    // With all set, a request the data cannot meet in full reads nothing: 3 bytes left and 5 asked
    // gives 0 and eof, and readPos_ stays.
    if (n < 1 || (all && n < length)) {
        setEof(); // nothing consumed
        return 0;
    }
    std::memcpy(buffer, buffer_ + readPos_, size_t(n));
    readPos_ += n;
    return n;
}

int Memory_Stream::write(const char* data, int length, bool all)
{
    clear();
    // Checked before the length, so even a zero-length write to a fixed stream fails.
    if (fixed_) {
        setFailed();
        return 0;
    }
    if (length == 0)
        return 0;
    const int room = capacity_ - writePos_;
    const int n = room < length ? room : length;
    if (n < 1 || (all && n < length)) {
        setEof(); // nothing written
        return 0;
    }
    std::memcpy(buffer_ + writePos_, data, size_t(n));
    writePos_ += n;
    return n;
}

} // namespace kest
