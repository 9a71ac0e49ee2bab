#include "device/families/NimbInterface.h"

#include "device/ControlChars.h"
#include "device/DeviceConnection.h"
#include "device/DeviceOperation.h"
#include "device/ReplyBudget.h"
#include "device/XModem.h"
#include "qtvalue/QtValue.h"

#include <QFileInfo>

namespace {

constexpr char kPadByte = 0x1A;
constexpr int kRebootWaitMs = 1000;
constexpr int kEraseWaitMs = 20000;
constexpr int kEraseAttempts = 3;
constexpr int kLoadAttempts = 2;
constexpr int kResultChunkBytes = 256;
constexpr int kResultWaitMs = 1000;

const char kRecoveryRequired[] = " - firmware recovery required";

bool textContains(const kest::Value& reply, const char* word)
{
    return reply.isString() && QtValue::toByteArray(reply).contains(word);
}

// The family the file's name says the image is for; the interface's own
// when the name says nothing.
QByteArray familyFromFileName(const QString& path, const QByteArray& fallback)
{
    const QString base = QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0);
    if (base.contains(QLatin1String("NIMBx_"), Qt::CaseInsensitive) || base.contains(QLatin1String("nimb_")) ||
        base.contains(QLatin1String("nimba_")))
        return "nimb";
    if (base.contains(QLatin1String("nimbb"), Qt::CaseInsensitive))
        return "nimbb";
    return fallback;
}

// Once the boot loader runs, the clock firmware is gone until a load
// completes: every failure tells the user so, whatever went wrong.
kest::Value needingRecovery(const kest::Value& error)
{
    QByteArray text(error.errorMessage(), error.errorMessageLength());
    if (text.contains("recovery"))
        return error;
    if (text.isEmpty())
        text = "Upload failed";
    text += kRecoveryRequired;
    return kest::Value::makeError(error.errorCode(), text.constData(), int(text.size()));
}

} // namespace

void NimbInterface::setUploadProgress(double fraction)
{
    if (operation())
        operation()->setProgress(fraction);
}

void NimbInterface::onXModemProgress() { setUploadProgress(0.15 + 0.75 * m_xmodem->progress()); }

kest::Value NimbInterface::uploadFirmware(const QList<QVariant>& arguments)
{
    syncLogComms();
    const QString path = arguments.isEmpty() ? QString() : arguments.first().toString();
    QByteArray image;
    const kest::Value read = readFirmwareFile(path, image);
    if (read.isError())
        return read;
    setUploadProgress(0.05);

    const kest::Value description = describeFirmware(image, familyFromFileName(path, m_family));
    const kest::Value platform = description.get(kest::Value::fromStatic("platform"));
    if (platform.isString() && platform.size() > 0 && QtValue::toByteArray(platform) != m_family)
        return kest::Value::makeError(21, "Firmware is not compatible with device");

    if (!m_bootLoader) {
        m_timeoutMs = kRebootWaitMs;
        const kest::Value reboot = transact("=Please", {}, false);
        m_timeoutMs = 0;
        if (reboot.isError())
            return reboot;
        if (!textContains(reboot, "NIMB"))
            return kest::Value::makeError(20, "Device reboot failed");
        // The boot loader frames without checksums.
        m_bootLoader = true;
        m_checksums = false;
        const kest::Value confirm = transact("BN", {}, false);
        if (confirm.isError())
            return needingRecovery(confirm);
        if (!textContains(confirm, "Boot Loader"))
            return kest::Value::makeError(20, "Bootloader entry failed - firmware recovery required");
    }
    setUploadProgress(0.08);

    const kest::Value loaded = loadImage(image);
    if (loaded.isError())
        return loaded;

    setUploadProgress(0.9);
    const kest::Value run = transact("R", {}, false);
    setUploadProgress(0.98);
    if (run.isError() && run.errorCode() != 4)
        return needingRecovery(run);
    if (textContains(run, "Checksum Invalid"))
        return kest::Value::makeError(302, "Checksum failed - firmware recovery required");
    // The new firmware may also start silently.
    if (run.isString() && run.size() >= 2 && !textContains(run, "NIMB"))
        return kest::Value::makeError(20, "Unexpected response - firmware recovery may be required");
    setUploadProgress(1.0);
    return kest::Value(true);
}

kest::Value NimbInterface::eraseFlash()
{
    for (int attempt = 0; attempt < kEraseAttempts; ++attempt) {
        const kest::Value erase = transact("L+ERASE", {}, false);
        if (erase.isError())
            return needingRecovery(erase);
        if (!QtValue::toByteArray(erase).startsWith("Continue"))
            continue;
        m_timeoutMs = kEraseWaitMs;
        const kest::Value confirm = transact("Y", {}, false);
        m_timeoutMs = 0;
        if (confirm.isError())
            return needingRecovery(confirm);
        const QByteArray text = QtValue::toByteArray(confirm);
        if (!text.isEmpty() && !text.contains("Abort") && text.startsWith("Ready"))
            return kest::Value();
    }
    return kest::Value::makeError(320, "Erase failed - firmware recovery required");
}

kest::Value NimbInterface::readResultLines(QByteArray& lines)
{
    lines.clear();
    ReplyBudget budget(replyLimits());
    while (!lines.endsWith("\r\n")) {
        QByteArray chunk;
        const int got = connection()->read(chunk, kResultChunkBytes, kResultWaitMs);
        if (got < 0 || (got > 0 && !budget.take(got)))
            return kest::Value::makeError(5, "Load failure - firmware recovery required");
        if (got == 0)
            break;
        lines += chunk;
    }
    return kest::Value();
}

kest::Value NimbInterface::loadImage(const QByteArray& image)
{
    for (int load = 1; load <= kLoadAttempts; ++load) {
        const kest::Value erased = eraseFlash();
        if (erased.isError())
            return erased;
        setUploadProgress(0.15);

        if (!m_xmodem->begin(connection()))
            return kest::Value::makeError(312, "Failed to start - firmware recovery required");
        if (!m_xmodem->send(image, kPadByte)) {
            m_xmodem->finish();
            return kest::Value::makeError(311, "Transfer failed - firmware recovery required");
        }
        if (!m_xmodem->finish())
            return kest::Value::makeError(312, "Transfer failed - firmware recovery required");

        QByteArray lines;
        const kest::Value result = readResultLines(lines);
        if (result.isError())
            return result;
        if (lines.contains("Unknown error") && load < kLoadAttempts)
            continue;
        if (!lines.contains("Load Completed")) {
            QByteArray shown = lines.trimmed();
            qsizetype first = 0;
            while (first < shown.size() && static_cast<unsigned char>(shown.at(first)) < 0x20)
                ++first;
            shown = escapeControlChars(shown.mid(first));
            qWarning("NIMB load failed: '%s'", shown.constData());
            return kest::Value::makeError(311, "Load failed - firmware recovery required");
        }
        return kest::Value();
    }
    return kest::Value::makeError(311, "Load failed - firmware recovery required");
}
