// Comma-separated import: a file of 10^6 rows of 10 value columns (10^7
// points), written by the program's own CSV export, read through the
// telemetry reader against the sqlite3 program importing the same file into
// an in-memory table, in the same run. The peak memory of the process is
// printed as a counter (kB).
//
// A header of 65,000 empty names against one of 6,500, read the same way:
// the time grows with the columns, not with their square.
//
// And the whole conversion of a file of 10^6 rows of one series to a
// telemetry database file, `telemetry-cli convert big.csv big.otdb`, against
// the sqlite3 program's `.import --csv` of the same file into a plain table
// of a database file in the same folder: wall time, CPU time (user and
// system, counter cpuMs per run) and peak memory (counter peakKiB), each
// program started through rusage_run so that its peak is its own.
#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "session/Telemetry.h"
#include "session/TelemetryReader.h"
#include "session/TelemetryWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kRows = 1000000;
constexpr int kColumns = 10;

// A file of kRows rows of the given number of value columns, written by the
// program's own CSV export.
QString exported(int columns, const char* name)
{
    oscbench::qtApp();
    Telemetry t;
    for (int c = 0; c < columns; ++c) {
        QList<QPointF> points;
        points.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            points.append(QPointF(i, 1e-3 * ((i * (c + 3)) % 1009) + c));
        const int id = t.addParameter(0, QByteArray("V") + QByteArray::number(c), 3, true, 1, kest::Unit(),
                                      QStringLiteral("%g.7"));
        t.addSeries(id, 0, kest::Unit(), points);
    }
    const QString p = oscbench::scratchDir().filePath(QString::fromLatin1(name));
    TelemetryWriter writer;
    writer.write(p, &t, {}, TelemetryWriter::KindCsv);
    return p;
}

const QString& sample()
{
    static const QString path = exported(kColumns, "sample.csv");
    return path;
}

const QString& oneSeries()
{
    static const QString path = exported(1, "big.csv");
    return path;
}

long peakKb()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_SqliteImportBaseline(benchmark::State& state)
{
    const QString& path = sample();
    for (auto _ : state) {
        QProcess cli;
        cli.start(QStringLiteral("sqlite3"),
                  {QStringLiteral(":memory:"), QStringLiteral(".import --csv %1 t").arg(path)});
        if (!cli.waitForFinished(-1) || cli.exitCode() != 0) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_SqliteImportBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportCsv(benchmark::State& state)
{
    const QString& path = sample();
    for (auto _ : state) {
        TelemetryReader reader;
        if (reader.read(path) != 0) {
            state.SkipWithError("import failed");
            return;
        }
        std::unique_ptr<Telemetry> t(reader.takeTelemetry());
        benchmark::DoNotOptimize(t.get());
    }
    state.counters["rows"] = kRows;
    state.counters["peak_kB"] = double(peakKb());
}
BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

// What one program run cost, as rusage_run reports it.
struct RunCost {
    double cpuSeconds = 0; // user and system
    double peakKiB = 0;
};

// Runs a program to its end through rusage_run; false when it failed.
bool ran(const QString& program, const QStringList& args, RunCost& cost)
{
    const QString result = oscbench::scratchDir().filePath(QStringLiteral("rusage.txt"));
    QFile::remove(result);
    QProcess p;
    p.start(QStringLiteral(OSC_RUSAGE_RUN), QStringList{result, program} + args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    QFile file(result);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() != 3)
        return false;
    cost.cpuSeconds = fields[0].toDouble() + fields[1].toDouble();
    cost.peakKiB = fields[2].toDouble();
    return true;
}

// One program run per iteration, writing a database file that is removed
// (outside the timing) before each run.
void runWritingFile(benchmark::State& state, const QString& program, const QStringList& args, const QString& target)
{
    double cpu = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        QFile::remove(target + QStringLiteral("-journal"));
        state.ResumeTiming();
        RunCost cost;
        if (!ran(program, args, cost)) {
            state.SkipWithError(qPrintable(program + QStringLiteral(" failed")));
            return;
        }
        cpu += cost.cpuSeconds;
        peak = std::max(peak, cost.peakKiB);
    }
    state.counters["rows"] = kRows;
    state.counters["cpuMs"] = 1000.0 * cpu / double(state.iterations());
    state.counters["peakKiB"] = peak;
}

void BM_SqliteImportFileBaseline(benchmark::State& state)
{
    const QString& csv = oneSeries();
    const QString db = oscbench::scratchDir().filePath(QStringLiteral("plain.db"));
    runWritingFile(state, QStringLiteral("sqlite3"), {db, QStringLiteral(".import --csv %1 t").arg(csv)}, db);
}
BENCHMARK(BM_SqliteImportFileBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ConvertToOtdb(benchmark::State& state)
{
    const QString& csv = oneSeries();
    const QString otdb = oscbench::scratchDir().filePath(QStringLiteral("big.otdb"));
    runWritingFile(state, QStringLiteral(OSC_TELEMETRY_CLI), {QStringLiteral("convert"), csv, otdb}, otdb);
}
BENCHMARK(BM_ConvertToOtdb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A header of n empty names over one line of a number and n - 1 blanks, as
// tests/data/telemetry/empty-names.csv is for n = 65000.
QString emptyNames(int n)
{
    const QString path = oscbench::scratchDir().filePath(QStringLiteral("empty-names-%1.csv").arg(n));
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray(n - 1, ',') + "\n1" + QByteArray(n - 1, ',') + "\n");
        file.close();
    }
    return path;
}

// Reading such a file, at 65,000 columns against 6,500: the names are made
// unique, and the columns read, in time that grows with their number. Ten
// times the columns take ten to twenty times as long (the larger tables
// leave the caches); names compared pair by pair took a hundred times.
void BM_EmptyNamesHeader(benchmark::State& state)
{
    const QString path = emptyNames(int(state.range(0)));
    for (auto _ : state) {
        TelemetryReader reader;
        if (reader.read(path) != 0) {
            state.SkipWithError("import failed");
            return;
        }
        std::unique_ptr<Telemetry> t(reader.takeTelemetry());
        benchmark::DoNotOptimize(t.get());
    }
    state.counters["columns"] = double(state.range(0));
}
BENCHMARK(BM_EmptyNamesHeader)->Arg(6500)->Arg(65000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

OSC_BENCH_RATIO("BM_EmptyNamesHeader/65000/real_time", "BM_EmptyNamesHeader/6500/real_time", 30.0);
OSC_BENCH_RATIO("BM_ImportCsv/real_time", "BM_SqliteImportBaseline/real_time", 2.0);
OSC_BENCH_RATIO("BM_ConvertToOtdb/iterations:3/real_time", "BM_SqliteImportFileBaseline/iterations:3/real_time", 1.5);
OSC_BENCH_COUNTER_RATIO("BM_ConvertToOtdb/iterations:3/real_time", "BM_SqliteImportFileBaseline/iterations:3/real_time",
                        "cpuMs", 1.5);
OSC_BENCH_COUNTER_RATIO("BM_ConvertToOtdb/iterations:3/real_time", "BM_SqliteImportFileBaseline/iterations:3/real_time",
                        "peakKiB", 2.0);
