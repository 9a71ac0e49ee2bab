// formatNumber: one number or vector by a display format. Everything is
// written into stack buffers and then copied to the caller's buffer, so the
// formatter never allocates.
#include "core/text/Format.h"

#include "core/text/DecimalText.h"
#include "core/units/Unit.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kest {
namespace {

constexpr int kMaxPrecision = 15;
constexpr int kDefaultPrecision = 5;
// The longest number text: "%+.15f" of the largest double is a sign, 309
// digits, "." and 15 decimals; every other conversion is shorter.
constexpr int kMaxNumberText = 1 + 309 + 1 + kMaxPrecision;
// The default form picks "i" for integral magnitudes in the int48 range.
constexpr double kInt48Min = -140737488355328.0;
constexpr double kInt48Max = 140737488355327.0;
// Integer conversions handle magnitudes below 2^63 only.
constexpr double kTwoTo63 = 9223372036854775808.0;

bool isConversion(char c)
{
    return c == 'E' || c == 'G' || c == 'X' || c == 'e' || c == 'f' || c == 'g' || c == 'i' || c == 'x';
}

bool isIntegerConversion(char c) { return c == 'i' || c == 'x' || c == 'X'; }

struct DisplayFormat {
    char letter = 'i';
    bool plus = false;
    int precision = 0; // 0: the printf default of the conversion
    bool trim = false;
    bool showUnit = true;
    const char* unit = nullptr; // the bracketed target unit, when one is given
    int unitLength = 0;
};

// The form used without a display format: integers as such, moderate
// magnitudes fixed, everything else with an exponent.
DisplayFormat defaultFormat(double m)
{
    DisplayFormat f;
    if (m == std::floor(m) && m >= kInt48Min && m <= kInt48Max)
        return f;
    const double a = std::fabs(m);
    f.letter = a > 0.001 && a < 1000 ? 'f' : 'e';
    f.precision = kDefaultPrecision;
    f.trim = true;
    return f;
}

// False when the text does not begin with a conversion letter.
bool parseDisplayFormat(const char* text, DisplayFormat& f)
{
    if (text == nullptr || !isConversion(*text))
        return false;
    f.letter = *text++;
    const bool integer = isIntegerConversion(f.letter);
    f.precision = integer ? 0 : kDefaultPrecision;
    f.trim = !integer;
    if (*text == '+') {
        f.plus = true;
        ++text;
    }
    if (*text == '.') {
        ++text;
        int p = 0;
        for (; *text >= '0' && *text <= '9'; ++text) {
            if (p <= kMaxPrecision) // stop counting once it is too large anyway
                p = p * 10 + (*text - '0');
        }
        f.precision = p < kMaxPrecision ? p : kMaxPrecision;
        if (*text == '!') {
            f.trim = false;
            ++text;
        }
    }
    if (*text == 'x') {
        f.showUnit = false;
        ++text;
    }
    if (*text == '[') {
        const char* close = std::strchr(text, ']');
        const int length = close != nullptr ? int(close - text) + 1 : int(std::strlen(text));
        if (length == 2) // "[]": no unit shown, nothing converted
            f.showUnit = false;
        else {
            f.unit = text;
            f.unitLength = length;
        }
    }
    return true;
}

// Removes trailing zeros after the decimal point, and the point when only
// zeros followed it. A text without a point is left alone.
int trimFixed(char* text, int n)
{
    if (n <= 0 || std::memchr(text, '.', size_t(n)) == nullptr)
        return n;
    while (n > 0 && text[n - 1] == '0')
        --n;
    if (n > 0 && text[n - 1] == '.')
        --n;
    return n;
}

// Removes the zeros directly before the exponent letter at index e, and the
// point when only zeros followed it.
int trimExponent(char* text, int n, int e)
{
    if (e <= 0 || e >= n || std::memchr(text, '.', size_t(e)) == nullptr)
        return n;
    int j = e;
    while (j > 0 && text[j - 1] == '0')
        --j;
    if (j > 0 && text[j - 1] == '.')
        --j;
    std::memmove(text + j, text + e, size_t(n - e));
    return n - (e - j);
}

int lastIndexOf(const char* text, int n, char c, int window)
{
    for (int i = n - 1; i >= 0 && i >= n - window; --i) {
        if (text[i] == c)
            return i;
    }
    return -1;
}

int trimNumber(char* text, int n, char letter)
{
    switch (letter) {
    case 'f':
        return trimFixed(text, n);
    case 'e':
    case 'E': {
        const int e = lastIndexOf(text, n, letter, n);
        return e < 0 ? n : trimExponent(text, n, e);
    }
    default: { // g, G: the exponent form when one of the last five is a letter
        int e = -1;
        for (int i = n - 1; i >= 0 && i >= n - 5 && e < 0; --i) {
            if (text[i] == 'e' || text[i] == 'E')
                e = i;
        }
        return e < 0 ? trimFixed(text, n) : trimExponent(text, n, e);
    }
    }
}

// printf "%[+][.p]e|E|f|g|G" of m, C locale.
int writeDouble(char* out, const DisplayFormat& f, double m)
{
    char* p = out;
    if (f.plus && !std::signbit(m))
        *p++ = '+';
    const int precision = f.precision > 0 ? f.precision : 6; // printf's default
    std::chars_format form = std::chars_format::general;
    if (f.letter == 'e' || f.letter == 'E')
        form = std::chars_format::scientific;
    else if (f.letter == 'f')
        form = std::chars_format::fixed;
    const auto r = std::to_chars(p, out + kMaxNumberText, m, form, precision);
    if (r.ec != std::errc()) // cannot happen: the buffer holds the longest text
        return int(p - out);
    if (f.letter == 'E' || f.letter == 'G') {
        for (char* c = p; c < r.ptr; ++c) {
            if (*c >= 'a' && *c <= 'z')
                *c = char(*c - 'a' + 'A');
        }
    }
    return int(r.ptr - out);
}

// printf "%[+][.p]lli|llx|llX" of v: at least p digits, zero-padded.
int writeInteger(char* out, const DisplayFormat& f, int64_t v)
{
    char digits[kMaxIntegerText + 1];
    const int end = int(sizeof digits);
    int first;
    if (f.letter == 'i') {
        first = formatUInt64(v < 0 ? 0u - uint64_t(v) : uint64_t(v), digits, end);
    } else { // "+" means nothing to an unsigned conversion
        const char* hex = f.letter == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        uint64_t u = uint64_t(v);
        first = end;
        do {
            digits[--first] = hex[u & 15];
            u >>= 4;
        } while (u != 0);
    }
    char* p = out;
    if (f.letter == 'i' && v < 0)
        *p++ = '-';
    else if (f.letter == 'i' && f.plus)
        *p++ = '+';
    for (int pad = f.precision - (end - first); pad > 0; --pad)
        *p++ = '0';
    std::memcpy(p, digits + first, size_t(end - first));
    return int(p + (end - first) - out);
}

// The magnitude and unit of a value that formatNumber shows; false for the
// kinds it does not.
bool numberOf(const Value& v, double& m, Unit& unit)
{
    if (v.isVector()) {
        m = v.vectorMagnitude();
        unit = v.vectorUnit();
        return true;
    }
    unit = Unit();
    if (v.isNumber()) {
        m = v.number();
        return true;
    }
    if (v.type() == Value::TypeBoolean) {
        m = v.toBool(false) ? 1.0 : 0.0;
        return true;
    }
    return false;
}

} // namespace

