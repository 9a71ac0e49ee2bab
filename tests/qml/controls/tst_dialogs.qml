import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The About and drop dialogs, in a stage the size of a main window. Each
// leaves a picture of itself for review in the test's artifacts folder.
Item {
    id: root

    width: 1051
    height: 700

    Rectangle {
        id: stage

        anchors.fill: parent
        color: Universal.background
        Universal.theme: Universal.Light
        Universal.accent: Universal.Cobalt
    }

    TestCase {
        id: testCase

        name: "Dialogs"
        when: windowShown

        // A popup takes its style from the window it shows in; in the
        // program that is the main window's, here the stage's.
        Component {
            id: aboutDialog
            AboutDialog {
                Universal.theme: stage.Universal.theme
                Universal.accent: stage.Universal.accent
            }
        }
        Component {
            id: dropDialog
            DropDialog {
                Universal.theme: stage.Universal.theme
                Universal.accent: stage.Universal.accent
            }
        }

        PathSupport {
            id: paths
        }

        function init() {
            stage.Universal.theme = Universal.Light
            TestHelper.clearDesktopRecords()
        }

        function openDialog(component) {
            var dialog = createTemporaryObject(component, stage)
            verify(dialog, "the dialog was not created")
            dialog.open()
            tryVerify(function () { return dialog.opened }, 5000, "the dialog did not open")
            return dialog
        }

        function keepPicture(name) {
            var folder = TestHelper.artifactsFolder
            verify(folder !== "", "no artifacts folder (OSC_TEST_ARTIFACTS)")
            waitForRendering(root)
            grabImage(root).save(folder + "/" + name + ".png")
        }

        function findButton(item, text) {
            if (item.text === text && item.clicked !== undefined)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = findButton(item.children[i], text)
                if (found)
                    return found
            }
            return null
        }

        // ---- About ----

        function test_versionLine_data() {
            return [
                {tag: "release", version: "V1.2.39.0.69441df6", line: "V1.2.39.0.69441df6"},
                {tag: "beta", version: "T1.2.39.0.69441df6", line: "T1.2.39.0.69441df6 [Beta]"},
                {tag: "developer", version: "X1.2.39.0.69441df6", line: "X1.2.39.0.69441df6 [Developer Build]"},
                {tag: "special", version: "S1.2.39.0.69441df6", line: "S1.2.39.0.69441df6 [Special Release]"},
                {tag: "empty", version: "", line: ""},
                {tag: "unknown letter", version: "Q1.2.39", line: "Q1.2.39"},
                {tag: "lower case", version: "t1.2.39", line: "t1.2.39"}
            ]
        }

        function test_versionLine(data) {
            var dialog = createTemporaryObject(aboutDialog, stage)
            compare(dialog.versionLine(data.version), data.line)
        }

        function test_aboutLayout() {
            var dialog = openDialog(aboutDialog)
            compare(dialog.modal, true)
            compare(dialog.header, null)
            // The content rectangle fills the dialog.
            compare(dialog.topPadding, 0)
            compare(dialog.bottomPadding, 0)
            compare(dialog.leftPadding, 0)
            compare(dialog.contentItem.width, dialog.width)
            compare(dialog.contentItem.height, dialog.height)
            compare(dialog.contentWidth, Theme.em(40))
            compare(dialog.contentHeight, Theme.em(19))
            fuzzyCompare(dialog.x, (root.width - dialog.width) / 2, 1)
            fuzzyCompare(dialog.y, (root.height - dialog.height) / 2, 1)
            // The program writes a release version.
            var version = findChild(dialog.contentItem, "versionLine")
            compare(version.text, Oscillarium.app.versionFull)
            verify(version.text.charAt(0) === "V", version.text)
            var compiled = findChild(dialog.contentItem, "compiledLine")
            compare(compiled.text, "Compiled "
                    + Oscillarium.app.compileDate.toLocaleDateString(Qt.locale(), Locale.LongFormat))
            verify(findButton(dialog.contentItem, "Third-Party Software"))
            verify(findButton(dialog.contentItem, "Close"))
        }

        function test_creditsOpenTheFolderAndStay() {
            var dialog = openDialog(aboutDialog)
            var credits = findButton(dialog.contentItem, "Third-Party Software")
            mouseClick(credits)
            var calls = TestHelper.fileBrowserCalls()
            compare(calls.length, 1)
            compare(calls[0].path, paths.executable + "/credits/")
            wait(50)
            verify(dialog.opened, "the dialog closed")

            mouseClick(findButton(dialog.contentItem, "Close"))
            tryVerify(function () { return !dialog.visible }, 5000, "Close did not close the dialog")
            compare(TestHelper.fileBrowserCalls().length, 1)
        }

        function test_aboutPictures_data() {
            return [
                {tag: "light", theme: Universal.Light, file: "about-light"},
                {tag: "dark", theme: Universal.Dark, file: "about-dark"}
            ]
        }

        function test_aboutPictures(data) {
            stage.Universal.theme = data.theme
            var dialog = openDialog(aboutDialog)
            var rectangle = dialog.contentItem
            compare(rectangle.color, stage.Universal.altHighColor)
            compare(rectangle.border.color, stage.Universal.baseHighColor)
            keepPicture(data.file)
        }

        // ---- drop ----

        function test_dropDialog() {
            var dialog = openDialog(dropDialog)
            compare(dialog.modal, true)
            compare(dialog.contentWidth, 525)
            compare(dialog.contentHeight, Theme.em(16))
            compare(dialog.topPadding, Theme.em(1))
            compare(dialog.leftPadding, Theme.em(1))
            compare(dialog.contentItem.width, 525)
            fuzzyCompare(dialog.x, (root.width - dialog.width) / 2, 1)
            keepPicture("drop")
        }

        // Half the width rounded down, whatever the size of the window.
        function test_dropDialogFollowsTheWindow_data() {
            return [
                {tag: "even", width: 800, expected: 400},
                {tag: "odd", width: 801, expected: 400},
                {tag: "small", width: 3, expected: 1}
            ]
        }

        function test_dropDialogFollowsTheWindow(data) {
            var holder = createTemporaryQmlObject("import QtQuick; Item { height: 600 }", stage)
            holder.width = data.width
            var dialog = createTemporaryObject(dropDialog, holder)
            compare(dialog.contentWidth, data.expected)
        }
    }
}
