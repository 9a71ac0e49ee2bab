import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The disciplining tool's numbers read as they are shown, whatever the
// machine's locale: also where "1.000" groups thousands (it runs once more
// under LC_ALL=de_DE.UTF-8), a pulse width of "1.000" is refused, never
// sent as 1 or 1000.
Item {
    id: root

    width: 900
    height: 1100

    Rectangle {
        id: stage

        anchors.fill: parent
        color: Universal.background
        Universal.theme: Universal.Light
    }

    TestCase {
        id: testCase

        name: "DiscipliningLocale"
        when: windowShown

        property var session: null

        Component {
            id: toolComponent
            DiscipliningTool {
                anchors.fill: parent
            }
        }

        function initTestCase() {
            session = TestHelper.addSession("Locale", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            const made = TestHelper.addTelemetry(session, {"type": "orle"})
            verify(TestHelper.addParameter(made, {"name": "PpsWidth", "type": "number", "value": 20000}))
            verify(TestHelper.addParameter(made, {"name": "CableDelay", "type": "number", "value": 1.5}))
        }

        function test_numbersReadAsShown_data() {
            return [
                // The decimals beyond none are not taken.
                {tag: "width grouped", field: "pulseWidthField", text: "1.000", shown: "1.", valid: false},
                {tag: "width grouped with a comma", field: "pulseWidthField", text: "1,000", valid: true},
                {tag: "width plain", field: "pulseWidthField", text: "1000", valid: true},
                {tag: "cable decimal comma", field: "cableDelayField", text: "1,5", valid: false},
                {tag: "cable decimal point", field: "cableDelayField", text: "1.5", valid: true}
            ]
        }

        function test_numbersReadAsShown(data) {
            const tool = createTemporaryObject(toolComponent, stage, {"session": session, "activeTool": true})
            verify(tool)
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
            compare(findChild(tool, "pulseWidthField").text, "20000")
            compare(findChild(tool, "cableDelayField").text, "1.500")
            const field = findChild(tool, data.field)
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (const c of data.text)
                keyClick(c)
            compare(field.text, data.shown || data.text)
            compare(field.validInput, data.valid)
            compare(tool.validInput, data.valid)
            compare(findChild(tool, "applyButton").enabled, data.valid)
            // Refused input starts no task, also when Apply takes the
            // focus from the field.
            if (!data.valid) {
                tool.applyInput()
                compare(tool.ready, true)
                compare(field.ready, true)
            }
        }
    }
}
