#include "app/packs/PackInfo.h"

#include <QStringList>

#include <algorithm>

quint32 parsePackVersion(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    quint32 packed = 0;
    for (int i = 0; i < 4; ++i) {
        quint32 number = 0;
        if (i < parts.size()) {
            bool ok = false;
            // Digits only: toUInt alone would take "+3" or " 3".
            const QString& part = parts.at(i);
            const bool digits = !part.isEmpty() &&
                                std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
            if (digits) {
                // A long digit string would overflow; 10^9 is a multiple of
                // 256, so its last nine digits carry the low 8 bits.
                number = quint32(part.right(9).toULongLong(&ok) & 0xff);
                if (!ok)
                    number = 0;
            }
        }
        packed = (packed << 8) | number;
    }
    return packed;
}
