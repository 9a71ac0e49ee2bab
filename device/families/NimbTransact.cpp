#include "device/families/NimbInterface.h"

#include "device/DeviceConnection.h"
#include "device/ReplyBudget.h"
#include "qtvalue/QtValue.h"

#include <algorithm>

namespace {

constexpr char kCrLf[] = "\r\n";
// Bodies of one letter that are queries and take a "?".
constexpr QByteArrayView kOneLetterQueries(">dDFMpTU");
// Frames whose reply runs over several lines and ends with silence.
constexpr const char* kMultiLinePrefixes[] = {"!?", "!M??", "!t", "!:", "!FL", "!Y"};

bool isRefusal(const QByteArray& reply)
{
    return reply == "?\r\n" || reply == "Unknown.\r\n" || reply.startsWith("Overflow");
}

bool isBareErrorReply(const QByteArray& buffer)
{
    return buffer == "*\r\n" || buffer == "?\r\n" || buffer == "Overflow\r\n" || buffer == "Overflow.\r\n" ||
           buffer == "Unknown.\r\n";
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

QByteArray printableOnly(const QByteArray& text)
{
    QByteArray kept;
    kept.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\t' || byte == '\n' || byte == '\r' || (byte >= 0x20 && byte <= 0x7E))
            kept += c;
    }
    return kept;
}

} // namespace

QByteArray NimbInterface::buildFrame(const QByteArray& command, const QList<QByteArray>& arguments,
                                     FrameKind* kind) const
{
    QByteArray frame;
    if (m_bootLoader) {
        *kind = FrameKind::BootLoader;
        frame = command;
        if (frame.startsWith('='))
            frame.prepend('!');
        if (!frame.endsWith('\r') && !frame.endsWith(kCrLf))
            frame += '\r';
        return frame;
    }
    if (command.startsWith('\\')) {
        *kind = FrameKind::Raw;
        return command;
    }
    if (command.startsWith('!')) {
        *kind = FrameKind::Complete;
        frame = command;
        if (!frame.endsWith(kCrLf))
            frame += kCrLf;
        return frame;
    }
    *kind = FrameKind::Built;
    QByteArray body = command;
    for (const QByteArray& argument : arguments)
        body += argument;
    if (body.size() == 1 && kOneLetterQueries.contains(body.at(0)))
        body += '?';
    if (m_checksums)
        body += '*' + QByteArray::number(xorChecksum(body), 16).rightJustified(2, '0');
    return '!' + body + kCrLf;
}

kest::Value NimbInterface::failure(int code, const char* text, bool logTraffic)
{
    kest::Value error = kest::Value::makeError(code, text);
    if (logTraffic)
        logError(error, 3);
    return error;
}

kest::Value NimbInterface::transact(const QByteArray& command, const QList<QByteArray>& arguments, bool logTraffic)
{
    syncLogComms();
    int limit = m_timeoutMs;
    bool sentSum = m_checksums;
    bool expectSum = m_checksums;
    bool multiLine = false;
    if (command.isEmpty())
        return kest::Value::makeError(1, "Invalid command");

    FrameKind kind = FrameKind::Built;
    const QByteArray frame = buildFrame(command, arguments, &kind);
    if (kind == FrameKind::Raw) {
        sentSum = expectSum = false;
    } else if (kind == FrameKind::Complete) {
        sentSum = expectSum = frame.size() >= 6 && frame.indexOf('*') == frame.size() - 5;
    } else if (kind == FrameKind::BootLoader) {
        expectSum = false;
    }
    if (!m_bootLoader) {
        if (frame.startsWith("!T?")) {
            limit = std::max(limit, kTimeRequestLimitMs);
            expectSum = false;
        } else if (frame.startsWith("!S")) {
            limit = std::max(limit, kSaveRequestLimitMs);
            expectSum = false;
        }
        multiLine = std::any_of(std::begin(kMultiLinePrefixes), std::end(kMultiLinePrefixes),
                                [&frame](const char* prefix) { return frame.startsWith(prefix); });
    }

    // Whatever arrived since the last exchange is not this request's reply;
    // a device that never stops sending it fails the request.
    for (qsizetype drained = 0;;) {
        QByteArray stale;
        const int got = connection()->read(stale, kDrainChunkBytes, 0);
        drained += qMax(got, 0);
        if (got < 0 || drained > replyLimits().maxBytes)
            return failure(5, "Communication failed", logTraffic);
        QByteArray ignored;
        splitIncoming(stale, ignored);
        if (got != kDrainChunkBytes)
            break;
    }

    if (logTraffic)
        logMessage(QStringLiteral("[%1] << %2").arg(QString::fromUtf8(m_device), QString::fromLatin1(frame.trimmed())),
                   0, 3);
    if (connection()->write(frame) < 0)
        return failure(5, "Communication failed", logTraffic);

    QByteArray reply;
    kest::Value failed = readReply(reply, limit, expectSum, multiLine);
    if (failed.isError()) {
        if (logTraffic)
            logError(failed, 3);
        return failed;
    }
    return classify(frame, reply, sentSum, command, arguments, logTraffic);
}

