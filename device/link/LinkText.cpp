/*
 * Converts between protocol text and values without locale-dependent C functions: hexadecimal
 * digits for the sequence and check fields, decimal integers and doubles read from replies and
 * written into requests, and the comma-led items of list replies. The readers take [begin, end)
 * ranges so they can work inside a frame that is not zero-terminated; their single-pointer forms
 * measure with strlen and read a null text as 0.
 */
#include "device/link/LinkText.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

int linkHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int linkHexByte(char high, char low)
{
    const int h = linkHexValue(high);
    const int l = linkHexValue(low);
    // Example: '3' and 'F' give 3*16+15 = 63; a 'g' in either place gives -1.
    return h < 0 || l < 0 ? -1 : h * 16 + l;
}

void writeLinkHex(char* out, uint8_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    out[0] = digits[value >> 4];
    out[1] = digits[value & 0x0F];
}

int readLinkInt(const char* begin, const char* end)
{
    const char* p = begin;
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    long long value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Clamping at INT_MAX + 1 rather than INT_MAX lets a negative text reach INT_MIN exactly:
        // "-2147483648" reads as INT_MIN, "99999999999" as INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1; // keeps saturating, never overflows
    }
    if (negative)
        return static_cast<int>(-value < INT_MIN ? INT_MIN : -value);
    return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

int readLinkInt(const char* text) { return text ? readLinkInt(text, text + std::strlen(text)) : 0; }

double readLinkNumber(const char* begin, const char* end)
{
    // std::from_chars takes no leading "+" or blank; this check also turns away every other
    // leading byte, so "+1" and " 1" read as 0.
    if (begin >= end || !(*begin == '-' || (*begin >= '0' && *begin <= '9')))
        return 0;
    double value = 0;
    const auto [stop, ec] = std::from_chars(begin, end, value);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the double range: infinity, or zero for a negative exponent.
        const char* e = begin;
        while (e < stop && *e != 'e' && *e != 'E')
            ++e;
        // Example: "1e999" gives HUGE_VAL and "-1e-999" gives -0.0.
        const bool tiny = e + 1 < stop && e[1] == '-';
        const double magnitude = tiny ? 0.0 : HUGE_VAL;
        return *begin == '-' ? -magnitude : magnitude;
    }
    return ec == std::errc() ? value : 0;
}

double readLinkNumber(const char* text) { return text ? readLinkNumber(text, text + std::strlen(text)) : 0; }

void formatLinkInt(char (&out)[kLinkNumberTextSize], int value)
{
    // The last byte is kept for the zero; an int needs at most 11 characters.
    const auto result = std::to_chars(out, out + kLinkNumberTextSize - 1, value);
    *result.ptr = '\0';
}

void formatLinkNumber(char (&out)[kLinkNumberTextSize], double value)
{
    // The "%.15g" form, whatever the process locale says about decimals.
    const auto result = std::to_chars(out, out + kLinkNumberTextSize - 1, value, std::chars_format::general, 15);
    *result.ptr = '\0';
}

// A null or empty reply yields no items; otherwise the leading "," is skipped.
LinkItems::LinkItems(const char* reply) : pos(reply), stop(reply), done(true)
{
    if (reply && *reply) {
        pos = reply + 1;
        stop = reply + std::strlen(reply);
        done = false;
    }
}

bool LinkItems::next(const char*& begin, const char*& end)
{
    if (done)
        return false;
    begin = pos;
    const void* comma = std::memchr(pos, ',', static_cast<size_t>(stop - pos));
    end = comma ? static_cast<const char*>(comma) : stop;
    // Example: ",a,,b" yields "a", "" and "b"; a lone "," yields one empty item, matching
    // countLinkCommas.
    if (comma)
        pos = end + 1;
    else
        done = true;
    return true;
}

size_t countLinkCommas(const char* text)
{
    size_t count = 0;
    // A null text counts 0.
    for (const char* p = text; p && *p; ++p)
        count += *p == ',';
    return count;
}
