#include "BenchRatio.h"
#include "app/AppLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

// The log handler writes and flushes every line. Its own work (time text,
// thread name, UTF-8, the lock) should stay small beside that write, and its
// lock should not make many threads slower than one thread writing it all.

namespace {

constexpr int kLines = 10000;
constexpr int kThreads = 8;

const QString& message()
{
    static const QString text = QStringLiteral("Telemetry: poll of /dev/ttyUSB0 took 12 ms, 42 values updated");
    return text;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString logFile() { return QDir(folder().path()).filePath(QStringLiteral("oscillarium.log")); }

// A fresh, empty log for each iteration, so that no run reaches the size
// at which the file rotates.
void reopenLog()
{
    AppLog::close();
    QFile::remove(logFile());
    AppLog::open(folder().path());
}

void logLines(int count)
{
    const QMessageLogContext context;
    for (int i = 0; i < count; ++i)
        AppLog::messageHandler(QtInfoMsg, context, message());
}

void BM_LogHandler(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        reopenLog();
        state.ResumeTiming();
        logLines(kLines);
    }
    AppLog::close();
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_LogHandler)->Unit(benchmark::kMillisecond);

// The same lines, ready made, written and flushed straight to a QFile.
void BM_QFileWriteFlushBaseline(benchmark::State& state)
{
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QByteArray line = (time + QStringLiteral("  Info: ") + message() + QLatin1Char('\n')).toUtf8();
    const QString path = QDir(folder().path()).filePath(QStringLiteral("baseline.log"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
        state.ResumeTiming();
        for (int i = 0; i < kLines; ++i) {
            file.write(line);
            file.flush();
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_QFileWriteFlushBaseline)->Unit(benchmark::kMillisecond);

void BM_LogHandlerEightThreads(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        reopenLog();
        state.ResumeTiming();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([] { logLines(kLines); });
        for (auto& thread : threads)
            thread.join();
    }
    AppLog::close();
    state.SetItemsProcessed(state.iterations() * kThreads * kLines);
}
BENCHMARK(BM_LogHandlerEightThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// One thread writes all the lines the eight threads write together.
void BM_LogHandlerOneThreadAll(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        reopenLog();
        state.ResumeTiming();
        std::thread thread([] { logLines(kThreads * kLines); });
        thread.join();
    }
    AppLog::close();
    state.SetItemsProcessed(state.iterations() * kThreads * kLines);
}
BENCHMARK(BM_LogHandlerOneThreadAll)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

OSC_BENCH_RATIO("BM_LogHandler", "BM_QFileWriteFlushBaseline", 1.5);
OSC_BENCH_RATIO("BM_LogHandlerEightThreads/real_time", "BM_LogHandlerOneThreadAll/real_time", 1.5);
