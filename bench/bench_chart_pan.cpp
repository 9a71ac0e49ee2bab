// A left-drag pan through the program's own chart view (the chart tools'
// ToolChartView with its summary bar, axis labels and info box) over a
// plot 2,000 pixels wide: the same pan, over the same x span and the same
// curve, of a series of 10^6 points against one of 10^4. Each move is
// followed by a frame of the software renderer and timed in the process's
// CPU time. A move should cost what the pixels cost, not what the series
// holds. After the release the CPU time of the next second is counted: no
// work may be left queued.
#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "charts/ChartModel.h"
#include "charts/ChartPlot.h"
#include "platform/Graphics.h"
#include "session/TelemetrySeries.h"

#include <QApplication>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr double kSpan = 1'000'000.0; // the x span of either series
constexpr int kWindowWidth = 2140;
constexpr int kWindowHeight = 600;

const char kToolScene[] = R"(
import QtQuick
import Oscillarium
Item {
    property alias model: model
    property alias plot: plot
    property alias view: view
    ToolChartView {
        id: view
        anchors.fill: parent
        chartModel: model
        metrics: metrics
        pageHasFocus: true
    }
    ChartModel { id: model; chart: view; tickCountX: 10; ChartAxis { ChartPlot { id: plot } } }
    ChartMetrics { id: metrics; plot: plot; selectedData: model.selectedData }
}
)";

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// n points over the same x span and the same noisy curve, whatever n.
TelemetrySeries* makeSeries(int n)
{
    QList<QPointF> points;
    points.reserve(n);
    const double step = kSpan / n;
    for (int i = 0; i < n; ++i) {
        const double x = i * step;
        points.append(QPointF(x, std::sin(x * 2e-5) + std::sin(x * 7e-4) * 0.1 + (i % 7) * 0.01));
    }
    return new TelemetrySeries(nullptr, 1, QStringLiteral("s"), {}, points);
}

struct ToolScene {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    std::unique_ptr<TelemetrySeries> series;
    QQuickItem* area = nullptr;
    ChartModel* model = nullptr;
    QRectF plotArea;

    explicit ToolScene(int points)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        window.resize(kWindowWidth, kWindowHeight);
        series.reset(makeSeries(points));
        QQmlComponent component(&engine);
        component.setData(kToolScene, QUrl(QStringLiteral("qrc:/bench/ChartPan.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return;
        }
        root->setSize(QSizeF(kWindowWidth, kWindowHeight));
        root->setParentItem(window.contentItem());
        model = root->property("model").value<ChartModel*>();
        auto* view = root->property("view").value<QQuickItem*>();
        area = view->findChild<QQuickItem*>(QStringLiteral("interactionArea"));
        root->property("plot").value<ChartPlot*>()->setSeries(series.get());
        window.show();
        // A tenth of the span, mid-way, laid out and drawn.
        model->setViewRangeX(QRectF(kSpan * 0.45, 0, kSpan * 0.1, 1));
        oscbench::pumpUntil([view] { return view->property("plotArea").toRectF().width() > 0; }, 10000);
        for (int i = 0; i < 5; ++i)
            oscbench::drawFrame(window);
        plotArea = view->property("plotArea").toRectF();
        if (area)
            area->forceActiveFocus();
    }

    bool ok() const { return model != nullptr && area != nullptr && plotArea.width() > 0; }

    void mouse(QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        const QPointF local(x, area->height() / 2);
        const QPointF at = area->mapToScene(local);
        QMouseEvent event(type, at, at, area->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
};

void BM_PanToolChart(benchmark::State& state)
{
    oscbench::qtGuiApp();
    ToolScene s(int(state.range(0)));
    if (!s.ok()) {
        state.SkipWithError("no chart");
        return;
    }
    const double middle = s.area->width() / 2;
    int x = int(middle);
    int step = 1;
    s.mouse(QEvent::MouseButtonPress, x, Qt::LeftButton, Qt::LeftButton);
    double moving = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        x += step;
        if (x >= middle + 100 || x <= middle - 100)
            step = -step;
        s.mouse(QEvent::MouseMove, x, Qt::NoButton, Qt::LeftButton);
        oscbench::drawFrame(s.window);
        const double move = cpuSeconds() - before;
        moving += move;
        state.SetIterationTime(move);
    }
    s.mouse(QEvent::MouseButtonRelease, x, Qt::LeftButton, Qt::NoButton);
    // What the release and the pan left behind, in the second after it.
    const double released = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double after = cpuSeconds() - released;
    state.counters["cpuMsAfterRelease"] = after * 1000;
    // The same in moves of this pan: the release draws one last frame, so
    // about one move's worth means that nothing was left queued.
    state.counters["movesAfterRelease"] = moving > 0 ? after / (moving / double(state.iterations())) : 0;
    state.counters["plotWidth"] = s.plotArea.width();
}
BENCHMARK(BM_PanToolChart)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);

} // namespace

OSC_BENCH_RATIO("BM_PanToolChart/1000000/iterations:400/manual_time",
                "BM_PanToolChart/10000/iterations:400/manual_time", 1.5);
// What is left to do after the release, in moves of the same pan: printed,
// as the figure that matters is the 10^6 pan's own (about one).
OSC_BENCH_COUNTER_RATIO("BM_PanToolChart/1000000/iterations:400/manual_time",
                        "BM_PanToolChart/10000/iterations:400/manual_time", "movesAfterRelease", 0);
