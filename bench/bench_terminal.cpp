// The terminal tool on a serial line whose far end (a socat pty held here)
// writes 92 KB a second, the byte rate of 921600 baud, for 30 s, in an
// offscreen window drawn by the software renderer, in a staged application
// as the QML tests run it, its text cursors resting as the program rests
// them when nobody types. Four comparisons, each against a baseline
// measured in the same run:
//  - the process CPU time over the flood, less the far end's own writing,
//    against the same tool on a silent line for as long: the terminal at
//    rest as the user has it, the window drawing only what asks to be
//    drawn, in both runs;
//  - the 99th percentile of the intervals between frames, the window asked
//    for 60 frames a second, against the same tool on a silent line;
//  - the 95th percentile of the time from a key pressed in the log to its
//    byte at the far end, 200 keys 30 ms apart, against a ScriptTask that
//    runs "device:cmd(...)" started from C++ at the same pace;
//  - under the flood, the median time from the far end's answer to a key
//    to the first frame that shows it (the 95th percentile printed beside
//    it), against the median interval between frames of the idle
//    terminal: one frame.
// The CPU time of the history model alone through the same flood, with no
// view, is printed beside the first. The flood run also prints how much the
// resident memory grew per megabyte received. OSC_BENCH_TERMINAL_SECONDS
// shortens the floods for a quick look.

#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "app/Application.h"
#include "app/CursorBlinkRest.h"
#include "scripting/ScriptTask.h"
#include "session/DevicePortController.h"
#include "session/Session.h"
#include "session/TerminalLogModel.h"
#include "tests/device/PtyPair.h"
#include "tests/support/StagedProgram.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBytesPerSecond = 92160; // 921600 baud, ten bits a byte
constexpr int kWriteIntervalMs = 10;
constexpr int kKeys = 200;
constexpr int kKeyIntervalMs = 30;
constexpr int kFrameIntervalMs = 16;
// The frame intervals are watched for at most this long.
constexpr int kFrameRunSeconds = 10;
// The text cursors rest this long after the last input, here as in the
// program after CursorBlinkRest::kRestAfterMs; each tool is left alone a
// little longer before it is measured.
constexpr int kCursorRestMs = 1000;
constexpr int kSettleMs = 1500;

int floodSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("OSC_BENCH_TERMINAL_SECONDS");
    return seconds > 0 ? seconds : 30;
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The resident set in bytes, from /proc.
double residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024.0;
    }
    return 0;
}

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[at];
}

// The staged application with one device session on the pty's near end.
struct Rig {
    Rig()
    {
        stage = new StagedProgram; // before the application: it sets the environment
        oscbench::qtGuiApp();
        if (!stage->start())
            qFatal("bench_terminal: %s", qPrintable(stage->errorString()));
        if (!pty.start())
            qFatal("bench_terminal: %s", qPrintable(pty.errorString()));
        Application* app = Application::instance();
        session = app->getSession(app->openDevice(pty.devicePath() + QStringLiteral(":57600,8N1"), 16, false, true));
        QElapsedTimer clock;
        clock.start();
        while (!(session && session->device()->isConnected()) && clock.elapsed() < 20000)
            runEventsFor(50);
        if (!session || !session->device()->isConnected())
            qFatal("bench_terminal: the session did not connect");
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        cursorRest = std::make_unique<CursorBlinkRest>(kCursorRestMs);
    }

    StagedProgram* stage = nullptr; // lives as long as the process
    PtyPair pty;
    Session* session = nullptr;
    std::unique_ptr<QQmlEngine> engine; // once the application exists
    std::unique_ptr<CursorBlinkRest> cursorRest;
};

Rig& rig()
{
    static Rig* made = new Rig; // never destroyed: the application outlives every static
    return *made;
}

