#include "session/TelemetryReader.h"

#include <QFileInfo>

namespace TelemetryReader {

bool isTelemetryFile(const QString& path)
{
    static const QString suffixes[] = {QStringLiteral("csv"), QStringLiteral("qxd"), QStringLiteral("phd"),
                                       QStringLiteral("otd"), QStringLiteral("otdb")};
    const QString suffix = QFileInfo(path).suffix();
    for (const QString& s : suffixes) {
        if (suffix.compare(s, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace TelemetryReader
