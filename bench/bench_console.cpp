#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "app/models/SessionLogProxyModel.h"
#include "session/Session.h"
#include "session/SessionLog.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// The session console over a long log, drawn offscreen: what a frame costs
// while entries stream in, the frame after a burst, a verbosity switch that
// brings the top row back, and copying the whole log with the keyboard,
// each against the same work where the log is empty or the models alone
// do it.

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

constexpr int kFilled = 200000;
constexpr int kPerFrame = 50;
constexpr qint64 kStreamMs = 10000;
constexpr int kBurst = 5000;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// The log echoes every entry into the application log.
struct Quiet {
    Quiet() : previous(qInstallMessageHandler(quiet)) {}
    ~Quiet() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

// Mixed levels and kinds; every twentieth entry is long enough to wrap.
void append(SessionLog& log, int i)
{
    static const QString tail = QStringLiteral(" 0123456789").repeated(40);
    QString text = QStringLiteral("entry %1: 10.000000123 MHz, lock ok").arg(i);
    if (i % 20 == 0)
        text += tail;
    const uint attributes = i % 11 == 0 ? 0x10u : i % 5 == 0 ? 0x04u : i % 7 == 0 ? 0x0Au : 0u;
    log.append(text, attributes, 1 + (i * 7 % 3));
}

// The resident set of the process, in KiB.
double residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

// One console on a window of its own over a session log of `entries`.
class ConsoleRig
{
public:
    explicit ConsoleRig(int entries) : m_app(oscbench::qtGuiApp()), m_session(std::make_unique<Session>(1))
    {
        {
            Quiet quiet;
            for (int i = 0; i < entries; ++i)
                append(*m_session->log(), i);
        }
        m_next = entries;
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Oscillarium\nConsole {}",
                          QUrl::fromLocalFile(oscbench::scratchDir().filePath(QStringLiteral("console.qml"))));
        if (!component.isReady()) {
            std::fprintf(stderr, "console: %s\n", qPrintable(component.errorString()));
            return;
        }
        m_console.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("session"), QVariant::fromValue(m_session.get())}})));
        if (!m_console) {
            std::fprintf(stderr, "console: %s\n", qPrintable(component.errorString()));
            return;
        }
        m_window.resize(900, 500);
        m_console->setParentItem(m_window.contentItem());
        m_console->setSize(m_window.size());
        m_window.show();
        frame();
        frame();
    }

    bool isValid() const { return m_console != nullptr; }
    Session& session() { return *m_session; }
    QQuickWindow& window() { return m_window; }
    QObject* member(const char* name) const { return m_console->property(name).value<QObject*>(); }

    void appendEntries(int count)
    {
        Quiet quiet;
        for (int i = 0; i < count; ++i)
            append(*m_session->log(), m_next++);
    }

    // Asks for a frame and waits until it has been drawn.
    void frame() { oscbench::drawFrame(m_window); }

private:
    QApplication& m_app;
    std::unique_ptr<Session> m_session;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_console;
    int m_next = 0;
};

bool setUp(benchmark::State& state, const ConsoleRig& rig)
{
    if (!rig.isValid())
        state.SkipWithError("the console did not load");
    return rig.isValid();
}

// ---- memory (first: what earlier runs freed stays resident) ----

// What the log and the console hold per 1000 entries: a console over an
// empty log, then the same console once the log holds them.
void BM_ConsoleResidentPer1000Entries(benchmark::State& state)
{
    for (auto _ : state) {
        ConsoleRig rig(0);
        if (!setUp(state, rig))
            return;
        const double before = residentKiB();
        rig.appendEntries(kFilled);
        rig.frame();
        const double perThousand = (residentKiB() - before) / (kFilled / 1000.0);
        state.counters["KiB_per_1000_entries"] = perThousand;
        std::printf("resident memory per 1000 entries: %.1f KiB\n", perThousand);
    }
}
BENCHMARK(BM_ConsoleResidentPer1000Entries)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- entries streaming in: 50 a frame for 10 s ----