// Writes kBytesPerSecond at the far end, in slices, until told to stop;
// counts what it wrote.
class Flood
{
public:
    explicit Flood(PtyPair& pty) : m_pty(pty)
    {
        QByteArray line = "T+00012.3456 lock=1 temp=41.25 drift=-1.2e-12 status=OK\r\n";
        const int slice = kBytesPerSecond * kWriteIntervalMs / 1000;
        while (m_slice.size() < slice)
            m_slice += line;
        m_slice.truncate(slice);
        m_thread = std::thread([this] {
            auto next = Clock::now();
            while (!m_stop) {
                if (write(m_slice))
                    m_written += m_slice.size();
                next += std::chrono::milliseconds(kWriteIntervalMs);
                std::this_thread::sleep_until(next);
            }
            timespec used{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
            m_cpu = double(used.tv_sec) + double(used.tv_nsec) / 1e9;
        });
    }
    ~Flood() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 written() const { return m_written; }
    // The CPU time the far end spent writing, once stopped: the device's
    // work, which the program's measured time leaves out.
    double cpuSeconds() const { return m_cpu; }
    // Writes between the flood's slices, never inside one.
    bool write(const QByteArray& bytes)
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        return m_pty.writePeer(bytes);
    }

private:
    PtyPair& m_pty;
    std::mutex m_writeMutex;
    QByteArray m_slice;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_written{0};
    std::atomic<double> m_cpu{0};
    std::thread m_thread;
};

// The terminal tool in a window of its own, the intervals between its
// frames recorded. Asked for frames, the window draws 60 a second;
// otherwise it draws what the tool asks to be drawn, as in the program.
enum class Frames { AsAsked, Forced };

