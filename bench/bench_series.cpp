#include "BenchRatio.h"
#include "session/TelemetrySeries.h"

#include <QList>
#include <QPointF>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

// A telemetry series takes every sample of a polled device, so appending
// must stay near the cost of a plain list append even with the fold test and
// the signals; lookups by time stay logarithmic over long captures.

namespace {

constexpr int kPoints = 10'000'000;

// Samples one second apart: a changing signal with flat runs mixed in.
const std::vector<QPointF>& samples()
{
    static const std::vector<QPointF> points = [] {
        std::vector<QPointF> out;
        out.reserve(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            const bool flat = (i / 64) % 3 == 0;
            out.emplace_back(double(i), flat ? 5.0 : std::sin(i * 0.001) + (i % 7) * 1e-3);
        }
        return out;
    }();
    return points;
}

void BM_ListAppend(benchmark::State& state)
{
    const auto& in = samples();
    for (auto _ : state) {
        QList<QPointF> list;
        for (const QPointF& p : in)
            list.append(p);
        benchmark::DoNotOptimize(list.constData());
    }
}

void appendAll(benchmark::State& state, bool withReceiver)
{
    const auto& in = samples();
    for (auto _ : state) {
        TelemetrySeries series(nullptr, 1, QStringLiteral("s"), {});
        qint64 seen = 0;
        if (withReceiver) {
            QObject::connect(&series, &TelemetrySeries::pointsAdded, [&seen](int, int last) { seen += last; });
        }
        for (const QPointF& p : in)
            series.appendPoint(p);
        benchmark::DoNotOptimize(series.points().constData());
        benchmark::DoNotOptimize(seen);
    }
}

void BM_AppendPoint(benchmark::State& state) { appendAll(state, false); }
void BM_AppendPointOneReceiver(benchmark::State& state) { appendAll(state, true); }

void BM_ValueAt(benchmark::State& state)
{
    QList<QPointF> points(samples().begin(), samples().end());
    const TelemetrySeries series(nullptr, 1, QStringLiteral("s"), {}, points);
    double x = 0.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(series.valueAt(x));
        x = std::fmod(x * 1.618 + 7919.5, double(kPoints));
    }
}

} // namespace

BENCHMARK(BM_ListAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendPointOneReceiver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueAt);

OSC_BENCH_RATIO("BM_AppendPoint", "BM_ListAppend", 2.0);
OSC_BENCH_RATIO("BM_AppendPointOneReceiver", "BM_ListAppend", 0);
