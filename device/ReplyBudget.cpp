#include "device/ReplyBudget.h"

#include <utility>

ReplyBudget::ReplyBudget(ReplyLimits limits) : m_limits(std::move(limits))
{
    if (m_limits.clock)
        m_startMs = m_limits.clock();
    else
        m_timer.start();
}

qint64 ReplyBudget::elapsedMs() const { return m_limits.clock ? m_limits.clock() - m_startMs : m_timer.elapsed(); }

bool ReplyBudget::take(qsizetype bytes)
{
    m_received += bytes;
    return m_received <= m_limits.maxBytes && elapsedMs() <= m_limits.overallMs;
}
