// Command templates and reply patterns of the chip-scale clocks: "%...%"
// fields name a value (the one written, or a parameter by its header) and
// may scale it by a decimal factor, optionally rounding to an integer.

#include "device/families/NimbInterface.h"
#include "device/families/NimbParameter.h"

#include <cmath>

namespace {

// A field's text split into name and scaling.
struct Field {
    QString name;
    bool scaled = false;  // an operator was given
    bool divide = false;  // "/" rather than "*"
    bool integer = false; // "i" after the factor
    bool factorRead = false;
    double factor = 1.0; // 1 when it does not read as a number
};

Field parseField(const QString& text)
{
    Field field;
    const qsizetype star = text.indexOf(QLatin1Char('*'));
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (star < 0 && slash < 0) {
        field.name = text;
        return field;
    }
    const qsizetype at = std::max(star, slash);
    field.scaled = true;
    field.divide = text.at(at) == QLatin1Char('/');
    field.name = text.left(at);
    QString factorText = text.mid(at + 1);
    if (text.endsWith(QLatin1Char('i')) && at != text.size() - 1) {
        field.integer = true;
        factorText.chop(1);
    }
    bool ok = false;
    const double factor = factorText.toDouble(&ok);
    if (ok && std::isfinite(factor)) {
        field.factor = factor;
        field.factorRead = true;
    }
    return field;
}

// The number scaled by the field, with 6 decimals unless whole or
// rounded; the text unchanged when it is no number.
QString scaled(const QString& text, const Field& field)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return text;
    const double result = field.divide ? number / field.factor : number * field.factor;
    if (!std::isfinite(result))
        return text;
    if (field.integer || result == std::trunc(result))
        return QString::number(std::llround(result));
    return QString::number(result, 'f', 6);
}

bool isNumberLetter(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// The number at the reply's position: a sign, then digits and hex letters,
// at most one "." not first; letters end it after the ".".
QString scanNumber(const QString& reply, qsizetype& r)
{
    const qsizetype start = r;
    bool dot = false;
    if (r < reply.size() && (reply.at(r) == QLatin1Char('+') || reply.at(r) == QLatin1Char('-')))
        ++r;
    while (r < reply.size()) {
        const QChar c = reply.at(r);
        if (c == QLatin1Char('.') && !dot && r > start) {
            dot = true;
        } else if (c.isDigit() && c.unicode() < 0x80) {
        } else if (!dot && isNumberLetter(c)) {
        } else {
            break;
        }
        ++r;
    }
    return reply.mid(start, r - start);
}

} // namespace

QByteArray NimbInterface::expandTemplate(const QByteArray& pattern, const QByteArray& value) const
{
    QByteArray out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const char c = pattern.at(i);
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        const qsizetype close = pattern.indexOf('%', i + 1);
        if (close < 0)
            break; // a field left open is dropped
        const Field field = parseField(QString::fromUtf8(pattern.mid(i + 1, close - i - 1)));
        i = close + 1;
        QByteArray substitution;
        if (field.name == QLatin1String("=")) {
            substitution = value;
        } else if (!field.name.isEmpty()) {
            const NimbParameter* parameter = parameterByHeader(field.name);
            QByteArray text;
            if (parameter && parameter->formatValue(parameter->definition.value, text))
                substitution = text;
        }
        if (!substitution.isEmpty() && (field.factor != 1.0 || field.integer))
            substitution = scaled(QString::fromUtf8(substitution), field).toUtf8();
        out += substitution;
    }
    return out;
}

bool NimbInterface::matchReply(const QString& reply, const QString& pattern, QStringList& names, QStringList& values)
{
    qsizetype r = 0;
    qsizetype p = 0;
    while (r < reply.size()) {
        if (p >= pattern.size())
            return true; // the rest of the reply is not looked at
        const QChar c = pattern.at(p);
        if (c == reply.at(r)) {
            ++r;
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = pattern.indexOf(QLatin1Char(']'), p + 1);
            if (close < 0 || close == p + 1)
                return false;
            const QString literal = pattern.mid(p + 1, close - p - 1);
            if (QStringView(reply).mid(r).startsWith(literal))
                r += literal.size();
            p = close;
        } else if (c == QLatin1Char('%')) {
            const qsizetype close = pattern.indexOf(QLatin1Char('%'), p + 1);
            if (close < 0)
                return false;
            const QString text = pattern.mid(p + 1, close - p - 1);
            QString captured = scanNumber(reply, r);
            const Field field = parseField(text);
            names.append(field.name);
            if (field.scaled && field.factorRead) {
                bool ok = false;
                const double number = captured.toDouble(&ok);
                if (ok && std::isfinite(number))
                    captured = scaled(captured, field);
            }
            values.append(captured);
            p = close;
        } else {
            return false;
        }
        ++p;
    }
    return true;
}
