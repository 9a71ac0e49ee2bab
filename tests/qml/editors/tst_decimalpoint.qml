import QtQuick
import QtTest
import Oscillarium
import OscillariumTest

// One decimal point everywhere: ParameterTextField takes "." whatever the
// default locale, and refuses a decimal comma, which its conversion would
// read as a group separator (1,5 sent as 15). Run once more with a German
// default locale (tests/qml/CMakeLists.txt).
Item {
    id: root

    width: 400
    height: 200

    TestCase {
        id: testCase

        name: "DecimalPoint"
        when: windowShown

        property var session: null

        Component {
            id: textField
            ParameterTextField {
                width: 200
                session: testCase.session
                parameterValue: 2.5
                minValid: 0
                maxValid: 100
                precision: 1
                // Lua writes numbers in the C library's locale: the check
                // of the number itself reads the same in both runs.
                applyScript: "print('got', (...) == 1.5)"
            }
        }

        function initTestCase() {
            session = TestHelper.addSession("Decimal point", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            session.log.verbosity = 4
        }

        function logTexts() {
            return TestHelper.sessionLogRows(session).map(function (row) { return row.text })
        }

        function typeInto(editor, text) {
            editor.forceActiveFocus()
            editor.selectAll()
            keyClick(Qt.Key_Delete)
            for (var c of text)
                keyClick(c)
        }

        function test_shownWithAPoint() {
            var editor = createTemporaryObject(textField, root)
            compare(editor.text, "2.5")
            compare(editor.validInput, true)
        }

        function test_pointApplies() {
            var editor = createTemporaryObject(textField, root)
            typeInto(editor, "1.5")
            compare(editor.text, "1.5")
            compare(editor.validInput, true)
            var from = logTexts().length
            editor.applyInput()
            tryVerify(function () { return editor.ready }, 20000)
            compare(logTexts().slice(from), ["ParameterTextField", "got", "true"])
        }

        function test_commaRefused() {
            var editor = createTemporaryObject(textField, root)
            typeInto(editor, "1,5")
            compare(editor.validInput, false)
            compare(editor.color, Qt.color("red"))
            var from = logTexts().length
            editor.applyInput()
            compare(editor.ready, true)
            compare(logTexts().slice(from), [])
        }
    }
}
