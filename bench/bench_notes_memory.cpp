// The memory the notes page holds once it shows 1 MiB of notes, on an X
// server of the benchmark's own, drawn as the program draws there: each
// case runs in a process of its own (notes_memory_probe), which reports the
// growth of its resident memory from the scene without notes to the scene
// showing them. The page, where a pasted device log is stored with Done
// (the editor keeps it, the viewer shows it), against a plain text area
// given the same log as its text (the least a text area that shows it
// holds). Headings, lists and tables on the page are printed beside them.

#include "BenchRatio.h"
#include "tests/support/ProgramDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kNotesKiB = 1024;
constexpr int kTimeoutMs = 600000;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_notes_memory: %s\n", what);
    std::exit(1);
}

struct Stage {
    Xvfb xvfb{QStringLiteral("1280x800x24")};
    QTemporaryDir home;
};

Stage& stage()
{
    static Stage* made = [] {
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        auto* s = new Stage;
        if (s->xvfb.display().isEmpty())
            fail("no X server");
        return s;
    }();
    return *made;
}

// One probe run: the KiB its scene holds, and the seconds it took.
void probe(benchmark::State& state, const char* scene, const char* notes)
{
    Stage& s = stage();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(s.xvfb.display()));
    env.insert(QStringLiteral("HOME"), s.home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), s.home.path());
    double held = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProgram(QStringLiteral(OSC_NOTES_MEMORY_PROBE));
        process.setArguments({QString::fromLatin1(scene), QString::fromLatin1(notes), QString::number(kNotesKiB)});
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithParent(process);
        QElapsedTimer clock;
        clock.start();
        process.start();
        if (!process.waitForFinished(kTimeoutMs) || process.exitCode() != 0) {
            stopProcess(process);
            state.SkipWithError("the probe failed");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const QByteArray out = process.readAllStandardOutput();
        held = out.mid(out.indexOf("held_kib ") + 9).trimmed().toDouble();
        std::printf("%s %s: %.1f MiB held\n", scene, notes, held / 1024);
    }
    state.counters["heldMiB"] = held / 1024;
}

void BM_NotesPageHolds(benchmark::State& state) { probe(state, "page", "log"); }
BENCHMARK(BM_NotesPageHolds)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainAreaHoldsBaseline(benchmark::State& state) { probe(state, "plain", "log"); }
BENCHMARK(BM_PlainAreaHoldsBaseline)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NotesPageHoldsStructured(benchmark::State& state) { probe(state, "page", "notes"); }
BENCHMARK(BM_NotesPageHoldsStructured)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

OSC_BENCH_COUNTER_RATIO("BM_NotesPageHolds/iterations:1/manual_time",
                        "BM_PlainAreaHoldsBaseline/iterations:1/manual_time", "heldMiB", 3.0);
// Only printed: the same page over headings, lists and tables.
OSC_BENCH_COUNTER_RATIO("BM_NotesPageHoldsStructured/iterations:1/manual_time",
                        "BM_PlainAreaHoldsBaseline/iterations:1/manual_time", "heldMiB", 0);

} // namespace
