import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// ParameterTextField, ParameterComboBox and ParameterCheckBox in a session
// of the staged program, applying through its Lua engine a script that
// prints what it got. The session log is kept at verbosity 4, where the
// task names are written, so each apply can be counted. The test case
// itself is invisible: the editors live in a visible stage beside it.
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

        name: "ParameterEditors"
        when: windowShown

        property var session: null
        readonly property string printScript: "print('got', ...)"

        Component {
            id: textField
            ParameterTextField {
                width: 200
                session: testCase.session
                parameterValue: 12.5
                minValid: 0
                maxValid: 10000
                precision: 1
                applyScript: testCase.printScript
            }
        }
        Component {
            id: comboBox
            ParameterComboBox {
                width: 200
                session: testCase.session
                parameterValue: 2
                model: [{text: "Off", value: 0}, {text: "Slow", value: 2}, {text: "Fast", value: 7}]
                textRole: "text"
                valueRole: "value"
                applyScript: testCase.printScript
            }
        }
        Component {
            id: checkBox
            ParameterCheckBox {
                session: testCase.session
                parameterValue: 0
                text: "Enabled"
                applyScript: testCase.printScript
            }
        }

        function initTestCase() {
            session = TestHelper.addSession("Editors", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            session.log.verbosity = 4
        }

        function init() {
            elsewhere.forceActiveFocus()
        }

        function make(component, properties) {
            var item = createTemporaryObject(component, stage, properties || {})
            verify(item, "the component was not created")
            return item
        }

        function logTexts() {
            return TestHelper.sessionLogRows(session).map(function (row) { return row.text })
        }

        // What the session log got since `from` rows.
        function logSince(from) {
            return logTexts().slice(from)
        }

        function waitApplied(editor) {
            tryVerify(function () { return editor.ready }, 20000, "the apply task did not end")
        }

        // A change as the user makes it.
        function change(kind, editor) {
            if (kind === "text") {
                editor.forceActiveFocus()
                editor.selectAll()
                keyClick(Qt.Key_Delete)
                for (var c of "1,234.5")
                    keyClick(c)
                compare(editor.text, "1,234.5")
            } else if (kind === "combo") {
                editor.forceActiveFocus()
                keyClick(Qt.Key_Down)
                compare(editor.currentText, "Fast")
            } else {
                mouseClick(editor)
                compare(editor.checked, true)
            }
        }

        function test_apply_data() {
            return [
                {tag: "ParameterTextField", component: textField, kind: "text", printed: "1234.5",
                 shownAfter: "12.5"},
                {tag: "ParameterComboBox", component: comboBox, kind: "combo", printed: "7", shownAfter: "Slow"},
                {tag: "ParameterCheckBox", component: checkBox, kind: "check", printed: "true", shownAfter: false}
            ]
        }

        function test_apply(data) {
            var editor = make(data.component)
            verify(editor.ready)
            compare(editor.modified, false)
            change(data.kind, editor)
            compare(editor.modified, true)
            var from = logTexts().length
            editor.applyInput()
            compare(editor.ready, false)
            // The input stays while the task runs.
            compare(editor.modified, true)
            waitApplied(editor)
            compare(logSince(from), [data.tag, "got", data.printed])
            // The task's end shows the live value again.
            compare(editor.modified, false)
            if (data.kind === "text")
                compare(editor.text, data.shownAfter)
            else if (data.kind === "combo")
                compare(editor.currentText, data.shownAfter)
            else
                compare(editor.checked, data.shownAfter)
        }

        function test_liveValueFollowedUntilChanged_data() {
            return [
                {tag: "text field", component: textField, value: 3, shown: "3.0"},
                {tag: "check box", component: checkBox, value: 1, shown: true},
                {tag: "check box, not a number", component: checkBox, value: NaN, shown: true}
            ]
        }

        function test_liveValueFollowedUntilChanged(data) {
            var editor = make(data.component)
            editor.parameterValue = data.value
            compare(data.component === textField ? editor.text : editor.checked, data.shown)
        }

        // The user's input stays whatever the live value does.
        function test_modifiedIgnoresTheLiveValue_data() {
            return [
                {tag: "text field", component: textField, kind: "text", value: 3},
                {tag: "combo box", component: comboBox, kind: "combo", value: 0},
                {tag: "check box", component: checkBox, kind: "check", value: 0}
            ]
        }

        function test_modifiedIgnoresTheLiveValue(data) {
            var editor = make(data.component)
            change(data.kind, editor)
            var shownNow = function () {
                return data.kind === "text" ? editor.text : data.kind === "combo" ? editor.currentText : editor.checked
            }
            var shown = shownNow()
            for (var value of [data.value, 7, 0, 1]) {
                editor.parameterValue = value
                compare(shownNow(), shown, "followed the live value " + value)
            }
            compare(editor.modified, true)
        }

        function test_comboBoxValueNotListed() {
            var editor = make(comboBox, {parameterValue: 5})
            compare(editor.currentIndex, -1)
            editor.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(editor.currentText, "Off")
            var from = logTexts().length
            editor.applyInput()
            waitApplied(editor)
            compare(logSince(from), ["ParameterComboBox", "got", "0"])
            compare(editor.currentIndex, -1)
        }

        function test_invalidInput_data() {
            return [
                {tag: "empty", text: ""},
                {tag: "above the range", text: "10000.5"},
                {tag: "below the range", text: "-1"},
                {tag: "too many decimals", text: "1.25"}
            ]
        }

        function test_invalidInput(data) {
            var editor = make(textField)
            var warning = findChild(editor, "warning")
            editor.text = data.text
            editor.textEdited()
            compare(editor.validInput, false)
            compare(editor.color, Qt.color("red"))
            compare(editor.font.bold, true)
            compare(warning.visible, true)
            compare(warning.icon.name, "warning2")
            compare(warning.focusPolicy, Qt.NoFocus)
            var from = logTexts().length
            editor.applyInput()
            compare(editor.ready, true)
            compare(logSince(from), [])
            // Never red while disabled.
            editor.enabled = false
            compare(warning.visible, false)
            verify(!Qt.colorEqual(editor.color, "red"), "red while disabled")
        }

        function test_notANumber() {
            var editor = make(textField, {parameterValue: NaN})
            compare(editor.text, "NaN")
            compare(editor.validInput, false)
            compare(findChild(editor, "warning").visible, true)
        }

        function test_looks() {
            var editor = make(textField)
            compare(editor.font.bold, false)
            compare(editor.color, stage.Universal.baseHighColor)
            editor.text = "20.0"
            editor.textEdited()
            compare(editor.color, editor.accentColor)
            compare(editor.accentColor, stage.Universal.accent)
            compare(editor.font.bold, true)
            editor.discardInput()
            compare(editor.text, "12.5")
            compare(editor.font.bold, false)
            compare(editor.color, stage.Universal.baseHighColor)

            var box = make(comboBox)
            box.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(box.contentItem.font.bold, true)
            compare(box.contentItem.color, stage.Universal.accent)
            box.validInput = false
            compare(box.contentItem.color, Qt.color("red"))

            var check = make(checkBox)
            mouseClick(check)
            compare(check.font.bold, true)
        }

        function test_oneTaskForTwoApplies() {
            var editor = make(textField)
            editor.text = "7.5"
            editor.textEdited()
            var from = logTexts().length
            editor.applyInput()
            editor.applyInput()
            waitApplied(editor)
            compare(logSince(from), ["ParameterTextField", "got", "7.5"])
        }

        function test_unchangedAppliesNothing_data() {
            return [
                {tag: "text field", component: textField},
                {tag: "combo box", component: comboBox},
                {tag: "check box", component: checkBox}
            ]
        }

        function test_unchangedAppliesNothing(data) {
            var editor = make(data.component)
            var from = logTexts().length
            editor.applyInput()
            compare(editor.ready, true)
            wait(50)
            compare(logSince(from), [])
        }

        function test_emptyScript_data() {
            return [
                {tag: "ParameterTextField", component: textField, kind: "text"},
                {tag: "ParameterComboBox", component: comboBox, kind: "combo"},
                {tag: "ParameterCheckBox", component: checkBox, kind: "check"}
            ]
        }

        function test_emptyScript(data) {
            var editor = make(data.component, {applyScript: ""})
            change(data.kind, editor)
            var from = logTexts().length
            ignoreWarning(new RegExp(data.tag + "\\.applyInput\\(\\) called with empty applyScript$"))
            editor.applyInput()
            compare(editor.modified, true)
            compare(editor.ready, true)
            compare(logSince(from), [])
        }

        function test_raisingScriptShowsTheLiveValue() {
            var editor = make(textField, {applyScript: "error('refused')"})
            editor.text = "99.0"
            editor.textEdited()
            // The error's lines in the session log reach the log as warnings.
            TestHelper.expectWarnings(/^Session\[Editors\] Log: /)
            editor.applyInput()
            waitApplied(editor)
            compare(editor.modified, false)
            compare(editor.text, "12.5")
        }

        function test_notSupported_data() {
            return [
                {tag: "text field", component: textField},
                {tag: "combo box", component: comboBox},
                {tag: "check box", component: checkBox}
            ]
        }

        function test_notSupported(data) {
            var editor = make(data.component, {supported: false})
            compare(editor.visible, false)
            if (data.component === textField) {
                editor.text = ""
                compare(editor.validInput, true)
                editor.text = "5.0"
            }
            // Modified by the page's hand: still nothing is applied.
            if (data.component === textField)
                editor.textEdited()
            else if (data.component === comboBox)
                editor.activated(0)
            else
                editor.toggled()
            compare(editor.modified, true)
            var from = logTexts().length
            editor.applyInput()
            compare(editor.ready, true)
            compare(logSince(from), [])
        }

        function test_noSessionNeverReady() {
            var editor = make(textField, {session: null})
            compare(editor.ready, false)
            editor.text = "5.0"
            editor.textEdited()
            var from = logTexts().length
            editor.applyInput()
            compare(logSince(from), [])
        }

        function test_checkBoxToggledTwice() {
            var editor = make(checkBox)
            mouseClick(editor)
            mouseClick(editor)
            compare(editor.checked, false)
            compare(editor.modified, true)
            // A live change does not reach a modified editor.
            editor.parameterValue = 1
            compare(editor.checked, false)
            var from = logTexts().length
            editor.applyInput()
            waitApplied(editor)
            compare(logSince(from), ["ParameterCheckBox", "got", "false"])
            compare(editor.checked, true)
        }

        function test_pageSetsTheText() {
            var editor = make(textField)
            editor.text = "42.5"
            editor.textEdited()
            var from = logTexts().length
            editor.applyInput()
            waitApplied(editor)
            compare(logSince(from), ["ParameterTextField", "got", "42.5"])
        }

        function test_focusSelectsAll() {
            var editor = make(textField)
            mouseClick(editor, 5, editor.height / 2)
            tryCompare(editor, "selectionEnd", editor.text.length)
            compare(editor.selectionStart, 0)
            elsewhere.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            editor.forceActiveFocus()
            tryCompare(editor, "selectionStart", 0)
            compare(editor.selectionEnd, editor.text.length)
        }

        // The three editors modified, and the text field invalid.
        function test_pictures() {
            var field = make(textField, {x: 20, y: 20})
            field.text = "20.0"
            field.textEdited()
            var invalid = make(textField, {x: 240, y: 20})
            invalid.text = "20000"
            invalid.textEdited()
            var box = make(comboBox, {x: 20, y: 80})
            box.forceActiveFocus()
            keyClick(Qt.Key_Down)
            var invalidBox = make(comboBox, {x: 240, y: 80, validInput: false})
            var check = make(checkBox, {x: 20, y: 140})
            mouseClick(check)
            elsewhere.forceActiveFocus()
            var folder = TestHelper.artifactsFolder
            verify(folder !== "")
            waitForRendering(root)
            grabImage(root).save(folder + "/editors.png")
        }
    }
}
