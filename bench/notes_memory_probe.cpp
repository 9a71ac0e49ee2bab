// What one scene holds once it shows long notes, run by bench_notes_memory
// in a process of its own on the X server it names, drawn as the program
// draws there (OpenGL where the server offers it):
//
//   notes_memory_probe page|plain log|notes KIB
//
// page: the notes page, where the notes are pasted into the editor and
// stored with Done, as a user does; the editor keeps them, the viewer shows
// them. plain: a plain text area that is given the same notes as its text,
// the least a text area that shows them holds. log: a pasted device log
// (one Markdown paragraph); notes: headings, lists and tables. Prints
// "held_kib N": the growth of the resident memory from the scene without
// notes to the scene showing them. Exit status 1 when the scene failed.

#include "NotesBenchSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

const QByteArray kNotesPage = "import QtQuick\nimport Oscillarium\nNotesTool {}";
// A plain text area as the notes pages frame theirs.
const QByteArray kPlainArea = R"(
import QtQuick
import QtQuick.Controls
import Oscillarium

Flickable {
    required property Session session
    required property bool activeTool

    clip: true
    TextArea.flickable: TextArea {
        objectName: "plainArea"
        text: session.telemetry ? session.telemetry.notes : ""
        textFormat: TextEdit.PlainText
        font: Theme.H3Font
        renderType: TextEdit.NativeRendering
        wrapMode: TextEdit.Wrap
        readOnly: true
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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3 || (args[0] != QLatin1String("page") && args[0] != QLatin1String("plain"))) {
        std::fputs("usage: notes_memory_probe page|plain log|notes KIB\n", stderr);
        return 2;
    }
    const bool page = args[0] == QLatin1String("page");
    const int kib = args[2].toInt();
    const QString notes = args[1] == QLatin1String("log") ? notesbench::pastedLogOf(kib) : notesbench::notesOf(kib);
    QTemporaryDir scratch;
    notesbench::Rig rig(page ? kNotesPage : kPlainArea,
                        QUrl::fromLocalFile(scratch.filePath(QStringLiteral("notes.qml"))));
    if (!rig.isValid())
        return 1;
    rig.frame();
    const double before = residentKiB();
    if (page) {
        QMetaObject::invokeMethod(rig.scene(), "edit");
        QQuickItem* editor = rig.scene()->findChild<QQuickItem*>(QStringLiteral("notesEditor"));
        if (!editor)
            return 1;
        QGuiApplication::clipboard()->setText(notes);
        QMetaObject::invokeMethod(editor, "paste");
        rig.frame();
        QMetaObject::invokeMethod(rig.scene(), "done", Q_ARG(QVariant, true));
        if (rig.session()->telemetry()->notes() != notes)
            return 1;
    } else {
        rig.session()->telemetry()->setNotes(notes);
    }
    rig.frame();
    rig.frame();
    std::printf("held_kib %.0f\n", residentKiB() - before);
    return 0;
}
