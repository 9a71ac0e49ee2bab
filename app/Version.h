#pragma once

// The program's version numbers and the texts made from them. main gives
// versionBare to Qt as the application version; the Application shows the
// texts to QML; the pack manager compares pack versions with minor and patch.

#include <QDateTime>
#include <QString>

namespace Version {

inline constexpr int kMajor = 1;
inline constexpr int kMinor = 2;
inline constexpr int kPatch = 39;
inline constexpr int kBuildNumber = 0;
// Seconds since 1970-01-01 00:00:00 UTC when the release was built; its
// lowercase hexadecimal form ends the long and full version texts.
inline constexpr qint64 kBuildStamp = 1766071798;

QString versionBare();   // "1.2.39"
QString versionShort();  // "V1.2.39"
QString versionLong();   // "V1.2.39.69441df6"
QString versionFull();   // "V1.2.39.0.69441df6"
QDateTime compileDate(); // the build stamp as a date-time
int versionMinor();
int versionPatch();

} // namespace Version
