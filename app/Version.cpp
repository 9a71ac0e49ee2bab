#include "app/Version.h"

namespace Version {

static QString stampHex() { return QString::number(BuildStamp, 16); }

QString versionBare() { return QStringLiteral("%1.%2.%3").arg(Major).arg(Minor).arg(Patch); }

QString versionShort() { return QLatin1Char('V') + versionBare(); }

QString versionLong() { return versionShort() + QLatin1Char('.') + stampHex(); }

QString versionFull()
{
    return versionShort() + QLatin1Char('.') + QString::number(BuildNumber) + QLatin1Char('.') + stampHex();
}

QDateTime compileDate() { return QDateTime::fromSecsSinceEpoch(BuildStamp); }

int versionMinor() { return Minor; }

int versionPatch() { return Patch; }

} // namespace Version
