#include "platform/SerialAddress.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace platform {

namespace {

// The length of the port name when the address is a serial address with
// settings ("COM<digits>:" or "/dev/<name>:"), else -1.
qsizetype serialPortLength(const QString& address)
{
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return -1;
    if (address.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
        if (colon == 3)
            return -1; // "COM:" has no port number
        for (qsizetype i = 3; i < colon; ++i) {
            const char16_t c = address.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
        }
        return colon;
    }
    // Device files are named case-sensitively, like every Linux path.
    if (address.startsWith(QLatin1String("/dev/")) && colon > 5)
        return colon;
    if (address.startsWith(QLatin1Char('/')) && isCharacterDevice(address.left(colon)))
        return colon;
    return -1;
}

} // namespace

QString cutSerialSettings(const QString& address)
{
    const qsizetype length = serialPortLength(address);
    return length < 0 ? address : address.left(length);
}

bool isSerialAddress(const QString& address)
{
    if (address.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return address.size() > 3 && address.at(3).unicode() >= u'0' && address.at(3).unicode() <= u'9';
    if (address.startsWith(QLatin1String("/dev/")))
        return address.size() > 5;
    return isPathAddress(address) && isCharacterDevice(cutSerialSettings(address));
}

bool isPathAddress(const QString& address)
{
#ifdef Q_OS_WIN
    Q_UNUSED(address);
    return false;
#else
    return address.startsWith(QLatin1Char('/'));
#endif
}

bool isCharacterDevice(const QString& path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return false;
#else
    // stat follows links: a link to a pty or a tty is the line it names.
    struct stat info = {};
    const QByteArray name = QFile::encodeName(path);
    return !name.isEmpty() && ::stat(name.constData(), &info) == 0 && S_ISCHR(info.st_mode);
#endif
}

bool sameDeviceAddress(const QString& stored, const QString& candidate)
{
    if (stored.isEmpty())
        return false;
    return cutSerialSettings(stored).compare(cutSerialSettings(candidate), Qt::CaseInsensitive) == 0;
}

} // namespace platform
