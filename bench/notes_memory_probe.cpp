// What one scene holds once it shows long notes, and how long it takes to
// show them, run by bench_notes_memory in a process of its own on the X
// server it names, drawn as the program draws there (OpenGL where the
// server offers it), in a window of the program's style and kind:
//
//   notes_memory_probe page|plain log|notes|paragraphs KIB
//
// page: the notes page, where the notes are pasted into the editor and
// stored with Done, as a user does; the editor keeps them, the viewer shows
// them. plain: a plain text area that is given the same notes as its text,
// the least a text area that shows them holds. log: a pasted device log
// (one Markdown paragraph); notes: headings, lists and tables; paragraphs:
// some ten thousand short paragraphs a megabyte. Prints "held_kib N": the
// growth of the resident memory from the scene without notes to the scene
// showing them; "show_ms N": the time from Done (page) or from setting the
// text (plain) to the frame that shows the notes; "paste_ms N": the time
// from the paste to the editor's frame that shows it (page; else 0). Exit
// status 1 when the scene failed.

#include "NotesBenchSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

// Each scene in a window as the program's: of its style, with the focus
// frame the program's window keeps (the frame follows the focused editor).
const QByteArray kNotesPage = R"(
import QtQuick
import QtQuick.Controls
import Oscillarium

ApplicationWindow {
    id: window

    required property Session session
    property alias scene: scene

    FocusFrameFit {
        window: window
    }

    NotesTool {
        id: scene

        anchors.fill: parent
        session: window.session
        activeTool: true
    }
}
)";
// A plain text area as the notes pages frame theirs.
const QByteArray kPlainArea = R"(
import QtQuick
import QtQuick.Controls
import Oscillarium

ApplicationWindow {
    id: window

    required property Session session
    property alias scene: scene

    FocusFrameFit {
        window: window
    }

    Flickable {
        id: scene

        anchors.fill: parent
        clip: true
        TextArea.flickable: TextArea {
            objectName: "plainArea"
            text: window.session.telemetry ? window.session.telemetry.notes : ""
            textFormat: TextEdit.PlainText
            font: Theme.H3Font
            renderType: TextEdit.NativeRendering
            wrapMode: TextEdit.Wrap
            readOnly: true
        }
    }
}
)";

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

// Asks for a frame of the window and waits until it has been drawn.
void frame(QQuickWindow& window)
{
    QEventLoop loop;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
}

QString notesOfKind(const QString& kind, int kib)
{
    if (kind == QLatin1String("log"))
        return notesbench::pastedLogOf(kib);
    if (kind == QLatin1String("paragraphs"))
        return notesbench::shortParagraphsOf(kib);
    return notesbench::notesOf(kib);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Universal"));
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3 || (args[0] != QLatin1String("page") && args[0] != QLatin1String("plain"))) {
        std::fputs("usage: notes_memory_probe page|plain log|notes|paragraphs KIB\n", stderr);
        return 2;
    }
    const bool page = args[0] == QLatin1String("page");
    const QString notes = notesOfKind(args[1], args[2].toInt());
    QTemporaryDir scratch;
    Session session(1);
    session.setTelemetry(new Telemetry);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(page ? kNotesPage : kPlainArea,
                      QUrl::fromLocalFile(scratch.filePath(QStringLiteral("notes.qml"))));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({{QStringLiteral("session"), QVariant::fromValue(&session)}})));
    if (!window) {
        std::fprintf(stderr, "notes: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* scene = window->property("scene").value<QQuickItem*>();
    if (!scene)
        return 1;
    window->resize(1000, 700);
    window->show();
    // Focused as the program's window is when the user pastes.
    window->requestActivate();
    frame(*window);
    frame(*window);
    const double before = residentKiB();
    QElapsedTimer clock;
    qint64 pastedMs = 0;
    if (page) {
        QMetaObject::invokeMethod(scene, "edit");
        QQuickItem* editor = scene->findChild<QQuickItem*>(QStringLiteral("notesEditor"));
        if (!editor)
            return 1;
        QGuiApplication::clipboard()->setText(notes);
        frame(*window);
        clock.start();
        QMetaObject::invokeMethod(editor, "paste");
        frame(*window);
        pastedMs = clock.elapsed();
        clock.start();
        QMetaObject::invokeMethod(scene, "done", Q_ARG(QVariant, true));
        if (session.telemetry()->notes() != notes)
            return 1;
    } else {
        clock.start();
        session.telemetry()->setNotes(notes);
    }
    frame(*window);
    const qint64 shownMs = clock.elapsed();
    frame(*window);
    std::printf("held_kib %.0f\nshow_ms %lld\npaste_ms %lld\n", residentKiB() - before, static_cast<long long>(shownMs),
                static_cast<long long>(pastedMs));
    return 0;
}
