// The one exchange every Tarn request goes through: drain, write, read the
// echo, the reply and the prompt, and report the device's error.

#include "device/families/CsTarnInterface.h"

#include "core/value/Status.h"
#include "device/ControlChars.h"
#include "device/DeviceConnection.h"
#include "device/LogEntry.h"
#include "device/ParameterManager.h"
#include "device/ReplyBudget.h"
#include "device/families/ScpiErrors.h"
#include "qtvalue/QtValue.h"

#include <algorithm>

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

void CsTarnInterface::logDeviceLines(QByteArray& bytes, bool whole)
{
    qsizetype start = 0;
    for (qsizetype end = bytes.indexOf('\n'); end >= 0; end = bytes.indexOf('\n', start)) {
        const QByteArray line = bytes.mid(start, end - start).trimmed();
        if (!line.isEmpty())
            logMessage(QString::fromUtf8(line), 0, kDeviceLineVerbosity);
        start = end + 1;
    }
    bytes.remove(0, start);
    if (!whole)
        return;
    const QByteArray rest = bytes.trimmed();
    if (!rest.isEmpty())
        logMessage(QString::fromUtf8(rest), 0, kDeviceLineVerbosity);
    bytes.clear();
}

kest::Value CsTarnInterface::drainChatter(bool logTraffic)
{
    DeviceConnection* link = connection();
    QByteArray chunk;
    if (link->read(chunk, kDrainBytes, 0) <= 0)
        return kest::Value();
    // What the device says on its own goes to the session log.
    QByteArray said = chunk;
    qsizetype total = chunk.size();
    const QDateTime start = now();
    const char* failed = nullptr;
    for (;;) {
        logDeviceLines(said, false);
        const int got = link->read(chunk, kDrainBytes, kTrailingWaitMs);
        if (got == 0)
            break;
        // A broken or aborted line fails every read at once: waiting out the
        // chatter limit on it would only hold the port up.
        if (got < 0) {
            failed = "Read failed";
            break;
        }
        said += chunk;
        total += got;
        if (start.msecsTo(now()) > kChatterLimitMs || total > replyLimits().maxBytes) {
            failed = "Too much chatter";
            break;
        }
    }
    logDeviceLines(said, true);
    return failed ? failure(kest::StatusCommunicationFailed, failed, logTraffic) : kest::Value();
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

kest::Value CsTarnInterface::exchange(const QByteArray& line, bool logTraffic)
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

    // The echo, then the reply and the prompt; once more than the echo has
    // come, the rest follows at once or not at all. Lines the device sends
    // on its own may come first: the echo counts wherever it stands.
    ReplyBudget budget(replyLimits());
    QByteArray buffer;
    QByteArray chunk;
    qsizetype echoAt = -1;
    qsizetype searched = 0; // the echo does not begin before this
    // What came before the echo was no part of the reply: the device's own lines.
    const auto dropBeforeEcho = [&] {
        QByteArray before = buffer.left(echoAt);
        logDeviceLines(before, true);
        buffer.remove(0, echoAt);
    };
    for (;;) {
        if (echoAt < 0) {
            echoAt = buffer.indexOf(line, searched);
            searched = std::max<qsizetype>(0, buffer.size() - line.size() + 1);
        }
        if (echoAt >= 0 && buffer.endsWith(kPromptEnd)) {
            dropBeforeEcho();
            break;
        }
        const int wait = buffer.size() > line.size() ? kTrailingWaitMs : kReplyWaitMs;
        const int got = link->read(chunk, kReplyBytes, wait);
        if (got < 0)
            return failure(kest::StatusCommunicationFailed, "Read failed", logTraffic);
        if (got > 0) {
            buffer += chunk;
            // A device that never stops sending ends the request as a
            // broken line would.
            if (!budget.take(got))
                return failure(kest::StatusCommunicationFailed, "Read failed", logTraffic);
            continue;
        }
        // Silence: the echo without its prompt, or no echo at all.
        if (echoAt > 0)
            dropBeforeEcho();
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
    if (promptError(rest, deviceError))
        return deviceError;
    const qsizetype prompt = rest.lastIndexOf('>');
    return QtValue::fromByteArray(rest.left(std::max<qsizetype>(prompt - 5, 0)).trimmed());
}

kest::Value CsTarnInterface::transact(const QByteArray& line, bool logTraffic)
{
    const kest::Value result = exchange(line, logTraffic);
    if (!isDeviceError(result))
        return result;

    const QByteArray upper = line.toUpper();
    if (QByteArray(result.errorMessage()).contains("+201:") && !upper.contains("REM ") && !upper.contains("REMOTE ")) {
        // Refused for want of remote mode: once more, in remote mode.
        const QByteArray retry = "SYST:REM 1;*CLS;" + (line.startsWith(':') ? line : ':' + line);
        const kest::Value repeated = exchange(retry, logTraffic);
        if (isDeviceError(repeated))
            clearErrors();
        if (repeated.errorCode() != kest::StatusCommunicationFailed) {
            ParameterManager* parameters = parameterManager();
            if (parameters != nullptr && parameters->setValue(QStringLiteral("Remote"), kest::Value(true)))
                parameters->publishChanged(now());
        }
        return repeated;
    }
    clearErrors();
    return result;
}

bool CsTarnInterface::isDeviceError(const kest::Value& result)
{
    return result.isError() && result.errorCode() == DeviceErrorCode;
}

void CsTarnInterface::clearErrors()
{
    // Clears the device's error queue, so that the next prompt is its own.
    // A clearing request is never cleared in turn: a unit whose prompt
    // always shows an error would keep the port busy for good.
    exchange("*CLS\r\n", false);
}
