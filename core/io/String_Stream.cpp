/*
 * Holds the owned growable buffer and the read-only view over an embedded memory stream. An owned
 * stream allocates when constructed, enlarges its buffer with realloc in write() before passing
 * the bytes to the memory stream, and frees the buffer in its destructor. A view borrows the
 * caller's bytes and is neither grown nor freed.
 */
#include "core/io/String_Stream.h"

#include <climits>
#include <cstdlib>

namespace kest {
namespace {

// If malloc fails, got is 0, so the stream has capacity 0 and its first write grows the buffer
// through realloc of null.
char* allocateBuffer(size_t capacity, int& got)
{
    if (capacity < size_t(String_Stream::kMinCapacity))
        capacity = String_Stream::kMinCapacity;
    if (capacity > size_t(INT_MAX))
        capacity = INT_MAX;
    char* p = static_cast<char*>(std::malloc(capacity));
    got = p != nullptr ? int(capacity) : 0;
    return p;
}

} // namespace

String_Stream::String_Stream(size_t capacity)
    : Text_Stream(&memory_, false)
    , owned_(true)
    , memory_(nullptr, 0, 0, false)
{
    int got = 0;
    char* buffer = allocateBuffer(capacity, got);
    memory_.buffer_ = buffer;
    memory_.capacity_ = got;
}

String_Stream::String_Stream(const char* data, int length)
    : Text_Stream(&memory_, false)
    , owned_(false)
    ,
    // Fixed: the view never writes, so the caller's const text stays intact.
    memory_(const_cast<char*>(data), length, length, true)
{}

String_Stream::~String_Stream()
{
    if (owned_)
        std::free(memory_.buffer_);
}

String_Stream* String_Stream::open(const char* data, int length) { return new String_Stream(data, length); }

int String_Stream::length() const { return memory_.writePos_ - memory_.readPos_; }

const char* String_Stream::text()
{
    if (memory_.buffer_ == nullptr)
        return "";
    // For a view, writePos_ equals capacity_, so the caller's text is never written.
    if (memory_.writePos_ < memory_.capacity_)
        memory_.buffer_[memory_.writePos_] = '\0';
    return memory_.buffer_;
}

void String_Stream::reset()
{
    if (!owned_)
        return;
    memory_.readPos_ = 0;
    memory_.writePos_ = 0;
    clearEof();
}

int64_t String_Stream::grownCapacity(int capacity, int writePos, int length)
{
    // The +1 is the spare byte for text()'s NUL; e.g. capacity 100, writePos 95, length 10 gives
    // need 106 and grown 130, so 130.
    const int64_t need = int64_t(writePos) + int64_t(length) + 1;
    if (need > INT_MAX)
        return -1;
    int64_t grown = int64_t(capacity) * 13 / 10;
    if (grown > INT_MAX)
        grown = INT_MAX;
    return need > grown ? need : grown;
}

int String_Stream::write(const char* data, int length, bool all)
{
    Memory_Stream& m = memory_;
    // Grows only when fewer than length+1 bytes remain; a view goes straight to the memory stream.
    if (owned_ && length > 0 && int64_t(m.capacity_) - m.writePos_ < int64_t(length) + 1) {
        const int64_t capacity = grownCapacity(m.capacity_, m.writePos_, length);
        if (capacity < 0) {
            // Clearing first makes the flags describe this write alone.
            m.clear();
            m.setEof(); // too long for the buffer: nothing written
            return 0;
        }
        // realloc keeps the bytes in their places, the unread ones included.
        char* buffer = static_cast<char*>(std::realloc(m.buffer_, size_t(capacity)));
        if (buffer == nullptr) {
            m.clear();
            m.setFailed(); // out of memory; the old buffer and data stay
            return 0;
        }
        m.buffer_ = buffer;
        m.capacity_ = int(capacity);
    }
    return m.write(data, length, all);
}

} // namespace kest
