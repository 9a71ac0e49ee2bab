#include "app/devices/SerialAddress.h"

#include "device/SerialConnection.h"

#include <algorithm>
#include <limits>

bool SerialAddress::isSerial(const QString& address) { return SerialConnection::isSerialAddress(address); }

int SerialAddress::number(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() &&
           (text[i] == QLatin1Char(' ') || (text[i] >= QLatin1Char('\t') && text[i] <= QLatin1Char('\r'))))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            value = qint64(std::numeric_limits<int>::max()) + 1; // holds while more digits come
    }
    if (negative)
        return int(-value);
    return int(std::min<qint64>(value, std::numeric_limits<int>::max()));
}

QVariantMap SerialAddress::read(const QString& address)
{
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    const qsizetype comma = address.indexOf(QLatin1Char(','));
    int baud = 0;
    if (colon >= 0 && comma > colon)
        baud = number(QStringView(address).mid(colon + 1, comma - colon - 1));
    const auto after = [&](qsizetype k) {
        return comma >= 0 && comma + k < address.size() ? QStringView(address).mid(comma + k, 1) : QStringView();
    };
    return {
        {QStringLiteral("serial"), isSerial(address)}, {QStringLiteral("baud"), baud},
        {QStringLiteral("bits"), number(after(1))},    {QStringLiteral("parity"), after(2).toString()},
        {QStringLiteral("stop"), number(after(3))},
    };
}
