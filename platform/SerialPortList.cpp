#include "platform/SerialPortList.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QSerialPortInfo>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif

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

QStringList systemSerialPorts()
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

// When the device folder last changed its entries; empty when unknown, and
// while the change is recent: a node made in the same tick of the file
// system's clock as an earlier one leaves the time as it was.
QByteArray deviceFolderStamp()
{
#ifdef Q_OS_LINUX
    struct stat folder {};
    if (stat("/dev", &folder) != 0)
        return {};
    constexpr qint64 kSettledSeconds = 2;
    if (QDateTime::currentSecsSinceEpoch() - qint64(folder.st_mtim.tv_sec) <= kSettledSeconds)
        return {};
    return QByteArray::number(qint64(folder.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(folder.st_mtim.tv_nsec)) + '.' + QByteArray::number(quint64(folder.st_ino));
#else
    return {};
#endif
}

} // namespace

QStringList StampedList::get()
{
    const QByteArray stamp = m_stamp ? m_stamp() : QByteArray();
    if (stamp.isEmpty() || stamp != m_listedAt) {
        m_list = m_lister ? m_lister() : QStringList();
        m_listedAt = stamp;
    }
    return m_list;
}

QStringList availableSerialPorts()
{
    static QMutex mutex;
    static StampedList ports(deviceFolderStamp, systemSerialPorts);
    QMutexLocker lock(&mutex);
    return ports.get();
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
