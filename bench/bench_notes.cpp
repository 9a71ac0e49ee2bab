// The notes page's viewer over long notes, offscreen: the time from new
// notes to the frame that shows them, for 1 MiB of notes against 64 KiB in
// the same run, per 64 KiB. Linear growth gives a ratio near 1. For
// comparison, a Markdown text area that reads the same notes itself (as the
// viewer once did), at 16 KiB and 64 KiB.

#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "NotesBenchSupport.h"

#include <QElapsedTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

constexpr int kUnitKiB = 64;

using notesbench::notesOf;

// The notes page, offscreen, with the time it takes to show new notes.
class Rig
{
public:
    explicit Rig(const QByteArray& source)
        : m_app(oscbench::qtGuiApp())
        , m_rig(source, QUrl::fromLocalFile(oscbench::scratchDir().filePath(QStringLiteral("notes.qml"))))
    {}

    bool isValid() const { return m_rig.isValid(); }

    // The seconds from setting the notes to the frame that shows them.
    double show(const QString& notes)
    {
        QElapsedTimer timer;
        timer.start();
        m_rig.session()->telemetry()->setNotes(notes);
        m_rig.frame();
        return double(timer.nsecsElapsed()) / 1e9;
    }

private:
    QApplication& m_app;
    notesbench::Rig m_rig;
};

const QByteArray kNotesPage = "import QtQuick\nimport Oscillarium\nNotesTool {}";
// A text area that reads the Markdown itself, as the viewer did before.
const QByteArray kMarkdownArea = R"(
import QtQuick
import QtQuick.Controls
import Oscillarium

Flickable {
    required property Session session
    required property bool activeTool

    TextArea.flickable: TextArea {
        text: session.telemetry ? NotesMarkdown.withoutImages(session.telemetry.notes) : ""
        textFormat: TextEdit.MarkdownText
        wrapMode: TextEdit.Wrap
        readOnly: true
    }
}
)";

void showNotes(benchmark::State& state, const QByteArray& scene)
{
    Rig rig(scene);
    if (!rig.isValid()) {
        state.SkipWithError("the scene did not load");
        return;
    }
    const int kib = int(state.range(0));
    const QString notes = notesOf(kib);
    for (auto _ : state) {
        rig.show(QString());
        state.SetIterationTime(rig.show(notes));
    }
    state.counters["units"] = double(kib) / kUnitKiB;
    state.counters["KiB"] = kib;
}

void BM_NotesViewer(benchmark::State& state) { showNotes(state, kNotesPage); }
BENCHMARK(BM_NotesViewer)->Arg(kUnitKiB)->Arg(1024)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
OSC_BENCH_RATIO_PER("BM_NotesViewer/1024/iterations:3/manual_time", "units",
                    "BM_NotesViewer/64/iterations:3/manual_time", 1.5);

void BM_MarkdownAreaBefore(benchmark::State& state) { showNotes(state, kMarkdownArea); }
BENCHMARK(BM_MarkdownAreaBefore)->Arg(16)->Arg(kUnitKiB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
// Only printed: how a text area reading the Markdown itself grows, per 16 KiB.
OSC_BENCH_RATIO("BM_MarkdownAreaBefore/64/iterations:1/manual_time",
                "BM_MarkdownAreaBefore/16/iterations:1/manual_time", 0);

} // namespace