kest::Value NimbInterface::readReply(QByteArray& buffer, int limitMs, bool expectSum, bool multiLine)
{
    const int wait = limitMs > 0 ? limitMs : kDefaultLimitMs;
    // The limit bounds the strict reads only: a multi-line or boot-loader
    // reply goes on while bytes keep coming, up to the reply limits.
    ReplyBudget budget(replyLimits());
    auto complete = [&] {
        if (!buffer.endsWith(kCrLf) || buffer.size() < 3)
            return false;
        return isBareErrorReply(buffer) || (expectSum && buffer.size() >= 5 && buffer.at(buffer.size() - 5) == '*') ||
               (!expectSum && !multiLine);
    };
    while (!complete()) {
        const bool strict = buffer.isEmpty() || (!m_bootLoader && (expectSum || !multiLine));
        QByteArray chunk;
        int got = 0;
        if (strict) {
            if (budget.elapsedMs() >= wait)
                return kest::Value::makeError(4, "No response/timed out");
            got = connection()->read(chunk, kReplyChunkBytes, wait);
        } else {
            got = connection()->read(chunk, kReplyChunkBytes, m_silenceMs);
        }
        if (got < 0 || (got > 0 && !budget.take(got)))
            return kest::Value::makeError(5, "Communication failed");
        if (got == 0) {
            if (!strict || buffer.endsWith(kCrLf))
                return kest::Value();
            return kest::Value::makeError(4, "No response/timed out");
        }
        splitIncoming(chunk, buffer);
    }
    return kest::Value();
}

kest::Value NimbInterface::classify(const QByteArray& frame, QByteArray reply, bool sentSum, const QByteArray& command,
                                    const QList<QByteArray>& arguments, bool logTraffic)
{
    if (!reply.endsWith(kCrLf))
        reply += kCrLf;
    const QString tag = QString::fromUtf8(m_device);
    auto logReply = [&](uint attributes) {
        if (logTraffic)
            logMessage(QStringLiteral("[%1] >> %2").arg(tag, QString::fromLatin1(reply.trimmed())), attributes, 3);
    };
    if (isRefusal(reply)) {
        logReply(0x10);
        return kest::Value::makeError(1, "Invalid command");
    }
    if (reply == "*\r\n") {
        logReply(0x10);
        if (sentSum || m_checksums)
            return kest::Value::makeError(3, "Bad checksum");
        m_checksums = true;
        if (logTraffic)
            logMessage(QStringLiteral("Enabled client-side checksums; retrying..."), 0x10000000, 3);
        return transact(command, arguments, logTraffic);
    }

    logReply(0);
    m_lastReply = now();
    if (m_device == "nimb") {
        if (frame.startsWith("!MC")) {
            m_checksums = true;
            if (logTraffic)
                logMessage(QStringLiteral("Enabled client-side checksums"), 0x10000000, 3);
        } else if (frame.startsWith("!Mc")) {
            m_checksums = false;
            if (logTraffic)
                logMessage(QStringLiteral("Disabled client-side checksums"), 0x10000000, 3);
        }
    }
    const qsizetype size = reply.size();
    if (size >= 5 && reply.lastIndexOf('*') == size - 5) {
        const char high = reply.at(size - 4);
        const char low = reply.at(size - 3);
        if (!isHexDigit(high) || !isHexDigit(low) ||
            reply.mid(size - 4, 2).toInt(nullptr, 16) != xorChecksum(reply.left(size - 5)))
            return kest::Value::makeError(3, "Bad checksum");
        reply.chop(5);
    } else {
        reply.chop(2);
    }
    return QtValue::fromByteArray(printableOnly(reply));
}
