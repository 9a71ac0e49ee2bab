#include "charts/AxisTicks.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// A tick closer to zero than this part of the interval is zero: what is left
// of rounding (-5.551115e-17 where 0 belongs).
constexpr double kZeroSnap = 1e-9;
// A tick this part of the interval, or two roundings of the range's ends,
// outside the range still counts as in it; never more than a tenth of the
// interval.
constexpr double kEdgeSlack = 1e-9;
constexpr double kRoundingSlack = 2.0 * std::numeric_limits<double>::epsilon();
constexpr double kMostSlack = 0.1;
constexpr int kMaxTicks = 500;
// Beyond these an integer conversion cannot hold the value.
constexpr double kLongLongLimit = 9223372036854775808.0;
constexpr double kUnsignedLongLongLimit = 18446744073709551616.0;

bool oneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One printf conversion with the literal text around it.
struct LabelSpec {
    QByteArray prefix; // as written: "%%" stands for "%"
    QByteArray flags;
    QByteArray width;
    int precision = -1; // -1 when none is given
    char conversion = 0;
    QByteArray suffix;

    bool isInteger() const { return oneOf(conversion, "diouxX"); }
};

// The format's single conversion for one double; conversion 0 when it has
// none, more than one, a width or precision taken from the arguments, or
// one that prints no number.
LabelSpec parseSpec(const QByteArray& format)
{
    LabelSpec spec;
    qsizetype start = -1;
    qsizetype end = -1;
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        if (i + 1 < n && format[i + 1] == '%') {
            i += 2;
            continue;
        }
        if (start >= 0)
            return {};
        start = i++;
        while (i < n && oneOf(format[i], "-+ #0"))
            spec.flags += format[i++];
        while (i < n && isDigit(format[i]))
            spec.width += format[i++];
        if (spec.width.size() > 2)
            return {};
        if (i < n && format[i] == '.') {
            ++i;
            spec.precision = 0;
            while (i < n && isDigit(format[i]))
                spec.precision = std::min(99, spec.precision * 10 + (format[i++] - '0'));
        }
        while (i < n && oneOf(format[i], "hlLqjzt"))
            ++i;
        if (i >= n || !oneOf(format[i], "diouxXfFeEgGaA"))
            return {};
        spec.conversion = format[i++];
        end = i;
    }
    if (start < 0)
        return {};
    spec.prefix = format.left(start);
    spec.suffix = format.mid(end);
    return spec;
}

LabelSpec fallbackSpec() { return parseSpec(QByteArray(kFallbackLabelFormat)); }

LabelSpec specOf(const QString& format)
{
    const LabelSpec spec = parseSpec(format.toUtf8());
    return spec.conversion != 0 ? spec : fallbackSpec();
}

QByteArray literal(QByteArray text) { return text.replace("%%", "%"); }

template <typename T>
QByteArray printed(const QByteArray& format, T value)
{
    const int size = std::snprintf(nullptr, 0, format.constData(), value);
    if (size < 0)
        return {};
    QByteArray out(size, '\0'); // keeps room for the terminating zero
    std::snprintf(out.data(), size_t(size) + 1, format.constData(), value);
    return out;
}

QByteArray conversionFormat(const LabelSpec& spec, const char* length)
{
    QByteArray f = '%' + spec.flags + spec.width;
    if (spec.precision >= 0)
        f += '.' + QByteArray::number(spec.precision);
    return f + length + spec.conversion;
}

QString floatingLabel(double value, const LabelSpec& spec)
{
    return QString::fromUtf8(literal(spec.prefix) + printed(conversionFormat(spec, ""), value) + literal(spec.suffix));
}

// A whole number; a negative one printed in an unsigned conversion gets a
// minus sign in front of its digits, or in front of a "0x" written before
// them, never the bit pattern of its two's complement.
QString integerLabel(double value, LabelSpec spec)
{
    const double whole = std::nearbyint(value);
    const double magnitude = std::fabs(whole);
    const bool isSigned = spec.conversion == 'd' || spec.conversion == 'i';
    if (!(magnitude < (isSigned ? kLongLongLimit : kUnsignedLongLongLimit))) {
        // Beyond what the conversion holds: the decimal value, without a
        // "0x" written before it that would call it hexadecimal, and without
        // the "#" that would keep the zeros of the decimals.
        if ((spec.conversion == 'x' || spec.conversion == 'X') &&
            (spec.prefix.endsWith("0x") || spec.prefix.endsWith("0X")))
            spec.prefix.chop(2);
        spec.flags.replace("#", "");
        spec.conversion = 'g';
        spec.precision = 7;
        return floatingLabel(whole, spec);
    }
    // "#" means something only to o, x and X.
    if (isSigned || spec.conversion == 'u')
        spec.flags.replace("#", "");
    QByteArray prefix = literal(spec.prefix);
    const QByteArray suffix = literal(spec.suffix);
    if (isSigned)
        return QString::fromUtf8(prefix + printed(conversionFormat(spec, "ll"), static_cast<long long>(whole)) +
                                 suffix);
    QByteArray digits = printed(conversionFormat(spec, "ll"), static_cast<unsigned long long>(magnitude));
    if (whole < 0) {
        qsizetype padding = 0;
        while (padding < digits.size() && digits[padding] == ' ')
            ++padding;
        if (padding > 0)
            digits[padding - 1] = '-';
        else if (prefix.endsWith("0x") || prefix.endsWith("0X"))
            prefix.insert(prefix.size() - 2, '-');
        else
            digits.prepend('-');
    }
    return QString::fromUtf8(prefix + digits + suffix);
}

