// Firmware upload of a T3 unit over XMODEM. A running firmware that cannot
// take the image itself is restarted into its boot loader first; the boot
// loader may drop the line while it starts, so the connection is reopened.

#include "core/value/Status.h"
#include "device/DeviceConnection.h"
#include "device/DeviceOperation.h"
#include "device/DeviceServices.h"
#include "device/ReplyBudget.h"
#include "device/families/T3Interface.h"
#include "qtvalue/QtValue.h"

namespace {

constexpr int kPlatformTimeoutMs = 1000;
constexpr int kUploadTimeoutMs = 1000;
constexpr int kVerifyTimeoutMs = 2000;
constexpr int kActivateTimeoutMs = 1000;
constexpr int kRestartWaitMs = 500;
constexpr int kTransferStartWaitMs = 5000;
constexpr int kTailPieceBytes = 64;
constexpr char kPadByte = 0x1A;

kest::Value failure(int code, const char* text) { return kest::Value::makeError(code, text); }

const char* const kRecoveryNeeded = "Transfer failed - firmware recovery required";

QByteArray textField(const kest::Value& map, const char* key)
{
    if (!map.isMap())
        return QByteArray();
    const kest::Value item = map.get(kest::Value::fromStatic(key));
    return item.isString() ? QtValue::toByteArray(item) : QByteArray();
}

} // namespace

void T3Interface::setProgress(double fraction)
{
    if (operation())
        operation()->setProgress(fraction);
}

void T3Interface::onXModemProgress() { setProgress(0.15 + 0.75 * m_xmodem.progress()); }

int T3Interface::sendUpload(const QByteArray& target)
{
    const char* reply = nullptr;
    return ::command(m_client, &reply, kUploadTimeoutMs, "upload", target.isEmpty() ? nullptr : target.constData());
}

bool T3Interface::reopen()
{
    connection()->close();
    for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
        if (connection()->open() == 0)
            return true;
        waitMs(kReopenWaitMs);
    }
    return false;
}

int T3Interface::sendBootLoaderRequest()
{
    const char* reply = nullptr;
    int result = ::command(m_client, &reply, kUploadTimeoutMs, "bsl");
    // The boot loader may drop the line as it starts; the round count bounds
    // a line that reopens but keeps failing.
    for (int round = 0; round < kBootLoaderRounds && result == kest::StatusCommunicationFailed; ++round) {
        if (!reopen())
            break;
        setError(m_client, 0);
        result = ::command(m_client, &reply, kUploadTimeoutMs, "bsl");
    }
    return result;
}

kest::Value T3Interface::enterBootLoader(const QByteArray& target)
{
    static const char kRestart[] = "\\{reset}";
    writeRaw(m_client, kRestart, int(sizeof kRestart - 1));
    reset(m_client);
    clearCache(m_browser);
    waitMs(kRestartWaitMs);
    setProgress(0.10);
    const int result = sendBootLoaderRequest();
    if (result != 0)
        return errorValue(result);
    return kest::Value::fromInteger(sendUpload(target));
}

kest::Value T3Interface::uploadFirmware(const QList<QVariant>& arguments)
{
    syncLogComms();
    QByteArray image;
    const QString path = arguments.isEmpty() ? QString() : arguments.first().toString();
    const kest::Value read = readFirmwareFile(path, image);
    if (read.isError())
        return read;
    setProgress(0.05);
    const kest::Value description = describeFirmware(image, QByteArray());
    const QByteArray platform = textField(description, "platform");
    const QByteArray target = textField(description, "target");

    const char* reply = nullptr;
    const int platformResult = ::command(m_client, &reply, kPlatformTimeoutMs, "platform?");
    if (platformResult != 0 && platformResult != kest::StatusInvalidCommand)
        return errorValue(platformResult);
    if (platformResult == 0 && !platform.isEmpty() && platform != QByteArray(reply ? reply : ""))
        return failure(kest::StatusException, "Firmware is not compatible with device");

    setChecksum(m_client, false);
    setSequenceNumbers(m_client, false);
    int uploadResult = sendUpload(target);
    if (uploadResult == kest::StatusInvalidCommand) {
        const kest::Value entered = enterBootLoader(target);
        if (entered.isError()) {
            setChecksum(m_client, true);
            setSequenceNumbers(m_client, true);
            return entered;
        }
        uploadResult = entered.toInt(kest::StatusUnknownError);
    }
    setChecksum(m_client, true);
    setSequenceNumbers(m_client, true);
    // The unit goes quiet when it waits for the transfer; a normal reply
    // means it will not take one.
    if (uploadResult == 0)
        return failure(kest::StatusUnknownError, "Unexpected response to upload");
    if (uploadResult != kest::StatusTimedOut)
        return errorValue(uploadResult);

    waitMs(kTransferStartWaitMs);
    setProgress(0.15);
    if (!m_xmodem.begin(connection()))
        return failure(kest::StatusException, "Failed to start - firmware recovery required");
    if (!m_xmodem.send(image, kPadByte)) {
        m_xmodem.finish();
        return failure(kest::StatusException, kRecoveryNeeded);
    }
    if (!m_xmodem.finish())
        return failure(kest::StatusException, kRecoveryNeeded);

    QByteArray tail;
    ReplyBudget budget(replyLimits());
    for (;;) {
        QByteArray piece;
        const int got = connection()->read(piece, kTailPieceBytes, 1000);
        if (got > 0)
            tail += piece;
        // A unit that never stops sending gives no result line.
        if (got != kTailPieceBytes || !budget.take(got))
            break;
    }
    if (!tail.endsWith("[=1]\r\n"))
        return failure(kest::StatusException, kRecoveryNeeded);

    setProgress(0.90);
    const int verified =
        ::command(m_client, &reply, kVerifyTimeoutMs, "verify", target.isEmpty() ? nullptr : target.constData());
    if (verified != 0 || QByteArray(reply ? reply : "") != "1")
        return failure(kest::StatusException, kRecoveryNeeded);

    setProgress(0.98);
    kest::Value activate;
    const TagDB::Tags tags{{"platform", platform.toStdString()}, {"target", target.toStdString()}};
    if (lookupDeviceEntry(QString(), QStringLiteral("firmware.activate"), tags, activate) && activate.isList() &&
        activate.size() > 0 && activate.at(1).isString()) {
        const QByteArray request = QtValue::toByteArray(activate.at(1));
        beginCommand(m_client, request.constData(), int(request.size()));
        for (int i = 2; i <= 9 && i <= activate.size(); ++i) {
            if (activate.at(i).isString()) {
                const QByteArray argument = QtValue::toByteArray(activate.at(i));
                addArgument(m_client, argument.constData(), int(argument.size()));
            }
        }
        const int activated = execute(m_client, &reply, kActivateTimeoutMs);
        if (activated != 0 && activated != kest::StatusTimedOut)
            return failure(kest::StatusException, kRecoveryNeeded);
    }
    setProgress(1.0);
    return kest::Value(true);
}
