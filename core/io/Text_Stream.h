#pragma once
// A filter that writes numbers as text. Reads stay the binary ones of Stream.
// The texts never depend on the process locale: 0.1 is "0.1" even when
// LC_NUMERIC asks for a decimal comma, because value texts are data.

#include "core/io/Stream.h"

namespace kest {

class Text_Stream : public Filter_Stream
{
public:
    Text_Stream(Stream* inner, bool owns);

    using Stream::operator<<; // keeps the text overload visible

    Stream& operator<<(double v) override;   // "%.6g" in the C locale
    Stream& operator<<(float v) override;    // as the double
    Stream& operator<<(uint64_t v) override; // decimal digits
    Stream& operator<<(int64_t v) override;  // "-" before a negative number
    Stream& operator<<(uint32_t v) override;
    Stream& operator<<(int32_t v) override;
    Stream& operator<<(uint16_t v) override;
    Stream& operator<<(int16_t v) override;
    Stream& operator<<(char v) override;    // the byte itself
    Stream& operator<<(int8_t v) override;  // the byte itself
    Stream& operator<<(uint8_t v) override; // the byte itself
    Stream& operator<<(bool v) override;    // "true" or "false"

    // The line end of the library's text files: CR LF.
    virtual Text_Stream& endl();
};

} // namespace kest
