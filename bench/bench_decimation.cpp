#include "BenchRatio.h"
#include "charts/ChartPlot.h"
#include "session/TelemetrySeries.h"

#include <QList>
#include <QPointF>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// A chart of a long capture rebuilds its decimated copy whenever the view
// width changes; the walk over every point must stay within a few passes of
// copying the points once. Panning and live appends walk only the edges.

namespace {

constexpr int kPoints = 10'000'000;

TelemetrySeries& bigSeries()
{
    static TelemetrySeries* series = [] {
        QList<QPointF> points;
        points.reserve(kPoints);
        for (int i = 0; i < kPoints; ++i)
            points.append(QPointF(i * 0.1, std::sin(i * 1e-4) + (i % 13) * 0.01));
        return new TelemetrySeries(nullptr, 1, QStringLiteral("s"), {}, points);
    }();
    return *series;
}

void BM_MemcpyPoints(benchmark::State& state)
{
    const QList<QPointF>& points = bigSeries().points();
    std::vector<QPointF> copy(points.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), points.constData(), points.size() * sizeof(QPointF));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

void BM_DecimationRebuild(benchmark::State& state)
{
    TelemetrySeries& series = bigSeries();
    ChartPlot plot;
    plot.setSeries(&series);
    const double span = series.maxX() - series.minX();
    bool wider = false;
    for (auto _ : state) {
        // A width change over the whole series: the kept points go and
        // every point is walked again.
        wider = !wider;
        plot.setViewRangeX(QRectF(series.minX(), 0, span * (wider ? 1.0 : 1.0 + 1e-9), 0));
        benchmark::DoNotOptimize(plot.keptPoints().constData());
    }
}

void BM_DecimationPanStep(benchmark::State& state)
{
    TelemetrySeries& series = bigSeries();
    ChartPlot plot;
    plot.setSeries(&series);
    const double width = 3600.0;
    double x = 1000.0;
    plot.setViewRangeX(QRectF(x, 0, width, 0));
    for (auto _ : state) {
        x += width / 200; // a fifth of the buckets
        if (x > series.maxX() - width)
            x = 1000.0;
        plot.setViewRangeX(QRectF(x, 0, width, 0));
        benchmark::DoNotOptimize(plot.keptPoints().constData());
    }
}

void BM_DecimationLiveAppend(benchmark::State& state)
{
    const QList<QPointF>& source = bigSeries().points();
    TelemetrySeries series(nullptr, 2, QStringLiteral("live"), {}, source.mid(0, kPoints / 10));
    ChartPlot plot;
    plot.setSeries(&series);
    plot.setViewRangeX(QRectF(0, 0, series.maxX() * 2, 0));
    qsizetype next = series.points().size();
    for (auto _ : state) {
        series.appendPoint(source.at(next));
        if (++next == source.size())
            state.SkipWithError("ran out of points");
    }
}

} // namespace

BENCHMARK(BM_MemcpyPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecimationRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecimationPanStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecimationLiveAppend)->Unit(benchmark::kMicrosecond);

OSC_BENCH_RATIO("BM_DecimationRebuild", "BM_MemcpyPoints", 3.0);
