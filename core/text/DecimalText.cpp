// Integer and double texts for the value text forms and the formatters.
#include "core/text/DecimalText.h"

#include <charconv>
#include <cstring>

namespace kest {
namespace {

// The hundred two-digit pairs "00" .. "99", back to back.
constexpr char kDigitPairs[201] = "00010203040506070809"
                                  "10111213141516171819"
                                  "20212223242526272829"
                                  "30313233343536373839"
                                  "40414243444546474849"
                                  "50515253545556575859"
                                  "60616263646566676869"
                                  "70717273747576777879"
                                  "80818283848586878889"
                                  "90919293949596979899";

// A double has at most 767 significant decimal digits, so "%.*g" gives the
// same text for every precision from here on; clamping keeps the scratch
// buffer on the stack.
constexpr int kMaxUsefulPrecision = 800;
// Sign, the digits, ".", four leading zeros of a fixed text or "e-324".
constexpr int kMaxDoubleText = kMaxUsefulPrecision + 16;

} // namespace

int formatUInt32(uint32_t value, char* buffer, int end)
{
    int i = end;
    while (value > 99) {
        const uint32_t pair = (value % 100) * 2;
        value /= 100;
        buffer[--i] = kDigitPairs[pair + 1];
        buffer[--i] = kDigitPairs[pair];
    }
    if (value > 9) {
        buffer[--i] = kDigitPairs[value * 2 + 1];
        buffer[--i] = kDigitPairs[value * 2];
    } else {
        buffer[--i] = char('0' + value);
    }
    return i;
}

int formatUInt64(uint64_t value, char* buffer, int end)
{
    int i = end;
    while (value > UINT32_MAX) {
        const uint32_t pair = uint32_t(value % 100) * 2;
        value /= 100;
        buffer[--i] = kDigitPairs[pair + 1];
        buffer[--i] = kDigitPairs[pair];
    }
    return formatUInt32(uint32_t(value), buffer, i);
}

int formatInt32(int32_t value, char* buffer, int end)
{
    // The magnitude as unsigned: negating INT32_MIN as a signed number
    // would overflow.
    const uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    int i = formatUInt32(magnitude, buffer, end);
    if (value < 0)
        buffer[--i] = '-';
    return i;
}

int formatInt64(int64_t value, char* buffer, int end)
{
    const uint64_t magnitude = value < 0 ? 0u - uint64_t(value) : uint64_t(value);
    int i = formatUInt64(magnitude, buffer, end);
    if (value < 0)
        buffer[--i] = '-';
    return i;
}

int formatDouble(double x, char* buffer, int size, int precision)
{
    if (precision < 0)
        precision = 6;
    else if (precision > kMaxUsefulPrecision)
        precision = kMaxUsefulPrecision;
    // std::to_chars with a precision is defined as printf in the C locale.
    char text[kMaxDoubleText];
    const auto r = std::to_chars(text, text + sizeof text, x, std::chars_format::general, precision);
    const int length = int(r.ptr - text);
    if (size > 0) {
        const int n = length < size ? length : size - 1;
        std::memcpy(buffer, text, size_t(n));
        buffer[n] = '\0';
    }
    return length;
}

} // namespace kest
