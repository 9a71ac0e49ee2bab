import QtQuick
import QtTest
import Oscillarium
import OscillariumTest

// The pages' save dialog element over the widget dialog it shows: where the
// dialog opens, what it proposes, which signal each answer gives, and that
// a dialog never outlives its element. The answers are typed into the
// dialog's name field.
TestCase {
    id: testCase

    name: "SaveFileDialogElement"
    when: windowShown

    readonly property string root: TestHelper.homeFolder + "/savefiledialog"

    Component {
        id: dialogComponent

        SaveFileDialog {
            title: "Save History..."
            nameFilters: ["Plaintext (*.txt)", "Log (*.log)", "All Files (*)"]
        }
    }

    SignalSpy {
        id: acceptedSpy

        signalName: "accepted"
    }
    SignalSpy {
        id: rejectedSpy

        signalName: "rejected"
    }

    function url(path) {
        return "file://" + path
    }

    // A dialog of its own over a folder of the test's own.
    function makeDialog(folder, properties) {
        verify(TestHelper.makeFolder(root + "/" + folder))
        const dialog = createTemporaryObject(dialogComponent, testCase, properties || {})
        verify(dialog)
        dialog.currentFolder = url(root + "/" + folder)
        acceptedSpy.target = dialog
        rejectedSpy.target = dialog
        acceptedSpy.clear()
        rejectedSpy.clear()
        return dialog
    }

    function test_opensInItsFolderWithTheProposedName() {
        const dialog = makeDialog("proposed")
        dialog.fileName = "terminal 2026.txt"
        dialog.open()
        compare(dialog.visible, true)
        const shown = TestHelper.shownSaveDialog()
        compare(shown.title, "Save History...")
        compare(shown.folder, root + "/proposed")
        compare(shown.name, "terminal 2026.txt")
        compare(shown.accept, "Save")
        compare(shown.acceptEnabled, true)
        // Typing Enter on the proposal takes it.
        verify(TestHelper.typeIntoSaveDialog("terminal 2026.txt"), TestHelper.lastError)
        compare(acceptedSpy.count, 1)
        compare(String(dialog.selectedFile), url(root + "/proposed/terminal 2026.txt"))
        compare(dialog.visible, false)
    }

    function test_aTypedPathIsTheSelectedFile_data() {
        return [
                    {tag: "bare", typed: "kept.txt", file: "/typed/kept.txt"},
                    {tag: "full path", typed: "@/elsewhere/far.txt", file: "/elsewhere/far.txt"},
                    {tag: "relative", typed: "../elsewhere/up.txt", file: "/elsewhere/up.txt"},
                    {tag: "letters beyond ASCII", typed: "Prüfung Été.txt", file: "/typed/Prüfung Été.txt"},
                ]
    }

    function test_aTypedPathIsTheSelectedFile(data) {
        verify(TestHelper.makeFolder(root + "/elsewhere"))
        const dialog = makeDialog("typed")
        dialog.open()
        verify(TestHelper.typeIntoSaveDialog(data.typed.replace("@", root)), TestHelper.lastError)
        compare(acceptedSpy.count, 1)
        compare(rejectedSpy.count, 0)
        compare(String(dialog.selectedFile), url(root + data.file))
        compare(dialog.selectedNameFilterIndex, 0)
    }

    function test_anEmptyNameAnswersNothing() {
        const dialog = makeDialog("empty")
        dialog.open()
        verify(TestHelper.typeIntoSaveDialog(""), TestHelper.lastError)
        compare(dialog.visible, true)
        compare(acceptedSpy.count, 0)
        compare(TestHelper.shownSaveDialog().acceptEnabled, false)
        verify(TestHelper.cancelSaveDialog(), TestHelper.lastError)
        compare(rejectedSpy.count, 1)
        compare(acceptedSpy.count, 0)
        compare(dialog.visible, false)
    }

    // With a default suffix, a name without one takes the extension of the
    // filter shown; the filter the dialog opens with is the selected one.
    function test_theFilterShownGivesTheSuffix() {
        const dialog = makeDialog("suffix", {defaultSuffix: "txt", selectedNameFilterIndex: 1})
        dialog.open()
        verify(TestHelper.typeIntoSaveDialog("run"), TestHelper.lastError)
        compare(String(dialog.selectedFile), url(root + "/suffix/run.log"))
        compare(dialog.selectedNameFilterIndex, 1)
    }

    // A typed name is written with "." and the shown filter's extension
    // unless it ends in it (in any letter case); dots that end it give way.
    // "All Files" keeps a name with a dot.
    function test_aTypedNameTakesTheFiltersSuffix_data() {
        return [
                    {tag: "no dot", filter: 0, typed: "run", file: "/names/run.txt"},
                    {tag: "a dot", filter: 0, typed: "run 1.2", file: "/names/run 1.2.txt"},
                    {tag: "ending in a dot", filter: 0, typed: "report.", file: "/names/report.txt"},
                    {tag: "the suffix there", filter: 0, typed: "kept.txt", file: "/names/kept.txt"},
                    {tag: "upper case suffix", filter: 0, typed: "KEPT.TXT", file: "/names/KEPT.TXT"},
                    {tag: "another filter's suffix", filter: 1, typed: "x.txt", file: "/names/x.txt.log"},
                    {tag: "path with folders", filter: 1, typed: "@/elsewhere/v2.0", file: "/elsewhere/v2.0.log"},
                    {tag: "all files", filter: 2, typed: "run 1.2", file: "/names/run 1.2"},
                ]
    }

    function test_aTypedNameTakesTheFiltersSuffix(data) {
        verify(TestHelper.makeFolder(root + "/elsewhere"))
        const dialog = makeDialog("names", {selectedNameFilterIndex: data.filter})
        dialog.open()
        verify(TestHelper.typeIntoSaveDialog(data.typed.replace("@", root)), TestHelper.lastError)
        compare(acceptedSpy.count, 1)
        compare(String(dialog.selectedFile), url(root + data.file))
        compare(dialog.selectedNameFilterIndex, data.filter)
    }

    function test_aFolderThatIsGoneOpensTheNearestAbove() {
        const dialog = makeDialog("above")
        dialog.currentFolder = url(root + "/above/gone/deeper")
        dialog.open()
        compare(TestHelper.shownSaveDialog().folder, root + "/above")
        dialog.close()
    }

    function test_openWhileOpenShowsOneDialog() {
        const dialog = makeDialog("once")
        dialog.open()
        dialog.open()
        verify(TestHelper.cancelSaveDialog(), TestHelper.lastError)
        compare(rejectedSpy.count, 1)
        verify(!TestHelper.shownSaveDialog().title, "a second dialog shows")
    }

    function test_rejectAndClose() {
        const dialog = makeDialog("closing")
        dialog.open()
        dialog.reject()
        compare(dialog.visible, false)
        compare(rejectedSpy.count, 1)
        verify(!TestHelper.shownSaveDialog().title, "the dialog still shows")
        // Closed: no signal at all.
        dialog.open()
        dialog.close()
        compare(dialog.visible, false)
        compare(rejectedSpy.count, 1)
        compare(acceptedSpy.count, 0)
        verify(!TestHelper.shownSaveDialog().title, "the dialog still shows")
    }

    // A page that goes takes its open dialog along.
    function test_theDialogGoesWithItsElement() {
        const dialog = makeDialog("gone")
        dialog.open()
        compare(TestHelper.shownSaveDialog().title, "Save History...")
        dialog.destroy()
        tryVerify(() => !TestHelper.shownSaveDialog().title, 5000, "the dialog outlived its element")
    }
}
