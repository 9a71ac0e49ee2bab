// Number text: the reader behind every number literal and typed number.
// It reads in the C locale whatever the process locale says (a GUI process
// takes LC_NUMERIC from its environment, and a German one would stop at the
// decimal point).
#include "core/value/Value.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace kest {
namespace {

// 62 bytes is the longest number text; longer ones are no number.
constexpr int kMaxParsedText = 62;

locale_t cLocale()
{
    // Made once and never freed: every thread may read with it.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// An integral value as the narrowest integer word (-0 becomes 0); anything
// else, infinities included, as a plain double.
Value numberValue(double d)
{
    constexpr double kInt48Min = -140737488355328.0;
    constexpr double kInt48Max = 140737488355327.0;
    if (d == std::floor(d) && d >= kInt48Min && d <= kInt48Max)
        return Value::fromInteger(int64_t(d));
    return Value::fromDouble(d);
}

} // namespace

Value Value::parseNumber(const char* text, int length)
{
    if (text == nullptr)
        return Value();
    if (length <= 0)
        length = int(strnlen(text, kMaxParsedText + 1));
    if (length == 0 || length > kMaxParsedText)
        return Value();
    char buffer[kMaxParsedText + 1];
    std::memcpy(buffer, text, size_t(length));
    buffer[length] = '\0';

    const locale_t c = cLocale();
    if (c == locale_t(0))
        return Value();
    char* end = nullptr;
    const double d = strtod_l(buffer, &end, c);
    if (end == buffer || std::isnan(d))
        return Value();

    // A unit only when the rest is one bracketed text to the very end;
    // any other rest is ignored.
    const int rest = int(end - buffer);
    if (rest < length && *end == '[' && buffer[length - 1] == ']') {
        Unit unit;
        if (!Unit::parse(end, length - rest, unit))
            return Value();
        if (!unit.isEmpty())
            return makeVector(d, unit);
    }
    return numberValue(d);
}

} // namespace kest
