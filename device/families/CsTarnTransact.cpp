// The one exchange every Tarn request goes through: drain, write, read the
// echo, the reply and the prompt, and report the device's error.

#include "device/families/CsTarnInterface.h"

#include "core/value/Status.h"
#include "device/ControlChars.h"
#include "device/DeviceConnection.h"
#include "device/LogEntry.h"
#include "device/ParameterManager.h"
#include "device/families/ScpiErrors.h"
#include "qtvalue/QtValue.h"

namespace {

constexpr int kDrainBytes = 256;
constexpr int kReplyBytes = 512;
const QByteArray kPromptEnd = "> ";

} // namespace

kest::Value CsTarnInterface::failure(int code, const char* message, bool logTraffic)
{
    const kest::Value error = kest::Value::makeError(code, message);
    if (logTraffic)
        logError(error, LogVerbosity::Info);
    return error;
}

kest::Value CsTarnInterface::drainChatter(bool logTraffic)
{
    DeviceConnection* link = connection();
    QByteArray chunk;
    if (link->read(chunk, kDrainBytes, 0) <= 0)
        return kest::Value();
    const QDateTime start = now();
    for (;;) {
        const int got = link->read(chunk, kDrainBytes, kTrailingWaitMs);
        if (got == 0)
            return kest::Value();
        // A broken or aborted line fails every read at once: waiting out the
        // chatter limit on it would only hold the port up.
        if (got < 0)
            return failure(kest::StatusCommunicationFailed, "Read failed", logTraffic);
        if (start.msecsTo(now()) > kChatterLimitMs)
            return failure(kest::StatusCommunicationFailed, "Too much chatter", logTraffic);
    }
}

bool CsTarnInterface::promptError(const QByteArray& rest, kest::Value& error)
{
    const qsizetype prompt = rest.lastIndexOf('>');
    if (prompt <= 4 || rest.at(prompt - 5) != 'E')
        return false;
    const QByteArray number = rest.mid(prompt - 4, 4);
    bool ok = false;
    const int value = number.toInt(&ok, 10);
    if (!ok)
        return false;
    const QByteArray message = "Device error " + number + ": " + scpiErrorText(value);
    error = kest::Value::makeError(DeviceErrorCode, message.constData(), int(message.size()));
    return true;
}

kest::Value CsTarnInterface::transact(const QByteArray& line, bool logTraffic)
{
    syncLogComms();
    DeviceConnection* link = connection();
    if (link == nullptr)
        return failure(kest::StatusCommunicationFailed, "Write failed", logTraffic);

    const kest::Value drained = drainChatter(logTraffic);
    if (drained.isError())
        return drained;

    if (logTraffic)
        logMessage(
            QStringLiteral("[%1] << %2").arg(QString::fromLatin1(m_deviceType), QString::fromLatin1(line.trimmed())), 0,
            LogVerbosity::Info);
    if (link->write(line) < 0)
        return failure(kest::StatusCommunicationFailed, "Write failed", logTraffic);

    // The echo first, then the reply and the prompt; once more than the echo
    // has come, the rest follows at once or not at all.
    QByteArray buffer;
    QByteArray chunk;
    while (!(buffer.startsWith(line) && buffer.endsWith(kPromptEnd))) {
        const int wait = buffer.size() > line.size() ? kTrailingWaitMs : kReplyWaitMs;
        const int got = link->read(chunk, kReplyBytes, wait);
        if (got < 0)
            return failure(kest::StatusCommunicationFailed, "Read failed", logTraffic);
        if (got > 0) {
            buffer += chunk;
            continue;
        }
        // Silence: whatever came before the echo was no part of the reply.
        const qsizetype echoAt = buffer.indexOf(line);
        if (echoAt > 0)
            buffer.remove(0, echoAt);
        if (buffer.startsWith(line) && buffer.endsWith(kPromptEnd))
            continue;
        // A prompt without the echo of this line will never become a reply.
        if (m_replyOptional) {
            buffer.truncate(line.size());
            break;
        }
        return failure(kest::StatusTimedOut, "Response timed out", logTraffic);
    }

    const QByteArray rest = buffer.mid(line.size());
    if (logTraffic)
        logMessage(QStringLiteral("[%1] >> %2")
                       .arg(QString::fromLatin1(m_deviceType), QString::fromLatin1(escapeControlChars(rest))),
                   0, LogVerbosity::Info);

    kest::Value deviceError;
    if (!promptError(rest, deviceError)) {
        const qsizetype prompt = rest.lastIndexOf('>');
        return QtValue::fromByteArray(rest.left(std::max<qsizetype>(prompt - 5, 0)).trimmed());
    }

    const QByteArray upper = line.toUpper();
    if (QByteArray(deviceError.errorMessage()).contains("+201:") && !upper.contains("REM ") &&
        !upper.contains("REMOTE ")) {
        // Refused for want of remote mode: once more, in remote mode.
        const QByteArray retry = "SYST:REM 1;*CLS;" + (line.startsWith(':') ? line : ':' + line);
        const kest::Value result = transact(retry, logTraffic);
        if (result.errorCode() != kest::StatusCommunicationFailed) {
            ParameterManager* parameters = parameterManager();
            if (parameters != nullptr && parameters->setValue(QStringLiteral("Remote"), kest::Value(true)))
                parameters->publishChanged(now());
        }
        return result;
    }
    // Clears the device's error queue, so that the next prompt is its own.
    transact("*CLS\r\n", false);
    return deviceError;
}
