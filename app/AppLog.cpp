#include "app/AppLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRecursiveMutex>
#include <QStringEncoder>
#include <QThread>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

// Every call returns only after its line has been handed to the system, so
// the log is complete up to the last message when the process dies.
//
// Lines go in as a group commit. A thread that finds nothing queued and no
// writer at work writes its line straight away, as one unbuffered write.
// Otherwise it queues the line; the thread that next finds no writer at work
// takes every queued line and writes them, in order, with one write, and
// goes on with what was queued meanwhile for a few rounds; the others sleep
// until their line is written. So one thread alone writes each of its lines
// in turn, and many threads share writes: the system serialises writes to
// one file, and one write per line from each of eight threads takes about
// twice as long as one thread writing all the lines.

namespace {

struct LogState {
    // The queue of lines not yet written, in the order they arrived, under
    // a spin lock: it is held only to append a line or take them all, and a
    // sleeping lock there would put the threads to sleep one after another.
    std::atomic_flag queueLock;
    QByteArray pending;                 // the queued lines, back to back
    std::vector<qsizetype> pendingEnds; // the end of each queued line in `pending`
    // Lines numbered since start; changed under the queue lock, atomic so
    // that the writer can see without the lock whether anything is queued.
    std::atomic<quint64> queuedCount{0};

    // The writer's batch: the lines taken from the queue. Touched only by
    // the thread that set writerBusy.
    std::atomic<bool> writerBusy{false};
    QByteArray batch;
    std::vector<qsizetype> batchEnds;

    std::atomic<quint64> writtenCount{0}; // every line up to this number is written (or dropped)
    std::atomic<quint32> batchesDone{0};  // bumped after each batch; waiting threads sleep on it

    // The log lock: the file, its name, rotation, and standard error.
    // Recursive, so that code run under it on the writing thread (a fatal
    // message, a message the file operations raise) may enter the log again.
    QRecursiveMutex fileMutex;
    QFile file;
    void (*rotationHook)() = nullptr;
};

Q_GLOBAL_STATIC(LogState, logState)

// Per-thread state is plain data, never destroyed: Qt may still log while
// a thread's C++ thread-local objects are being torn down.

// True while this thread is inside the handler: a message raised then on the
// same thread goes to the file no further.
thread_local bool t_writing = false;

// The local time "yyyy-MM-dd hh:mm:ss". Formatting a date costs more than
// writing a line, and the text changes once a second, so each thread keeps
// the text of the last second it formatted. Local-time offsets change only
// at whole seconds, so the kept text is always the one a fresh format gives.
constexpr int kTimeLength = 19;
thread_local qint64 t_keptSecond = -1;
thread_local char t_keptTime[kTimeLength];

const char* currentTimeText()
{
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != t_keptSecond) {
        const QByteArray text =
            QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
        // Years beyond 9999 would not fit; no clock of this program reads them.
        std::memset(t_keptTime, '?', kTimeLength);
        std::memcpy(t_keptTime, text.constData(), size_t(std::min<qsizetype>(text.size(), kTimeLength)));
        t_keptSecond = second;
    }
    return t_keptTime;
}

QLatin1StringView levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        return QLatin1StringView(" Info: ");
    case QtWarningMsg:
        return QLatin1StringView(" Warning: ");
    case QtCriticalMsg:
        return QLatin1StringView(" Error: ");
    case QtFatalMsg:
        return QLatin1StringView(" Fatal: ");
    }
    return QLatin1StringView(" ???: ");
}

using Line = QVarLengthArray<char, 512>;

// The line, with its line feed, as UTF-8.
void buildLine(Line& line, QtMsgType type, const QString& message)
{
    const QString threadName = QThread::currentThread()->objectName();
    const QLatin1StringView level = levelWord(type);
    QStringEncoder utf8(QStringEncoder::Utf8);
    line.resize(kTimeLength + 1 + utf8.requiredSpace(threadName.size()) + level.size() +
                utf8.requiredSpace(message.size()) + 1);
    char* out = line.data();
    out = std::copy_n(currentTimeText(), kTimeLength, out);
    *out++ = ' ';
    out = utf8.appendToBuffer(out, threadName);
    out = std::copy(level.begin(), level.end(), out);
    out = utf8.appendToBuffer(out, message);
    *out++ = '\n';
    line.resize(out - line.data());
}

void writeToStandardError(const Line& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

class QueueLocker
{
public:
    explicit QueueLocker(LogState& state) : m_flag(state.queueLock)
    {
        while (m_flag.test_and_set(std::memory_order_acquire))
            std::this_thread::yield(); // the holder is a few instructions from letting go
    }
    ~QueueLocker() { m_flag.clear(std::memory_order_release); }
    QueueLocker(const QueueLocker&) = delete;
    QueueLocker& operator=(const QueueLocker&) = delete;

private:
    std::atomic_flag& m_flag;
};

// Unbuffered: each write goes to the system at once, so nothing waits in a
// buffer of ours when the process dies.
bool openForAppending(QFile& file)
{
    return file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered);
}

