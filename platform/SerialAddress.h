#pragma once

// Device addresses. A serial address may carry its line settings after a
// colon ("COM3:9600,8N1", "/dev/ttyUSB0:9600,8N1"); the port is what names
// the device, so the settings are cut off before addresses are stored or
// compared. A TCP address ("host:port") is used whole.

#include <QString>

namespace platform {

// The address without its serial settings: an address that begins with
// "COM" and digits (any letter case) or with "/dev/" and has a colon after
// the port name is cut at its first colon; every other address is returned
// unchanged.
QString cutSerialSettings(const QString& address);

// Whether a typed address names a serial line: "COM" (any letter case)
// followed by at least one digit, whatever comes after the digits, or a
// path below "/dev/". Decides where the settings after a colon belong to
// the mode chosen for connecting rather than to the address.
bool isSerialAddress(const QString& address);

// Whether candidate names the device at stored: false when stored is empty;
// otherwise both are cut as above and compared without regard to case.
bool sameDeviceAddress(const QString& stored, const QString& candidate);

} // namespace platform
