// Opening a chart as a user does: the "Show chart" arrow of a parameter row
// in the telemetry tool, until the chart tile has loaded, the row's add
// transition is over and a frame shows it, against a bare Qt Charts view
// (two value axes and a line series holding the same points) made, filled
// and drawn at the tile's size in the same window. Wall time, and the
// process's CPU time per open (counter cpuMs, all threads: Qt's raster
// engine fills in a pool of its own). The tile over 10^4 points and over
// 10^6 points against the bare view of 10^4 points (the tile draws at most
// its density's points however long the series), and the long one also
// against the bare view of its own 10^6 points. Each open is the first in a
// tool of its own (made and removed outside the timing), so that no
// delegate kept from an earlier chart is reused.
#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "BenchStage.h"
#include "app/Application.h"
#include "session/Session.h"
#include "session/Telemetry.h"
#include "session/TelemetrySeries.h"
#include "tests/charts/ParamsFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QValueAxis>
#include <QXYSeries>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

using oscbench::fail;
using oscbench::pumpUntil;

constexpr int kShort = 10'000;
constexpr int kLong = 1'000'000;

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QList<QPointF> points(int count)
{
    QList<QPointF> line;
    line.reserve(count);
    for (int i = 0; i < count; ++i)
        line.append(QPointF(i, std::sin(i * 1e-3) + (i % 7) * 0.01));
    return line;
}

QByteArray parameterName(int count) { return "P" + QByteArray::number(count); }

// The application as the QML tests start it, a file session whose telemetry
// has a parameter of each length, and the window the tools live in.
struct Stage {
    Application* app = nullptr;
    Session* session = nullptr;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQmlComponent> toolComponent;
    std::unique_ptr<QQmlComponent> bareComponent;
    QQuickWindow* window = nullptr;
};

const char kBareChart[] = R"(
import QtQuick
import QtCharts
ChartView {
    readonly property LineSeries line: line
    readonly property ValueAxis xAxis: axisX
    readonly property ValueAxis yAxis: axisY
    legend.visible: false
    animationOptions: ChartView.NoAnimation
    antialiasing: true
    ValueAxis { id: axisX }
    ValueAxis { id: axisY }
    LineSeries { id: line; axisX: axisX; axisY: axisY }
}
)";

std::unique_ptr<Telemetry> makeTelemetry()
{
    std::unique_ptr<Telemetry> telemetry =
        paramsfixture::telemetry(paramsfixture::record({{"type", "nimb"}, {"serial", "OPEN1"}, {"app", "b"}}));
    for (int count : {kShort, kLong}) {
        paramsfixture::ParameterShape shape;
        shape.name = parameterName(count);
        shape.displayFormat = QStringLiteral("%f.3");
        if (paramsfixture::addParameter(*telemetry, shape, kest::Value::fromDouble(1)) == nullptr)
            fail("a parameter was refused");
        if (telemetry->addSeries(telemetry->parameterIds().constLast(), 0, kest::Unit{}, points(count)) == 0)
            fail("a series was refused");
    }
    return telemetry;
}

Stage& stage()
{
    static Stage* made = [] {
        auto* s = new Stage;
        s->app = &oscbench::stagedApplication();
        s->engine = oscbench::moduleEngine();
        s->session = s->app->getSession(s->app->openFile(QUrl::fromLocalFile(QStringLiteral(OSC_BENCH_TELEMETRY))));
        if (s->session == nullptr || !pumpUntil([s] { return s->session->telemetry() != nullptr; }))
            fail("the file session did not open");
        s->session->setTelemetry(makeTelemetry().release());

        s->toolComponent = std::make_unique<QQmlComponent>(s->engine.get());
        s->toolComponent->setData("import QtQuick\nimport Oscillarium\nDeviceTelemetryTool {}\n",
                                  QUrl(QStringLiteral("bench:telemetrytool")));
        s->bareComponent = std::make_unique<QQmlComponent>(s->engine.get());
        s->bareComponent->setData(kBareChart, QUrl(QStringLiteral("bench:barechart")));
        if (!pumpUntil([s] { return !s->toolComponent->isLoading() && !s->bareComponent->isLoading(); }))
            fail("the components did not load");

        s->window = new QQuickWindow;
        s->window->resize(1200, 800);
        s->window->show();
        oscbench::endWithoutShutDown();
        return s;
    }();
    return *made;
}

// Runs the event loop until the condition holds, looking every millisecond
// and sleeping in between (pumpUntil would spin, and count as the chart's
// CPU time); false after a minute.
bool waitUntil(const std::function<bool()>& condition)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    look.start(1);
    if (!condition())
        loop.exec();
    return condition();
}

void frame(QQuickWindow& window)
{
    const QImage image = window.grabWindow();
    benchmark::DoNotOptimize(image.constBits());
}

// A chart view's first frame: Qt Charts lays out its scene and asks for its
// image through posted events, which run first. False when the view has no
// plot area after it.
bool chartShown(QQuickItem* chartView)
{
    for (int pass = 0; pass < 2; ++pass)
        QCoreApplication::processEvents();
    frame(*stage().window);
    return chartView != nullptr && chartView->property("plotArea").toRectF().width() > 0;
}

// A fresh telemetry tool filling the window, with no chart open.
struct Tool {
    std::unique_ptr<QQuickItem> item;
    QObject* list = nullptr;

