// The click-to-edit parameter value where a page shows many: 200 of them
// whose parameters change ten times a second, against 200 plain texts
// bound to the same formatted values, for the same time, in one offscreen
// window drawn by the software renderer. What is compared is the process's
// CPU time over the run (the program's own and Qt's, drawing included),
// reported as each benchmark's time.

#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "session/Session.h"
#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

constexpr int kValues = 200;
constexpr int kChangesPerSecond = 10;

// OSC_BENCH_EDITABLE_SECONDS shortens the run for a quick look; 10 s unless set.
int runSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("OSC_BENCH_EDITABLE_SECONDS");
    return seconds > 0 ? seconds : 10;
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The scene: a grid of kValues items made from `delegate` (a component that
// takes a TelemetryParameter `parameter` and a `session`).
const char kScene[] = R"(
import QtQuick
import Oscillarium

Item {
    id: scene
    property var parameters: []
    property var session: null
    property Component delegate
    width: 1000
    height: 800
    Grid {
        columns: 10
        Repeater {
            model: scene.parameters
            Loader {
                width: 100
                height: 20
                sourceComponent: scene.delegate
                property var parameter: modelData
            }
        }
    }
}
)";

const char kEditable[] = R"(
import QtQuick
import Oscillarium

Component {
    EditableParameterValue {
        session: scene.session
        parameter: parent ? parent.parameter : null
    }
}
)";

const char kPlainText[] = R"(
import QtQuick
import Oscillarium

Component {
    Text {
        text: parent && parent.parameter ? parent.parameter.valueFormatted : ""
    }
}
)";

// A component of the text; waits while its imports load.
std::unique_ptr<QQmlComponent> component(QQmlEngine& engine, const char* text, const char* name)
{
    auto made = std::make_unique<QQmlComponent>(&engine);
    made->setData(text, QUrl(QStringLiteral("bench:") + QLatin1String(name)));
    while (made->isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!made->isReady())
        qFatal("bench_editable_value: %s: %s", name, qPrintable(made->errorString()));
    return made;
}

// Shows the scene with the delegate, changes every value kChangesPerSecond
// times a second for the run's time, and gives the process CPU time spent.
double runScene(const char* delegateText)
{
    oscbench::qtGuiApp();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));

    Session session(1);
    auto* telemetry = new Telemetry();
    session.setTelemetry(telemetry);
    QVariantList parameters;
    QList<TelemetryParameter*> list;
    for (int i = 0; i < kValues; ++i) {
        const QByteArray name = "P" + QByteArray::number(i);
        TelemetryParameter* parameter =
            telemetry->findParameter(telemetry->addParameter(0, name, 3, false, 1.0, {}, QStringLiteral("%g.7")));
        parameter->setHistoricValue(kest::Value::fromDouble(i));
        list.append(parameter);
        parameters.append(QVariant::fromValue(static_cast<QObject*>(parameter)));
    }

    const std::unique_ptr<QQmlComponent> sceneComponent = component(engine, kScene, "scene.qml");
    std::unique_ptr<QObject> root(sceneComponent->create());
    const std::unique_ptr<QQmlComponent> delegateHolder = component(engine, delegateText, "delegate.qml");
    std::unique_ptr<QObject> delegate(delegateHolder->create(qmlContext(root.get())));
    if (!root || !delegate)
        qFatal("bench_editable_value: the scene was not made");
    root->setProperty("delegate", QVariant::fromValue(delegate.get()));
    root->setProperty("session", QVariant::fromValue(static_cast<QObject*>(&session)));
    root->setProperty("parameters", parameters);

    QQuickWindow window;
    window.resize(1000, 800);
    qobject_cast<QQuickItem*>(root.get())->setParentItem(window.contentItem());
    window.show();
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();

    int tick = 0;
    QTimer changes;
    QObject::connect(&changes, &QTimer::timeout, [&] {
        ++tick;
        for (int i = 0; i < list.size(); ++i)
            list[i]->setHistoricValue(kest::Value::fromDouble(i + tick * 0.125));
    });
    QEventLoop run;
    const double cpuBefore = processCpuSeconds();
    changes.start(1000 / kChangesPerSecond);
    QTimer::singleShot(runSeconds() * 1000, &run, &QEventLoop::quit);
    run.exec();
    changes.stop();
    const double cpu = processCpuSeconds() - cpuBefore;
    root.reset();
    return cpu;
}

void BM_EditableParameterValues(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(runScene(kEditable));
}
BENCHMARK(BM_EditableParameterValues)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlainTexts(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(runScene(kPlainText));
}
BENCHMARK(BM_PlainTexts)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

OSC_BENCH_RATIO("BM_EditableParameterValues/iterations:1/manual_time", "BM_PlainTexts/iterations:1/manual_time", 1.5);

} // namespace