// The frame times of one run: each from the first appended entry to the
// frame drawn after them.
std::vector<double> streamFrames(ConsoleRig& rig)
{
    std::vector<double> times;
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < kStreamMs) {
        QElapsedTimer one;
        one.start();
        rig.appendEntries(kPerFrame);
        rig.frame();
        times.push_back(double(one.nsecsElapsed()) / 1e9);
    }
    std::sort(times.begin(), times.end());
    return times;
}

// The run's median (quantile 0.5) or 99th percentile frame as its time.
void streamFrameQuantile(benchmark::State& state, double quantile)
{
    ConsoleRig rig(int(state.range(0)));
    if (!setUp(state, rig))
        return;
    for (auto _ : state) {
        const std::vector<double> times = streamFrames(rig);
        const double value = times[std::min(times.size() - 1, size_t(double(times.size()) * quantile))];
        state.SetIterationTime(value);
        state.counters["frames"] = double(times.size());
    }
}

void BM_ConsoleStreamFrameMedian(benchmark::State& state) { streamFrameQuantile(state, 0.5); }
void BM_ConsoleStreamFrameP99(benchmark::State& state) { streamFrameQuantile(state, 0.99); }
BENCHMARK(BM_ConsoleStreamFrameMedian)
    ->Arg(0)
    ->Arg(kFilled)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsoleStreamFrameP99)
    ->Arg(0)
    ->Arg(kFilled)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
OSC_BENCH_RATIO("BM_ConsoleStreamFrameMedian/200000/iterations:1/manual_time",
                "BM_ConsoleStreamFrameMedian/0/iterations:1/manual_time", 1.5);
OSC_BENCH_RATIO("BM_ConsoleStreamFrameP99/200000/iterations:1/manual_time",
                "BM_ConsoleStreamFrameP99/0/iterations:1/manual_time", 1.5);

// ---- a burst: 5000 entries, then the next frame ----