QString label(double value, const LabelSpec& spec)
{
    return spec.isInteger() ? integerLabel(value, spec) : floatingLabel(value, spec);
}

QStringList labelsOf(const QList<double>& values, const LabelSpec& spec)
{
    QStringList out;
    out.reserve(values.size());
    for (double v : values)
        out << label(v, spec);
    return out;
}

bool neighboursDiffer(const QStringList& labels)
{
    for (qsizetype i = 1; i < labels.size(); ++i)
        if (labels[i] == labels[i - 1])
            return false;
    return true;
}

// The format as given, then with one more digit at a time: up to the 17
// significant digits that tell any two doubles apart, or for a fixed
// format up to 30 decimals, then in exponent form.
QList<LabelSpec> widenings(const LabelSpec& spec)
{
    QList<LabelSpec> out{spec};
    if (spec.isInteger())
        return out;
    const char c = spec.conversion;
    const bool fixed = c == 'f' || c == 'F';
    const int given = spec.precision >= 0 ? spec.precision : 6;
    const int most = fixed ? 30 : c == 'a' || c == 'A' ? 13 : c == 'e' || c == 'E' ? 16 : 17;
    for (int p = given + 1; p <= most; ++p) {
        LabelSpec wider = spec;
        wider.precision = p;
        out << wider;
    }
    if (fixed) {
        for (int p = 1; p <= 16; ++p) {
            LabelSpec exponent = spec;
            exponent.conversion = c == 'f' ? 'e' : 'E';
            exponent.precision = p;
            out << exponent;
        }
    }
    return out;
}

// Labels for the ascending values; where no widening tells two neighbours
// apart (values that the format cannot tell apart at all), the later of
// them goes.
AxisTicks labelled(QList<double> values, const QString& format)
{
    QStringList labels;
    for (const LabelSpec& spec : widenings(specOf(format))) {
        labels = labelsOf(values, spec);
        if (neighboursDiffer(labels))
            return {values, labels};
    }
    AxisTicks out;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!out.labels.isEmpty() && labels[i] == out.labels.last())
            continue;
        out.values << values[i];
        out.labels << labels[i];
    }
    return out;
}

} // namespace

bool isIntegerLabelFormat(const QString& format) { return specOf(format).isInteger(); }

AxisTicks valueAxisTicks(double min, double max, double interval, double anchor, const QString& format)
{
    if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(anchor) || !std::isfinite(interval) ||
        !(interval > 0) || !(max > min))
        return {};
    // The candidates run one interval beyond each end; a tick counts as in
    // the range up to a rounding of the ends.
    const double first = std::floor((min - anchor) / interval) - 1.0;
    const double last = std::ceil((max - anchor) / interval) + 1.0;
    if (!(last - first < kMaxTicks))
        return {};
    const double slack = std::min(interval * kEdgeSlack + std::max(std::fabs(min), std::fabs(max)) * kRoundingSlack,
                                  interval * kMostSlack);
    // An integer label belongs to whole numbers only.
    const bool whole = isIntegerLabelFormat(format);
    QList<double> values;
    for (int i = 0; first + i <= last; ++i) {
        double v = anchor + (first + i) * interval;
        if (v < min - slack || v > max + slack)
            continue;
        if (std::fabs(v) < interval * kZeroSnap)
            v = 0.0;
        if (whole && std::fabs(v - std::nearbyint(v)) > slack)
            continue;
        // Far from zero neighbouring ticks may round to one double.
        if (values.isEmpty() || v > values.last())
            values << v;
    }
    return labelled(values, format);
}

AxisTicks logAxisTicks(double min, double max, const QString& format)
{
    if (!(min > 0) || !std::isfinite(min) || !std::isfinite(max) || max < min)
        return {};
    const double first = std::ceil(std::log10(min) - kEdgeSlack);
    const double last = std::floor(std::log10(max) + kEdgeSlack);
    if (!(last - first < kMaxTicks))
        return {};
    QList<double> values;
    for (int i = 0; first + i <= last; ++i)
        values << std::pow(10.0, first + i);
    return labelled(values, format);
}
