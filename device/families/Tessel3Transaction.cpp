// The frame and the one transaction through which every Tessel3 exchange
// goes: write a frame, gather bytes until a reply frame is complete, log the
// device's own lines, and tell a device error from a reply.

#include "device/families/Tessel3Interface.h"

#include "core/value/Status.h"
#include "device/ControlChars.h"
#include "device/DeviceConnection.h"
#include "device/LogEntry.h"
#include "device/ReplyBudget.h"
#include "qtvalue/QtValue.h"

#include <QList>

namespace {

using Tessel3 = Tessel3Interface;

// Lines the device sends on its own matter to the user.

// The unit field of a request frame: after STX, the code and a space.
constexpr qsizetype kUnitOffset = 5;
constexpr qsizetype kUnitLength = 5;
const QByteArray SecretMask = QByteArrayLiteral("*****");

// The request frame with its unit field masked.
QByteArray maskedFrame(const QByteArray& frame)
{
    if (frame.size() <= kUnitOffset)
        return frame;
    return frame.left(kUnitOffset) + SecretMask + frame.mid(kUnitOffset + kUnitLength);
}

// The bytes with every echo of the request's code and unit masked.
QByteArray maskedEcho(QByteArray bytes, const QByteArray& frame)
{
    const QByteArray head = frame.mid(1, kUnitOffset - 1 + kUnitLength);
    if (head.size() < kUnitOffset - 1 + kUnitLength)
        return bytes;
    return bytes.replace(head, head.left(kUnitOffset - 1) + SecretMask);
}

// Says what the connection logs of its own traffic while it lives: only the
// byte counts when the frame carries a secret, and what it logged before
// afterwards.
class SensitiveScope
{
public:
    SensitiveScope(DeviceConnection* connection, bool secret)
        : m_connection(connection)
        , m_before(connection != nullptr && connection->isSensitive())
    {
        if (m_connection != nullptr && secret)
            m_connection->setSensitive(true);
    }
    ~SensitiveScope()
    {
        if (m_connection != nullptr)
            m_connection->setSensitive(m_before);
    }
    SensitiveScope(const SensitiveScope&) = delete;
    SensitiveScope& operator=(const SensitiveScope&) = delete;

private:
    DeviceConnection* m_connection;
    bool m_before;
};

// Two requests are answered without a frame, and the transaction frames the
// answer itself: "A19" by a line beginning "Bus Interface", "A04" by a bare
// number.
enum class Unframed { None, BusLine, Bare };

Unframed unframedAnswerTo(const QByteArray& frame)
{
    if (frame.startsWith("\x02"
                         "A19"))
        return Unframed::BusLine;
    if (frame.startsWith("\x02"
                         "A04"))
        return Unframed::Bare;
    return Unframed::None;
}

// The bytes received so far in one transaction.
struct ReplyBuffer {
    QByteArray bytes;
    qsizetype frameEnd = 0; // length of the complete frame at the start; 0 while there is none
    Unframed unframed = Unframed::None;

    bool isComplete() const { return frameEnd > 0 && (bytes.endsWith(Tessel3::Etx) || bytes.endsWith('\n')); }
    bool inFrame() const { return bytes.startsWith(Tessel3::Stx); }

    // Whether the byte at i ends an unframed answer to the request.
    bool endsUnframed(qsizetype i) const
    {
        switch (unframed) {
        case Unframed::BusLine:
            return bytes.at(i) == '\n' && bytes.startsWith("Bus Interface");
        case Unframed::Bare:
            return i >= 5 && i == bytes.size() - 1;
        case Unframed::None:
            break;
        }
        return false;
    }

    // Scans the last `fresh` bytes: drops a complete frame that another one
    // follows, frames an unframed answer, cuts off the lines the device sent
    // outside a frame (into lines) and notes where a frame ends.
    void scan(qsizetype fresh, QList<QByteArray>& lines)
    {
        qsizetype i = bytes.size() - fresh;
        while (i < bytes.size()) {
            const char byte = bytes.at(i);
            if (byte == Tessel3::Stx && frameEnd > 0) {
                bytes.remove(0, frameEnd);
                frameEnd = 0;
                i = 0;
                continue;
            }
            const bool framed = inFrame();
            if (!framed && endsUnframed(i)) {
                bytes.insert(i + 1, Tessel3::Etx);
                bytes.prepend(Tessel3::Stx);
                frameEnd = i + 3;
                i = frameEnd;
                continue;
            }
            if ((byte == Tessel3::Stx && i > 0) || (byte == '\n' && !framed)) {
                // Everything before a new frame, or a whole line outside one.
                const qsizetype end = byte == '\n' ? i + 1 : i;
                lines.append(bytes.left(end).trimmed());
                bytes.remove(0, end);
                frameEnd = 0;
                i = 0;
                continue;
            }
            if (byte == Tessel3::Etx && framed)
                frameEnd = i + 1;
            ++i;
        }
    }
};

// The device's error for a reply that echoes the request (at index 2,
// between CR LF pairs) and marks it with '?' or '!' just before the last CR
// LF; null for every other reply.
kest::Value deviceError(const QByteArray& content, const QByteArray& frame)
{
    const QByteArray echo = frame.size() > 2 ? frame.mid(1, frame.size() - 2) : QByteArray();
    if (echo.isEmpty() || !content.startsWith("\r\n") || !content.endsWith("\r\n") || content.indexOf(echo) != 2)
        return kest::Value();
    switch (content.at(content.size() - 3)) {
    case '?':
        return kest::Value::makeError(kest::StatusInvalidCommand, "Invalid command");
    case '!':
        return kest::Value::makeError(kest::StatusUnauthorized, "Invalid Unit ID");
    default:
        return kest::Value();
    }
}

} // namespace

