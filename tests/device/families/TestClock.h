#pragma once

// A clock for the family interfaces that moves only when the test says so,
// or by a fixed step at every reading (for waits that read the clock in a
// loop). Copies share one time.

#include <QDateTime>
#include <QTimeZone>

#include <functional>
#include <memory>

class TestClock
{
public:
    std::function<QDateTime()> function() const
    {
        return [state = m_state] {
            const QDateTime now = state->now;
            state->now = state->now.addMSecs(state->step);
            return now;
        };
    }

    QDateTime now() const { return m_state->now; }
    void advance(qint64 ms) { m_state->now = m_state->now.addMSecs(ms); }
    // Every reading moves the clock on by ms afterwards (0: it stands still).
    void setStep(qint64 ms) { m_state->step = ms; }

private:
    struct State {
        QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone::utc());
        qint64 step = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
