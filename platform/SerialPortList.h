#pragma once

// The serial ports the system offers now, by the name an address uses.

#include <QStringList>

#include <functional>

namespace platform {

// Gives the names of the available serial ports; called on the GUI thread.
using SerialPortLister = std::function<QStringList()>;

// The system's list (QSerialPortInfo, null entries left out). On Linux a
// port's name is its device path ("/dev/ttyUSB0"), which is what opens it;
// elsewhere it is the port name ("COM3").
QStringList availableSerialPorts();

} // namespace platform
