import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import QtTest
import Oscillarium
import OscillariumTest
import "ToolTipChecks.js" as ToolTipChecks

// ComboBoxX and ComboBoxSolid, and pictures of the fields and combo boxes
// for review. The test case itself is invisible: the controls live in a
// visible stage beside it.
Item {
    id: root

    width: 600
    height: 400

    Rectangle {
        id: stage

        anchors.fill: parent
        color: Universal.background
        Universal.theme: Universal.Light
    }

    Item {
        id: elsewhere

        focus: true
    }

    TestCase {
        id: testCase

        name: "ComboBoxes"
        when: windowShown

        Component {
            id: comboX
            ComboBoxX {
                property var log: []

                width: 200
                model: ["COM1", "COM2", "COM3"]
                onActivated: function (index) { log.push("activated " + index + " " + selected) }
                onXClicked: log.push("xClicked " + selected)
            }
        }
        Component {
            id: comboSolid
            ComboBoxSolid {
                property var picks: []

                width: 200
                model: ["9600", "19200", "57600"]
                onActivated: function (index) { picks.push(index) }
            }
        }
        Component {
            id: plainCombo
            ComboBox {
                width: 200
                model: ["9600", "19200", "57600"]
            }
        }
        // The controls in the font the main window gives them.
        Component {
            id: panel
            Pane {
                property alias focusNormal: focusNormal
                property alias focusX: focusX
                property alias focusCombo: focusCombo

                font: Theme.font
                padding: 20
                background: null

                GridLayout {
                    columns: 3
                    columnSpacing: 12
                    rowSpacing: 12

                    TextFieldNormal {
                        id: focusNormal
                        Layout.preferredWidth: 160
                        text: "12.5"
                    }
                    TextFieldX {
                        id: focusX
                        Layout.preferredWidth: 160
                        text: "10.0.0.5:5000"
                    }
                    ComboBoxX {
                        id: focusCombo
                        Layout.preferredWidth: 160
                        model: ["COM1", "COM2"]
                        selected: true
                    }
                    TextFieldNormal {
                        Layout.preferredWidth: 160
                        enabled: false
                        text: "disabled"
                    }
                    TextFieldX {
                        Layout.preferredWidth: 160
                        enabled: false
                        text: "disabled"
                    }
                    ComboBoxX {
                        Layout.preferredWidth: 160
                        model: ["COM1", "COM2"]
                        selected: true
                        enabled: false
                    }
                    TextFieldNormal {
                        Layout.preferredWidth: 160
                        placeholderText: "placeholder"
                        text: ""
                    }
                    TextFieldX {
                        Layout.preferredWidth: 160
                        placeholderText: "placeholder"
                        text: ""
                    }
                    ComboBoxX {
                        Layout.preferredWidth: 160
                        model: ["COM1", "COM2"]
                        unselectedText: "Any port"
                    }
                }
            }
        }

        function shownToolTip() {
            return testCase.ToolTip.toolTip
        }

        function init() {
            stage.Universal.theme = Universal.Light
            elsewhere.forceActiveFocus()
            mouseMove(root, root.width - 1, root.height - 1)
            tryVerify(function () { return !shownToolTip().visible })
        }

        function make(component, properties) {
            var item = createTemporaryObject(component, stage, properties || {})
            verify(item, "the component was not created")
            return item
        }

        function parts(box) {
            var p = {combo: findChild(box, "combo"), button: findChild(box, "clearButton"),
                     underlay: findChild(box, "underlay")}
            verify(p.combo && p.button && p.underlay, "parts of ComboBoxX not found")
            return p
        }

        // The user picks the next item with the keyboard.
        function pickNext(box) {
            parts(box).combo.forceActiveFocus()
            keyClick(Qt.Key_Down)
        }

        // ---- ComboBoxX ----

        function test_plainUntilTheFirstPick() {
            var box = make(comboX)
            var p = parts(box)
            compare(box.count, 3)
            compare(box.selected, false)
            compare(box.displayText, "COM1")
            compare(p.button.visible, false)
            box.currentIndex = 2
            compare(box.displayText, "COM3")
            compare(box.currentValue, "COM3")
            compare(box.editText, "COM3")
            compare(box.indexOfValue("COM2"), 1)
            compare(box.indexOfValue("COM9"), -1)
            compare(p.button.visible, false)
            compare(p.combo.focusPolicy, Qt.StrongFocus)
            compare(p.combo.editable, false)
        }

        function test_pickShowsTheButton() {
            var box = make(comboX)
            pickNext(box)
            compare(box.log, ["activated 1 true"])
            compare(box.selected, true)
            compare(box.currentIndex, 1)
            var p = parts(box)
            compare(p.button.visible, true)
            compare(p.underlay.visible, true)
            compare(p.button.focusPolicy, Qt.NoFocus)
            compare(p.button.width, p.button.height)
            // The underlay lies inside the button, 2 pixels in.
            compare(p.underlay.x, p.button.x + 2)
            compare(p.underlay.width, p.button.width - 4)
            compare(p.underlay.color, box.backgroundColor)
        }

        function test_pickWithTheMouse() {
            var box = make(comboX)
            var p = parts(box)
            mouseClick(p.combo)
            tryVerify(function () { return p.combo.popup.opened })
            var list = p.combo.popup.contentItem
            var item = list.itemAtIndex(2)
            verify(item)
            mouseClick(item)
            compare(box.log, ["activated 2 true"])
            compare(box.displayText, "COM3")
            compare(p.button.visible, true)
        }

        function test_clearButtonTakesTheChoiceBack() {
            var box = make(comboX, {unselectedText: "Any port"})
            pickNext(box)
            compare(box.displayText, "COM2")
            var p = parts(box)
            var model = box.model
            mouseClick(p.button)
            compare(box.log, ["activated 1 true", "xClicked false"])
            compare(box.selected, false)
            compare(box.currentIndex, 1)
            compare(box.currentValue, "COM2")
            compare(box.model, model)
            compare(box.displayText, "Any port")
            compare(p.button.visible, false)
            compare(p.underlay.visible, false)
            verify(p.combo.activeFocus, "the button took the focus")
            // The next pick selects again.
            pickNext(box)
            compare(box.selected, true)
            compare(box.displayText, "COM3")
        }

        function test_xHidden() {
            var box = make(comboX, {xHidden: true, unselectedText: "Any port"})
            compare(box.displayText, "COM1")
            pickNext(box)
            compare(box.selected, true)
            compare(parts(box).button.visible, false)
            box.selected = false
            compare(box.displayText, "COM2")
        }

        function test_pressHidesTheButton() {
            var box = make(comboX)
            pickNext(box)
            var p = parts(box)
            mousePress(p.combo, 20, p.combo.height / 2)
            compare(p.combo.pressed, true)
            compare(p.button.visible, false)
            compare(p.underlay.visible, false)
            mouseRelease(p.combo, 20, p.combo.height / 2)
            tryVerify(function () { return p.combo.popup.opened })
            compare(p.button.visible, true)
            keyClick(Qt.Key_Escape)
        }

        function test_disabled() {
            var box = make(comboX, {disabledText: ""})
            pickNext(box)
            box.enabled = false
            compare(box.selected, true)
            compare(box.displayText, "")
            var p = parts(box)
            compare(p.button.visible, true)
            compare(p.button.enabled, false)
            box.enabled = true
            compare(box.displayText, "COM2")
        }

        function test_disabledTextFollowsUnselectedText() {
            var box = make(comboX, {unselectedText: "Any port"})
            box.enabled = false
            compare(box.displayText, "Any port")
        }

        function test_indexFromCodeShowsNoButton() {
            var box = make(comboX)
            box.currentIndex = 2
            compare(box.selected, false)
            compare(parts(box).button.visible, false)
            compare(box.log, [])
        }

        function test_toolTips_data() {
            return [
                {tag: "combo box", part: "combo", property: "toolTip", text: "Select a serial port"},
                {tag: "clear button", part: "button", property: "xToolTip", text: "Unselect the serial port"}
            ]
        }

        function test_toolTips(data) {
            var properties = {selected: true}
            properties[data.property] = data.text
            var box = make(comboX, properties)
            var target = parts(box)[data.part]
            mouseMove(target, target.width / 2, target.height / 2)
            ToolTipChecks.checkShows(testCase, shownToolTip(), data.text, Date.now(), 1000, 5000)
        }

        function test_emptyToolTips_data() {
            return [{tag: "combo box", part: "combo"}, {tag: "clear button", part: "button"}]
        }

        function test_emptyToolTips(data) {
            var box = make(comboX, {selected: true, xToolTip: "", toolTip: ""})
            var target = parts(box)[data.part]
            mouseMove(target, target.width / 2, target.height / 2)
            ToolTipChecks.checkNeverShows(testCase, shownToolTip(), 1000)
        }

        function test_clearButtonDefaults() {
            var box = make(comboX)
            compare(box.xToolTip, "Clear selection")
            compare(parts(box).button.Accessible.name, "Clear selection")
            compare(box.backgroundColor, stage.Universal.altHighColor)
            compare(box.implicitHeight, parts(box).button.implicitHeight)
        }

        // ---- ComboBoxSolid ----

        function test_solidIsAComboBoxWithAFill() {
            var box = make(comboSolid)
            var fill = findChild(box, "fill")
            verify(fill, "no fill under the combo box")
            compare(fill.z, box.z - 1)
            compare(fill.color, stage.Universal.altHighColor)
            compare(fill.width, box.width)
            compare(fill.height, box.height)
            box.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(box.picks, [1])
            compare(box.currentValue, "19200")
            var plain = make(plainCombo, {y: 100})
            compare(box.implicitHeight, plain.implicitHeight)
            compare(box.implicitWidth, plain.implicitWidth)
            var folder = TestHelper.artifactsFolder
            waitForRendering(root)
            grabImage(root).save(folder + "/combobox-solid.png")
        }

        // ---- pictures ----

        function test_pictures_data() {
            var rows = []
            var themes = [{name: "light", theme: Universal.Light}, {name: "dark", theme: Universal.Dark}]
            var focused = ["focusNormal", "focusX", "focusCombo"]
            themes.forEach(function (theme) {
                focused.forEach(function (item) {
                    rows.push({tag: theme.name + " " + item, theme: theme.theme,
                               file: "fields-" + theme.name + "-" + item, focus: item})
                })
            })
            return rows
        }

        // Top row enabled (one of them focused), the combo box selected;
        // middle row disabled; bottom row empty fields and an unselected box.
        function test_pictures(data) {
            stage.Universal.theme = data.theme
            var grid = make(panel)
            grid[data.focus].forceActiveFocus()
            verify(grid[data.focus].activeFocus)
            var folder = TestHelper.artifactsFolder
            verify(folder !== "", "no artifacts folder (OSC_TEST_ARTIFACTS)")
            waitForRendering(root)
            grabImage(root).save(folder + "/" + data.file + ".png")
        }
    }
}
