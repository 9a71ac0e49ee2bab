#pragma once

// Device addresses. A serial address may carry its line settings after a
// colon ("COM3:9600,8N1", "/dev/ttyUSB0:9600,8N1"); the port is what names
// the device, so the settings are cut off before addresses are stored or
// compared. A TCP address ("host:port") is used whole. Outside Windows a
// serial line may also be reached through a path elsewhere that names a
// character device, or links to one (a udev link, a pty made for a rig:
// "/home/lab/rig/nimb:57600,8N1").

#include <QString>

namespace platform {

// The address without its serial settings: an address that begins with
// "COM" and digits (any letter case), with "/dev/", or with a path to a
// character device, and has a colon after the port name, is cut at its
// first colon; every other address is returned unchanged.
QString cutSerialSettings(const QString& address);

// Whether a typed address names a serial line: "COM" (any letter case)
// followed by at least one digit, whatever comes after the digits, a path
// below "/dev/", or (outside Windows) any other absolute path that names a
// character device or a link to one, with or without settings after it.
// Decides where the settings after a colon belong to the mode chosen for
// connecting rather than to the address.
bool isSerialAddress(const QString& address);

// Whether the address is a file system path rather than a host name:
// outside Windows, one that begins with "/" (no host name does). Such an
// address is opened as a serial line whatever it names, so that a path
// that is no serial line says so instead of being looked up as a host.
bool isPathAddress(const QString& address);

// Whether path names a character device, or a link to one. Always false
// on Windows, whose serial ports are named "COM".
bool isCharacterDevice(const QString& path);

// Whether candidate names the device at stored: false when stored is empty;
// otherwise both are cut as above and compared without regard to case.
bool sameDeviceAddress(const QString& stored, const QString& candidate);

} // namespace platform
