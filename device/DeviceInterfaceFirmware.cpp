// Firmware image files: read whole within a size bound, and described by
// the key=value trailer some images carry after their last "?", completed
// from the firmware mapping entries of the device database.

#include "device/DeviceInterface.h"

#include "core/value/Status.h"
#include "device/DeviceServices.h"
#include "platform/RegularFile.h"
#include "qtvalue/QtValue.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A trailer starts after a "?" no further than this from the end.
constexpr qsizetype kTrailerReach = 1024;

kest::Value unreadable() { return kest::Value::makeError(kest::StatusFileNotFound, "Failed to open firmware file"); }

kest::Value tooLarge() { return kest::Value::makeError(kest::StatusUnsupported, "File is too large"); }

kest::Value notRegular()
{
    return kest::Value::makeError(kest::StatusFileNotFound, platform::notRegularText().toUtf8().constData());
}

} // namespace

kest::Value DeviceInterface::readFirmwareFile(const QString& path, QByteArray& data)
{
    data.clear();
    QFile file(path);
    switch (platform::openRegularFile(file)) {
    case platform::RegularFileOpen::Opened:
        break;
    case platform::RegularFileOpen::NotRegular:
        return notRegular();
    case platform::RegularFileOpen::Missing:
    case platform::RegularFileOpen::Failed:
        return unreadable();
    }
    if (file.size() > kMaxFirmwareBytes)
        return tooLarge();
    // One byte past the bound, so that a file that grew since (or a device
    // that reports no size) is refused rather than cut.
    QByteArray contents = file.read(kMaxFirmwareBytes + 1);
    if (contents.size() > kMaxFirmwareBytes)
        return tooLarge();
    // A read error, or a file that shrank while being read, is no image.
    if (file.error() != QFileDevice::NoError || (!file.isSequential() && contents.size() != file.size()))
        return unreadable();
    data = std::move(contents);
    return kest::Value(true);
}

kest::Value DeviceInterface::checkFirmwareFile(const QString& path)
{
    if (path.isEmpty())
        return kest::Value::makeError(kest::StatusFileNotFound, "File not found");
    QFile file(path);
    switch (platform::openRegularFile(file)) {
    case platform::RegularFileOpen::Opened:
        break;
    case platform::RegularFileOpen::Missing:
        return kest::Value::makeError(kest::StatusFileNotFound, "File not found");
    case platform::RegularFileOpen::NotRegular:
        return notRegular();
    case platform::RegularFileOpen::Failed:
        return unreadable();
    }
    if (file.size() > kMaxFirmwareBytes)
        return tooLarge();
    return kest::Value(true);
}

kest::Value DeviceInterface::describeFirmware(const QByteArray& data, const QByteArray& family)
{
    kest::Value description = kest::Value::makeMap();
    description.set(kest::Value::fromStatic("t"), QtValue::fromByteArray(family), true);

    // Only the reach is searched: a "?" before it starts no trailer, so a
    // large image without one costs no scan of its whole length.
    const qsizetype size = data.size();
    qsizetype mark = size - 1;
    while (mark >= 0 && mark >= size - kTrailerReach && data.at(mark) != '?')
        --mark;
    if (mark >= size - kTrailerReach && mark < size - 1) {
        const QByteArray trailer = data.mid(mark + 1).trimmed();
        for (const QByteArray& piece : trailer.split(',')) {
            const QList<QByteArray> parts = piece.split('=');
            if (parts.size() == 2)
                description.set(QtValue::fromByteArray(parts.at(0)), QtValue::fromByteArray(parts.at(1)), true);
        }
    }

    const kest::Value platform = description.get(kest::Value::fromStatic("platform"));
    if (platform.isString() && platform.size() > 0)
        return description;

    const TagDB::Tags tags = {{"t", QtValue::toStdString(description.get(kest::Value::fromStatic("t")))}};
    const TagDB& db = DeviceServices::current().tagDB();
    for (const char* key : {"platform", "target", "app"}) {
        kest::Value found;
        if (db.lookup("", std::string("firmware.mapping.") + key, tags, found) && found.isString())
            description.set(kest::Value::fromStatic(key), found, true);
    }
    return description;
}

QByteArray DeviceInterface::firmwareFamilyFromFileName(const QString& path)
{
    const QString base = QFileInfo(path).baseName();
    if (base.contains(QLatin1String("nimbb"), Qt::CaseInsensitive))
        return QByteArrayLiteral("nimbb");
    if (base.contains(QLatin1String("nimb"), Qt::CaseInsensitive))
        return QByteArrayLiteral("nimb");
    return QByteArray();
}

kest::Value DeviceInterface::firmwareDescriptionFromFile(const QString& path)
{
    QByteArray data;
    if (readFirmwareFile(path, data).isError())
        return kest::Value::makeMap();
    return describeFirmware(data, firmwareFamilyFromFileName(path));
}
