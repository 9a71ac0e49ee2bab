#include "app/Version.h"

namespace Version {

static QString stampHex() { return QString::number(kBuildStamp, 16); }

QString versionBare() { return QStringLiteral("%1.%2.%3").arg(kMajor).arg(kMinor).arg(kPatch); }

QString versionShort() { return QLatin1Char('V') + versionBare(); }

QString versionLong() { return versionShort() + QLatin1Char('.') + stampHex(); }

QString versionFull()
{
    return versionShort() + QLatin1Char('.') + QString::number(kBuildNumber) + QLatin1Char('.') + stampHex();
}

QDateTime compileDate() { return QDateTime::fromSecsSinceEpoch(kBuildStamp); }

int versionMinor() { return kMinor; }

int versionPatch() { return kPatch; }

} // namespace Version
