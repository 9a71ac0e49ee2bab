#pragma once

// The device end of TCP connections for port tests: a listener on
// 127.0.0.1 served by a thread of its own, so that the test's thread is free
// to drive the port. It answers the detection probes of a T3 unit, answers
// everything with garbage, or stays silent; and it can keep its accept queue
// full for a while, so that a connect to it takes seconds (the system drops
// the connect's first tries and it retries after 1 s and 3 s).

#include <QString>

#include <atomic>
#include <thread>

class LineDevice
{
public:
    enum class Mode { T3Unit, Garbage, Silent };

    // holdFullMs > 0: the accept queue stays full for that long after start.
    explicit LineDevice(Mode mode, int holdFullMs = 0);
    ~LineDevice();
    LineDevice(const LineDevice&) = delete;
    LineDevice& operator=(const LineDevice&) = delete;

    // False when the listener could not be made.
    bool isListening() const { return m_listenFd >= 0; }
    QString address() const;
    // Connections accepted so far.
    int accepted() const { return m_accepted.load(); }

private:
    void serve();

    Mode m_mode;
    int m_holdFullMs;
    int m_listenFd = -1;
    int m_fillerFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};
