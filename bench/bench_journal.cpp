// Feeding the live journal one sample at a time (50 series, 36,000 samples,
// one transaction per sample), against a plain prepared-statement loop that
// writes the same rows the same way into a fresh file of the same schema.
// Also prints the file size for constant and for noisy values: the journal
// folds a run of equal values into two rows.

#include "BenchRatio.h"

#include "session/JournalFile.h"
#include "session/TelemetryDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kSeries = 50;
// OSC_BENCH_JOURNAL_SAMPLES shortens a run on a slow disk (each sample is
// one committed transaction in both the subject and the baseline).
int sampleCount()
{
    const int fromEnv = qEnvironmentVariableIntValue("OSC_BENCH_JOURNAL_SAMPLES");
    return fromEnv > 0 ? fromEnv : 36000;
}

// Qt SQL wants an application object.
QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_journal";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A fresh database with the series defined and no points.
QString makeDatabase(const QTemporaryDir& dir, const char* name)
{
    application();
    const QString path = dir.filePath(QString::fromUtf8(name));
    TelemetryDatabase store(path);
    if (!store.create())
        return {};
    for (int id = 1; id <= kSeries; ++id) {
        SeriesRecord record;
        record.seriesId = id;
        record.name = QStringLiteral("s%1").arg(id);
        record.nativeUnits = QString();
        store.addSeries(record, {}, {});
    }
    return path;
}

double sampleValue(bool constant, std::mt19937& random)
{
    return constant ? 1.0 : std::uniform_real_distribution<double>(0.0, 1.0)(random);
}

void BM_JournalPoints(benchmark::State& state)
{
    const bool constant = state.range(0) == 1;
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = makeDatabase(dir, "journal.otdb");
        JournalFile journal;
        if (!journal.open(path)) {
            state.SkipWithError("the journal did not open");
            return;
        }
        std::mt19937 random(7);
        QList<int> ids;
        for (int id = 1; id <= kSeries; ++id)
            ids.append(id);
        state.ResumeTiming();
        for (int sample = 0, samples = sampleCount(); sample < samples; ++sample) {
            QList<QPointF> points;
            points.reserve(kSeries);
            for (int s = 0; s < kSeries; ++s)
                points.append(QPointF(sample, sampleValue(constant, random)));
            journal.onPointsAdded(ids, points);
        }
        state.PauseTiming();
        journal.close();
        bytes = QFileInfo(path).size();
        state.ResumeTiming();
    }
    state.counters["fileBytes"] = double(bytes);
}

void BM_PreparedInsertBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = makeDatabase(dir, "plain.otdb");
        std::mt19937 random(7);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("baseline"));
            db.setDatabaseName(path);
            db.open();
            QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=persist"));
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO SeriesData (seriesId, x, y) VALUES (?, ?, ?);"));
            state.ResumeTiming();
            for (int sample = 0, samples = sampleCount(); sample < samples; ++sample) {
                db.transaction();
                for (int s = 1; s <= kSeries; ++s) {
                    insert.bindValue(0, s);
                    insert.bindValue(1, double(sample));
                    insert.bindValue(2, sampleValue(false, random));
                    insert.exec();
                }
                db.commit();
            }
            state.PauseTiming();
            insert.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("baseline"));
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_JournalPoints)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreparedInsertBaseline)->Iterations(1)->Unit(benchmark::kMillisecond);
OSC_BENCH_RATIO("BM_JournalPoints/0/iterations:1", "BM_PreparedInsertBaseline/iterations:1", 1.5);
