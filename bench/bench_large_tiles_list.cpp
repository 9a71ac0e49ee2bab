// A list of 8 chart tiles that follow their newest data: one sample
// appended to each series, then a rendered frame. The series hold a day of
// seconds (86 400 points) against an hour (3 600 points) in the same run:
// the plots thin their points to the view, so the day should cost about
// what the hour does. 8 tiles against 1 tile is printed to watch.
#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "platform/Graphics.h"
#include "session/Telemetry.h"
#include "session/TelemetrySeries.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

constexpr int kHour = 3'600;
constexpr int kDay = 86'400;

const char kScene[] = R"(
import QtQuick
import Oscillarium
Item {
    id: scene
    required property Telemetry telemetry
    property alias list: list
    width: 640
    height: list.implicitHeight
    ChartGroup { id: group }
    LargeTilesList {
        id: list
        anchors.fill: parent
        session: null
        chartGroup: group
        model: TelemetrySeriesList { telemetry: scene.telemetry }
    }
    // Every tile's view on the last ten minutes, following new data.
    function track(seconds) {
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i)
            if (!item || !item.tileLoaded)
                return false
        }
        for (let i = 0; i < list.count; ++i) {
            const model = list.itemAtIndex(i).tile.chartModel
            model.viewRangeX = Qt.rect(seconds - 600, 0, 600, 1)
            model.tracking = true
        }
        return true
    }
    function viewEnd() {
        const view = list.itemAtIndex(0).tile.chartModel.viewRangeX
        return view.x + view.width
    }
}
)";

// One list of `tiles` tiles over series of `points` seconds each, in a
// window of its own drawn by the software renderer.
struct ListWindow {
    QQuickWindow window;
    std::unique_ptr<Telemetry> telemetry;
    QList<TelemetrySeries*> series;
    QQuickItem* scene = nullptr;
    double nextX = 0;
    bool ready = false;

    ListWindow(QQmlEngine& engine, int tiles, int points)
    {
        telemetry = std::make_unique<Telemetry>();
        for (int t = 0; t < tiles; ++t) {
            const int parameter = telemetry->addParameter(0, QByteArray("S") + QByteArray::number(t), 3, true, 1.0,
                                                          kest::Unit{}, QString());
            QList<QPointF> list;
            list.reserve(points);
            for (int i = 0; i < points; ++i)
                list.append(QPointF(i, std::sin(i * 1e-2 + t) + (i % 7) * 0.01));
            series.append(telemetry->findSeries(telemetry->addSeries(parameter, 0, kest::Unit{}, list)));
        }
        nextX = points;
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/LargeTilesList.qml")));
        scene = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("telemetry"), QVariant::fromValue(telemetry.get())}}));
        if (scene == nullptr) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return;
        }
        window.resize(640, int(scene->height()));
        scene->setParentItem(window.contentItem());
        window.show();
        // The tiles load in the background between frames.
        QElapsedTimer waited;
        waited.start();
        while (!ready && waited.elapsed() < 60'000) {
            QCoreApplication::processEvents();
            frame();
            QVariant tracking;
            QMetaObject::invokeMethod(scene, "track", Q_RETURN_ARG(QVariant, tracking), Q_ARG(QVariant, nextX));
            ready = tracking.toBool();
        }
        frame();
    }

    void frame()
    {
        const QImage image = window.grabWindow();
        benchmark::DoNotOptimize(image.constBits());
    }

    // Whether the views followed the samples to their end.
    bool followed()
    {
        QVariant end;
        QMetaObject::invokeMethod(scene, "viewEnd", Q_RETURN_ARG(QVariant, end));
        return end.toDouble() >= nextX - 1.5;
    }

    void appendToEach()
    {
        for (int t = 0; t < series.size(); ++t)
            series.at(t)->appendPoint(QPointF(nextX, std::sin(nextX * 1e-2 + t)));
        nextX += 1;
    }
};

ListWindow* listFor(benchmark::State& state)
{
    // Kept to the end of the process, as the application object is.
    static auto* engine = [] {
        qputenv(platform::kSoftwareRenderingVariable, "1");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        oscbench::qtGuiApp();
        auto* made = new QQmlEngine;
        made->addImportPath(QStringLiteral("qrc:/"));
        return made;
    }();
    // Never destroyed either: a window that goes with the statics at exit
    // outlives the application's scene graph.
    static auto* lists = new std::map<std::pair<int, int>, std::unique_ptr<ListWindow>>;
    const std::pair<int, int> key(int(state.range(0)), int(state.range(1)));
    std::unique_ptr<ListWindow>& list = (*lists)[key];
    if (!list)
        list = std::make_unique<ListWindow>(*engine, key.first, key.second);
    if (!list->ready) {
        state.SkipWithError("the tiles did not load");
        return nullptr;
    }
    return list.get();
}

// Args: tiles, points per series.
void BM_AppendToTrackingTiles(benchmark::State& state)
{
    ListWindow* list = listFor(state);
    if (list == nullptr)
        return;
    for (auto _ : state) {
        list->appendToEach();
        list->frame();
    }
    if (!list->followed())
        state.SkipWithError("the views did not follow the new samples");
}

} // namespace

BENCHMARK(BM_AppendToTrackingTiles)
    ->Args({8, kHour})
    ->Args({8, kDay})
    ->Args({1, kHour})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

OSC_BENCH_RATIO("BM_AppendToTrackingTiles/8/86400/iterations:300", "BM_AppendToTrackingTiles/8/3600/iterations:300",
                1.5);
// To watch only: what the eighth tile adds.
OSC_BENCH_RATIO("BM_AppendToTrackingTiles/8/3600/iterations:300", "BM_AppendToTrackingTiles/1/3600/iterations:300", 0);
