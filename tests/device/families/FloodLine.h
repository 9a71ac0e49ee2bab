#pragma once

// A scripted line whose far end answers each request with chunks the test
// gives (one chunk per read) and may then go on sending without end: while
// `flood` is set, every read that finds nothing queued gets it again. The
// line keeps its own clock, which moves stepMs on at every read, so that a
// reply's time limit passes after a known number of reads and no real time.
// It counts the bytes the interface read since the last write: the most a
// request's receive buffer can have held.
//
//     FloodLine far;
//     far.answer = [](const QByteArray& request) { return FloodLine::Reply{{"echo"}, "more"}; };
//     interface.setReplyLimits(far.limits(2000, 4096));

#include "ScriptedLine.h"

#include "device/ReplyBudget.h"

#include <QByteArray>
#include <QList>

#include <functional>

class FloodLine
{
public:
    struct Reply {
        QList<QByteArray> chunks; // one per read, in order
        QByteArray flood;         // then this on every read, without end
    };

    // The far end gives up after this many bytes since a write, so that an
    // interface that never ends a reply fails its test instead of hanging it.
    static constexpr qsizetype kRunawayBytes = qsizetype(4) << 20;

    FloodLine()
    {
        line.beforeRead = [this](int) {
            m_nowMs += stepMs;
            if (line.pending() > 0)
                return;
            QByteArray next;
            if (!m_chunks.isEmpty())
                next = m_chunks.takeFirst();
            else if (flooding && m_fed < kRunawayBytes)
                next = m_flood;
            m_fed += next.size();
            line.feed(next);
        };
        line.afterWrite = [this](const QByteArray& data) {
            m_fed = line.pending();
            if (!answer)
                return;
            const Reply reply = answer(data);
            m_chunks = reply.chunks;
            m_flood = reply.flood;
            flooding = !m_flood.isEmpty();
        };
    }

    // Limits for the interface under test on this line's clock.
    ReplyLimits limits(int overallMs, qsizetype maxBytes)
    {
        return ReplyLimits{overallMs, maxBytes, [this] { return m_nowMs; }};
    }

    // The bytes the interface read since the last write.
    qsizetype readSinceWrite() const { return m_fed - line.pending(); }
    qint64 nowMs() const { return m_nowMs; }
    // The far end sends bytes without end from now on, asked or not.
    void floodNow(const QByteArray& bytes)
    {
        m_flood = bytes;
        flooding = true;
    }
    // The device falls silent: nothing more is queued or flooded.
    void quiet()
    {
        flooding = false;
        m_chunks.clear();
        line.dropPending();
    }

    ScriptedLine line;
    // The far end's reply to each write; none when null.
    std::function<Reply(const QByteArray& request)> answer;
    bool flooding = false;
    int stepMs = 50;

private:
    QList<QByteArray> m_chunks;
    QByteArray m_flood;
    qint64 m_nowMs = 0;
    qsizetype m_fed = 0;
};
