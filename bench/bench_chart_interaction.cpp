// The chart interaction area over a chart of 10^6 points: a left-drag pan,
// wheel zooms and a right-drag selection sent as mouse events through the
// area, and a drag along the summary bar, each followed by a rendered frame,
// against the same model calls made from C++ on the same model, also each
// followed by a frame. The views add one model call per event; the frame and
// the model's work should dominate. A range edge dragged with the average
// chosen is set against the same selections measured by an average
// calculator of C++ on the same metrics object.
#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "charts/ChartMetrics.h"
#include "charts/ChartModel.h"
#include "charts/ChartPlot.h"
#include "platform/Graphics.h"
#include "session/TelemetrySeries.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

constexpr int kPoints = 1'000'000;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

const char kScene[] = R"(
import QtQuick
import QtCharts
import Oscillarium
Item {
    property alias model: model
    property alias plot: plot
    property alias area: area
    property alias bar: bar
    property alias metrics: metrics
    width: 640
    height: 480
    ChartView { id: view; anchors.fill: parent; antialiasing: false }
    ChartModel { id: model; chart: view; ChartAxis { ChartPlot { id: plot } } }
    ChartMetrics { id: metrics; plot: plot; selectedData: model.selectedData }
    ChartInteractionArea { id: area; anchors.fill: parent; chartModel: model; allowSelection: true }
    ChartSummaryBar { id: bar; width: 640; height: 6; chartModel: model }
}
)";

// One window with a chart of the series, drawn by the software renderer and
// without OpenGL in the plot; made on first use and kept for the run.
struct Scene {
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem* root = nullptr;
    QQuickItem* area = nullptr;
    ChartModel* model = nullptr;
    ChartMetrics* metrics = nullptr;
    TelemetrySeries* series = nullptr;

    Scene()
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        window.resize(kWidth, kHeight);
        QList<QPointF> points;
        points.reserve(kPoints);
        for (int i = 0; i < kPoints; ++i)
            points.append(QPointF(i, std::sin(i * 1e-3) + (i % 7) * 0.01));
        series = new TelemetrySeries(nullptr, 1, QStringLiteral("s"), {}, points);
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/ChartInteraction.qml")));
        root = qobject_cast<QQuickItem*>(component.create());
        if (root == nullptr) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return;
        }
        root->setParentItem(window.contentItem());
        model = root->property("model").value<ChartModel*>();
        area = root->property("area").value<QQuickItem*>();
        metrics = root->property("metrics").value<ChartMetrics*>();
        root->property("plot").value<ChartPlot*>()->setSeries(series);
        window.show();
        area->forceActiveFocus();
    }

    bool ok() const { return model != nullptr && area != nullptr; }

    // The view every benchmark starts from: a tenth of the data, mid-way.
    void reset(double viewStart = kPoints * 0.45, double viewWidth = kPoints * 0.1)
    {
        area->setProperty("metrics", QVariant::fromValue<ChartMetrics*>(nullptr));
        area->setProperty("rangeMetric", QString());
        model->clearSelection();
        model->setViewRangeX(QRectF(viewStart, 0, viewWidth, 1));
        frame();
    }

    void frame()
    {
        const QImage image = window.grabWindow();
        benchmark::DoNotOptimize(image.constBits());
    }

    void mouse(QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons buttons, double y = kHeight / 2.0)
    {
        const QPointF at(x, y);
        QMouseEvent event(type, at, at, area->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }

    void wheel(double x, int notch)
    {
        const QPointF at(x, kHeight / 2.0);
        QWheelEvent event(at, area->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&window, &event);
    }
};

Scene& scene()
{
    // Kept to the end of the process, as the application object is.
    static Scene* made = [] {
        qputenv(platform::kSoftwareRenderingVariable, "1");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        oscbench::qtGuiApp();
        return new Scene;
    }();
    return *made;
}

// The pointer sweeps back and forth over 200 pixels one pixel at a time.
class Sweep
{
public:
    int next()
    {
        m_x += m_step;
        if (m_x >= 420 || m_x <= 220)
            m_step = -m_step;
        return m_x;
    }

private:
    int m_x = 320;
    int m_step = 1;
};

void BM_PanThroughArea(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("no scene");
        return;
    }
    s.reset();
    Sweep sweep;
    s.mouse(QEvent::MouseButtonPress, 320, Qt::LeftButton, Qt::LeftButton);
    for (auto _ : state) {
        s.mouse(QEvent::MouseMove, sweep.next(), Qt::NoButton, Qt::LeftButton);
        s.frame();
    }
    s.mouse(QEvent::MouseButtonRelease, 320, Qt::LeftButton, Qt::NoButton);
}

void BM_PanModelCalls(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("no scene");
        return;
    }
    s.reset();
    Sweep sweep;
    int from = 320;
    for (auto _ : state) {
        const int x = sweep.next();
        s.model->panX(double(from - x) / kWidth);
        from = x;
        s.frame();
    }
}

void BM_WheelThroughArea(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("no scene");
        return;
    }
    s.reset();
    int notch = 120;
    for (auto _ : state) {
        s.wheel(160, notch);
        notch = -notch;
        s.frame();
    }
}

void BM_ZoomModelCalls(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("no scene");
        return;
    }
    s.reset();
    int notch = 120;
    for (auto _ : state) {
        s.model->zoomX(1.0 - (notch / 8.0) * (0.1 / 15.0), 160.0 / kWidth);
        notch = -notch;
        s.frame();
    }
}

