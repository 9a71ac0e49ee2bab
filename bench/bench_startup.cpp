#include "BenchRatio.h"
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

// The program from its launch to the first frame of its main window (a
// portable copy, the start page showing), against a Qt Quick program that
// shows one window of the same size and style: the time, and the peak
// memory at that moment. Both run on an X server of the benchmark's own and
// are closed as a window manager closes a window.

namespace {

constexpr int kTimeoutMs = 60000;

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

struct FirstFrame {
    double seconds = 0;
    double peakKiB = 0;
};

// Starts the program, waits for its window's first drawn frame, notes the
// time and the peak memory, closes it and waits for its end.
FirstFrame launchToFirstFrame(const QString& program, XClient& x)
{
    Stage& s = stage();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(s.xvfb.display()));
    env.insert(QStringLiteral("HOME"), s.home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), s.home.path());
    env.insert(QStringLiteral("OSCILLARIUM_NONINTERACTIVE"), QStringLiteral("1"));
    QProcess process;
    process.setProgram(program);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(process);
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(kTimeoutMs))
        fail("a program did not start");
    const unsigned long window = x.waitForWindow(process.processId(), kTimeoutMs);
    if (!window || !x.waitForDrawing(window, 16, kTimeoutMs))
        fail("a window was never drawn");
    FirstFrame result{double(clock.nsecsElapsed()) / 1e9, peakKiB(process.processId())};
    x.sendDeleteWindow(window);
    if (!process.waitForFinished(kTimeoutMs))
        stopProcess(process);
    return result;
}

void runToFirstFrame(benchmark::State& state, const QString& program)
{
    XClient x(stage().xvfb.display());
    // One untimed run first, so that both programs find their files in the
    // cache.
    launchToFirstFrame(program, x);
    double peak = 0;
    for (auto _ : state) {
        const FirstFrame run = launchToFirstFrame(program, x);
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakKiB);
    }
    state.counters["peakKiB"] = peak;
}

void BM_StartUpToFirstFrame_Program(benchmark::State& state) { runToFirstFrame(state, stage().program); }
BENCHMARK(BM_StartUpToFirstFrame_Program)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_StartUpToFirstFrame_Baseline(benchmark::State& state)
{
    runToFirstFrame(state, QStringLiteral(OSC_BENCH_BASELINE_WINDOW));
}
BENCHMARK(BM_StartUpToFirstFrame_Baseline)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

OSC_BENCH_RATIO("BM_StartUpToFirstFrame_Program/iterations:10/manual_time",
                "BM_StartUpToFirstFrame_Baseline/iterations:10/manual_time", 1.2);
OSC_BENCH_COUNTER_RATIO("BM_StartUpToFirstFrame_Program/iterations:10/manual_time",
                        "BM_StartUpToFirstFrame_Baseline/iterations:10/manual_time", "peakKiB", 1.3);
