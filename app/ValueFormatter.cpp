#include "app/ValueFormatter.h"

#include "core/text/Format.h"
#include "qtvalue/QtValue.h"
#include "core/value/Value.h"

#include <cmath>

namespace {

// The text of the value by a format string of kest::format, the value its one
// argument. A NaN cannot be a value's number (its bits would read as another
// kind), so it never reaches the formatter: it shows as "nan".
QString formatValue(const QString& format, double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    const kest::Value args[2] = {QtValue::fromString(format), kest::Value::fromDouble(value)};
    return QtValue::toString(kest::format(2, args));
}

} // namespace

ValueFormatter::ValueFormatter(QObject* parent) : QObject(parent) { reformat(); }

void ValueFormatter::reformat()
{
    m_formatted = formatValue(m_kclFormat.isEmpty() ? m_defaultFormat : m_kclFormat, m_value);
}

void ValueFormatter::setDefaultFormat(const QString& format)
{
    if (format == m_defaultFormat)
        return;
    m_defaultFormat = format;
    emit defaultFormatChanged();
    if (!m_kclFormat.isEmpty())
        return;
    reformat();
    emit formattedChanged();
}

void ValueFormatter::setKclFormat(const QString& format)
{
    if (format == m_kclFormat)
        return;
    m_kclFormat = format;
    reformat();
    emit kclFormatChanged();
    emit formattedChanged();
}

void ValueFormatter::setValue(double value)
{
    if (value == m_value) // false for a NaN: setting one always updates
        return;
    m_value = value;
    reformat();
    emit valueChanged();
    emit formattedChanged();
}
