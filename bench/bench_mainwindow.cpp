#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "BenchStage.h"
#include "app/Application.h"
#include "session/Session.h"

#include <QElapsedTimer>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

// The main window as file sessions are added to it one by one: a tab's cost
// must not grow with the number of tabs, and the window must keep drawing
// while the tabs' frames are built (asynchronously) rather than freeze.

namespace {

using oscbench::fail;
using oscbench::pumpUntil;

constexpr int kTabs = 50; // the most file sessions the application opens
constexpr int kMeasured = 10;

// The application started as the program starts it, with its main window
// shown, in a program folder of its own; 50 telemetry files to open.
struct Stage {
    Application* app = nullptr;
    QQuickWindow* window = nullptr;
    QObject* tabs = nullptr; // the window's Repeater of tab loaders
    std::vector<QUrl> files;
};

Stage& stage()
{
    static Stage* made = [] {
        auto* s = new Stage;
        s->app = &oscbench::stagedApplication();
        if (s->app->loadMainWindow() != 0)
            fail("the main window did not load");
        s->window = qobject_cast<QQuickWindow*>(s->app->engine()->rootObjects().value(0));
        if (!s->window)
            fail("no main window");
        s->tabs = s->window->property("tabsModel").value<QObject*>();
        if (!s->tabs)
            fail("the main window has no tabsModel");
        // The window's destruction reached what the exit handlers of Qt's
        // statics had freed, and took the buffered ratios with it.
        oscbench::endWithoutShutDown();
        for (int i = 0; i < kTabs; ++i) {
            const QString path = oscbench::scratchDir().filePath(QStringLiteral("run%1.csv").arg(i));
            if (!QFile::exists(path) && !QFile::copy(QStringLiteral(OSC_BENCH_TELEMETRY), path))
                fail("cannot copy the telemetry file");
            s->files.push_back(QUrl::fromLocalFile(path));
        }
        return s;
    }();
    return *made;
}

int tabCount() { return stage().tabs->property("count").toInt(); }

// The tab's frame has been built (its loader is Ready).
bool tabReady(int index)
{
    QQuickItem* loader = nullptr;
    QMetaObject::invokeMethod(stage().tabs, "itemAt", Q_RETURN_ARG(QQuickItem*, loader), Q_ARG(int, index));
    return loader && loader->property("status").toInt() == 1;
}

// Opens the file as a new tab and waits until its frame stands.
void addTab(int file)
{
    Stage& s = stage();
    const int before = tabCount();
    if (s.app->openFile(s.files[size_t(file)]) == 0)
        fail("a file did not open");
    if (!pumpUntil([before] { return tabCount() == before + 1 && tabReady(before); }))
        fail("a tab was not built");
}

// Closes every session but the start page's and waits until they are gone.
void closeFileTabs()
{
    Stage& s = stage();
    for (int row = s.app->rowCount() - 1; row >= 0; --row) {
        auto* session = s.app->data(s.app->index(row), Application::SessionRole).value<Session*>();
        if (session && session->sessionId() != 1)
            session->close();
    }
    if (!pumpUntil([&s] { return s.app->rowCount() == 1 && tabCount() == 1; }))
        fail("the file sessions did not close");
}

// Adds tabs until `first` exist, then measures the next kMeasured: the time
// per added tab.
void BM_AddFileTab(benchmark::State& state)
{
    const int first = int(state.range(0));
    stage();
    for (auto _ : state) {
        for (int i = 0; i < first; ++i)
            addTab(i);
        QElapsedTimer clock;
        clock.start();
        for (int i = first; i < first + kMeasured; ++i)
            addTab(i);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9 / kMeasured);
        closeFileTabs();
    }
}
BENCHMARK(BM_AddFileTab)->Arg(0)->Arg(kTabs - kMeasured)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The longest time between two frames the window drew while `count` file
// tabs were added one by one, each once the window had drawn a frame since
// the one before, until every tab stood. The window is asked for a new frame
// after each one, so that a gap is time the window could not draw. Both
// cases watch at least as many frames as adding 50 tabs takes: the longest
// of a few gaps and of many are compared on an equal footing, and a busy
// machine's stray slow frame weighs on both alike.
void BM_LongestFrameGapWhileTabsLoad(benchmark::State& state)
{
    const int count = int(state.range(0));
    Stage& s = stage();
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = -1;
        qint64 longest = 0;
        int frames = 0;
        const QMetaObject::Connection swapped = QObject::connect(
            s.window, &QQuickWindow::frameSwapped, s.window,
            [&] {
                const qint64 now = clock.nsecsElapsed();
                if (last >= 0)
                    longest = std::max(longest, now - last);
                last = now;
                ++frames;
                QMetaObject::invokeMethod(s.window, &QQuickWindow::update, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        clock.start();
        s.window->update();
        if (!pumpUntil([&] { return frames >= 2; }))
            fail("the window draws no frames");
        int added = 0;
        int framesAtAdd = -1;
        if (!pumpUntil([&] {
                if (added < count && frames > framesAtAdd) {
                    if (s.app->openFile(s.files[size_t(added)]) == 0)
                        fail("a file did not open");
                    ++added;
                    framesAtAdd = frames;
                }
                if (added < count || tabCount() != count + 1 || frames < kTabs + 2)
                    return false;
                for (int i = 1; i <= count; ++i) {
                    if (!tabReady(i))
                        return false;
                }
                return true;
            }))
            fail("the tabs were not built");
        QObject::disconnect(swapped);
        state.SetIterationTime(double(longest) / 1e9);
        state.counters["frames"] = frames;
        closeFileTabs();
    }
}
BENCHMARK(BM_LongestFrameGapWhileTabsLoad)
    ->Arg(1)
    ->Arg(kTabs)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

// No cost growing with the number of tabs.
OSC_BENCH_RATIO("BM_AddFileTab/40/iterations:3/manual_time", "BM_AddFileTab/0/iterations:3/manual_time", 1.5);
// The frames are built asynchronously: many tabs freeze the window no longer
// than one does.
OSC_BENCH_RATIO("BM_LongestFrameGapWhileTabsLoad/50/iterations:3/manual_time",
                "BM_LongestFrameGapWhileTabsLoad/1/iterations:3/manual_time", 2.0);
