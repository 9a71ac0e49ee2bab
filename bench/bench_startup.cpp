#include "BenchRatio.h"
#include "platform/Graphics.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/XClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// The program from its launch to the first frame of its main window (a
// portable copy, the start page showing), against a Qt Quick program that
// shows one window of the same size and style: the time, the CPU time spent
// until then, and the peak memory at that moment. Both run on an X server of
// the benchmark's own and are closed as a window manager closes a window;
// both draw with OpenGL (Mesa's, in software, here), then both again with
// Qt Quick's software renderer (the baseline through QT_QUICK_BACKEND, the
// program through its own OSCILLARIUM_SOFTWARE_RENDERING).
//
// Then both at rest: started, drawn, left alone for longer than the
// program's text cursors take to stop blinking, and the CPU time either
// spends over the next span counted (a share of one core, corePercent).
// The baseline window has nothing that moves, so it shows what resting
// costs at all; the program at rest should stay within half a percent.

namespace {

constexpr int kTimeoutMs = 60000;
// How often the window is looked at for its first frame: the later a frame
// is seen, the more of what a program does after it counts as start-up.
constexpr int kFramePollMs = 5;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_startup: %s\n", what);
    std::exit(1);
}

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

struct Stage {
    Xvfb xvfb;
    QTemporaryDir home;
    QTemporaryDir folder;
    QString program; // the portable copy
};

Stage& stage()
{
    static Stage* made = [] {
        app();
        auto* s = new Stage;
        if (s->xvfb.display().isEmpty())
            fail("no X server");
        s->program = ProgramDriver::installPortableCopy(s->folder.path());
        if (s->program.isEmpty())
            fail("no portable copy");
        // A writable settings file makes the program's folder its
        // configuration folder.
        QFile::setPermissions(s->folder.filePath(QStringLiteral("app.nvd")), QFile::ReadOwner | QFile::WriteOwner);
        return s;
    }();
    return *made;
}

// The peak resident memory of the process so far, in KiB; 0 when unknown.
double peakKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

enum class Renderer { OpenGL, Software };

// Sets the process up to run program on the benchmark's X server.
void prepare(QProcess& process, const QString& program, Renderer renderer = Renderer::OpenGL)
{
    Stage& s = stage();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(s.xvfb.display()));
    env.insert(QStringLiteral("HOME"), s.home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), s.home.path());
    env.insert(QStringLiteral("OSCILLARIUM_NONINTERACTIVE"), QStringLiteral("1"));
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    env.remove(QString::fromLatin1(platform::kSoftwareRenderingVariable));
    if (renderer == Renderer::Software) {
        // The program chooses its renderer itself, OpenGL unless its own
        // variable asks for software; the baseline takes Qt's.
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QString::fromLatin1(platform::kSoftwareRenderingVariable), QStringLiteral("1"));
    }
    process.setProgram(program);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(process);
}

// The CPU time the process has used so far, in seconds; -1 when unknown.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may hold spaces: state is
    // the first, utime and stime the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

struct FirstFrame {
    double seconds = 0;
    double peakKiB = 0;
    double cpuSeconds = 0; // user and system time of the process until then
};

// Starts the program, waits for its window's first drawn frame, notes the
// time and the peak memory, closes it and waits for its end.
FirstFrame launchToFirstFrame(const QString& program, Renderer renderer, XClient& x)
{
    QProcess process;
    prepare(process, program, renderer);
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(kTimeoutMs))
        fail("a program did not start");
    const unsigned long window = x.waitForWindow(process.processId(), kTimeoutMs);
    // Time, peak memory and CPU time as they were when the window was looked
    // at, not once the look (a copy of the whole window) is over: the
    // program goes on working meanwhile.
    FirstFrame result;
    const auto note = [&] {
        result = FirstFrame{double(clock.nsecsElapsed()) / 1e9, peakKiB(process.processId()),
                            cpuSeconds(process.processId())};
    };
    if (!window || !x.waitForDrawing(window, 16, kTimeoutMs, kFramePollMs, note))
        fail("a window was never drawn");
    x.sendDeleteWindow(window);
    if (!process.waitForFinished(kTimeoutMs))
        stopProcess(process);
    return result;
}

// Waits ms milliseconds with the benchmark's own event loop idle.
void sleepMs(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(ms - clock.elapsed()));
}

// Longer than the program's cursors blink after the last input, and the
// span over which the rest is measured.
constexpr int kSettleMs = 12000;
constexpr int kRestMs = 20000;

