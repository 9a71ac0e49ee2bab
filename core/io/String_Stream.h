#pragma once
// The in-memory text sink and source: a text stream over an embedded memory
// stream. An owned buffer grows on demand (by 30 percent, at least to what a
// write needs, and never past INT32_MAX bytes); one byte is always kept
// spare for the NUL that text() stores. open() makes a read-only view of a
// caller's text, which is parsed in place without a copy.

#include "core/io/Memory_Stream.h"
#include "core/io/Text_Stream.h"

#include <cstddef>
#include <cstdint>

namespace kest {

class String_Stream final : public Text_Stream
{
public:
    // An empty stream with its own buffer of max(capacity, 16) bytes.
    explicit String_Stream(size_t capacity);
    ~String_Stream() override;

    // A new read-only stream over length bytes of data (no terminator
    // needed). The text must outlive the stream; the caller deletes the
    // stream. Writes into it set failed.
    static String_Stream* open(const char* data, int length);

    // Bytes written and not yet read.
    int length() const;
    // The buffer, with a NUL stored after the data when there is room (an
    // owned buffer always has room). The NUL does not count as data.
    const char* text();
    // Empties an owned stream (both positions to 0, end of input cleared);
    // leaves a read-only one alone.
    void reset();
    int capacity() const { return memory_.capacity_; }

    int write(const char* data, int length, bool all) override;

    // The capacity an owned buffer grows to for a write of length bytes, or
    // -1 when the data would not fit in INT32_MAX bytes. 64-bit throughout:
    // capacity x 13 overflows 32 bits from about 165 MB.
    static int64_t grownCapacity(int capacity, int writePos, int length);

    static constexpr int kMinCapacity = 16;

private:
    String_Stream(const char* data, int length); // read-only view

    bool owned_;
    Memory_Stream memory_; // the inner stream; not owned by the filter part
};

} // namespace kest
