#include "core/io/Text_Stream.h"

#include <charconv>

namespace kest {
namespace {

// std::to_chars never consults a locale; with a precision and the general
// format it gives exactly the C locale's "%.*g".
constexpr int kDoublePrecision = 6;
constexpr int kNumberBuffer = 24; // "-1.79769e+308" and any 64-bit integer fit

} // namespace

Text_Stream::Text_Stream(Stream* inner, bool owns) : Filter_Stream(inner, owns) {}

Stream& Text_Stream::operator<<(double v)
{
    char text[kNumberBuffer];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, kDoublePrecision);
    write(text, int(r.ptr - text), true);
    return *this;
}

Stream& Text_Stream::operator<<(float v)
{
    // printf promotes a float to double; so does this.
    return *this << double(v);
}

Stream& Text_Stream::operator<<(uint64_t v)
{
    char text[kNumberBuffer];
    const auto r = std::to_chars(text, text + sizeof text, v);
    write(text, int(r.ptr - text), true);
    return *this;
}

Stream& Text_Stream::operator<<(int64_t v)
{
    char text[kNumberBuffer];
    const auto r = std::to_chars(text, text + sizeof text, v);
    write(text, int(r.ptr - text), true);
    return *this;
}

Stream& Text_Stream::operator<<(uint32_t v) { return *this << uint64_t(v); }
Stream& Text_Stream::operator<<(int32_t v) { return *this << int64_t(v); }
Stream& Text_Stream::operator<<(uint16_t v) { return *this << uint64_t(v); }
Stream& Text_Stream::operator<<(int16_t v) { return *this << int64_t(v); }

Stream& Text_Stream::operator<<(char v)
{
    write(&v, 1, true);
    return *this;
}

Stream& Text_Stream::operator<<(int8_t v) { return *this << char(v); }
Stream& Text_Stream::operator<<(uint8_t v) { return *this << char(v); }

Stream& Text_Stream::operator<<(bool v)
{
    writeText(v ? "true" : "false");
    return *this;
}

Text_Stream& Text_Stream::endl()
{
    write("\r\n", 2, true);
    return *this;
}

} // namespace kest
