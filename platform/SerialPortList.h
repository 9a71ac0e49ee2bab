#pragma once

// The serial ports the system offers now, by the name an address uses. Every
// list of ports the user picks from goes through listSerialPorts, so that
// tests can put a fixed list in place of the machine's ports.

#include <QStringList>

#include <functional>

namespace platform {

// Gives the names of the available serial ports; called on the GUI thread.
using SerialPortLister = std::function<QStringList()>;

// The system's list (QSerialPortInfo, null entries left out). On Linux a
// port's name is its device path ("/dev/ttyUSB0"), which is what opens it;
// elsewhere it is the port name ("COM3").
QStringList availableSerialPorts();

// The installed lister's list (the system's unless replaced).
QStringList listSerialPorts();

// Installs a lister for the whole process and returns the one it replaces;
// a null lister puts the system's back.
SerialPortLister setSerialPortLister(SerialPortLister lister);

} // namespace platform