void BM_ConsoleBurstFrame(benchmark::State& state)
{
    ConsoleRig rig(int(state.range(0)));
    if (!setUp(state, rig))
        return;
    for (auto _ : state) {
        QElapsedTimer one;
        one.start();
        rig.appendEntries(kBurst);
        rig.frame();
        state.SetIterationTime(double(one.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_ConsoleBurstFrame)->Arg(0)->Arg(kFilled)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
OSC_BENCH_RATIO("BM_ConsoleBurstFrame/200000/iterations:20/manual_time",
                "BM_ConsoleBurstFrame/0/iterations:20/manual_time", 2.0);

// ---- the verbosity switch, the top row brought back ----

void BM_ConsoleVerbositySwitch(benchmark::State& state)
{
    ConsoleRig rig(kFilled);
    if (!setUp(state, rig))
        return;
    QObject* view = rig.member("logView");
    QObject* filter = rig.member("sessionLog");
    // Scrolled to the middle, not following the end.
    QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, kFilled / 3), Q_ARG(int, 1));
    view->setProperty("autoScrolling", false);
    rig.frame();
    int level = 2;
    for (auto _ : state) {
        level = level == 2 ? 3 : 2;
        filter->setProperty("verbosity", level);
    }
}
BENCHMARK(BM_ConsoleVerbositySwitch)->Unit(benchmark::kMillisecond);

// The filter model alone, over the same log, switched the same way.
void BM_ProxyVerbositySwitchBaseline(benchmark::State& state)
{
    ConsoleRig rig(kFilled);
    if (!setUp(state, rig))
        return;
    SessionLogProxyModel proxy;
    proxy.setSourceModel(rig.session().log());
    int level = 2;
    for (auto _ : state) {
        level = level == 2 ? 3 : 2;
        proxy.setVerbosity(level);
        benchmark::DoNotOptimize(proxy.rowCount());
    }
}
BENCHMARK(BM_ProxyVerbositySwitchBaseline)->Unit(benchmark::kMillisecond);
OSC_BENCH_RATIO("BM_ConsoleVerbositySwitch", "BM_ProxyVerbositySwitchBaseline", 2.0);

// ---- Ctrl+A, Ctrl+C in the log ----

void BM_ConsoleSelectAllCopy(benchmark::State& state)
{
    ConsoleRig rig(kFilled);
    if (!setUp(state, rig))
        return;
    auto* view = qobject_cast<QQuickItem*>(rig.member("logView"));
    QObject* selection = rig.member("selectableLog");
    view->forceActiveFocus();
    for (auto _ : state) {
        QTest::keyClick(&rig.window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&rig.window(), Qt::Key_C, Qt::ControlModifier);
        state.PauseTiming();
        state.counters["copied_chars"] = double(QGuiApplication::clipboard()->text().size());
        QGuiApplication::clipboard()->clear();
        QMetaObject::invokeMethod(selection, "clearSelection");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConsoleSelectAllCopy)->Unit(benchmark::kMillisecond);

void BM_CopyAllBaseline(benchmark::State& state)
{
    ConsoleRig rig(kFilled);
    if (!setUp(state, rig))
        return;
    SessionLogProxyModel proxy;
    proxy.setSourceModel(rig.session().log());
    for (auto _ : state) {
        proxy.copyAll(false);
        state.PauseTiming();
        state.counters["copied_chars"] = double(QGuiApplication::clipboard()->text().size());
        QGuiApplication::clipboard()->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyAllBaseline)->Unit(benchmark::kMillisecond);
OSC_BENCH_RATIO("BM_ConsoleSelectAllCopy", "BM_CopyAllBaseline", 2.0);

// ---- saving and copying the whole log ----

// A session log of kFilled entries and no console.
Session& filledSession()
{
    static Session* session = [] {
        oscbench::qtGuiApp();
        auto* made = new Session(2);
        Quiet quiet;
        for (int i = 0; i < kFilled; ++i)
            append(*made->log(), i);
        return made;
    }();
    return *session;
}

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

void BM_SaveToFile(benchmark::State& state)
{
    SessionLog& log = *filledSession().log();
    const QString path = oscbench::scratchDir().filePath(QStringLiteral("saved.txt"));
    for (auto _ : state) {
        if (!log.saveToFile(path, 3, true))
            state.SkipWithError("the save failed");
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_SaveToFile)->MinTime(2.0)->Unit(benchmark::kMillisecond);

// The same text written line by line straight into the file.
void BM_PlainFileLoopBaseline(benchmark::State& state)
{
    SessionLog& log = *filledSession().log();
    const QString path = oscbench::scratchDir().filePath(QStringLiteral("plain.txt"));
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            state.SkipWithError("the file did not open");
            break;
        }
        for (const LogEntry& entry : log.entries()) {
            const QString line = log.startTime().addMSecs(entry.timestamp).toLocalTime().toString(kTimeFormat) +
                                 QStringLiteral(" | ") + entry.text + QStringLiteral("\r\n");
            file.write(line.toUtf8());
        }
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_PlainFileLoopBaseline)->MinTime(2.0)->Unit(benchmark::kMillisecond);
OSC_BENCH_RATIO("BM_SaveToFile/min_time:2.000", "BM_PlainFileLoopBaseline/min_time:2.000", 1.5);

void BM_CopyAll(benchmark::State& state)
{
    SessionLogProxyModel proxy;
    proxy.setSourceModel(filledSession().log());
    for (auto _ : state)
        proxy.copyAll(true);
    state.counters["chars"] = double(QGuiApplication::clipboard()->text().size());
}
BENCHMARK(BM_CopyAll)->MinTime(2.0)->Unit(benchmark::kMillisecond);

// The same text made in one string from the log's entries at the same
// level, and put on the clipboard.
void BM_StringToClipboardBaseline(benchmark::State& state)
{
    SessionLog& log = *filledSession().log();
    for (auto _ : state) {
        QString text;
        for (const LogEntry& entry : log.entries()) {
            if (entry.verbosity > 2)
                continue;
            if (!text.isEmpty())
                text += QStringLiteral("\r\n");
            text += log.startTime().addMSecs(entry.timestamp).toLocalTime().toString(kTimeFormat) +
                    QStringLiteral(" | ") + entry.text;
        }
        QGuiApplication::clipboard()->setText(text);
    }
    state.counters["chars"] = double(QGuiApplication::clipboard()->text().size());
}
BENCHMARK(BM_StringToClipboardBaseline)->MinTime(2.0)->Unit(benchmark::kMillisecond);
OSC_BENCH_RATIO("BM_CopyAll/min_time:2.000", "BM_StringToClipboardBaseline/min_time:2.000", 1.5);

} // namespace