class ToolWindow
{
public:
    explicit ToolWindow(Frames frames = Frames::Forced)
    {
        m_component = std::make_unique<QQmlComponent>(rig().engine.get());
        m_component->setData("import QtQuick\nimport Oscillarium\nTerminalTool {}\n",
                             QUrl(QStringLiteral("bench:tool")));
        while (m_component->isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (m_component->isError())
            qFatal("bench_terminal: the tool does not load: %s", qPrintable(m_component->errorString()));
        QVariantMap properties{{QStringLiteral("session"), QVariant::fromValue(rig().session)},
                               {QStringLiteral("activeTool"), true}};
        m_tool.reset(qobject_cast<QQuickItem*>(m_component->createWithInitialProperties(properties)));
        if (!m_tool)
            qFatal("bench_terminal: no tool: %s", qPrintable(m_component->errorString()));
        m_window.resize(1000, 700);
        m_tool->setSize(QSizeF(1000, 700));
        m_tool->setParentItem(m_window.contentItem());
        QObject::connect(
            &m_window, &QQuickWindow::frameSwapped, &m_window, [this] { m_frames.push_back(Clock::now()); },
            Qt::DirectConnection);
        QObject::connect(&m_ticks, &QTimer::timeout, &m_window, [this] { m_window.update(); });
        m_window.show();
        if (frames == Frames::Forced)
            m_ticks.start(kFrameIntervalMs);
        runEventsFor(kSettleMs);
    }

    QQuickItem* find(const char* name) const { return m_tool->findChild<QQuickItem*>(QLatin1String(name)); }
    TerminalLogModel* history() const { return m_tool->findChild<TerminalLogModel*>(QStringLiteral("terminalLog")); }
    QQuickWindow& window() { return m_window; }
    void clearFrames() { m_frames.clear(); }
    // The intervals between the frames since clearFrames, in seconds.
    std::vector<double> frameIntervals() const
    {
        std::vector<double> intervals;
        for (size_t i = 1; i < m_frames.size(); ++i)
            intervals.push_back(std::chrono::duration<double>(m_frames[i] - m_frames[i - 1]).count());
        return intervals;
    }

private:
    QQuickWindow m_window;
    std::unique_ptr<QQmlComponent> m_component;
    std::unique_ptr<QQuickItem> m_tool;
    QTimer m_ticks;
    std::vector<Clock::time_point> m_frames;
};

struct FloodRun {
    double frameP99 = 0; // seconds
    double frameP50 = 0; // seconds
    double cpu = 0;      // seconds
};

// Once, before the first measured run: a tool through a short flood, so that
// the one-time costs (the tool's QML compiled, its functions made native,
// fonts found) fall on neither measured run, whichever comes first.
void warmUp()
{
    static const bool warmed = [] {
        Rig& r = rig();
        r.pty.drainPeer(10);
        ToolWindow tool;
        Flood flood(r.pty);
        runEventsFor(2000);
        flood.stop();
        runEventsFor(500);
        return true;
    }();
    (void)warmed;
}

// The tool through a flood (or through silence); the frame intervals' 99th
// percentile and the CPU time. Forced frames, for the intervals, are
// watched for kFrameRunSeconds at most.
FloodRun runTool(bool flooded, Frames frames)
{
    warmUp();
    Rig& r = rig();
    r.pty.drainPeer(10);
    ToolWindow tool(frames);
    tool.clearFrames();
    const int seconds = frames == Frames::Forced ? std::min(kFrameRunSeconds, floodSeconds()) : floodSeconds();
    const double rssBefore = residentBytes();
    const double cpuBefore = processCpuSeconds();
    std::unique_ptr<Flood> flood;
    if (flooded)
        flood = std::make_unique<Flood>(r.pty);
    runEventsFor(seconds * 1000);
    qint64 written = 0;
    double farEndCpu = 0;
    if (flood) {
        flood->stop();
        written = flood->written();
        farEndCpu = flood->cpuSeconds();
    }
    FloodRun result;
    result.cpu = processCpuSeconds() - cpuBefore - farEndCpu;
    std::printf("terminal: the tool %s, %s, took %.3f s of CPU over %d s (the far end's writing %.3f s left "
                "out), %zu frames\n",
                flooded ? "in a flood" : "in silence", frames == Frames::Forced ? "frames forced" : "at rest",
                result.cpu, seconds, farEndCpu, tool.frameIntervals().size() + 1);
    result.frameP99 = percentile(tool.frameIntervals(), 0.99);
    result.frameP50 = percentile(tool.frameIntervals(), 0.5);
    if (flooded && written > 0) {
        runEventsFor(500);
        std::printf("terminal: %.2f MB received, resident memory grew %.2f MB per MB received\n", double(written) / 1e6,
                    (residentBytes() - rssBefore) / double(written));
    }
    return result;
}

const FloodRun& floodedTool()
{
    static const FloodRun result = runTool(true, Frames::Forced);
    return result;
}

const FloodRun& idleTool()
{
    static const FloodRun result = runTool(false, Frames::Forced);
    return result;
}

const FloodRun& floodedToolAsAsked()
{
    static const FloodRun result = runTool(true, Frames::AsAsked);
    return result;
}

const FloodRun& toolAtRest()
{
    static const FloodRun result = runTool(false, Frames::AsAsked);
    return result;
}

// The history model alone through the same flood, no view.
double modelCpu()
{
    warmUp();
    Rig& r = rig();
    r.pty.drainPeer(10);
    TerminalLogModel model;
    model.setLineWidth(120);
    model.setSession(r.session);
    const double cpuBefore = processCpuSeconds();
    Flood flood(r.pty);
    runEventsFor(floodSeconds() * 1000);
    flood.stop();
    return processCpuSeconds() - cpuBefore - flood.cpuSeconds();
}

// Reads the far end on a thread of its own and notes when each byte came.
class Arrivals
{
public:
    explicit Arrivals(PtyPair& pty) : m_pty(pty)
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                const QByteArray bytes = m_pty.readPeer(1, 50);
                const auto now = Clock::now();
                std::lock_guard<std::mutex> lock(m_mutex);
                for (qsizetype i = 0; i < bytes.size(); ++i)
                    m_times.push_back(now);
            }
        });
    }
    ~Arrivals()
    {
        m_stop = true;
        m_thread.join();
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_times.size();
    }
    std::vector<Clock::time_point> times()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_times;
    }

private:
    PtyPair& m_pty;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_times;
    std::thread m_thread;
};

