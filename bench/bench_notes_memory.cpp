// The memory the notes page holds once it shows 1 MiB of notes, and the
// time it takes to show them, on an X server of the benchmark's own, drawn
// as the program draws there: each case runs in a process of its own
// (notes_memory_probe) in a window of the program's style and kind, which
// reports the growth of its resident memory from the scene without notes
// to the scene showing them, and the time from the paste to the frame that
// shows them (on the page from Done; the paste before it is printed). The
// page, where pasted notes are stored with Done (the editor keeps them, the
// viewer shows them), against a plain text area given the same notes as its
// text (the least a text area that shows them holds): a device log (one
// long paragraph) and some ten thousand short paragraphs.
// Headings, lists and tables on the page are printed beside them.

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
// The most the page may hold over a megabyte of short paragraphs.
constexpr double kMostMiB = 300;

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

// The number on the probe's line that starts with `key`.
double valueAfter(const QByteArray& out, const char* key)
{
    const int at = out.indexOf(key);
    if (at < 0)
        return 0;
    const int from = at + int(qstrlen(key));
    return out.mid(from, out.indexOf('\n', from) - from).trimmed().toDouble();
}

// One probe run: the MiB its scene holds and the milliseconds it took to
// show the notes, as the counters heldMiB and showMs; against mostMiB, the
// most it may hold, when that is given.
void probe(benchmark::State& state, const char* scene, const char* notes, double mostMiB = 0)
{
    Stage& s = stage();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(s.xvfb.display()));
    env.insert(QStringLiteral("HOME"), s.home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), s.home.path());
    double held = 0;
    double shown = 0;
    double pasted = 0;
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
        held = valueAfter(out, "held_kib ");
        shown = valueAfter(out, "show_ms ");
        pasted = valueAfter(out, "paste_ms ");
        std::printf("%s %s: %.1f MiB held, shown in %.0f ms (pasted in %.0f ms)\n", scene, notes, held / 1024, shown,
                    pasted);
    }
    state.counters["heldMiB"] = held / 1024;
    state.counters["showMs"] = shown;
    state.counters["pasteMs"] = pasted;
    if (mostMiB > 0)
        std::printf("held %.1f MiB (target <= %.0f MiB) %s\n", held / 1024, mostMiB,
                    held / 1024 <= mostMiB ? "ok" : "MISSED");
}

void BM_NotesPageHolds(benchmark::State& state) { probe(state, "page", "log"); }
BENCHMARK(BM_NotesPageHolds)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainAreaHoldsBaseline(benchmark::State& state) { probe(state, "plain", "log"); }
BENCHMARK(BM_PlainAreaHoldsBaseline)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NotesPageHoldsParagraphs(benchmark::State& state) { probe(state, "page", "paragraphs", kMostMiB); }
BENCHMARK(BM_NotesPageHoldsParagraphs)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainAreaHoldsParagraphsBaseline(benchmark::State& state) { probe(state, "plain", "paragraphs"); }
BENCHMARK(BM_PlainAreaHoldsParagraphsBaseline)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NotesPageHoldsStructured(benchmark::State& state) { probe(state, "page", "notes"); }
BENCHMARK(BM_NotesPageHoldsStructured)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

OSC_BENCH_COUNTER_RATIO("BM_NotesPageHolds/iterations:1/manual_time",
                        "BM_PlainAreaHoldsBaseline/iterations:1/manual_time", "heldMiB", 3.0);
// Short paragraphs: the memory (also at most 300 MiB held) and the time
// from Done to the frame that shows them.
OSC_BENCH_COUNTER_RATIO("BM_NotesPageHoldsParagraphs/iterations:1/manual_time",
                        "BM_PlainAreaHoldsParagraphsBaseline/iterations:1/manual_time", "heldMiB", 0);
OSC_BENCH_COUNTER_RATIO("BM_NotesPageHoldsParagraphs/iterations:1/manual_time",
                        "BM_PlainAreaHoldsParagraphsBaseline/iterations:1/manual_time", "showMs", 3.0);
// Only printed: the same page over headings, lists and tables.
OSC_BENCH_COUNTER_RATIO("BM_NotesPageHoldsStructured/iterations:1/manual_time",
                        "BM_PlainAreaHoldsBaseline/iterations:1/manual_time", "heldMiB", 0);

} // namespace
