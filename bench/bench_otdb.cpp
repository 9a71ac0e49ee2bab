// Telemetry database store: a whole series of 10^6 points (addSeries) and the
// live journal's per-interval batches of 10^4 rows (appendPoints, one
// transaction each, persistent journal mode) against the sqlite3 program
// running the same rows as INSERT statements in one transaction on the same
// disk, in the same run. Also the time of one journal interval of 200 series.
#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "session/TelemetryDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRows = 1000000;
constexpr int kBatch = 10000;
constexpr int kJournalSeries = 200;

QString fresh(const char* name)
{
    const QString path = oscbench::scratchDir().filePath(QString::fromLatin1(name));
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    return path;
}

std::unique_ptr<TelemetryDatabase> created(const char* name)
{
    auto db = std::make_unique<TelemetryDatabase>(fresh(name));
    if (!db->create())
        return nullptr;
    return db;
}

QList<QPointF> points()
{
    QList<QPointF> p;
    p.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        p.append(QPointF(i * 0.5, 1e-9 * (i % 977) + 10.0));
    return p;
}

// The schema of a new file and the rows as INSERT statements in one
// transaction, as the sqlite3 program reads them.
QByteArray cliScript()
{
    QByteArray sql = "PRAGMA journal_mode=persist;\n"
                     "CREATE TABLE Series (seriesId INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL, "
                     "valueType INTEGER NOT NULL DEFAULT (3), nativeUnits TEXT NOT NULL);\n"
                     "CREATE TABLE SeriesData (seriesDataId INTEGER PRIMARY KEY AUTOINCREMENT, seriesId INTEGER "
                     "REFERENCES Series (seriesId) ON DELETE CASCADE NOT NULL, x REAL NOT NULL, y REAL NOT NULL);\n"
                     "BEGIN;\nINSERT INTO Series VALUES (1, 'A', 3, '[V]');\n";
    sql.reserve(kRows * 64);
    char line[128];
    for (const QPointF& p : points()) {
        const int n = std::snprintf(
            line, sizeof line, "INSERT INTO SeriesData (seriesId, x, y) VALUES (1, %.17g, %.17g);\n", p.x(), p.y());
        sql.append(line, n);
    }
    sql.append("COMMIT;\n");
    return sql;
}

void BM_CliInsertBaseline(benchmark::State& state)
{
    const QByteArray sql = cliScript();
    for (auto _ : state) {
        const QString path = fresh("cli.db");
        QProcess cli;
        cli.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
        cli.write(sql);
        cli.closeWriteChannel();
        if (!cli.waitForFinished(-1) || cli.exitCode() != 0) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_CliInsertBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AddSeries(benchmark::State& state)
{
    oscbench::qtApp();
    const QList<QPointF> p = points();
    SeriesRecord r;
    r.seriesId = 1;
    r.name = QStringLiteral("A");
    r.nativeUnits = QStringLiteral("[V]");
    for (auto _ : state) {
        auto db = created("series.otdb");
        if (!db || !db->addSeries(r, p, {})) {
            state.SkipWithError("addSeries failed");
            return;
        }
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_AddSeries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AppendPoints(benchmark::State& state)
{
    oscbench::qtApp();
    const QList<QPointF> p = points();
    QList<int> ids(kBatch);
    for (int i = 0; i < kBatch; ++i)
        ids[i] = 1 + i % kJournalSeries;
    for (auto _ : state) {
        auto db = created("journal.otdb");
        for (int first = 0; db && first < kRows; first += kBatch) {
            if (!db->appendPoints(ids, p.mid(first, kBatch))) {
                state.SkipWithError("appendPoints failed");
                return;
            }
        }
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_AppendPoints)->Unit(benchmark::kMillisecond)->UseRealTime();

// One sample interval of a live journal: one new point for each of 200 series.
void BM_JournalInterval(benchmark::State& state)
{
    oscbench::qtApp();
    auto db = created("interval.otdb");
    QList<int> ids;
    for (int s = 1; s <= kJournalSeries; ++s)
        ids.append(s);
    double x = 0;
    for (auto _ : state) {
        x += 1;
        QList<QPointF> batch;
        for (int s = 1; s <= kJournalSeries; ++s)
            batch.append(QPointF(x, s + x)); // values that change: no folding
        if (!db->appendPoints(ids, batch)) {
            state.SkipWithError("appendPoints failed");
            return;
        }
    }
}
BENCHMARK(BM_JournalInterval)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

// At least half the sqlite3 program's rows per second: at most twice its time
// for the same rows.
OSC_BENCH_RATIO("BM_AddSeries/real_time", "BM_CliInsertBaseline/real_time", 2.0);
OSC_BENCH_RATIO("BM_AppendPoints/real_time", "BM_CliInsertBaseline/real_time", 2.0);
