import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// EditableParameterValue on the simulated Tarn, whose frequencies are kept
// in Hz and shown in MHz, and which can be told to refuse every setting.
// The test case itself is invisible: the components live in a visible
// stage beside it.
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

        name: "EditableParameterValueOnTheSimulator"
        when: windowShown

        property var session: null

        Component {
            id: editable
            EditableParameterValue {
                width: 200
                height: 32
                session: testCase.session
            }
        }

        function init() {
            session = TestHelper.simulatorSession("tarn")
            verify(session, TestHelper.lastError)
            tryCompare(session.device, "isConnected", true, 20000)
            tryVerify(function () {
                var display = parameter("DisplayEnabled")
                return display !== null && display.currentValue === true && parameter("Port1Freq").currentValue > 0
            }, 20000, "no values")
        }

        function cleanup() {
            var address = session.device.address
            session.autoReconnect = false
            session.close()
            verify(TestHelper.stopSimulator(address), TestHelper.lastError)
        }

        function parameter(name) {
            return session.telemetry ? TestHelper.parameter(session.telemetry, name) : null
        }

        function make(name, y) {
            var item = createTemporaryObject(editable, stage, {parameter: parameter(name), y: y || 0})
            verify(item, "the component was not created")
            return item
        }

        function test_disconnectEndsEditing() {
            var number = make("FrequencyOffset")
            var text = findChild(number.currentItem, "valueText")
            compare(text.font.bold, true)
            compare(text.color, stage.Universal.accent)
            var box = findChild(make("DisplayEnabled", 50).currentItem, "valueCheckBox")
            compare(box.enabled, true)
            compare(box.checked, true)

            session.autoReconnect = false
            verify(session.device.disconnectPort())
            tryCompare(session.device, "isConnected", false, 10000)
            tryCompare(text.font, "bold", false)
            compare(text.color, stage.Universal.baseHighColor)
            compare(box.enabled, false)
            compare(box.checked, true)
        }

        // The unit refuses the setting: once the write has ended, the box
        // shows the unit's state again.
        function test_refusedWriteSpringsBack() {
            var box = findChild(make("DisplayEnabled").currentItem, "valueCheckBox")
            var answer = TestHelper.controlSimulator(session.device.address,
                                                     {cmd: "scenario", name: "refuse-settings"})
            compare(answer.event, "ok")
            // The refusal is an error line of the session.
            TestHelper.expectWarnings(/Log: /)
            mouseClick(box)
            compare(box.checked, false)
            compare(box.enabled, false)
            tryCompare(box, "enabled", true, 20000)
            compare(box.checked, true)
            compare(parameter("DisplayEnabled").currentValue, true)
        }

        // A value shown in MHz and kept in Hz: what is typed in MHz reaches
        // the unit in Hz, and comes back from it so.
        function test_unitsOnTheWayToTheDevice() {
            var item = make("Port1Freq")
            compare(parameter("Port1Freq").units, "[MHz]")
            mouseClick(findChild(item.currentItem, "valueText"))
            tryVerify(function () { return item.depth === 2 && item.currentItem.activeFocus }, 5000, "no editor")
            keyClick(Qt.Key_A, Qt.ControlModifier)
            // The unit takes two significant digits (1.5E+07).
            for (var c of "15")
                keyClick(c)
            keyClick(Qt.Key_Return)
            tryVerify(function () { return item.depth === 1 }, 5000, "the editor stayed")
            tryCompare(parameter("Port1Freq"), "currentValue", 15000000, 20000)
        }
    }
}