void BM_SelectThroughArea(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("no scene");
        return;
    }
    s.reset();
    Sweep sweep;
    s.mouse(QEvent::MouseButtonPress, 320, Qt::RightButton, Qt::RightButton);
    for (auto _ : state) {
        s.mouse(QEvent::MouseMove, sweep.next(), Qt::NoButton, Qt::RightButton);
        s.frame();
    }
    s.mouse(QEvent::MouseButtonRelease, 320, Qt::RightButton, Qt::NoButton);
}

void BM_SelectModelCalls(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("no scene");
        return;
    }
    s.reset();
    Sweep sweep;
    const double anchor = 320.0 / kWidth;
    s.model->select(anchor, anchor);
    for (auto _ : state) {
        const double to = sweep.next() / double(kWidth);
        s.model->select(std::min(to, anchor), std::max(to, anchor));
        s.frame();
    }
}

// The view recentred on the pointer, as the bar computes it, written from C++.
void BM_RecenterModelWrites(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("no scene");
        return;
    }
    s.reset();
    Sweep sweep;
    for (auto _ : state) {
        const QRectF data = s.model->dataRangeX();
        QRectF view = s.model->viewRangeX();
        view.moveLeft(data.left() + sweep.next() / double(kWidth) * data.width() - view.width() / 2);
        s.model->setViewRangeX(view);
        s.frame();
    }
}

void BM_DragAlongSummaryBar(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("no scene");
        return;
    }
    s.reset();
    Sweep sweep;
    s.mouse(QEvent::MouseButtonPress, 320, Qt::LeftButton, Qt::LeftButton, 3);
    for (auto _ : state) {
        s.mouse(QEvent::MouseMove, sweep.next(), Qt::NoButton, Qt::LeftButton, 3);
        s.frame();
    }
    s.mouse(QEvent::MouseButtonRelease, 320, Qt::LeftButton, Qt::NoButton, 3);
}

// A window of about state.range(0) samples: the view ten times as wide, at
// most the whole series, the window's right edge swept over the 40 pixels
// around its nominal place.
struct Window {
    double viewWidth;
    int anchor;
    int from;
};

Window windowFor(int samples)
{
    const double viewWidth = std::min(10.0 * samples, double(kPoints));
    const int span = int(std::lround(samples / viewWidth * kWidth));
    const int anchor = samples >= kPoints ? 0 : 20;
    return {viewWidth, anchor, std::min(anchor + span - 20, kWidth - 41)};
}

// Sweeps back and forth over the 40 pixels from `from`.
class EdgeSweep
{
public:
    explicit EdgeSweep(int from) : m_from(from), m_x(from) {}
    int next()
    {
        m_x += m_step;
        if (m_x >= m_from + 40 || m_x <= m_from)
            m_step = -m_step;
        return m_x;
    }

private:
    int m_from;
    int m_x;
    int m_step = 1;
};

void BM_AverageThroughArea(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("no scene");
        return;
    }
    const Window w = windowFor(int(state.range(0)));
    s.reset(0, w.viewWidth);
    s.area->setProperty("metrics", QVariant::fromValue(s.metrics));
    s.area->setProperty("rangeMetric", QStringLiteral("avg"));
    EdgeSweep sweep(w.from);
    s.mouse(QEvent::MouseButtonPress, w.anchor, Qt::RightButton, Qt::RightButton);
    for (auto _ : state) {
        s.mouse(QEvent::MouseMove, sweep.next(), Qt::NoButton, Qt::RightButton);
        s.frame();
    }
    s.mouse(QEvent::MouseButtonRelease, w.from, Qt::RightButton, Qt::NoButton);
    state.counters["samples"] = double(s.model->selectedData().width());
}

void BM_AverageModelCalls(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("no scene");
        return;
    }
    const Window w = windowFor(int(state.range(0)));
    s.reset(0, w.viewWidth);
    ChartMetricsAverage average;
    average.setMetrics(s.metrics);
    average.setEnabled(true);
    EdgeSweep sweep(w.from);
    const double anchor = double(w.anchor) / kWidth;
    for (auto _ : state) {
        s.model->select(anchor, double(sweep.next()) / kWidth);
        s.frame();
    }
    benchmark::DoNotOptimize(average.average());
    state.counters["samples"] = double(s.model->selectedData().width());
}

} // namespace

BENCHMARK(BM_PanModelCalls)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanThroughArea)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoomModelCalls)->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WheelThroughArea)->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectModelCalls)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectThroughArea)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecenterModelWrites)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragAlongSummaryBar)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AverageModelCalls)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AverageThroughArea)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

// Per event, each with its frame.
OSC_BENCH_RATIO("BM_PanThroughArea/iterations:1000", "BM_PanModelCalls/iterations:1000", 1.5);
OSC_BENCH_RATIO("BM_WheelThroughArea/iterations:100", "BM_ZoomModelCalls/iterations:100", 1.5);
OSC_BENCH_RATIO("BM_SelectThroughArea/iterations:1000", "BM_SelectModelCalls/iterations:1000", 1.5);
OSC_BENCH_RATIO("BM_DragAlongSummaryBar/iterations:1000", "BM_RecenterModelWrites/iterations:1000", 1.5);
OSC_BENCH_RATIO("BM_AverageThroughArea/10000/iterations:1000", "BM_AverageModelCalls/10000/iterations:1000", 1.5);
OSC_BENCH_RATIO("BM_AverageThroughArea/100000/iterations:1000", "BM_AverageModelCalls/100000/iterations:1000", 1.5);
OSC_BENCH_RATIO("BM_AverageThroughArea/1000000/iterations:1000", "BM_AverageModelCalls/1000000/iterations:1000", 1.5);
