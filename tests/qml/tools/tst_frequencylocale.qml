import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// The tune field reads numbers as Apply sends them, whatever the machine's
// locale: "." is never a group separator (run once more where it is, under
// de_DE), so "1.000" is refused rather than sent as 1.
Item {
    id: root

    width: 900
    height: 600

    Item {
        id: stage

        anchors.fill: parent
    }

    TestCase {
        name: "FrequencyLocale"
        when: windowShown

        property var clock: null

        Component {
            id: toolComponent
            FrequencyTool {
                anchors.fill: parent
            }
        }

        function initTestCase() {
            clock = TestHelper.simulatorSession("nimb", [])
            verify(clock, TestHelper.lastError)
            tryCompare(clock.device, "isConnected", true, 20000)
        }

        function cleanupTestCase() {
            const address = clock.device.address
            clock.autoReconnect = false
            clock.close()
            TestHelper.stopSimulator(address)
            TestHelper.finishIncubation()
        }

        function init() {
            TestHelper.setSessionVar(clock, "standin.calls", null)
        }

        function makeTool() {
            const tool = createTemporaryObject(toolComponent, stage, {"session": clock, "activeTool": true})
            verify(tool, "the page was not created")
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
            return tool
        }

        function test_tuneText_data() {
            return [
                {tag: "point", text: "1.000", acceptable: false},
                {tag: "decimal comma", text: "1,5", acceptable: false},
                {tag: "plain", text: "1000", acceptable: true, sent: 1000},
                {tag: "comma grouped", text: "1,000", acceptable: true, sent: 1000}
            ]
        }

        function test_tuneText(data) {
            const tool = makeTool()
            const field = findChild(tool, "dtuneField")
            const button = findChild(tool, "dtuneButton")
            // As pasted: the whole text at once.
            field.text = data.text
            compare(field.acceptableInput, data.acceptable)
            compare(button.enabled, data.acceptable)
            if (!data.acceptable)
                return
            mouseClick(button)
            tryVerify(() => tool.ready, 20000, "the task did not end")
            compare(TestHelper.sessionVar(clock, "standin.calls"), "tools.frequency.addSteerPP15(" + data.sent + ")")
        }
    }
}
