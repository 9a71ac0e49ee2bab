// The telemetry tool over 300 parameters in 10 groups with 8 charts, in the
// application the QML tests start, offscreen: the cursor moved to a new
// instant (selectData(x, x)), then a rendered frame. Every row and chart
// header then shows the value at the cursor, so the cost must not grow with
// the length of the series: day-long series (86 400 points) against
// hour-long ones (3 600) in the same run.
#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "BenchStage.h"
#include "app/Application.h"
#include "charts/LayoutStorage.h"
#include "qtvalue/QtValue.h"
#include "session/Session.h"
#include "session/Telemetry.h"
#include "tests/charts/ParamsFixture.h"

#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

using oscbench::fail;
using oscbench::pumpUntil;

constexpr int kHour = 3'600;
constexpr int kDay = 86'400;
constexpr int kGroups = 10;
constexpr int kPerGroup = 30;
constexpr int kCharts = 8;

// The application as the QML tests start it, and its engine for the tools.
struct Stage {
    Application* app = nullptr;
    std::unique_ptr<QQmlEngine> engine;
};

Stage& stage()
{
    static Stage* made = [] {
        auto* s = new Stage;
        s->app = &oscbench::stagedApplication();
        s->engine = oscbench::moduleEngine();
        oscbench::endWithoutShutDown();
        return s;
    }();
    return *made;
}

QByteArray parameterName(int group, int member)
{
    return QByteArray("G") + QByteArray::number(group) + "P" + QByteArray::number(member).rightJustified(2, '0');
}

// A telemetry that does not capture: 300 parameters, the first of each of
// the first 8 groups with a series of `points` seconds; its stored layout
// puts them into 10 open groups.
std::unique_ptr<Telemetry> makeTelemetry(int points)
{
    const QByteArray serial = "BENCH" + QByteArray::number(points);
    std::unique_ptr<Telemetry> telemetry = paramsfixture::telemetry(
        paramsfixture::record({{"type", "nimb"}, {"serial", serial.constData()}, {"app", "b"}}));
    for (int g = 0; g < kGroups; ++g) {
        for (int m = 0; m < kPerGroup; ++m) {
            paramsfixture::ParameterShape shape;
            shape.name = parameterName(g, m);
            shape.displayFormat = QStringLiteral("%f.3");
            TelemetryParameter* parameter = paramsfixture::addParameter(*telemetry, shape, kest::Value::fromDouble(m));
            if (parameter == nullptr)
                fail("a parameter was refused");
            if (m == 0 && g < kCharts) {
                QList<QPointF> line;
                line.reserve(points);
                for (int i = 0; i < points; ++i)
                    line.append(QPointF(i, std::sin(i * 1e-3 + g) + (i % 7) * 0.01));
                if (telemetry->addSeries(telemetry->parameterIds().constLast(), 0, kest::Unit{}, line) == 0)
                    fail("a series was refused");
            }
        }
    }
    QVariantList layout;
    for (int g = 0; g < kGroups; ++g)
        layout.append(QVariantMap{{QStringLiteral("name"), QStringLiteral("Group %1").arg(g)},
                                  {QStringLiteral("glob"), QStringLiteral("G%1P*").arg(g)},
                                  {QStringLiteral("expanded"), true}});
    layoutStorage::write(layoutStorage::serialKey("telemetry.layout", telemetry.get()), QtValue::fromVariant(layout));
    return telemetry;
}

// One tool over a telemetry of `points`-second series, with its 8 charts
// shown, in a window of its own.
struct ToolWindow {
    QQuickWindow window;
    std::unique_ptr<QQmlComponent> component;
    std::unique_ptr<QQuickItem> tool;
    QObject* list = nullptr;
    int points = 0;

    explicit ToolWindow(int seriesPoints) : points(seriesPoints)
    {
        Stage& s = stage();
        Session* session = s.app->getSession(s.app->openFile(QUrl::fromLocalFile(QStringLiteral(OSC_BENCH_TELEMETRY))));
        if (session == nullptr || !pumpUntil([session] { return session->telemetry() != nullptr; }))
            fail("the file session did not open");
        session->setTelemetry(makeTelemetry(points).release());

        component = std::make_unique<QQmlComponent>(s.engine.get());
        component->setData("import QtQuick\nimport Oscillarium\nDeviceTelemetryTool {}\n",
                           QUrl(QStringLiteral("bench:telemetrytool")));
        pumpUntil([this] { return !component->isLoading(); });
        tool.reset(qobject_cast<QQuickItem*>(component->createWithInitialProperties(
            {{QStringLiteral("session"), QVariant::fromValue(session)}, {QStringLiteral("activeTool"), true}})));
        if (!tool)
            fail(qPrintable(component->errorString()));
        window.resize(1200, 800);
        tool->setSize(QSizeF(1200, 800));
        tool->setParentItem(window.contentItem());
        window.show();
        list = tool->property("largeTilesList").value<QObject*>();
        if (list == nullptr)
            fail("the tool has no chart list");
        for (int g = 0; g < kCharts; ++g)
            QMetaObject::invokeMethod(list, "showChart", Q_ARG(QVariant, QString::fromLatin1(parameterName(g, 0))));
        if (!pumpUntil([this] { return chartsLoaded(); }))
            fail("the charts did not load");
        frame();
    }

    bool chartsLoaded()
    {
        frame();
        if (list->property("count").toInt() != kCharts)
            return false;
        for (int i = 0; i < kCharts; ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            if (item == nullptr || !item->property("tileLoaded").toBool())
                return false;
        }
        return true;
    }

    void frame()
    {
        const QImage image = window.grabWindow();
        benchmark::DoNotOptimize(image.constBits());
    }

    void moveCursor(double x)
    {
        QMetaObject::invokeMethod(tool.get(), "selectData", Q_ARG(QVariant, x), Q_ARG(QVariant, x));
    }
};

ToolWindow& toolFor(int points)
{
    // Never destroyed: a window that goes with the statics at exit outlives
    // the application's scene graph.
    static auto* windows = new std::map<int, std::unique_ptr<ToolWindow>>;
    std::unique_ptr<ToolWindow>& made = (*windows)[points];
    stage(); // the application before the window
    if (!made)
        made = std::make_unique<ToolWindow>(points);
    return *made;
}

// Arg: points per series.
void BM_MoveCursor(benchmark::State& state)
{
    ToolWindow& tool = toolFor(int(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        // Instants spread over the whole series, never twice the same.
        const double x = std::fmod(double(step++) * 7919.5, double(tool.points - 1));
        tool.moveCursor(x);
        tool.frame();
    }
    QObject* group = tool.tool->property("theChartGroup").value<QObject*>();
    if (group == nullptr || !group->property("selectionActive").toBool())
        state.SkipWithError("the cursor was not set");
}

} // namespace

BENCHMARK(BM_MoveCursor)->Arg(kHour)->Arg(kDay)->Iterations(200)->Unit(benchmark::kMillisecond);

OSC_BENCH_RATIO("BM_MoveCursor/86400/iterations:200", "BM_MoveCursor/3600/iterations:200", 1.5);
