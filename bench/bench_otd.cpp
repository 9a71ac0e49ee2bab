// Telemetry data files (.otd): reading a file of one series of 10^7 points
// through the program's reader against a plain QFile::read of the same bytes
// into one buffer, in the same run. The write of that file is timed too.
#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "session/Telemetry.h"
#include "session/TelemetryReader.h"
#include "session/TelemetryWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kPoints = 10000000;

std::unique_ptr<Telemetry> telemetry()
{
    QList<QPointF> points;
    points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i)
        points.append(QPointF(i * 0.5, 1e-9 * (i % 977) + 10.0));
    auto t = std::make_unique<Telemetry>();
    const int id = t->addParameter(0, "Phase", 3, true, 1, kest::Unit(), QStringLiteral("%g.9"));
    t->addSeries(id, 0, kest::Unit(), points);
    return t;
}

// The file every reading benchmark reads, written once.
const QString& sample()
{
    static const QString path = [] {
        oscbench::qtApp();
        const QString p = oscbench::scratchDir().filePath(QStringLiteral("sample.otd"));
        auto t = telemetry();
        TelemetryWriter writer;
        writer.write(p, t.get(), {}, TelemetryWriter::KindDataFile);
        return p;
    }();
    return path;
}

void BM_PlainReadBaseline(benchmark::State& state)
{
    const QString& path = sample();
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("open failed");
            return;
        }
        const QByteArray bytes = file.read(file.size());
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["points"] = kPoints;
}
BENCHMARK(BM_PlainReadBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadOtd(benchmark::State& state)
{
    const QString& path = sample();
    for (auto _ : state) {
        TelemetryReader reader;
        if (reader.read(path) != 0) {
            state.SkipWithError("read failed");
            return;
        }
        std::unique_ptr<Telemetry> t(reader.takeTelemetry());
        benchmark::DoNotOptimize(t.get());
    }
    state.counters["points"] = kPoints;
}
BENCHMARK(BM_ReadOtd)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteOtd(benchmark::State& state)
{
    oscbench::qtApp();
    auto t = telemetry();
    const QString path = oscbench::scratchDir().filePath(QStringLiteral("written.otd"));
    for (auto _ : state) {
        TelemetryWriter writer;
        if (writer.write(path, t.get(), {}, TelemetryWriter::KindDataFile) != 0) {
            state.SkipWithError("write failed");
            return;
        }
    }
    state.counters["points"] = kPoints;
}
BENCHMARK(BM_WriteOtd)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

OSC_BENCH_RATIO("BM_ReadOtd/real_time", "BM_PlainReadBaseline/real_time", 3.0);
// The write time is printed against the same baseline, without a target.
OSC_BENCH_RATIO("BM_WriteOtd/real_time", "BM_PlainReadBaseline/real_time", 0);
