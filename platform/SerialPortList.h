#pragma once

// The serial ports the system offers now, by the name an address uses. Every
// list of ports the user picks from goes through listSerialPorts, so that
// tests can put a fixed list in place of the machine's ports.

#include <QByteArray>
#include <QStringList>

#include <functional>

namespace platform {

// A list worked out again only when the stamp of what it comes from differs
// from the stamp at the last listing; an empty stamp lists every time.
class StampedList
{
public:
    using Stamp = std::function<QByteArray()>;
    using Lister = std::function<QStringList()>;

    StampedList(Stamp stamp, Lister lister) : m_stamp(std::move(stamp)), m_lister(std::move(lister)) {}
    QStringList get();

private:
    Stamp m_stamp;
    Lister m_lister;
    QByteArray m_listedAt;
    QStringList m_list;
};

// Gives the names of the available serial ports; called on the GUI thread.
using SerialPortLister = std::function<QStringList()>;

// The system's list (QSerialPortInfo, null entries left out). On Linux a
// port's name is its device path ("/dev/ttyUSB0"), which is what opens it;
// elsewhere it is the port name ("COM3"). On Linux the system is asked again
// only once the device folder has changed: a port comes and goes with its
// device node, and asking walks every terminal device the system has.
QStringList availableSerialPorts();

// The installed lister's list (the system's unless replaced).
QStringList listSerialPorts();

// Installs a lister for the whole process and returns the one it replaces;
// a null lister puts the system's back.
SerialPortLister setSerialPortLister(SerialPortLister lister);

} // namespace platform
