/*
 * Stream keeps end-of-input, failed and marked as bits of state_ and builds typed reads and writes
 * of fixed-size values on the virtual read and write, copying the machine's raw bytes.
 * Filter_Stream forwards every call, state included, to an inner stream, which it deletes on
 * destruction only when it owns it.
 */
#include "core/io/Stream.h"

#include <bit>
#include <cstring>

namespace kest {

// The typed operations move the machine's bytes as they are; the stored
// forms are little-endian, so the machine has to be too.
static_assert(std::endian::native == std::endian::little, "typed stream values are little-endian");

bool Stream::isEof() const { return (state_ & StateEof) != 0; }
bool Stream::isFailed() const { return (state_ & StateFailed) != 0; }
// Good means neither eof nor failed; the marked bit plays no part.
bool Stream::isGood() const { return (state_ & (StateEof | StateFailed)) == 0; }
bool Stream::isMarked() const { return (state_ & StateMarked) != 0; }

// The marked bit is left as it is.
void Stream::clear()
{
    clearEof();
    clearFailed();
}

void Stream::clearEof() { state_ &= uint8_t(~StateEof); }
void Stream::clearFailed() { state_ &= uint8_t(~StateFailed); }
void Stream::setEof() { state_ |= StateEof; }
void Stream::setFailed() { state_ |= StateFailed; }
void Stream::setMarked() { state_ |= StateMarked; }

// -1 stands for an unknown remaining count; streams that know it override this.
int64_t Stream::remaining() const { return -1; }

// Read into a local first: a stream that delivers part of the bytes (even
// when asked for all) must not leave a half-written target.
template <typename T>
Stream& Stream::readValue(T& v)
{
    char bytes[sizeof(T)];
    // When fewer than sizeof(T) bytes come back, v keeps its prior value, so callers must check
    // the stream state before trusting it.
    if (read(bytes, int(sizeof(T)), true) == int(sizeof(T)))
        std::memcpy(&v, bytes, sizeof(T));
    return *this;
}

template <typename T>
Stream& Stream::writeValue(T v)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    // The returned count is ignored, so a short write is seen only through whatever state write
    // left behind.
    write(bytes, int(sizeof(T)), true);
    return *this;
}

Stream& Stream::operator>>(double& v) { return readValue(v); }
Stream& Stream::operator>>(float& v) { return readValue(v); }
Stream& Stream::operator>>(uint64_t& v) { return readValue(v); }
Stream& Stream::operator>>(int64_t& v) { return readValue(v); }
Stream& Stream::operator>>(uint32_t& v) { return readValue(v); }
Stream& Stream::operator>>(int32_t& v) { return readValue(v); }
Stream& Stream::operator>>(uint16_t& v) { return readValue(v); }
Stream& Stream::operator>>(int16_t& v) { return readValue(v); }
Stream& Stream::operator>>(char& v) { return readValue(v); }
Stream& Stream::operator>>(int8_t& v) { return readValue(v); }
Stream& Stream::operator>>(uint8_t& v) { return readValue(v); }

Stream& Stream::operator>>(bool& v)
{
    // A byte other than 0 or 1 is not a valid bool object: convert, never copy.
    uint8_t byte;
    // Example: a stored byte 2 reads as true.
    if (read(reinterpret_cast<char*>(&byte), 1, true) == 1)
        v = byte != 0;
    return *this;
}

void Stream::writeText(const char* text)
{
    // A null text writes nothing, and the terminating NUL is never written.
    if (text != nullptr)
        write(text, int(std::strlen(text)), true);
}

Stream& Stream::operator<<(double v) { return writeValue(v); }
Stream& Stream::operator<<(float v) { return writeValue(v); }
Stream& Stream::operator<<(uint64_t v) { return writeValue(v); }
Stream& Stream::operator<<(int64_t v) { return writeValue(v); }
Stream& Stream::operator<<(uint32_t v) { return writeValue(v); }
Stream& Stream::operator<<(int32_t v) { return writeValue(v); }
Stream& Stream::operator<<(uint16_t v) { return writeValue(v); }
Stream& Stream::operator<<(int16_t v) { return writeValue(v); }
Stream& Stream::operator<<(char v) { return writeValue(v); }
Stream& Stream::operator<<(int8_t v) { return writeValue(v); }
Stream& Stream::operator<<(uint8_t v) { return writeValue(v); }
// Stored as one byte, 0 or 1, the form the bool reader accepts.
Stream& Stream::operator<<(bool v) { return writeValue(uint8_t(v ? 1 : 0)); }

// With owns false the inner stream stays the caller's and must outlive this filter.
Filter_Stream::Filter_Stream(Stream* inner, bool owns) : inner_(inner), owns_(owns) {}

Filter_Stream::~Filter_Stream()
{
    if (owns_)
        delete inner_;
}

// A filter and its inner stream share one lock, since the filter holds none of its own.
void Filter_Stream::lock() { inner_->lock(); }
void Filter_Stream::unlock() { inner_->unlock(); }

bool Filter_Stream::isEof() const { return inner_->isEof(); }
bool Filter_Stream::isFailed() const { return inner_->isFailed(); }
bool Filter_Stream::isGood() const { return inner_->isGood(); }
bool Filter_Stream::isMarked() const { return inner_->isMarked(); }

// The filter has no state of its own: setting or clearing a flag here changes the inner stream, as
// seen by every filter over it.
void Filter_Stream::clearEof() { inner_->clearEof(); }
void Filter_Stream::clearFailed() { inner_->clearFailed(); }
void Filter_Stream::setEof() { inner_->setEof(); }
void Filter_Stream::setFailed() { inner_->setFailed(); }
void Filter_Stream::setMarked() { inner_->setMarked(); }

// Bytes pass through unchanged, with the inner stream's count returned as is.
int Filter_Stream::read(char* buffer, int length, bool all) { return inner_->read(buffer, length, all); }
int Filter_Stream::write(const char* data, int length, bool all) { return inner_->write(data, length, all); }
int64_t Filter_Stream::remaining() const { return inner_->remaining(); }

} // namespace kest