// kKeys bytes sent kKeyIntervalMs apart by `send`; the 95th percentile of
// the time each took to reach the far end.
template <typename Send>
double keyLatency(Send send)
{
    Rig& r = rig();
    r.pty.drainPeer(10);
    Arrivals arrivals(r.pty);
    std::vector<Clock::time_point> sent;
    for (int i = 0; i < kKeys; ++i) {
        sent.push_back(Clock::now());
        send(i);
        runEventsFor(kKeyIntervalMs);
    }
    QElapsedTimer clock;
    clock.start();
    while (arrivals.count() < size_t(kKeys) && clock.elapsed() < 10000)
        runEventsFor(10);
    const std::vector<Clock::time_point> came = arrivals.times();
    if (came.size() < size_t(kKeys))
        qFatal("bench_terminal: %zu of %d keys arrived", came.size(), kKeys);
    std::vector<double> latencies;
    for (int i = 0; i < kKeys; ++i)
        latencies.push_back(std::chrono::duration<double>(came[size_t(i)] - sent[size_t(i)]).count());
    return percentile(latencies, 0.95);
}

// Presses and releases the i-th letter of the alphabet (round and round)
// in the window, where the focus is.
void typeLetter(QQuickWindow& window, int i)
{
    const QString text(QChar(QLatin1Char('a' + i % 26)));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&window, &press);
    QCoreApplication::sendEvent(&window, &release);
}

constexpr int kEchoKeys = 60;
constexpr int kEchoIntervalMs = 100;

// The far end of an echoing unit in a flood: every byte it gets is answered
// at once, between the flood's slices, with a line "[echo N]" of its own (N
// counts the answers); it notes when each answer went out.
class Responder
{
public:
    Responder(PtyPair& pty, Flood& flood) : m_pty(pty), m_flood(flood)
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                const QByteArray bytes = m_pty.readPeer(1, 50);
                for (qsizetype i = 0; i < bytes.size(); ++i) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    const QByteArray answer = "\r\n[echo " + QByteArray::number(qsizetype(m_times.size())) + "]\r\n";
                    m_flood.write(answer);
                    m_times.push_back(Clock::now());
                }
            }
        });
    }
    ~Responder()
    {
        m_stop = true;
        m_thread.join();
    }
    std::vector<Clock::time_point> times()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_times;
    }

private:
    PtyPair& m_pty;
    Flood& m_flood;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_times;
    std::thread m_thread;
};

// Under the flood, keys typed into the log of the tool, kEchoIntervalMs
// apart; the median time from each answer at the far end to the first
// frame drawn once the history holds it.
double echoUnderAFlood()
{
    Rig& r = rig();
    r.pty.drainPeer(10);
    ToolWindow tool;
    QQuickItem* log = tool.find("logView");
    TerminalLogModel* history = tool.history();
    if (!log || !history)
        qFatal("bench_terminal: no log view or history");
    log->forceActiveFocus();
    std::vector<Clock::time_point> shown; // by answer
    std::vector<int> awaitingFrame;
    const auto look = [&](int first, int last) {
        for (int row = first; row <= last; ++row) {
            const QByteArray text = history->data(history->index(row), TerminalLogModel::TextRole).toByteArray();
            if (!text.startsWith("[echo ") || !text.contains(']'))
                continue;
            const int answer = text.mid(6, text.indexOf(']') - 6).toInt();
            if (answer >= int(shown.size()))
                shown.resize(size_t(answer) + 1);
            if (shown[size_t(answer)] == Clock::time_point())
                awaitingFrame.push_back(answer);
        }
    };
    QObject::connect(history, &QAbstractItemModel::rowsInserted, history,
                     [&](const QModelIndex&, int first, int last) { look(first, last); });
    QObject::connect(history, &QAbstractItemModel::dataChanged, history,
                     [&](const QModelIndex& from, const QModelIndex& to) { look(from.row(), to.row()); });
    QObject::connect(
        &tool.window(), &QQuickWindow::frameSwapped, history,
        [&] {
            const auto now = Clock::now();
            for (const int answer : awaitingFrame) {
                if (shown[size_t(answer)] == Clock::time_point())
                    shown[size_t(answer)] = now;
            }
            awaitingFrame.clear();
        },
        Qt::DirectConnection);

    Flood flood(r.pty);
    Responder responder(r.pty, flood);
    runEventsFor(1000);
    for (int i = 0; i < kEchoKeys; ++i) {
        typeLetter(tool.window(), i);
        runEventsFor(kEchoIntervalMs);
    }
    runEventsFor(1000);
    flood.stop();
    const std::vector<Clock::time_point> answered = responder.times();
    std::vector<double> latencies;
    for (size_t i = 0; i < answered.size() && i < shown.size(); ++i) {
        if (shown[i] != Clock::time_point())
            latencies.push_back(std::chrono::duration<double>(shown[i] - answered[i]).count());
    }
    std::printf("terminal: %zu keys answered under the flood, %zu answers shown, the median after %.1f ms, "
                "the 95th percentile after %.1f ms\n",
                answered.size(), latencies.size(), percentile(latencies, 0.5) * 1000,
                percentile(latencies, 0.95) * 1000);
    if (answered.size() < size_t(kEchoKeys) || latencies.size() < answered.size())
        qFatal("bench_terminal: not every key was answered and shown");
    return percentile(latencies, 0.5);
}

