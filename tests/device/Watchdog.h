#pragma once

// A bound on a blocking call: after the given time, from a thread of its
// own, the watchdog runs its bite (say, aborting the connection the call
// waits on), unless it was destroyed first.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class Watchdog
{
public:
    Watchdog(std::chrono::milliseconds limit, std::function<void()> bite)
        : m_thread([this, limit, bite = std::move(bite)] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_condition.wait_for(lock, limit, [this] { return m_stopped; })) {
                m_bitten = true;
                bite();
            }
        })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_condition.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    bool bitten()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bitten;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_stopped = false;
    bool m_bitten = false;
    std::thread m_thread; // last: starts once the rest exists
};
