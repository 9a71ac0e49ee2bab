#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "app/Application.h"
#include "device/DeviceKind.h"
#include "session/DeviceInfo.h"
#include "session/DevicePortController.h"
#include "session/Session.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"
#include "tests/support/StagedProgram.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

// The device overview with many connected devices, polled every second, in
// the program's own window on an X server of its own: while it is the
// current tab the window must stay as responsive, and cost as little CPU,
// as while the start page is; and opening it must not take much longer
// with 50 devices than with 5, since rows are built only where they show.

namespace {

constexpr int kDevices = 50;
constexpr int kFewDevices = 5;
constexpr int kWatchMs = 60000;
constexpr int kTickMs = 16;
constexpr int kTimeoutMs = 120000;

struct Stage {
    std::unique_ptr<Xvfb> xvfb; // before the application object
    std::unique_ptr<StagedProgram> program;
    Application* app = nullptr;
    QQuickWindow* window = nullptr;
    std::vector<std::unique_ptr<SimProcess>> simulators;
    QList<Session*> sessions;
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_overview: %s\n", what);
    std::exit(1);
}

// Runs the event loop for that long, sleeping while nothing is due, so
// that the process's CPU time is what the window and the sessions cost.
void pumpFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = kTimeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        pumpFor(2);
    }
    return true;
}

Stage& stage()
{
    static Stage* made = [] {
        auto* s = new Stage;
        s->xvfb = std::make_unique<Xvfb>(QStringLiteral("1280x800x24"));
        if (s->xvfb->display().isEmpty())
            fail("no X server");
        qputenv("DISPLAY", s->xvfb->display());
        qputenv("QT_QPA_PLATFORM", "xcb");
        s->program = std::make_unique<StagedProgram>();
        oscbench::qtGuiApp();
        if (!s->program->start())
            fail(qPrintable(s->program->errorString()));
        s->app = s->program->application();
        if (s->app->loadMainWindow() != 0)
            fail("the main window did not load");
        s->window = qobject_cast<QQuickWindow*>(s->app->engine()->rootObjects().value(0));
        if (!s->window)
            fail("no main window");
        // Once everything is printed, the process ends without shutting
        // the sessions down: by then the exit handlers of Qt's own statics
        // have run (the render loop's animation driver among them), and the
        // sessions' shut-down animations would start on what is gone. The
        // simulators end here; the X server ends with the process.
        std::atexit([] {
            std::fflush(stdout);
            std::fflush(stderr);
            stage().simulators.clear();
            std::_Exit(0);
        });
        for (int i = 0; i < kDevices; ++i) {
            auto simulator = std::make_unique<SimProcess>();
            if (!simulator->start(QStringLiteral("nimb"), SimProcess::Tcp,
                                  {QStringLiteral("--serial"), QStringLiteral("BENCH-%1").arg(i)}))
                fail(qPrintable(simulator->errorString()));
            s->simulators.push_back(std::move(simulator));
        }
        return s;
    }();
    return *made;
}

// Opens device sessions without tabs, as the overview's connect row does,
// until `count` are connected.
void connectDevices(int count)
{
    Stage& s = stage();
    while (s.sessions.size() < count) {
        const QString address = s.simulators[size_t(s.sessions.size())]->address();
        const int id = s.app->openDevice(address, unsigned(DeviceKind::Nimb), false, false);
        Session* session = s.app->getSession(id);
        if (!session)
            fail("a device did not open");
        s.sessions.append(session);
    }
    if (!pumpUntil([&s] {
            return std::all_of(s.sessions.begin(), s.sessions.end(),
                               [](Session* session) { return session->device()->isConnected(); });
        }))
        fail("the devices did not connect");
}

// The overview page in the window, or null.
QQuickItem* findPage(QQuickItem* item)
{
    if (QByteArray(item->metaObject()->className()).startsWith("TabOverview"))
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findPage(child))
            return found;
    }
    return nullptr;
}

// Every row of the overview's list that shows has its content and the
// serial of its device.
bool visibleRowsShowSerials()
{
    QQuickItem* page = findPage(stage().window->contentItem());
    if (!page)
        return false;
    auto* list = page->property("portList").value<QQuickItem*>();
    if (!list)
        return false;
    const int count = list->property("count").toInt();
    if (count == 0)
        return false;
    const double top = list->property("contentY").toDouble();
    const double bottom = top + list->height();
    for (int i = 0; i < count; ++i) {
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
        if (!row) {
            if (i == 0)
                return false;
            break; // not built: beyond what shows
        }
        if (row->y() >= bottom || row->y() + row->height() <= top)
            continue;
        auto* session = row->property("session").value<Session*>();
        QObject* serial = row->findChild<QObject*>(QStringLiteral("serialText"));
        if (!session || !serial || serial->property("text").toString() != session->deviceInfo()->serial() ||
            session->deviceInfo()->serial().isEmpty())
            return false;
    }
    return true;
}

