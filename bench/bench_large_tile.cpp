// A large tile over a week of seconds (604 800 points) against one over
// 10 000 points, each in a window of its own: "0" (the whole series) and
// "=" (half the view) pressed in the chart, each followed by a rendered
// frame. The plot thins its points to the view's width, so the long series
// should cost about what the short one does.
#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "charts/ChartModel.h"
#include "platform/Graphics.h"
#include "session/TelemetrySeries.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

constexpr int kLongPoints = 604'800;
constexpr int kShortPoints = 10'000;

const char kScene[] = R"(
import QtQuick
import Oscillarium
LargeTile { width: 800; height: 300 }
)";

// One tile in a window of its own, drawn by the software renderer.
struct TileWindow {
    QQuickWindow window;
    std::unique_ptr<TelemetrySeries> series;
    QQuickItem* tile = nullptr;
    ChartModel* model = nullptr;

    TileWindow(QQmlEngine& engine, int points)
    {
        window.resize(800, 300);
        QList<QPointF> list;
        list.reserve(points);
        for (int i = 0; i < points; ++i)
            list.append(QPointF(i, std::sin(i * 1e-3) + (i % 7) * 0.01));
        series = std::make_unique<TelemetrySeries>(nullptr, 1, QStringLiteral("s"), kest::Unit{}, list);
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/LargeTile.qml")));
        const QVariantMap initial{{QStringLiteral("session"), QVariant::fromValue<QObject*>(nullptr)},
                                  {QStringLiteral("series"), QVariant::fromValue<QObject*>(series.get())},
                                  {QStringLiteral("title"), QStringLiteral("Bench")}};
        tile = qobject_cast<QQuickItem*>(component.createWithInitialProperties(initial));
        if (tile == nullptr) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return;
        }
        tile->setParentItem(window.contentItem());
        model = tile->property("chartModel").value<ChartModel*>();
        window.show();
        tile->forceActiveFocus();
        frame();
    }

    bool ok() const { return model != nullptr && tile->hasActiveFocus(); }

    void frame()
    {
        const QImage image = window.grabWindow();
        benchmark::DoNotOptimize(image.constBits());
    }

    void key(int key, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&window, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&window, &release);
    }
};

struct Scene {
    QQmlEngine engine;
    std::unique_ptr<TileWindow> longTile;
    std::unique_ptr<TileWindow> shortTile;

    Scene()
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        longTile = std::make_unique<TileWindow>(engine, kLongPoints);
        shortTile = std::make_unique<TileWindow>(engine, kShortPoints);
    }
};

// The tile over state.range(0) points; null, the benchmark skipped, when
// it could not be made or has no keyboard focus.
TileWindow* tileFor(benchmark::State& state)
{
    // Kept to the end of the process, as the application object is.
    static Scene* made = [] {
        qputenv(platform::kSoftwareRenderingVariable, "1");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        oscbench::qtGuiApp();
        return new Scene;
    }();
    TileWindow* tile = state.range(0) == kLongPoints ? made->longTile.get() : made->shortTile.get();
    if (!tile->ok()) {
        state.SkipWithError("no tile with the focus");
        return nullptr;
    }
    return tile;
}

// Each iteration: prepare and a frame, not timed; then the key and the
// next frame.
template <typename Prepare>
void timeKey(benchmark::State& state, TileWindow& tile, Prepare prepare, int key, const QString& text)
{
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        tile.frame();
        state.ResumeTiming();
        tile.key(key, text);
        tile.frame();
    }
}

// From a view of a tenth of the series, "0" shows all of it.
void BM_ZoomAllKey(benchmark::State& state)
{
    TileWindow* tile = tileFor(state);
    if (tile == nullptr)
        return;
    const double points = double(state.range(0));
    ChartModel* model = tile->model;
    timeKey(
        state, *tile, [&] { model->setViewRangeX(QRectF(points * 0.45, 0, points * 0.1, 1)); }, Qt::Key_0,
        QStringLiteral("0"));
    if (model->viewRangeX().width() < points - 1)
        state.SkipWithError("the key did not zoom");
}

// From the whole series, "=" halves the view about its centre.
void BM_ZoomInKey(benchmark::State& state)
{
    TileWindow* tile = tileFor(state);
    if (tile == nullptr)
        return;
    ChartModel* model = tile->model;
    timeKey(
        state, *tile, [&] { model->zoomAll(); }, Qt::Key_Equal, QStringLiteral("="));
    if (model->viewRangeX().width() > double(state.range(0)) / 2)
        state.SkipWithError("the key did not zoom");
}

} // namespace

BENCHMARK(BM_ZoomAllKey)->Arg(kShortPoints)->Arg(kLongPoints)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomInKey)->Arg(kShortPoints)->Arg(kLongPoints)->Iterations(200)->Unit(benchmark::kMillisecond);

OSC_BENCH_RATIO("BM_ZoomAllKey/604800/iterations:200", "BM_ZoomAllKey/10000/iterations:200", 1.5);
OSC_BENCH_RATIO("BM_ZoomInKey/604800/iterations:200", "BM_ZoomInKey/10000/iterations:200", 1.5);