void BM_FramesOfTheToolInAFlood(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(floodedTool().frameP99);
}
BENCHMARK(BM_FramesOfTheToolInAFlood)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FramesOfTheToolInSilence(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(idleTool().frameP99);
}
BENCHMARK(BM_FramesOfTheToolInSilence)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CpuOfTheToolInAFlood(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(floodedToolAsAsked().cpu);
}
BENCHMARK(BM_CpuOfTheToolInAFlood)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CpuOfTheToolAtRest(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(toolAtRest().cpu);
}
BENCHMARK(BM_CpuOfTheToolAtRest)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CpuOfTheModelAloneInAFlood(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(modelCpu());
}
BENCHMARK(BM_CpuOfTheModelAloneInAFlood)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeyTypedInTheLogToTheFarEnd(benchmark::State& state)
{
    for (auto _ : state) {
        ToolWindow tool;
        QQuickItem* log = tool.find("logView");
        if (!log)
            qFatal("bench_terminal: no log view");
        log->forceActiveFocus();
        QQuickWindow& window = tool.window();
        state.SetIterationTime(keyLatency([&window](int i) { typeLetter(window, i); }));
    }
}
BENCHMARK(BM_KeyTypedInTheLogToTheFarEnd)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScriptTaskFromCppToTheFarEnd(benchmark::State& state)
{
    for (auto _ : state) {
        ScriptTask task;
        task.setSession(rig().session);
        state.SetIterationTime(keyLatency([&task](int i) {
            const QString text(QChar(QLatin1Char('a' + i % 26)));
            while (!task.runScript(QStringLiteral("Terminal"), QStringLiteral("device:cmd(...)"), text))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }));
    }
}
BENCHMARK(BM_ScriptTaskFromCppToTheFarEnd)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AnswerToAKeyShownInAFlood(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(echoUnderAFlood());
}
BENCHMARK(BM_AnswerToAKeyShownInAFlood)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OneFrameOfTheToolInSilence(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(idleTool().frameP50);
}
BENCHMARK(BM_OneFrameOfTheToolInSilence)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

OSC_BENCH_RATIO("BM_CpuOfTheToolInAFlood/iterations:1/manual_time", "BM_CpuOfTheToolAtRest/iterations:1/manual_time",
                3.0);
OSC_BENCH_RATIO("BM_CpuOfTheToolInAFlood/iterations:1/manual_time",
                "BM_CpuOfTheModelAloneInAFlood/iterations:1/manual_time", 0);
OSC_BENCH_RATIO("BM_AnswerToAKeyShownInAFlood/iterations:1/manual_time",
                "BM_OneFrameOfTheToolInSilence/iterations:1/manual_time", 1.0);
OSC_BENCH_RATIO("BM_FramesOfTheToolInAFlood/iterations:1/manual_time",
                "BM_FramesOfTheToolInSilence/iterations:1/manual_time", 1.5);
OSC_BENCH_RATIO("BM_KeyTypedInTheLogToTheFarEnd/iterations:1/manual_time",
                "BM_ScriptTaskFromCppToTheFarEnd/iterations:1/manual_time", 2.0);

} // namespace
