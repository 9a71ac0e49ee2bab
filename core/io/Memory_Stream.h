#pragma once
// A stream over a caller's buffer: the first length bytes are data to read,
// writes append up to the capacity. A fixed stream is read-only. The buffer
// stays the caller's.

#include "core/io/Stream.h"

namespace kest {

class Memory_Stream final : public Stream
{
public:
    // A negative capacity or length counts as 0; a length above the
    // capacity is cut to it.
    Memory_Stream(char* buffer, int capacity, int length, bool fixed);

    // Nothing to lock: a memory stream belongs to one user at a time.
    void lock() override {}
    void unlock() override {}

    int read(char* buffer, int length, bool all) override;
    int write(const char* data, int length, bool all) override;
    int64_t remaining() const override { return writePos_ - readPos_; }

private:
    friend class String_Stream; // grows and rewinds the buffer it owns

    int capacity_;
    char* buffer_;
    int readPos_;
    int writePos_; // the end of the data
    bool fixed_;
};

} // namespace kest
