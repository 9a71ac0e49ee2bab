// The notes page's viewer over long notes, offscreen: the time from new
// notes to the frame that shows them, for 1 MiB of notes against 64 KiB in
// the same run, per 64 KiB. Linear growth gives a ratio near 1. For
// comparison, a Markdown text area that reads the same notes itself (as the
// viewer once did), at 16 KiB and 64 KiB.

#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "session/Session.h"
#include "session/Telemetry.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

constexpr int kUnitKiB = 64;

// Notes of about `kib` KiB as they grow in use: a pasted log (one paragraph
// of many lines) of a quarter of the size, then sections of a heading, a
// paragraph, a list and a table. (A single list or table of thousands of
// rows still grows with its square: Qt's text document numbers each list
// item and places each table row by searching the ones before it.)
QString notesOf(int kib)
{
    const int size = kib * 1024;
    QString notes = QStringLiteral("# Session notes\n\nMeasured against the house reference, **warm** start.\n\n");
    int line = 0;
    while (notes.size() < size / 4)
        notes += QStringLiteral("2026-12-14 10:%1 offset %2 ns, lock ok\n").arg(line % 60).arg(line), ++line;
    while (notes.size() < size) {
        notes +=
            QStringLiteral("\n## Run %1\n\nHoldover after a *warm* start, see the [log](https://example.com/%1).\n\n")
                .arg(line);
        for (int item = 0; item < 30; ++item)
            notes += QStringLiteral("- step %1: checked the offset at %2 s\n").arg(item).arg(item * 7);
        notes += QStringLiteral("\n| Tau | ADEV |\n|---|---|\n");
        for (int row = 0; row < 20; ++row)
            notes += QStringLiteral("| %1 s | %2e-12 |\n").arg(row + 1).arg(row % 9 + 1);
        ++line;
    }
    return notes;
}

// A window with one QML scene on it, made from `source` with a session.
class Rig
{
public:
    explicit Rig(const QByteArray& source) : m_app(oscbench::qtGuiApp()), m_session(std::make_unique<Session>(1))
    {
        m_session->setTelemetry(new Telemetry);
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&m_engine);
        component.setData(source, QUrl::fromLocalFile(oscbench::scratchDir().filePath(QStringLiteral("notes.qml"))));
        m_scene.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("session"), QVariant::fromValue(m_session.get())},
                                                   {QStringLiteral("activeTool"), true}})));
        if (!m_scene) {
            std::fprintf(stderr, "notes: %s\n", qPrintable(component.errorString()));
            return;
        }
        m_window.resize(1000, 700);
        m_scene->setParentItem(m_window.contentItem());
        m_scene->setSize(m_window.size());
        m_window.show();
        frame();
    }

    bool isValid() const { return m_scene != nullptr; }

    // The seconds from setting the notes to the frame that shows them.
    double show(const QString& notes)
    {
        QElapsedTimer timer;
        timer.start();
        m_session->telemetry()->setNotes(notes);
        frame();
        return double(timer.nsecsElapsed()) / 1e9;
    }

    void frame()
    {
        QEventLoop loop;
        QObject::connect(&m_window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        m_window.update();
        loop.exec();
    }

private:
    QApplication& m_app;
    std::unique_ptr<Session> m_session;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_scene;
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