// Moves the full file aside as "oscillarium <time>.log" in its own folder and
// starts a new, empty one of the same name. When the move fails (a file of
// that name exists already) the old file is reopened, and the next line
// tries again.
void rotate(LogState& state)
{
    if (state.rotationHook)
        state.rotationHook();
    const QString path = state.file.fileName();
    state.file.close();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    QFile::rename(path,
                  QFileInfo(path).dir().filePath(QStringLiteral("oscillarium ") + stamp + QStringLiteral(".log")));
    state.file.setFileName(path);
    openForAppending(state.file);
}

// Writes lines (each ending at one of `ends`) under the log lock. A line that
// takes the file past the limit is written whole; the file is rotated right
// after it, and the rest goes to the new file.
void writeLines(LogState& state, const char* lines, qsizetype size, const qsizetype* ends, size_t count)
{
    QMutexLocker locker(&state.fileMutex);
    if (!state.file.isOpen())
        return;
    // The position is the size: the file is opened for appending and only
    // the holder of this lock writes to it.
    qint64 fileSize = state.file.pos();
    qsizetype chunk = 0; // the start of the lines not yet written
    for (size_t i = 0; i < count; ++i) {
        const qsizetype end = ends[i];
        if (fileSize + (end - chunk) <= AppLog::kMaxFileSize)
            continue;
        state.file.write(lines + chunk, end - chunk);
        chunk = end;
        rotate(state);
        if (!state.file.isOpen())
            return;
        fileSize = state.file.pos();
    }
    if (chunk < size)
        state.file.write(lines + chunk, size - chunk);
}

// Writes what others queued while this thread wrote, for a few rounds, and
// then gives up the writer's place. Called by the thread that set writerBusy.
void writeQueued(LogState& state)
{
    for (int round = 0; round < 8; ++round) {
        if (state.queuedCount.load() == state.writtenCount.load(std::memory_order_relaxed))
            break; // nothing queued
        quint64 last;
        {
            QueueLocker queue(state);
            // The buffers handed to the queue in exchange were emptied after
            // their last batch and keep their capacity.
            state.batch.swap(state.pending);
            state.batchEnds.swap(state.pendingEnds);
            last = state.queuedCount.load(std::memory_order_relaxed);
        }
        writeLines(state, state.batch.constData(), state.batch.size(), state.batchEnds.data(), state.batchEnds.size());
        state.batch.resize(0);
        state.batchEnds.clear();
        state.writtenCount.store(last, std::memory_order_release);
        state.batchesDone.fetch_add(1);
        state.batchesDone.notify_all();
    }
    state.writerBusy.store(false, std::memory_order_release);
    state.batchesDone.fetch_add(1);
    state.batchesDone.notify_all();
}

} // namespace

namespace AppLog {

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // The line is built outside every lock, from this thread's own data.
    Line line;
    buildLine(line, type, message);

    LogState* state = logState();
    if (!state) { // the process is past its static destructors
        if (type == QtFatalMsg)
            writeToStandardError(line);
        return;
    }
    if (type == QtFatalMsg) {
        // Also while this thread is inside the handler already.
        QMutexLocker locker(&state->fileMutex);
        writeToStandardError(line);
    }
    if (t_writing)
        return;
    t_writing = true;

    quint64 mine;
    bool direct = false;
    {
        QueueLocker queue(*state);
        mine = state->queuedCount.load(std::memory_order_relaxed) + 1;
        state->queuedCount.store(mine, std::memory_order_relaxed);
        // With no line before this one waiting and no writer at work, this
        // thread writes its line straight from its own buffer.
        bool idle = false;
        if (state->pendingEnds.empty() && state->writerBusy.compare_exchange_strong(idle, true)) {
            direct = true;
        } else {
            state->pending.append(line.constData(), line.size());
            state->pendingEnds.push_back(state->pending.size());
        }
    }
    if (direct) {
        const qsizetype end = line.size();
        writeLines(*state, line.constData(), line.size(), &end, 1);
        state->writtenCount.store(mine, std::memory_order_release);
        writeQueued(*state);
    }
    while (state->writtenCount.load() < mine) {
        bool idle = false;
        if (state->writerBusy.compare_exchange_strong(idle, true)) {
            writeQueued(*state); // this line among them
            continue;
        }
        // Another thread is writing: sleep until it has finished a batch,
        // which most likely holds this line too.
        const quint32 seen = state->batchesDone.load();
        if (state->writtenCount.load() >= mine || !state->writerBusy.load())
            continue;
        state->batchesDone.wait(seen);
    }
    t_writing = false;
}

bool open(const QString& logFolder)
{
    bool opened = false;
    if (LogState* state = logState()) {
        QDir().mkpath(logFolder);
        QMutexLocker locker(&state->fileMutex);
        if (state->file.isOpen())
            state->file.close();
        state->file.setFileName(QDir(logFolder).filePath(QStringLiteral("oscillarium.log")));
        opened = openForAppending(state->file);
    }
    qInstallMessageHandler(messageHandler);
    return opened;
}

void close()
{
    if (LogState* state = logState()) {
        QMutexLocker locker(&state->fileMutex);
        if (state->file.isOpen())
            state->file.close();
    }
}

QString logPath()
{
    LogState* state = logState();
    if (!state)
        return {};
    QMutexLocker locker(&state->fileMutex);
    return state->file.fileName();
}

void setRotationHook(void (*hook)())
{
    if (LogState* state = logState()) {
        QMutexLocker locker(&state->fileMutex);
        state->rotationHook = hook;
    }
}

} // namespace AppLog
