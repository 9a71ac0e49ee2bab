import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// EditableParameterValue on a device of the scripted interface, whose
// interface notes every write ("set:<name>=<value>"); parameters of value
// types no device gives are made on a page session. The test case itself
// is invisible: the components live in a visible stage beside it.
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

    TextField {
        id: elsewhere

        x: 400
        y: 300
        width: 150
    }

    TestCase {
        id: testCase

        name: "EditableParameterValue"
        when: windowShown

        property var device: null
        property var page: null
        property var pageTelemetry: null

        Component {
            id: editable
            EditableParameterValue {
                width: 200
                height: 32
            }
        }

        function initTestCase() {
            device = TestHelper.scriptedSession({
                record: "named",
                parameters: [
                    {name: "Volts", value: "0[V]", readonly: false},
                    {name: "Count", value: 0, readonly: false},
                    {name: "Label", value: "'-'", readonly: false},
                    {name: "On", value: false, readonly: false},
                    {name: "Locked", value: false, readonly: true},
                    {name: "Word", value: "'-'", readonly: false},
                    {name: "Bracket", value: "'-'", readonly: false},
                    {name: "Gauge", value: 0, readonly: true}
                ]
            })
            verify(device, TestHelper.lastError)
            tryCompare(device.device, "isConnected", true, 20000)
            tryVerify(function () { return device.telemetry !== null && parameter("Gauge") !== null }, 20000)
            verify(TestHelper.publishDeviceValues(device, {
                Volts: "1.5[V]", Count: 12, Label: "'abc'", On: true, Locked: true, Word: "'0x1F'",
                Bracket: "'[x]'", Gauge: 7
            }), TestHelper.lastError)
            tryVerify(function () { return parameter("Gauge").valueFormatted === "7" }, 20000)

            page = TestHelper.addSession("Odd types", "TestTabPlain.qml")
            // The device test pack describes the bits of "Alarm" on this type.
            pageTelemetry = TestHelper.addTelemetry(page, {type: "nimb"})
            verify(TestHelper.addParameter(pageTelemetry, {name: "Odd", type: 99, value: 5}), TestHelper.lastError)
            verify(TestHelper.addParameter(pageTelemetry, {name: "Alarm", type: "number", value: 33}),
                   TestHelper.lastError)
        }

        function init() {
            elsewhere.forceActiveFocus()
        }

        function parameter(name) {
            return TestHelper.parameter(device.telemetry, name)
        }

        function make(parameterName, properties) {
            var p = properties || {}
            p.session = device
            p.parameter = parameterName ? parameter(parameterName) : null
            var item = createTemporaryObject(editable, stage, p)
            verify(item, "the component was not created")
            return item
        }

        function writes() {
            return TestHelper.scriptCalls().filter(function (call) { return call.indexOf("set:") === 0 })
        }

        function valueText(item) {
            return findChild(item.currentItem, "valueText")
        }

        function openEditor(item) {
            mouseClick(valueText(item))
            tryVerify(function () { return item.depth === 2 && !item.busy }, 5000, "no editor")
            var editor = item.currentItem
            compare(editor.objectName, "valueEditor")
            tryVerify(function () { return editor.activeFocus }, 5000, "the editor has no focus")
            return editor
        }

        function waitWritten(item) {
            tryVerify(function () { return !item.busy && item.depth === 1 }, 5000, "the editor stayed")
        }

        // The device answers each write with the value it took.
        function waitIdle(item) {
            wait(50)
        }

        // ---- the view by value type ----

        function test_viewByType_data() {
            return [
                {tag: "1 writable", name: "On", view: "check box", editor: false},
                {tag: "1 read-only", name: "Locked", view: "label", editor: true},
                {tag: "3", name: "Count", view: "label", editor: true},
                {tag: "4", name: "Volts", view: "label", editor: true},
                {tag: "6", name: "Label", view: "label", editor: true},
                {tag: "99", name: "Odd", view: "label", editor: false}
            ]
        }

        function test_viewByType(data) {
            var item = data.name === "Odd"
                    ? createTemporaryObject(editable, stage, {session: page,
                                                              parameter: TestHelper.parameter(pageTelemetry, "Odd")})
                    : make(data.name)
            compare(item.depth, 1)
            var box = findChild(item.currentItem, "valueCheckBox")
            var text = valueText(item)
            compare(box !== null, data.view === "check box")
            compare(text !== null, data.view === "label")
            if (text) {
                compare(text.text, item.parameter.valueFormatted)
                compare(text.font.preferShaping, false)
                compare(text.lineCount, 1)
                mouseClick(text)
                compare(item.depth, data.editor ? 2 : 1)
            }
        }

        function test_labelLook_data() {
            return [
                {tag: "writable", name: "Count", bold: true, accent: true},
                {tag: "read-only", name: "Gauge", bold: false, accent: false}
            ]
        }

        function test_labelLook(data) {
            var item = make(data.name)
            var text = valueText(item)
            compare(text.font.bold, data.bold)
            compare(text.color, data.accent ? stage.Universal.accent : stage.Universal.baseHighColor)
            compare(text.horizontalAlignment, Text.AlignRight)
            compare(text.font.underline, false)
            mouseMove(text, 5, 5)
            compare(text.font.underline, true)
        }

        // ---- the editor ----

        function test_selectionOnOpening_data() {
            return [
                {tag: "units", name: "Volts", selected: "1.5"},
                {tag: "hexadecimal", name: "Word", selected: "1F"},
                {tag: "bracket first", name: "Bracket", selected: "[x]"},
                {tag: "plain number", name: "Count", selected: "12"}
            ]
        }

        function test_selectionOnOpening(data) {
            var item = make(data.name)
            var editor = openEditor(item)
            compare(editor.text, item.parameter.valueFormatted)
            compare(editor.placeholderText, item.parameter.valueFormatted)
            compare(editor.selectionStart, 0 + (data.name === "Word" ? 2 : 0))
            compare(editor.text.substring(editor.selectionStart, editor.selectionEnd).trim(), data.selected)
            keyClick(Qt.Key_Escape)
        }

        function test_enterWithoutChangeWritesNothing_data() {
            return [{tag: "unchanged", empty: false}, {tag: "emptied", empty: true}]
        }

        function test_enterWithoutChangeWritesNothing(data) {
            var item = make("Count")
            var editor = openEditor(item)
            if (data.empty) {
                keyClick(Qt.Key_A, Qt.ControlModifier)
                keyClick(Qt.Key_Delete)
                compare(editor.text, "")
            }
            var before = writes().length
            keyClick(Qt.Key_Return)
            waitWritten(item)
            compare(writes().length, before)
        }

        function test_escapeWritesNothing() {
            var item = make("Count", {focusOnHideEditor: elsewhere})
            var editor = openEditor(item)
            keyClick(Qt.Key_9)
            var before = writes().length
            keyClick(Qt.Key_Escape)
            waitWritten(item)
            compare(writes().length, before)
            verify(elsewhere.activeFocus, "the focus did not go to focusOnHideEditor")
        }

        function test_enterWrites() {
            var item = make("Count")
            var editor = openEditor(item)
            keyClick(Qt.Key_4)
            keyClick(Qt.Key_2)
            var before = writes().length
            keyClick(Qt.Key_Return)
            waitWritten(item)
            tryVerify(function () { return writes().length > before }, 10000, "nothing written")
            compare(writes().slice(before), ["set:Count=42"])
        }

        // The text with units: the number alone is typed, the units come
        // from the parameter.
        function test_unitsAdded() {
            var item = make("Volts")
            openEditor(item)
            keyClick(Qt.Key_2)
            var before = writes().length
            keyClick(Qt.Key_Return)
            waitWritten(item)
            tryVerify(function () { return writes().length > before }, 10000, "nothing written")
            compare(writes().slice(before), ["set:Volts=2[V]"])
        }

        // Clicking elsewhere writes the change once and leaves the focus
        // where the user put it.
        function test_focusAwayWritesOnce() {
            var item = make("Count", {focusOnHideEditor: null})
            openEditor(item)
            keyClick(Qt.Key_7)
            var before = writes().length
            mouseClick(elsewhere)
            waitWritten(item)
            tryVerify(function () { return writes().length > before }, 10000, "nothing written")
            wait(200)
            compare(writes().slice(before), ["set:Count=7"])
            verify(elsewhere.activeFocus)
        }

        function test_readOnlyEditor() {
            var item = make("Gauge")
            var editor = openEditor(item)
            compare(editor.readOnly, true)
            compare(editor.backgroundColor.a, 0)
            compare(editor.focusedBackgroundColor.a, 0)
            var before = writes().length
            keyClick(Qt.Key_Return)
            waitWritten(item)
            compare(writes().length, before)
        }

        function test_sameTypeKeepsTheEditor() {
            var item = make("Count")
            openEditor(item)
            var editor = item.currentItem
            item.parameter = parameter("Gauge")
            compare(item.depth, 2)
            compare(item.currentItem, editor)
            compare(item.activeParameter, parameter("Gauge"))
            keyClick(Qt.Key_Escape)
        }

        function test_otherTypeReplacesWithoutWriting() {
            var item = make("Count")
            openEditor(item)
            keyClick(Qt.Key_5)
            var before = writes().length
            item.parameter = parameter("Label")
            compare(item.depth, 1)
            verify(valueText(item) !== null)
            compare(valueText(item).text, "abc")
            wait(200)
            compare(writes().length, before)
        }

        // In a hidden page: the view is chosen when it shows.
        function test_createdInvisible() {
            var holder = createTemporaryQmlObject("import QtQuick; Item { visible: false }", stage)
            var item = createTemporaryObject(editable, holder, {session: device, parameter: parameter("On")})
            compare(item.depth, 0)
            compare(item.activeParameter, null)
            holder.visible = true
            compare(item.depth, 1)
            verify(findChild(item.currentItem, "valueCheckBox") !== null)
            compare(item.activeParameter, parameter("On"))
        }

        // ScriptTask's write by parameter object and by name, as QML calls
        // them.
        function test_writeByObjectAndByName() {
            var task = Qt.createQmlObject("import Oscillarium; ScriptTask {}", testCase, "task")
            task.session = device
            var before = writes().length
            verify(task.setParameter(parameter("Count"), 5), "by object")
            tryVerify(function () { return task.ready }, 10000)
            verify(task.setParameter("Count", 6), "by name")
            tryVerify(function () { return task.ready }, 10000)
            compare(writes().slice(before), ["set:Count=5", "set:Count=6"])
            task.destroy()
        }

        function test_nullParameter_data() {
            return [{tag: "label", name: "Count"}, {tag: "check box", name: "On"}]
        }

        function test_nullParameter(data) {
            var item = make(data.name)
            item.parameter = null
            compare(item.depth, 1)
            if (data.name === "On") {
                var box = findChild(item.currentItem, "valueCheckBox")
                compare(box.checked, false)
                compare(box.enabled, false)
            } else {
                compare(valueText(item).visible, false)
                compare(findChild(item.currentItem, "bitsButton").visible, false)
            }
        }

        // ---- the check box ----

        function test_checkBoxWrites() {
            var item = make("On")
            var box = findChild(item.currentItem, "valueCheckBox")
            compare(box.checked, true)
            compare(box.focusPolicy, Qt.NoFocus)
            var before = writes().length
            mouseClick(box)
            compare(box.checked, false)
            tryVerify(function () { return writes().length > before }, 10000, "nothing written")
            compare(writes().slice(before), ["set:On=false"])
            // The device took it, but tells the telemetry only with its
            // next report: once the task ends, the box shows the live value.
            tryCompare(box, "enabled", true, 10000)
            compare(box.checked, parameter("On").currentValue === true)
            verify(TestHelper.publishDeviceValues(device, {On: false}), TestHelper.lastError)
            tryCompare(box, "checked", false)
            verify(TestHelper.publishDeviceValues(device, {On: true}), TestHelper.lastError)
            tryCompare(box, "checked", true)
        }

        // A bit field's value carries the button, in the text's colour.
        function test_bitsButtonOfABitField() {
            var alarm = TestHelper.parameter(pageTelemetry, "Alarm")
            var item = createTemporaryObject(editable, stage, {session: page, parameter: alarm})
            var bits = findChild(item.currentItem, "bitsButton")
            var text = valueText(item)
            compare(bits.visible, true)
            compare(bits.fieldValue, 33)
            compare(bits.color, text.color)
            verify(text.x + text.width <= bits.x - 2 + 0.5, "the text runs under the button")
            verify(TestHelper.setParameterValue(alarm, 4096))
            compare(bits.fieldValue, 4096)
        }

        function test_bitsButtonFollowsTheText() {
            var item = make("Count")
            var bits = findChild(item.currentItem, "bitsButton")
            compare(bits.visible, false)
            compare(bits.color, valueText(item).color)
        }
    }
}
