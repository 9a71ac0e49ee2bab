#include "device/DetectionState.h"

#include "device/DeviceConnection.h"
#include "device/DeviceDetector.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

// Reads take at most this many bytes at a time.
constexpr int kReadChunk = 1024;
// Once bytes have come, a pause this long (or half the time-out, if less)
// ends the answer.
constexpr int kQuietMs = 200;

// Control bytes that frame the replies of some family, and so may come at
// the right line settings too.
bool isFramingByte(uchar byte)
{
    switch (byte) {
    case 2:  // STX
    case 3:  // ETX
    case 6:  // ACK
    case 8:  // BS
    case 9:  // TAB
    case 10: // LF
    case 13: // CR
    case 21: // NAK
    case 24: // CAN
        return true;
    default:
        return false;
    }
}

} // namespace

DetectionState::DetectionState(DeviceDetector* owner, const QByteArray& probe, const QByteArray& terminator,
                               int timeoutMs)
    : m_owner(owner)
    , m_terminator(terminator)
    , m_probe(probe)
    , m_timeoutMs(timeoutMs)
{}

void DetectionState::addTransition(unsigned kindMask, std::function<bool(const DetectionState&)> test,
                                   std::function<void(DetectionState&)> action)
{
    m_transitions.append(DetectionTransition{kindMask, std::move(test), std::move(action)});
    m_kindMask |= kindMask;
}

void DetectionState::setReply(const QByteArray& reply, bool gotData, bool timedOut)
{
    m_reply = reply;
    m_gotData = gotData;
    m_timedOut = timedOut;
}

void DetectionState::run(unsigned kindMask)
{
    m_reply.clear();
    m_gotData = false;
    m_timedOut = false;
    if (!m_probe.isEmpty()) {
        bool fired = false;
        collect(kindMask, fired);
        if (fired || m_owner->isFailed())
            return;
    }
    if (!fire(kindMask))
        m_owner->fail();
}

void DetectionState::collect(unsigned kindMask, bool& fired)
{
    DeviceConnection* connection = m_owner->connection();
    if (connection->write(m_probe) != m_probe.size()) {
        m_owner->fail();
        return;
    }
    QByteArray buffer;
    QElapsedTimer clock;
    clock.start();
    const int quietMs = std::min(m_timeoutMs / 2, kQuietMs);
    for (;;) {
        QByteArray chunk;
        const int count = connection->read(chunk, kReadChunk, m_gotData ? quietMs : m_timeoutMs);
        if (count < 0) {
            m_owner->fail();
            return;
        }
        if (count > 0) {
            buffer += chunk;
            m_gotData = true;
        }
        // Each terminated reply is tested as it comes, until one acts.
        while (!fired && !m_terminator.isEmpty()) {
            const qsizetype at = buffer.indexOf(m_terminator);
            if (at < 0)
                break;
            const qsizetype end = at + m_terminator.size();
            m_reply = buffer.left(end);
            buffer.remove(0, end);
            fired = fire(kindMask);
        }
        if (count == 0 || clock.elapsed() >= 3 * qint64(m_timeoutMs)) {
            m_timedOut = true;
            if (!fired)
                m_reply = buffer;
            return;
        }
        // After an action, the rest of the answer is read and dropped so
        // that it does not reach the next state; with nothing left the run
        // is over at once.
        if (fired && buffer.isEmpty())
            return;
    }
}

bool DetectionState::fire(unsigned kindMask)
{
    for (const DetectionTransition& transition : std::as_const(m_transitions)) {
        if ((transition.kindMask & kindMask) == 0 || !transition.test(*this))
            continue;
        transition.action(*this);
        return true;
    }
    return false;
}

bool DetectionState::matches(const QByteArray& pattern) const
{
    const qsizetype percent = pattern.indexOf('%');
    if (percent < 0)
        return m_reply == pattern;
    return m_reply.startsWith(pattern.left(percent)) && m_reply.endsWith(pattern.mid(percent + 1));
}

bool DetectionState::isGarbled() const
{
    if (m_terminator.isEmpty() || m_reply.endsWith(m_terminator))
        return false;
    for (const char c : m_reply) {
        const uchar byte = uchar(c);
        if ((byte < 32 && !isFramingByte(byte)) || byte >= 127)
            return true;
    }
    return false;
}

QByteArray DetectionState::bracketField(char key) const
{
    static const QByteArray closing = QByteArrayLiteral("]\r\n");
    QByteArray fields = m_reply;
    if (fields.startsWith('[') && fields.endsWith(closing)) {
        const qsizetype equals = fields.indexOf('=');
        if (equals < 0)
            return QByteArray();
        fields = fields.mid(equals + 1, fields.size() - closing.size() - (equals + 1));
    }
    for (const QByteArray& part : fields.split(',')) {
        if (part.isEmpty())
            continue;
        const QList<QByteArray> pieces = part.split(':');
        if (pieces.size() == 2 && pieces.at(0).size() == 1 && pieces.at(0).at(0) == key)
            return pieces.at(1);
    }
    return QByteArray();
}
