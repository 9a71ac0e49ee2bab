#include "app/Theme.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct ThemeFont {
    QFont font;
    QFontMetricsF metrics;
};

ThemeFont makeFont(const char* family, int pointSize, QFont::Weight weight,
                   QFont::Capitalization caps = QFont::MixedCase, bool underline = false)
{
    QFont f(QString::fromLatin1(family), pointSize, weight);
    f.setCapitalization(caps);
    f.setUnderline(underline);
    return ThemeFont{f, QFontMetricsF(f)};
}

// One function-local static per font: made on the first read (after the
// application object exists), never before, and kept until exit.
const ThemeFont& pt9()
{
    static const ThemeFont f = makeFont("Segoe UI", 9, QFont::Normal);
    return f;
}
const ThemeFont& bold()
{
    static const ThemeFont f = makeFont("Segoe UI", 9, QFont::Bold);
    return f;
}
const ThemeFont& pt6()
{
    static const ThemeFont f = makeFont("Segoe UI", 6, QFont::Normal);
    return f;
}
const ThemeFont& mono()
{
    static const ThemeFont f = makeFont("Courier New", 9, QFont::Normal);
    return f;
}
const ThemeFont& title()
{
    static const ThemeFont f = makeFont("Segoe UI", 28, QFont::Normal);
    return f;
}
const ThemeFont& h1()
{
    static const ThemeFont f = makeFont("Segoe UI", 20, QFont::Thin);
    return f;
}
const ThemeFont& h2()
{
    static const ThemeFont f = makeFont("Segoe UI", 14, QFont::Light);
    return f;
}
const ThemeFont& h3()
{
    static const ThemeFont f = makeFont("Segoe UI", 11, QFont::Normal);
    return f;
}
const ThemeFont& h3Caps()
{
    static const ThemeFont f = makeFont("Segoe UI", 11, QFont::Normal, QFont::AllUppercase);
    return f;
}
const ThemeFont& h3U()
{
    static const ThemeFont f = makeFont("Segoe UI", 11, QFont::Normal, QFont::MixedCase, true);
    return f;
}

// The font height em() uses while a test sets one; 0 for the font's own.
double emFontHeightForTesting = 0.0;

bool isFloatConversion(char c) { return c == 'e' || c == 'E' || c == 'f' || c == 'F' || c == 'g' || c == 'G'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A format fit for one double: literal text and "%%" around exactly one
// conversion of flags, width and precision and one of e E f F g G. Width and
// precision take at most three digits each, so that no format can make
// snprintf pad or compute far beyond the 31 characters that are kept.
bool isSingleDoubleFormat(const QByteArray& fmt)
{
    int conversions = 0;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%')
            continue;
        ++i;
        if (i < fmt.size() && fmt[i] == '%')
            continue;
        while (i < fmt.size() && (fmt[i] == '-' || fmt[i] == '+' || fmt[i] == ' ' || fmt[i] == '#' || fmt[i] == '0'))
            ++i;
        int digits = 0;
        while (i < fmt.size() && isDigit(fmt[i])) {
            ++i;
            ++digits;
        }
        if (digits > 3)
            return false;
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            digits = 0;
            while (i < fmt.size() && isDigit(fmt[i])) {
                ++i;
                ++digits;
            }
            if (digits > 3)
                return false;
        }
        if (i >= fmt.size() || !isFloatConversion(fmt[i]))
            return false;
        ++conversions;
    }
    return conversions == 1;
}

