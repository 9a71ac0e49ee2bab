#pragma once
// The library's byte streams. A stream keeps three sticky state flags and
// offers raw reads and writes plus typed ones. Typed values travel as their
// little-endian bytes (the byte order of every multi-byte field of the
// binary value form); typed reads ask for all of the value's bytes, so a
// short read leaves the target unchanged and sets end of input.
//
// Nothing here throws: failure shows only in the flags and in the byte
// counts of the raw operations. The flags describe the last operation of a
// memory-based stream (its raw operations clear them first), so a reader
// tests isGood() after every field rather than after a chain of reads.

#include "core/io/Synchronized.h"

#include <cstdint>

namespace kest {

class Stream : public Synchronized
{
public:
    enum StateBit : uint8_t {
        StateEof = 1,    // bit 0: end of input (or no room left)
        StateFailed = 2, // bit 1: the stream refused the operation
        StateMarked = 4, // bit 2: set only by an adapter that wants it
    };

    Stream() = default;
    ~Stream() override = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    virtual bool isEof() const;
    virtual bool isFailed() const;
    virtual bool isGood() const;
    virtual bool isMarked() const;

    // Typed reads: all bytes or nothing.
    virtual Stream& operator>>(double& v);
    virtual Stream& operator>>(float& v);
    virtual Stream& operator>>(uint64_t& v);
    virtual Stream& operator>>(int64_t& v);
    virtual Stream& operator>>(uint32_t& v);
    virtual Stream& operator>>(int32_t& v);
    virtual Stream& operator>>(uint16_t& v);
    virtual Stream& operator>>(int16_t& v);
    virtual Stream& operator>>(char& v);
    virtual Stream& operator>>(int8_t& v);
    virtual Stream& operator>>(uint8_t& v);
    virtual Stream& operator>>(bool& v); // one byte, non-zero is true

    // Writes the text's strlen bytes (no terminator); null writes nothing.
    virtual void writeText(const char* text);

    // Typed writes: the value's bytes, all of them.
    virtual Stream& operator<<(double v);
    virtual Stream& operator<<(float v);
    virtual Stream& operator<<(uint64_t v);
    virtual Stream& operator<<(int64_t v);
    virtual Stream& operator<<(uint32_t v);
    virtual Stream& operator<<(int32_t v);
    virtual Stream& operator<<(uint16_t v);
    virtual Stream& operator<<(int16_t v);
    virtual Stream& operator<<(char v);
    virtual Stream& operator<<(int8_t v);
    virtual Stream& operator<<(uint8_t v);
    virtual Stream& operator<<(bool v); // one byte, 0 or 1

    // Text through writeText. Without it a string literal would pick the
    // bool overload.
    Stream& operator<<(const char* text)
    {
        writeText(text);
        return *this;
    }

    virtual void clear(); // end of input and failed, through the two below
    virtual void clearEof();
    virtual void clearFailed();
    virtual void setEof();
    virtual void setFailed();
    virtual void setMarked();

    // Raw transfer of up to length bytes; with all, either every byte or
    // none. Returns the number of bytes moved.
    virtual int read(char* buffer, int length, bool all) = 0;
    virtual int write(const char* data, int length, bool all) = 0;

    // The number of bytes that reads can still deliver, or -1 when the
    // stream cannot tell. Readers of length-prefixed records use it to
    // refuse a length that cannot be there before they allocate for it.
    virtual int64_t remaining() const;

private:
    template <typename T>
    Stream& readValue(T& v);
    template <typename T>
    Stream& writeValue(T v);

    uint8_t state_ = 0;
};

// A stream over another one: lock, unlock, the flags and the raw transfer go
// to the inner stream; the typed operations are the base ones and so end in
// the inner stream's raw transfer.
class Filter_Stream : public Stream
{
public:
    // inner must not be null. With owns, the filter deletes the inner
    // stream with itself.
    Filter_Stream(Stream* inner, bool owns);
    ~Filter_Stream() override;

    void lock() override;
    void unlock() override;

    bool isEof() const override;
    bool isFailed() const override;
    bool isGood() const override;
    bool isMarked() const override;

    void clearEof() override;
    void clearFailed() override;
    void setEof() override;
    void setFailed() override;
    void setMarked() override;

    int read(char* buffer, int length, bool all) override;
    int write(const char* data, int length, bool all) override;
    int64_t remaining() const override;

protected:
    Stream* inner() const { return inner_; }

private:
    Stream* inner_;
    bool owns_;
};

} // namespace kest
