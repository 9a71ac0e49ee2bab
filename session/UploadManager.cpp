#include "session/UploadManager.h"

#include "device/DeviceInterface.h"
#include "device/DevicePort.h"
#include "device/DeviceServices.h"
#include "qtvalue/QtValue.h"
#include "session/Session.h"
#include "session/SessionLog.h"

#include <QFileInfo>
#include <QMetaObject>

namespace {

// The trailer entry as text; empty when absent or not text.
std::string entryText(const kest::Value& info, const char* key)
{
    return QtValue::toStdString(info.get(kest::Value::makeString(key)));
}

} // namespace

UploadManager::UploadManager(Session* session) : QObject(session), m_session(session) {}

QString UploadManager::getFirmwareDescription(const QString& path) const
{
    const kest::Value info = DeviceInterface::firmwareDescriptionFromFile(path);
    const TagDB::Tags tags{{"platform", entryText(info, "platform")},
                           {"target", entryText(info, "target")},
                           {"app", entryText(info, "app")}};
    kest::Value description;
    if (lookupDeviceEntry(QString(), QStringLiteral("firmware.description"), tags, description) &&
        description.isString()) {
        return QString::fromStdString(QtValue::toStdString(description)) + QLatin1Char(' ') +
               QString::fromStdString(entryText(info, "v"));
    }
    return QFileInfo(path).isFile() ? QStringLiteral("Unrecognized") : QString();
}

QString UploadManager::checkFirmwareFile(const QString& path) const
{
    const kest::Value usable = DeviceInterface::checkFirmwareFile(path);
    return usable.isError() ? QString::fromUtf8(usable.errorMessage(), usable.errorMessageLength()) : QString();
}

void UploadManager::uploadFirmware(const QString& path)
{
    DevicePortController* device = m_session->device();
    DevicePort* port = device->port();
    if (!port || device->busy())
        return;
    const QString failure = checkFirmwareFile(path);
    if (!failure.isEmpty()) {
        m_session->log()->appendError(QStringLiteral("Firmware upgrade of \"%1\" refused: %2").arg(path, failure));
        return;
    }
    QMetaObject::invokeMethod(
        port, [port, path] { port->metaCommand("uploadFirmware", {QVariant(path)}); }, Qt::QueuedConnection);
}