// Walks a display format (Latin-1) and writes its printf form. Units in
// brackets are dropped when unitless is set, else copied as literal text.
QString kclToPrintf(const QString& format, bool unitless)
{
    const QByteArray in = format.toLatin1();
    const qsizetype n = in.size();
    QByteArray out;
    out.reserve(n + 8);
    qsizetype i = 0;
    while (i < n) {
        const char c = in[i];
        if (c == '[' && unitless) {
            const qsizetype close = in.indexOf(']', i + 1);
            i = close < 0 ? n : close + 1;
            continue;
        }
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= n)
            break; // a trailing "%" is dropped
        const char conv = in[i + 1];
        i += 2;
        switch (conv) {
        case '*':
            out += "%.7g";
            break;
        case 'b':
        case 'B':
            out += "%i";
            break;
        case 's':
            out += "%%s";
            break;
        case 'E':
        case 'G':
        case 'e':
        case 'f':
        case 'g':
        case 'X':
        case 'i':
        case 'x': {
            const bool integer = conv == 'X' || conv == 'i' || conv == 'x';
            int precision = integer ? 0 : 5;
            bool plus = false;
            if (i < n && in[i] == '+') {
                plus = true;
                ++i;
            }
            if (i < n && in[i] == '.') {
                ++i;
                precision = 0;
                while (i < n && isDigit(in[i])) {
                    precision = std::min(99, precision * 10 + (in[i] - '0'));
                    ++i;
                }
                if (i < n && in[i] == '!')
                    ++i;
            }
            if (i < n && in[i] == 'x')
                ++i;
            out += '%';
            if (plus)
                out += '+';
            if (precision > 0) {
                if (conv == 'X' || conv == 'x')
                    out += '0';
                out += '.';
                out += QByteArray::number(precision);
            }
            if (integer)
                out += "ll";
            out += conv;
            break;
        }
        default:
            out += '%';
            out += conv;
            break;
        }
    }
    return QString::fromLatin1(out);
}

} // namespace

Theme::Theme(QObject* parent) : QObject(parent) {}

QFont Theme::font() { return pt9().font; }
double Theme::fontHeight() { return pt9().metrics.height(); }
QFont Theme::boldFont() { return bold().font; }
double Theme::boldFontHeight() { return bold().metrics.height(); }
QFont Theme::pt6Font() { return pt6().font; }
double Theme::pt6FontHeight() { return pt6().metrics.height(); }
QFont Theme::pt9Font() { return pt9().font; }
double Theme::pt9FontHeight() { return pt9().metrics.height(); }
QFont Theme::monoFont() { return mono().font; }
double Theme::monoFontHeight() { return mono().metrics.height(); }
double Theme::monoFontAvgCharWidth() { return mono().metrics.averageCharWidth(); }
QFont Theme::titleFont() { return title().font; }
double Theme::titleFontHeight() { return title().metrics.height(); }
QFont Theme::H1Font() { return h1().font; }
double Theme::H1FontHeight() { return h1().metrics.height(); }
QFont Theme::H2Font() { return h2().font; }
double Theme::H2FontHeight() { return h2().metrics.height(); }
QFont Theme::H3Font() { return h3().font; }
double Theme::H3FontHeight() { return h3().metrics.height(); }
QFont Theme::H3CapsFont() { return h3Caps().font; }
double Theme::H3CapsFontHeight() { return h3Caps().metrics.height(); }
QFont Theme::H3UFont() { return h3U().font; }
double Theme::H3UFontHeight() { return h3U().metrics.height(); }

QString Theme::displayFormatKclToPrintf(const QString& format) { return kclToPrintf(format, false); }

QString Theme::displayFormatKclToPrintfUnitless(const QString& format) { return kclToPrintf(format, true); }

double Theme::em(double scale)
{
    const double height = emFontHeightForTesting > 0 ? emFontHeightForTesting : pt9FontHeight();
    return std::round(height * scale);
}

void Theme::setEmFontHeightForTesting(double height) { emFontHeightForTesting = height > 0 ? height : 0.0; }

QString Theme::numberFormat(double num, const QString& format)
{
    const QByteArray fmt = format.toLatin1();
    if (!isSingleDoubleFormat(fmt))
        return QString();
    char buf[32];
    const int written = std::snprintf(buf, sizeof buf, fmt.constData(), num);
    if (written < 0)
        return QString();
    return QString::fromLatin1(buf, std::min<qsizetype>(written, sizeof buf - 1));
}
