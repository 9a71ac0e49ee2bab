#include "platform/SerialPortList.h"

#include <QSerialPortInfo>

namespace platform {

QStringList availableSerialPorts()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& port : ports) {
        if (port.isNull())
            continue;
#ifdef Q_OS_WIN
        names.append(port.portName());
#else
        names.append(port.systemLocation());
#endif
    }
    return names;
}

} // namespace platform