QByteArray Tessel3Interface::buildFrame(const QByteArray& code, const QByteArray& unit, const QByteArray& data)
{
    QByteArray frame;
    frame.reserve(code.size() + kUnitLength + data.size() + 4);
    frame.append(Stx).append(code).append(' ');
    frame.append(unit.size() == kUnitLength ? unit : QByteArrayLiteral("00000"));
    frame.append(' ').append(data).append(Etx);
    return frame;
}

kest::Value Tessel3Interface::failure(int code, const char* message, bool logTraffic)
{
    const kest::Value error = kest::Value::makeError(code, message);
    if (logTraffic)
        logError(error, LogVerbosity::Info);
    return error;
}

bool Tessel3Interface::writeOnly(const QByteArray& frame, UnitField unitField)
{
    DeviceConnection* link = connection();
    const SensitiveScope sensitive(link, unitField == UnitField::Secret);
    return link != nullptr && link->write(frame) >= 0;
}

kest::Value Tessel3Interface::transact(const QByteArray& frame, bool logTraffic, UnitField unitField)
{
    syncLogComms();
    const bool secret = unitField == UnitField::Secret;
    DeviceConnection* link = connection();
    const SensitiveScope sensitive(link, secret);
    const QString tag = QString::fromUtf8(m_deviceType);
    if (logTraffic) {
        const QByteArray shown = escapeControlChars(secret ? maskedFrame(frame) : frame);
        logMessage(QStringLiteral("[%1] << ").arg(tag) + QString::fromLatin1(shown), 0, LogVerbosity::Info);
    }
    if (link == nullptr || link->write(frame) < 0)
        return failure(kest::StatusCommunicationFailed, "Write failed", logTraffic);

    ReplyBuffer reply;
    reply.unframed = unframedAnswerTo(frame);
    ReplyBudget budget(replyLimits());
    QByteArray chunk;
    while (!reply.isComplete()) {
        const int wait = reply.inFrame() ? qMin(kReplyWaitMs, kInFrameWaitMs) : kReplyWaitMs;
        const int got = link->read(chunk, kReadChunkBytes, wait);
        // A frame that never closes, or lines without end, end the request
        // as a broken line would.
        if (got < 0 || (got > 0 && !budget.take(got)))
            return failure(kest::StatusCommunicationFailed, "Read failed", logTraffic);
        qsizetype fresh = chunk.size();
        if (got == 0) {
            if (reply.bytes.isEmpty() || (reply.inFrame() && reply.frameEnd == 0))
                return failure(kest::StatusTimedOut, "Response timed out", logTraffic);
            // Silence after a partial line: the line is over.
            const qsizetype before = reply.bytes.size();
            if (!reply.bytes.endsWith('\r'))
                reply.bytes.append('\r');
            reply.bytes.append('\n');
            fresh = reply.bytes.size() - before;
        } else {
            reply.bytes.append(chunk);
        }
        QList<QByteArray> lines;
        reply.scan(fresh, lines);
        for (const QByteArray& line : lines)
            logMessage(QString::fromUtf8(line), 0, kDeviceLineVerbosity);
    }

    const QByteArray frameBytes = reply.bytes.left(reply.frameEnd);
    if (logTraffic) {
        const QByteArray shown = escapeControlChars(secret ? maskedEcho(frameBytes, frame) : frameBytes);
        logMessage(QStringLiteral("[%1] >> ").arg(tag) + QString::fromLatin1(shown), 0, LogVerbosity::Info);
    }
    const QList<QByteArray> after = reply.bytes.mid(reply.frameEnd).split('\n');
    for (const QByteArray& piece : after) {
        if (!piece.isEmpty())
            logMessage(QString::fromUtf8(piece.trimmed()), 0, kDeviceLineVerbosity);
    }

    const QByteArray content = frameBytes.mid(1, frameBytes.size() - 2);
    const kest::Value error = deviceError(content, frame);
    if (error.isError())
        return error;
    return QtValue::fromByteArray(secret ? maskedEcho(content, frame) : content);
}
