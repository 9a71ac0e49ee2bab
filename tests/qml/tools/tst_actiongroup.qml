import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// ToolActionGroup over real parameter editors in a session of the staged
// program. The tasks' Lua code writes what it got into session variables,
// and waits while the session variable "group.hold" is set, so that a test
// sees a task pending for as long as it needs to.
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

    TestCase {
        id: testCase

        name: "ActionGroup"
        when: windowShown

        property var session: null
        // Waits while held, then records the kind and value of each argument.
        readonly property string recordingCode: "local vars = Session.Vars()\n"
            + "while vars['group.hold'] do sleep(5) end\n"
            + "local got = {}\n"
            + "for i = 1, select('#', ...) do local v = select(i, ...); got[i] = type(v) .. ':' .. (type(v) == 'number' and string.format('%.14g', v) or tostring(v)) end\n"
            + "vars['group.got'] = table.concat(got, ' ')\n"
            + "if vars['group.fail'] then error('group task failed as asked', 0) end\n"

        function portScript(name) {
            return "local vars = Session.Vars()\n"
                + "while vars['group.hold'] do sleep(5) end\n"
                + "vars['" + name + "'] = tostring(...)\n"
        }

        // A group of its own task over a frequency box, a parity box and a
        // number field; and a group of two boxes that apply themselves.
        Component {
            id: groups

            Column {
                id: made

                property alias taskGroup: taskGroup
                property alias selfGroup: selfGroup
                property alias freqBox: freqBox
                property alias parityBox: parityBox
                property alias numberField: numberField
                property alias portA: portA
                property alias portB: portB
                property bool active: false
                property var freqValue: 5000000
                property var portValue: 5000000
                // The order in which the editors' tasks started.
                property var starts: []
                property int finishedCount: 0

                ToolActionGroup {
                    id: taskGroup

                    session: testCase.session
                    activeTool: made.active
                    editors: [freqBox, parityBox, numberField]
                    taskName: "group.apply"
                    code: testCase.recordingCode
                    taskArguments: [freqBox.currentValue, parityBox.currentValue,
                        Number(numberField.text.replace(/,/g, ""))]
                    validInput: numberField.validInput
                    onFinished: made.finishedCount += 1
                }
                ToolActionGroup {
                    id: selfGroup

                    activeTool: made.active
                    editors: [portA, portB]
                }

                ParameterComboBox {
                    id: freqBox

                    width: 200
                    session: testCase.session
                    parameterValue: parent.freqValue
                    model: [{text: "5", value: 5000000}, {text: "10", value: 10000000}]
                    textRole: "text"
                    valueRole: "value"
                }
                ParameterComboBox {
                    id: parityBox

                    width: 200
                    session: testCase.session
                    parameterValue: "NONE"
                    model: [{text: "None", value: "NONE"}, {text: "Odd", value: "ODD"}]
                    textRole: "text"
                    valueRole: "value"
                }
                ParameterTextField {
                    id: numberField

                    width: 200
                    session: testCase.session
                    parameterValue: 60000
                    minValid: 0
                    maxValid: 99999
                }
                ParameterComboBox {
                    id: portA

                    width: 200
                    session: testCase.session
                    parameterValue: parent.portValue
                    model: [{text: "5", value: 5000000}, {text: "10", value: 10000000}]
                    textRole: "text"
                    valueRole: "value"
                    applyScript: testCase.portScript("group.portA")
                    onReadyChanged: if (!ready) parent.starts = parent.starts.concat(["A"])
                }
                ParameterComboBox {
                    id: portB

                    width: 200
                    session: testCase.session
                    parameterValue: parent.portValue
                    model: [{text: "5", value: 5000000}, {text: "10", value: 10000000}]
                    textRole: "text"
                    valueRole: "value"
                    applyScript: testCase.portScript("group.portB")
                    onReadyChanged: if (!ready) parent.starts = parent.starts.concat(["B"])
                }
            }
        }

        function initTestCase() {
            session = TestHelper.addSession("Groups", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
        }

        function init() {
            for (const name of ["group.hold", "group.got", "group.fail", "group.portA", "group.portB"])
                TestHelper.setSessionVar(session, name, null)
        }

        function make() {
            const made = createTemporaryObject(groups, stage)
            verify(made, "the groups were not made")
            return made
        }

        // The user picks the entry at index in a box.
        function pick(box, index) {
            box.currentIndex = index
            box.activated(index)
            verify(box.modified)
        }

        function type(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (const c of text)
                keyClick(c)
            compare(field.text, text)
        }

        function test_nothingEditedNothingToDo() {
            const made = make()
            for (const group of [made.taskGroup, made.selfGroup]) {
                compare(group.ready, true)
                compare(group.inputModified, false)
                compare(group.canApply, false)
                compare(group.canDiscard, false)
                compare(group.applyInput(), false)
                compare(group.ready, true)
            }
        }

        function test_ownTaskCarriesEveryValue() {
            const made = make()
            const group = made.taskGroup
            TestHelper.setSessionVar(session, "group.hold", true)
            type(made.numberField, "60,123")
            compare(group.inputModified, true)
            compare(group.canApply, true)
            compare(group.canDiscard, true)
            verify(group.applyInput())
            // Pending: not ready, nothing to press, and a second request is
            // dropped; the edit keeps its mark.
            compare(group.ready, false)
            compare(group.canApply, false)
            compare(group.canDiscard, false)
            compare(group.applyInput(), false)
            compare(made.numberField.modified, true)
            compare(made.numberField.text, "60,123")
            TestHelper.setSessionVar(session, "group.hold", null)
            tryCompare(group, "ready", true, 20000)
            // Unchanged boxes too, in editor order, numbers and text.
            compare(TestHelper.sessionVar(session, "group.got"), "number:5000000 string:NONE number:60123")
            compare(made.finishedCount, 1)
            compare(made.numberField.modified, false)
            compare(made.numberField.text, "60000")
            compare(group.inputModified, false)
        }

        function test_finishedTaskRebindsAfterAnError() {
            ignoreWarning(/group task failed as asked/)
            TestHelper.expectWarnings(/Log: (stack traceback:|\s)/)
            const made = make()
            const group = made.taskGroup
            TestHelper.setSessionVar(session, "group.fail", true)
            pick(made.parityBox, 1)
            compare(made.parityBox.currentValue, "ODD")
            verify(group.applyInput())
            tryCompare(group, "ready", true, 20000)
            compare(TestHelper.sessionVar(session, "group.got"), "number:5000000 string:ODD number:60000")
            verify(TestHelper.sessionLogRows(session).some(
                       row => row.error && row.text.indexOf("group task failed as asked") >= 0))
            compare(made.finishedCount, 1)
            compare(made.parityBox.modified, false)
            compare(made.parityBox.currentValue, "NONE")
            // The box follows the device again.
            made.freqValue = 10000000
            compare(made.freqBox.currentValue, 10000000)
        }

        function test_incompleteOrInvalidInputIsNotSent_data() {
            return [
                // A device value no entry holds leaves the box without a value.
                {tag: "value without an entry", freq: 1000000, text: null, hasValue: false},
                {tag: "empty text", freq: 5000000, text: "", hasValue: true}
            ]
        }

        function test_incompleteOrInvalidInputIsNotSent(data) {
            const made = make()
            const group = made.taskGroup
            made.freqValue = data.freq
            compare(made.freqBox.currentValue !== undefined, data.hasValue)
            if (data.text !== null)
                type(made.numberField, data.text)
            else
                pick(made.parityBox, 1)
            compare(group.inputModified, true)
            compare(group.canDiscard, true)
            compare(group.canApply, false)
            compare(group.applyInput(), false)
            compare(group.ready, true)
            compare(TestHelper.sessionVar(session, "group.got"), null)
            // Picking an entry there completes it.
            if (!data.hasValue) {
                pick(made.freqBox, 1)
                compare(group.canApply, true)
            }
        }

        function test_editorsApplyThemselves_data() {
            return [
                {tag: "second only", pickA: false, starts: ["B"], a: null, b: "10000000"},
                {tag: "both, first first", pickA: true, starts: ["A", "B"], a: "10000000", b: "10000000"}
            ]
        }

        function test_editorsApplyThemselves(data) {
            const made = make()
            const group = made.selfGroup
            TestHelper.setSessionVar(session, "group.hold", true)
            if (data.pickA)
                pick(made.portA, 1)
            pick(made.portB, 1)
            compare(group.canApply, true)
            verify(group.applyInput())
            compare(made.starts, data.starts)
            compare(group.ready, false)
            compare(group.canApply, false)
            compare(group.applyInput(), false)
            compare(made.starts, data.starts)
            TestHelper.setSessionVar(session, "group.hold", null)
            tryCompare(group, "ready", true, 20000)
            compare(TestHelper.sessionVar(session, "group.portA"), data.a)
            compare(TestHelper.sessionVar(session, "group.portB"), data.b)
            compare(group.inputModified, false)
            compare(made.portB.currentValue, 5000000)
        }

        function test_activationDiscards() {
            const made = make()
            type(made.numberField, "1")
            pick(made.portA, 1)
            made.active = true
            compare(made.taskGroup.inputModified, false)
            compare(made.selfGroup.inputModified, false)
            compare(made.numberField.text, "60000")
            compare(made.portA.currentValue, 5000000)
            // Leaving keeps the edits.
            pick(made.portB, 1)
            made.active = false
            compare(made.selfGroup.inputModified, true)
            made.portValue = 10000000
            compare(made.portA.currentValue, 10000000)
        }

        function test_discardRebindsEveryEditor() {
            const made = make()
            pick(made.freqBox, 1)
            pick(made.parityBox, 1)
            made.taskGroup.discardInput()
            compare(made.freqBox.modified, false)
            compare(made.parityBox.modified, false)
            compare(made.parityBox.currentValue, "NONE")
            made.freqValue = 10000000
            compare(made.freqBox.currentValue, 10000000)
        }

        function test_noSessionNotReady() {
            const made = make()
            made.taskGroup.session = null
            compare(made.taskGroup.ready, false)
            pick(made.freqBox, 1)
            compare(made.taskGroup.applyInput(), false)
        }
    }
}
