import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest
import "../statusbar/StatusItemTests.js" as Items

// The Tarn time-of-day tool where the default locale is German (the point
// groups digits, the comma is the decimal sign) and the machine's zone is
// not UTC: typed numbers are read as the tool converts them, a comma
// grouping and a point refused, and the unit's time stays UTC.
Item {
    id: root

    width: 1000
    height: 1000

    Item {
        id: stage

        anchors.fill: parent
    }

    Component {
        id: toolComponent

        TarnTimeOfDayTool {
            anchors.fill: parent
        }
    }

    TestCase {
        id: testCase

        name: "TarnTimeOfDayLocale"
        when: windowShown

        property var sessions: []

        function initTestCase() {
            // Without these the cases below would prove nothing.
            compare(Qt.locale().name, "de_DE")
            verify(new Date(Date.UTC(2024, 11, 6, 12)).getHours() !== 12, "the zone is UTC")
        }

        function cleanup() {
            TestHelper.finishIncubation()
            Items.closeAll(TestHelper, sessions)
            sessions = []
        }

        function make() {
            const session = Items.connectedSession(testCase, TestHelper, {"type": "Tarn", "app": "metronome"}, {
                                                       "Time": 43200,
                                                       "MJD": 60650,
                                                       "LeapMJD": 60690,
                                                       "LeapDuration": 60,
                                                       "LeapEnabled": true
                                                   })
            sessions.push(session)
            const tool = createTemporaryObject(toolComponent, stage, {"session": session, "activeTool": false})
            verify(tool, "the tool was not created")
            return tool
        }

        function child(tool, name) {
            const item = findChild(tool, name)
            verify(item, "no " + name)
            return item
        }

        function calls(tool) {
            const text = TestHelper.sessionVar(tool.session, "standin.calls")
            return text ? text.split("\n") : []
        }

        function waitForCalls(tool, count) {
            tryVerify(() => calls(tool).length >= count, 20000, "calls: " + JSON.stringify(calls(tool)))
            return calls(tool)
        }

        function typeInto(field, text) {
            mouseClick(field)
            tryVerify(() => field.activeFocus, 5000, field.objectName + " has no focus")
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (const key of text)
                keyClick(key)
        }

        // A point is never read as a decimal sign nor as a group: the text
        // is refused, and typed, the point itself is not taken.
        function test_aPointIsRefused_data() {
            return [
                {tag: "set time", field: "mjdField", text: "60.650", button: "applyTimeButton", typed: "60650"},
                {tag: "leap day", field: "leapMJDTextfield", text: "60.700", button: "leapApplyButton",
                 typed: "60."},
                {tag: "epoch", field: "epochTextfield", text: "1.000", button: "epochExecuteButton", typed: "1000"}
            ]
        }

        function test_aPointIsRefused(data) {
            const tool = make()
            const field = child(tool, data.field)
            const button = child(tool, data.button)
            typeInto(field, data.text)
            compare(field.text, data.typed)
            // Pasted or otherwise set, it is not acceptable.
            field.text = data.text
            verify(!field.acceptableInput)
            verify(Qt.colorEqual(field.color, "red"), "not red")
            verify(!button.enabled, data.button + " enabled")
            keyClick(Qt.Key_Return)
            compare(calls(tool), [])
        }

        function test_aCommaGroupsDigits_data() {
            return [
                {tag: "set time", field: "mjdField", text: "60,650", button: "applyTimeButton",
                 call: /^tools\.tod\.setTimeOfDay\(\d+, \d+, \d+, 60650\)$/},
                {tag: "leap day", field: "leapMJDTextfield", text: "60,700", button: "leapApplyButton",
                 call: /^tools\.tod\.setLeap\(60700, 60\)$/},
                {tag: "epoch", field: "epochTextfield", text: "1,000", button: "epochExecuteButton",
                 call: /^tools\.tod\.slew\(1000\)$/}
            ]
        }

        function test_aCommaGroupsDigits(data) {
            const tool = make()
            typeInto(child(tool, data.field), data.text)
            compare(child(tool, data.field).text, data.text)
            mouseClick(child(tool, data.button))
            const sent = waitForCalls(tool, 1)
            verify(data.call.test(sent[0]), sent[0])
        }

        function test_localTimeRowStillSendsUtc() {
            const tool = make()
            const pcTime = child(tool, "pcTime")
            pcTime.date = new Date(Date.UTC(2024, 11, 6, 9, 5, 3))
            const zones = child(tool, "pcTimezone")
            zones.currentIndex = 1
            const text = child(tool, "pcTimeText").text
            compare(text, pcTime.ltzString + " Local Time")
            verify(pcTime.ltzString !== pcTime.utcString, "the local text is the UTC one")
            mouseClick(child(tool, "applyTimeButton"))
            compare(waitForCalls(tool, 1), ["tools.tod.setTimeOfDay(9, 5, 3, 60650)"])
        }
    }
}
