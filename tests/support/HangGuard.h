#pragma once

// Ends the test program when a scope runs far longer than it ever should: a
// script that escapes its abort would otherwise keep its thread, and the
// test would hang until ctest gives up, without saying which case it was.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class HangGuard
{
public:
    explicit HangGuard(std::string what, std::chrono::seconds limit = std::chrono::seconds(60))
        : m_what(std::move(what))
        , m_watcher([this, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_ended.wait_for(lock, limit, [this] { return m_done; })) {
                std::fprintf(stderr, "HangGuard: still running after %llds: %s\n",
                             static_cast<long long>(limit.count()), m_what.c_str());
                std::fflush(stderr);
                std::abort();
            }
        })
    {}
    ~HangGuard()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        m_watcher.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_watcher; // last: the fields above exist when it starts
};