    Tool()
    {
        Stage& s = stage();
        item.reset(qobject_cast<QQuickItem*>(s.toolComponent->createWithInitialProperties(
            {{QStringLiteral("session"), QVariant::fromValue(s.session)}, {QStringLiteral("activeTool"), true}})));
        if (!item)
            fail(qPrintable(s.toolComponent->errorString()));
        item->setSize(QSizeF(s.window->width(), s.window->height()));
        item->setParentItem(s.window->contentItem());
        list = item->property("largeTilesList").value<QObject*>();
        if (list == nullptr)
            fail("the tool has no chart list");
        if (!pumpUntil([this] { return list->property("width").toDouble() > 0; }))
            fail("the chart list was not laid out");
        frame(*s.window);
    }

    ~Tool()
    {
        // The tool keeps its open charts in the preferences: none for the next.
        if (count() > 0)
            QMetaObject::invokeMethod(list, "closeChart", Q_ARG(QString, tileTitle()));
        pumpUntil([this] { return count() == 0; });
        item.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    int count() const { return list->property("count").toInt(); }

    QQuickItem* tileItem() const
    {
        QQuickItem* delegate = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate), Q_ARG(int, 0));
        return delegate;
    }

    QString tileTitle() const
    {
        QQuickItem* delegate = tileItem();
        QObject* tile = delegate == nullptr ? nullptr : delegate->property("tile").value<QObject*>();
        return tile == nullptr ? QString() : tile->property("title").toString();
    }

    // Loaded, and the row's add transition (it grows and fades in) is over.
    bool tileLoaded() const
    {
        QQuickItem* delegate = tileItem();
        return delegate != nullptr && delegate->property("tileLoaded").toBool() && delegate->opacity() == 1.0 &&
               delegate->scale() == 1.0;
    }

    // What a click on the row's arrow does, then the first frame with the tile.
    bool open(int points)
    {
        QMetaObject::invokeMethod(list, "showChart", Q_ARG(QVariant, QString::fromLatin1(parameterName(points))));
        if (!waitUntil([this] { return tileLoaded(); }))
            return false;
        QQuickItem* tile = tileItem()->property("tile").value<QQuickItem*>();
        return chartShown(tile->findChild<QQuickItem*>(QStringLiteral("theChart"))) &&
               tileTitle() == QString::fromLatin1(parameterName(points));
    }
};

// Arg: points of the series.
void BM_OpenChartTile(benchmark::State& state)
{
    const int count = int(state.range(0));
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto tool = std::make_unique<Tool>();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = cpuSeconds();
        const bool opened = tool->open(count);
        cpu += cpuSeconds() - cpuBefore;
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!opened) {
            state.SkipWithError("the chart did not open");
            return;
        }
        state.PauseTiming();
        tool.reset();
        state.ResumeTiming();
    }
    state.counters["cpuMs"] = 1000.0 * cpu / double(state.iterations());
}

// Arg: points of the series. In the same window beside a tool, at the size
// a tile of the tool's list has.
void BM_BareChartView(benchmark::State& state)
{
    const int count = int(state.range(0));
    Stage& s = stage();
    const TelemetrySeries* series = s.session->telemetry()->findSeriesByName(QString::fromLatin1(parameterName(count)));
    if (series == nullptr) {
        state.SkipWithError("no series");
        return;
    }
    Tool tool;
    const double width = tool.list->property("width").toDouble();
    const double height = tool.list->property("chartHeight").toDouble();
    double cpu = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = cpuSeconds();
        std::unique_ptr<QQuickItem> chart(qobject_cast<QQuickItem*>(s.bareComponent->create()));
        if (!chart) {
            state.SkipWithError(qPrintable(s.bareComponent->errorString()));
            return;
        }
        chart->setSize(QSizeF(width, height));
        chart->setParentItem(s.window->contentItem());
        auto* line = chart->property("line").value<QXYSeries*>();
        const QList<QValueAxis*> axes{chart->property("xAxis").value<QValueAxis*>(),
                                      chart->property("yAxis").value<QValueAxis*>()};
        if (line == nullptr || axes.contains(nullptr)) {
            state.SkipWithError("the bare chart has no series or axes");
            return;
        }
        const QList<QPointF>& p = series->points();
        line->replace(p);
        axes[0]->setRange(p.first().x(), p.last().x());
        axes[1]->setRange(-1.5, 1.5);
        const bool shown = chartShown(chart.get());
        cpu += cpuSeconds() - cpuBefore;
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!shown) {
            state.SkipWithError("the bare chart was not laid out");
            return;
        }
        state.PauseTiming();
        chart.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["cpuMs"] = 1000.0 * cpu / double(state.iterations());
}

} // namespace

BENCHMARK(BM_BareChartView)->Arg(kShort)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
// Qt Charts draws every point: about 15 s a run here.
BENCHMARK(BM_BareChartView)->Arg(kLong)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenChartTile)->Arg(kShort)->Arg(kLong)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The targets are on CPU time: the wall time holds the row's add
// transition, 200 ms by design, and is printed only.
OSC_BENCH_RATIO("BM_OpenChartTile/10000/iterations:5/manual_time", "BM_BareChartView/10000/iterations:5/manual_time",
                0);
OSC_BENCH_COUNTER_RATIO("BM_OpenChartTile/10000/iterations:5/manual_time",
                        "BM_BareChartView/10000/iterations:5/manual_time", "cpuMs", 1.5);
OSC_BENCH_COUNTER_RATIO("BM_OpenChartTile/1000000/iterations:5/manual_time",
                        "BM_BareChartView/10000/iterations:5/manual_time", "cpuMs", 1.5);
OSC_BENCH_COUNTER_RATIO("BM_OpenChartTile/1000000/iterations:5/manual_time",
                        "BM_BareChartView/1000000/iterations:1/manual_time", "cpuMs", 1.5);