// Starts the program, waits for its first frame and the settling time, and
// gives the CPU seconds it used over the span of rest that follows.
double cpuAtRest(const QString& program, XClient& x)
{
    QProcess process;
    prepare(process, program);
    process.start();
    if (!process.waitForStarted(kTimeoutMs))
        fail("a program did not start");
    const unsigned long window = x.waitForWindow(process.processId(), kTimeoutMs);
    if (!window || !x.waitForDrawing(window, 16, kTimeoutMs))
        fail("a window was never drawn");
    sleepMs(kSettleMs);
    const double before = cpuSeconds(process.processId());
    sleepMs(kRestMs);
    const double after = cpuSeconds(process.processId());
    if (before < 0 || after < 0)
        fail("no CPU time of a program");
    x.sendDeleteWindow(window);
    if (!process.waitForFinished(kTimeoutMs))
        stopProcess(process);
    return after - before;
}

void runAtRest(benchmark::State& state, const QString& program)
{
    XClient x(stage().xvfb.display());
    double cpu = 0;
    for (auto _ : state) {
        const double used = cpuAtRest(program, x);
        state.SetIterationTime(used);
        cpu += used;
    }
    state.counters["corePercent"] = 100.0 * cpu / (double(state.iterations()) * kRestMs / 1000.0);
}

void runToFirstFrame(benchmark::State& state, const QString& program, Renderer renderer)
{
    XClient x(stage().xvfb.display());
    // One untimed run first, so that both programs find their files in the
    // cache.
    launchToFirstFrame(program, renderer, x);
    double peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        const FirstFrame run = launchToFirstFrame(program, renderer, x);
        if (run.cpuSeconds < 0)
            fail("no CPU time of a program");
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakKiB);
        cpu += run.cpuSeconds;
    }
    state.counters["peakKiB"] = peak;
    state.counters["cpuMs"] = 1000.0 * cpu / double(state.iterations());
}

void BM_StartUpToFirstFrame_Program(benchmark::State& state)
{
    runToFirstFrame(state, stage().program, Renderer::OpenGL);
}
BENCHMARK(BM_StartUpToFirstFrame_Program)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_StartUpToFirstFrame_Baseline(benchmark::State& state)
{
    runToFirstFrame(state, QStringLiteral(OSC_BENCH_BASELINE_WINDOW), Renderer::OpenGL);
}
BENCHMARK(BM_StartUpToFirstFrame_Baseline)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_StartUpToFirstFrame_ProgramSoftware(benchmark::State& state)
{
    runToFirstFrame(state, stage().program, Renderer::Software);
}
BENCHMARK(BM_StartUpToFirstFrame_ProgramSoftware)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_StartUpToFirstFrame_BaselineSoftware(benchmark::State& state)
{
    runToFirstFrame(state, QStringLiteral(OSC_BENCH_BASELINE_WINDOW), Renderer::Software);
}
BENCHMARK(BM_StartUpToFirstFrame_BaselineSoftware)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_AtRest_Program(benchmark::State& state) { runAtRest(state, stage().program); }
BENCHMARK(BM_AtRest_Program)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AtRest_Baseline(benchmark::State& state) { runAtRest(state, QStringLiteral(OSC_BENCH_BASELINE_WINDOW)); }
BENCHMARK(BM_AtRest_Baseline)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

OSC_BENCH_RATIO("BM_StartUpToFirstFrame_Program/iterations:10/manual_time",
                "BM_StartUpToFirstFrame_Baseline/iterations:10/manual_time", 1.2);
OSC_BENCH_COUNTER_RATIO("BM_StartUpToFirstFrame_Program/iterations:10/manual_time",
                        "BM_StartUpToFirstFrame_Baseline/iterations:10/manual_time", "peakKiB", 1.3);
OSC_BENCH_COUNTER_RATIO("BM_StartUpToFirstFrame_Program/iterations:10/manual_time",
                        "BM_StartUpToFirstFrame_Baseline/iterations:10/manual_time", "cpuMs", 1.2);
OSC_BENCH_RATIO("BM_StartUpToFirstFrame_ProgramSoftware/iterations:10/manual_time",
                "BM_StartUpToFirstFrame_BaselineSoftware/iterations:10/manual_time", 1.2);
OSC_BENCH_COUNTER_RATIO("BM_StartUpToFirstFrame_ProgramSoftware/iterations:10/manual_time",
                        "BM_StartUpToFirstFrame_BaselineSoftware/iterations:10/manual_time", "peakKiB", 1.3);
OSC_BENCH_COUNTER_RATIO("BM_StartUpToFirstFrame_ProgramSoftware/iterations:10/manual_time",
                        "BM_StartUpToFirstFrame_BaselineSoftware/iterations:10/manual_time", "cpuMs", 1.2);
// A window that draws nothing at rest uses next to nothing, so this ratio
// is large and unsteady by nature: it is printed, and the program's own
// corePercent is what must stay within 0.5.
OSC_BENCH_RATIO("BM_AtRest_Program/iterations:1/manual_time", "BM_AtRest_Baseline/iterations:1/manual_time", 0);