// The first row of the overview shows the stand-in pack's columns.
bool firstRowHasColumns()
{
    QQuickItem* page = findPage(stage().window->contentItem());
    auto* list = page ? page->property("portList").value<QQuickItem*>() : nullptr;
    QQuickItem* row = nullptr;
    if (list)
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
    auto* columns = row ? row->findChild<QQuickItem*>(QStringLiteral("columns")) : nullptr;
    return columns && columns->implicitWidth() > 0;
}

void showStartPage() { QMetaObject::invokeMethod(stage().window, "focusSession", Q_ARG(QVariant, 1)); }

// Opens the overview and makes it current; its session's id.
int openOverview()
{
    const int id = stage().app->openOverview();
    QMetaObject::invokeMethod(stage().window, "focusSession", Q_ARG(QVariant, id));
    return id;
}

// Closes the overview's session, which takes its page, and waits until the
// session is gone.
void closeOverview(int id)
{
    Session* overview = stage().app->getSession(id);
    if (overview)
        overview->close();
    if (!pumpUntil([id] { return stage().app->getSession(id) == nullptr && !findPage(stage().window->contentItem()); }))
        fail("the overview did not close");
}

// From openOverview() until every row that shows has its device's serial.
void BM_OpenOverview(benchmark::State& state)
{
    connectDevices(int(state.range(0)));
    showStartPage();
    pumpFor(1000);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const int id = openOverview();
        if (!pumpUntil(visibleRowsShowSerials))
            fail("the rows did not show their serials");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        showStartPage();
        closeOverview(id);
    }
}
BENCHMARK(BM_OpenOverview)
    ->Arg(kFewDevices)
    ->Arg(kDevices)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// 60 s of the window with every device polled every second, the start page
// (0) or the overview (1) current: the 95th percentile of how late a 16 ms
// timer fires on the GUI thread, and the CPU time of the whole process.
void BM_Watch(benchmark::State& state)
{
    connectDevices(kDevices);
    const bool overview = state.range(0) == 1;
    int id = 0;
    if (overview) {
        id = openOverview();
        if (!pumpUntil(visibleRowsShowSerials))
            fail("the rows did not show their serials");
    } else {
        showStartPage();
    }
    pumpFor(2000);
    if (overview && !firstRowHasColumns())
        fail("the stand-in pack's columns did not load");
    for (auto _ : state) {
        std::vector<double> lateness;
        QElapsedTimer clock;
        QTimer tick;
        int frames = 0;
        const QMetaObject::Connection swaps =
            QObject::connect(stage().window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(kTickMs);
        qint64 last = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            lateness.push_back(std::max(0.0, double(now - last) / 1e6 - kTickMs));
            last = now;
        });
        const double cpuBefore = processCpuSeconds();
        clock.start();
        tick.start();
        pumpFor(kWatchMs);
        tick.stop();
        const double cpu = processCpuSeconds() - cpuBefore;
        std::sort(lateness.begin(), lateness.end());
        const double p95 = lateness.empty() ? 0.0 : lateness[size_t(double(lateness.size() - 1) * 0.95)];
        state.SetIterationTime(double(kWatchMs) / 1000.0);
        state.counters["lagP95Ms"] = p95;
        state.counters["cpuMs"] = cpu * 1000.0;
        state.counters["ticks"] = double(lateness.size());
        // Frames drawn: what the page makes the window redraw.
        state.counters["frames"] = double(frames);
        QObject::disconnect(swaps);
    }
    if (overview) {
        showStartPage();
        closeOverview(id);
    }
}
BENCHMARK(BM_Watch)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// Rows are built only where they show: 50 devices open the page about as
// fast as 5.
OSC_BENCH_RATIO("BM_OpenOverview/50/iterations:5/manual_time", "BM_OpenOverview/5/iterations:5/manual_time", 2.0);
// The overview on screen keeps the window as responsive, and the process as
// frugal, as the start page does.
OSC_BENCH_COUNTER_RATIO("BM_Watch/1/iterations:1/manual_time", "BM_Watch/0/iterations:1/manual_time", "lagP95Ms", 1.5);
OSC_BENCH_COUNTER_RATIO("BM_Watch/1/iterations:1/manual_time", "BM_Watch/0/iterations:1/manual_time", "cpuMs", 1.5);
