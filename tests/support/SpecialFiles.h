#pragma once

// What a user may pick that is no regular file: a FIFO, a device (a link to
// /dev/null) and a folder, each under a name a reader would take. A read
// that opens the FIFO as a file waits in the open for a writer, for good: a
// FifoRelease lets such a read go after a ceiling, with a writer that comes
// and goes, and says so, so that a test of a reader that would wait fails
// instead of hanging.

#include "tests/support/WaitLimit.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct SpecialFile {
    const char* kind; // "FIFO", "device", "folder"
    QString path;
    bool isFifo() const { return QByteArray(kind) == "FIFO"; }
};

// The three below `folder`, named `prefix` + kind + `name` ("fifo-run.csv",
// "device-run.csv", "folder-run.csv"); empty when one could not be made.
inline QList<SpecialFile> makeSpecialFiles(const QString& folder, const QString& name,
                                           const QString& prefix = QString())
{
    const QString fifo = folder + QLatin1Char('/') + prefix + QStringLiteral("fifo-") + name;
    const QString device = folder + QLatin1Char('/') + prefix + QStringLiteral("device-") + name;
    const QString directory = folder + QLatin1Char('/') + prefix + QStringLiteral("folder-") + name;
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0 || !QFile::link(QStringLiteral("/dev/null"), device) ||
        !QDir().mkpath(directory))
        return {};
    return {{"FIFO", fifo}, {"device", device}, {"folder", directory}};
}

// Watches a FIFO while it lives: once `ceilingMs` (scaled by waitLimitMs)
// has passed, a writer opens and closes it again and again, which ends the
// open of a reader that waits there (the reader then reads its end).
class FifoRelease
{
public:
    explicit FifoRelease(const QString& fifo, int ceilingMs = 5000)
        : m_fifo(QFile::encodeName(fifo))
        , m_watcher([this, ceiling = std::chrono::milliseconds(waitLimitMs(ceilingMs))] {
            std::unique_lock lock(m_mutex);
            if (m_ended.wait_for(lock, ceiling, [this] { return m_done; }))
                return;
            while (!m_done) {
                // Opens only while a reader has the FIFO open, or waits in
                // its open.
                const int writer = ::open(m_fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) {
                    ::close(writer);
                    m_released = true;
                }
                m_ended.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; });
            }
        })
    {}
    ~FifoRelease() { stop(); }
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

    // Ends the watch; true when a reader had to be let go.
    bool stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        if (m_watcher.joinable())
            m_watcher.join();
        return m_released;
    }

private:
    QByteArray m_fifo;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::atomic<bool> m_released{false};
    std::thread m_watcher; // last: the fields above exist when it starts
};
