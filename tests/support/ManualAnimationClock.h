#pragma once

// An animation driver whose time moves only by step(): a test reads a fade
// at exact times. Qt counts a driver's time from each start, and starts and
// stops animations through queued calls, so step() runs those first and
// after: an animation begun after the last one ended counts from 0.

#include <QAnimationDriver>
#include <QCoreApplication>

class ManualAnimationClock : public QAnimationDriver
{
public:
    qint64 elapsed() const override { return m_time; }

    void step(qint64 ms)
    {
        runQueuedCalls();
        m_time += ms;
        advance();
        runQueuedCalls();
    }

    // The queued calls only; objects waiting for deletion stay, a test's
    // script may still hold them.
    static void runQueuedCalls()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }

protected:
    void start() override
    {
        m_time = 0;
        QAnimationDriver::start();
    }

private:
    qint64 m_time = 0;
};
