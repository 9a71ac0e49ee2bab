#include "platform/SerialPortList.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSerialPortInfo>

namespace platform {

namespace {

QMutex& serialPortListerMutex()
{
    static QMutex mutex;
    return mutex;
}

SerialPortLister& installedSerialPortLister()
{
    static SerialPortLister lister;
    return lister;
}

} // namespace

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

QStringList listSerialPorts()
{
    SerialPortLister lister;
    {
        QMutexLocker lock(&serialPortListerMutex());
        lister = installedSerialPortLister();
    }
    return lister ? lister() : availableSerialPorts();
}

SerialPortLister setSerialPortLister(SerialPortLister lister)
{
    QMutexLocker lock(&serialPortListerMutex());
    SerialPortLister previous = std::move(installedSerialPortLister());
    installedSerialPortLister() = std::move(lister);
    return previous;
}

} // namespace platform
