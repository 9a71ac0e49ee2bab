// The firmware page's two costs on the GUI thread. (a) While a 1 MiB image
// is uploaded to the simulated clock through a device session, a window
// keeps an animation running: the 95th percentile of the gaps between its
// frames, against the same scene idle for as long. The upload runs in the
// device port's thread; what reaches the GUI thread is the controller's
// progress. (b) Naming a 20 MiB image (the upload manager's description,
// which reads the file and looks for its trailer) against one
// QFile::readAll of the same file. The scene is drawn offscreen by the
// software renderer.

#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "DevtestEnvironment.h"
#include "RecordingHost.h"
#include "SimProcess.h"
#include "device/DeviceCreators.h"
#include "device/DeviceKind.h"
#include "device/LogEntry.h"
#include "device/families/DeviceFamilies.h"
#include "qtvalue/QtValue.h"
#include "session/DevicePortController.h"
#include "session/Session.h"
#include "session/UploadManager.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kUploadBytes = 1024 * 1024;
constexpr qint64 kDetectBytes = 20 * 1024 * 1024;
constexpr int kUploadLimitMs = 300000;

const char kScene[] = R"(
import QtQuick

Rectangle {
    width: 640
    height: 480
    color: "white"
    Rectangle {
        anchors.centerIn: parent
        width: 200
        height: 200
        color: "steelblue"
        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 2000
            loops: Animation.Infinite
        }
    }
}
)";

// The animated scene in a window of its own, with the times of its frames
// while recording.
class Scene
{
public:
    Scene()
    {
        m_component = std::make_unique<QQmlComponent>(&m_engine);
        m_component->setData(kScene, QUrl::fromLocalFile(QStringLiteral("/bench/scene.qml")));
        m_root.reset(qobject_cast<QQuickItem*>(m_component->create()));
        if (!m_root)
            qFatal("bench_firmware: the scene was not made: %s", qPrintable(m_component->errorString()));
        m_window.resize(640, 480);
        m_root->setParentItem(m_window.contentItem());
        QObject::connect(&m_window, &QQuickWindow::frameSwapped, [this] {
            if (m_recording)
                m_frames.push_back(m_clock.nsecsElapsed());
        });
        m_window.show();
        spin(300);
        m_clock.start();
    }

    void record(bool on) { m_recording = on; }

    // The 95th percentile of the gaps between recorded frames, in seconds.
    double gapP95() const
    {
        std::vector<double> gaps;
        for (size_t i = 1; i < m_frames.size(); ++i)
            gaps.push_back(double(m_frames[i] - m_frames[i - 1]) * 1e-9);
        if (gaps.empty())
            return 0;
        std::sort(gaps.begin(), gaps.end());
        return gaps[std::min(gaps.size() - 1, size_t(std::ceil(0.95 * double(gaps.size())) - 1))];
    }

    size_t frames() const { return m_frames.size(); }

    static void spin(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    // First: the engine and the window below need the application.
    QApplication& m_app = oscbench::qtGuiApp();
    QQmlEngine m_engine;
    std::unique_ptr<QQmlComponent> m_component;
    std::unique_ptr<QQuickItem> m_root;
    QQuickWindow m_window;
    QElapsedTimer m_clock;
    std::vector<qint64> m_frames;
    bool m_recording = false;
};

// How long the upload took, so that the idle scene is measured as long.
double& uploadSeconds()
{
    static double seconds = 0;
    return seconds;
}

QString writeImage(const QString& name, qint64 size, const QByteArray& trailer)
{
    const QString path = oscbench::scratchDir().filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray block(64 * 1024, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 31 + 7) & 0x7F);
    for (qint64 written = 0; written < size - trailer.size(); written += block.size())
        file.write(block.constData(), std::min<qint64>(block.size(), size - trailer.size() - written));
    file.write(trailer);
    return path;
}

