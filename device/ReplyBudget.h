#pragma once

// What one request may spend on a reply that never ends. The per-read waits
// of a protocol end a reply that stops; a device that keeps sending (a
// flood, a frame that never closes, lines streamed without a pause) never
// lets them run out, and would hold the port's thread and grow the receive
// buffer for as long as it goes on. A budget counts the bytes received for
// one request and the time since its write, and says when either is spent.
//
//     ReplyBudget budget(replyLimits());   // just after the write
//     ...
//     if (!budget.take(got))               // after each read that brought bytes
//         return <the family's read failure>;

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>

struct ReplyLimits {
    // A reply ends the request once it took longer than this since the
    // write, or more bytes than this.
    static constexpr int kOverallMs = 30000;
    static constexpr qsizetype kMaxBytes = qsizetype(1) << 20;

    int overallMs = kOverallMs;
    qsizetype maxBytes = kMaxBytes;
    // Milliseconds on a clock that only moves forward; null means the
    // system's monotonic clock. Tests hand in one they move themselves.
    std::function<qint64()> clock;
};

class ReplyBudget
{
public:
    explicit ReplyBudget(ReplyLimits limits);

    // Counts bytes received for the request; false once they, or the time
    // since the budget began, exceed the limits.
    bool take(qsizetype bytes);
    qsizetype received() const { return m_received; }
    // The time since the budget began, on the limits' clock.
    qint64 elapsedMs() const;

private:
    ReplyLimits m_limits;
    QElapsedTimer m_timer;
    qint64 m_startMs = 0;
    qsizetype m_received = 0;
};
