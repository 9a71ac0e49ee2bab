/*
 * A QSaveFile whose writes pass a process-wide byte limit used in tests. writeAll loops until
 * every byte is written and latches the first failure; finish then discards the partial file, or
 * commits it.
 */
#include "session/TelemetryOutputFile.h"

#include <atomic>

namespace {

std::atomic<qint64> g_writeLimit{-1};

} // namespace

TelemetryOutputFile::TelemetryOutputFile(const QString& path) : QSaveFile(path) {}

qint64 TelemetryOutputFile::setWriteLimit(qint64 bytes) { return g_writeLimit.exchange(bytes); }

qint64 TelemetryOutputFile::writeData(const char* data, qint64 length)
{
    const qint64 limit = g_writeLimit.load();
    // The whole chunk is refused, not just the part that would fit. With a limit of 100, 90 bytes
    // written and 20 more asked, nothing is written.
    if (limit >= 0 && m_written + length > limit)
        return -1;
    const qint64 n = QSaveFile::writeData(data, length);
    if (n > 0)
        m_written += n;
    return n;
}

bool TelemetryOutputFile::writeAll(const char* data, qint64 length)
{
    if (m_failed)
        return false;
    while (length > 0) {
        // A short write advances and the loop writes the rest; zero or -1 fails the file.
        const qint64 n = write(data, length);
        if (n <= 0) {
            m_failed = true;
            return false;
        }
        data += n;
        length -= n;
    }
    return true;
}

bool TelemetryOutputFile::finish()
{
    if (m_failed || !flush()) {
        cancelWriting();
        commit(); // only discards the partial file
        return false;
    }
    return commit();
}