void BM_FramesDuringUpload(benchmark::State& state)
{
    DevtestEnvironment environment;
    SimProcess simulator;
    const QString stored = oscbench::scratchDir().filePath(QStringLiteral("stored.bin"));
    if (!environment.isValid() || !simulator.start(QStringLiteral("nimb"), SimProcess::Tcp,
                                                   {QStringLiteral("--set"), QStringLiteral("image_path=") + stored})) {
        state.SkipWithError("no device test pack or simulator");
        return;
    }
    const QString image =
        writeImage(QStringLiteral("clockfw_upload.cfw"), kUploadBytes, "?platform=nimb,target=nimb-clock,v=9.1");
    QtValue::registerMetaTypes();
    qRegisterMetaType<LogEntryVector>();
    registerDeviceFamilies(installedDeviceCreators());
    RecordingHost host;
    host.preferences[QStringLiteral("app.autoSave")] = false;
    for (auto _ : state) {
        Scene scene;
        Session session(1, &host);
        session.openDevice(simulator.address(), DeviceKind::Nimb, false);
        session.setAutoReconnect(true);
        DevicePortController* device = session.device();
        QElapsedTimer waited;
        waited.start();
        while (!device->isConnected() && waited.elapsed() < 30000)
            Scene::spin(50);
        if (!device->isConnected()) {
            state.SkipWithError("the simulated clock did not connect");
            return;
        }
        session.setAutoReconnect(false);

        bool succeeded = false;
        QEventLoop done;
        QElapsedTimer took;
        QObject::connect(device, &DevicePortController::operationBegan, [&] {
            took.start();
            scene.record(true);
        });
        QObject::connect(device, &DevicePortController::operationComplete, [&](bool success) {
            scene.record(false);
            succeeded = success;
            done.quit();
        });
        QTimer::singleShot(kUploadLimitMs, &done, &QEventLoop::quit);
        session.uploadManager()->uploadFirmware(image);
        done.exec();
        if (!succeeded) {
            state.SkipWithError(qPrintable(QStringLiteral("the upload failed: ") + device->lastError()));
            return;
        }
        uploadSeconds() = double(took.elapsed()) / 1000.0;
        state.counters["frames"] = double(scene.frames());
        state.counters["seconds"] = uploadSeconds();
        state.SetIterationTime(scene.gapP95());
    }
}
BENCHMARK(BM_FramesDuringUpload)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FramesIdle(benchmark::State& state)
{
    for (auto _ : state) {
        Scene scene;
        scene.record(true);
        Scene::spin(int(std::max(3.0, uploadSeconds()) * 1000));
        scene.record(false);
        state.counters["frames"] = double(scene.frames());
        state.SetIterationTime(scene.gapP95());
    }
}
BENCHMARK(BM_FramesIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

OSC_BENCH_RATIO("BM_FramesDuringUpload/iterations:1/manual_time", "BM_FramesIdle/iterations:1/manual_time", 1.5);

// The image to name: no trailer near its end, so nothing ends the search
// early, and no database entry for it.
const QString& largeImage()
{
    static const QString path = writeImage(QStringLiteral("large.cfw"), kDetectBytes, QByteArray());
    return path;
}

void BM_DescribeLargeImage(benchmark::State& state)
{
    DevtestEnvironment environment;
    RecordingHost host;
    Session session(1, &host);
    session.openDevice(QStringLiteral("COM3"), DeviceKind::Nimb, false);
    const QString path = largeImage();
    for (auto _ : state) {
        const QString description = session.uploadManager()->getFirmwareDescription(path);
        if (description != QLatin1String("Unrecognized")) {
            state.SkipWithError(qPrintable(QStringLiteral("unexpected description ") + description));
            return;
        }
        benchmark::DoNotOptimize(description.data());
    }
}
BENCHMARK(BM_DescribeLargeImage)->Unit(benchmark::kMillisecond);

void BM_ReadAllBaseline(benchmark::State& state)
{
    const QString path = largeImage();
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the image cannot be read");
            return;
        }
        const QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.constData());
    }
}
BENCHMARK(BM_ReadAllBaseline)->Unit(benchmark::kMillisecond);

OSC_BENCH_RATIO("BM_DescribeLargeImage", "BM_ReadAllBaseline", 1.5);

} // namespace