int formatNumber(const Value& value, char* out, int capacity, const char* displayFormat)
{
    double m;
    Unit unit;
    char text[kMaxNumberText + Unit::kMaxText + 1];
    int n = 0;
    if (numberOf(value, m, unit)) {
        DisplayFormat f;
        if (!parseDisplayFormat(displayFormat, f))
            f = defaultFormat(m);
        Unit target;
        if (f.unit != nullptr && Unit::parse(f.unit, f.unitLength, target)) {
            // A number has no unit and, like a vector without one, converts
            // to any unit unchanged.
            double converted = m;
            if (!value.isVector() || value.magnitudeIn(target, &converted)) {
                m = converted;
                unit = target;
            }
        }
        if (isIntegerConversion(f.letter) && !(std::fabs(m) < kTwoTo63)) {
            // Not finite or too large for a 64-bit integer: the default
            // double form rather than an undefined conversion.
            f.letter = 'e';
            f.precision = kDefaultPrecision;
            f.trim = true;
        }
        n = isIntegerConversion(f.letter) ? writeInteger(text, f, int64_t(m)) : writeDouble(text, f, m);
        if (f.trim && f.precision > 0)
            n = trimNumber(text, n, f.letter);
        if (f.showUnit && !unit.isEmpty())
            n += unit.format(text + n);
    }
    if (capacity > 0) {
        const int copied = n < capacity ? n : capacity - 1;
        std::memcpy(out, text, size_t(copied));
        out[copied] = '\0';
    }
    return n;
}

} // namespace kest
