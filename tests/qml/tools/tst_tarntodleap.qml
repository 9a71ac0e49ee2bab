import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest
import "../statusbar/StatusItemTests.js" as Items

// The Tarn time-of-day tool's leap-second schedule, the arming of the 1 PPS
// inputs and the epoch adjustment: the status text, the editors' enabling
// and warnings, and what reaches the device test pack's recording
// "tools.tod" (session variable "standin.calls").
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

        name: "TarnTimeOfDayLeap"
        when: windowShown

        readonly property var tarn: ({
                                         "type": "Tarn",
                                         "app": "metronome"
                                     })

        property var sessions: []

        function cleanup() {
            TestHelper.finishIncubation()
            Items.closeAll(TestHelper, sessions)
            sessions = []
        }

        // A unit on MJD 60650 with a leap second scheduled for 60690,
        // changed by values.
        function tarnSession(values) {
            const all = {"Time": 43200, "MJD": 60650, "LeapMJD": 60690, "LeapDuration": 60, "LeapEnabled": true}
            for (const name in values) {
                if (values[name] === undefined)
                    delete all[name]
                else
                    all[name] = values[name]
            }
            const session = Items.connectedSession(testCase, TestHelper, tarn, all)
            sessions.push(session)
            return session
        }

        function make(session, active) {
            const tool = createTemporaryObject(toolComponent, stage, {"session": session, "activeTool": !!active})
            verify(tool, "the tool was not created")
            return tool
        }

        function child(tool, name) {
            const item = findChild(tool, name)
            verify(item, "no " + name)
            return item
        }

        function calls(session) {
            const text = TestHelper.sessionVar(session, "standin.calls")
            return text ? text.split("\n") : []
        }

        function waitForCalls(session, count) {
            tryVerify(() => calls(session).length >= count, 20000, "calls: " + JSON.stringify(calls(session)))
            return calls(session)
        }

        // Replaces the text of a field by typing, as a user does after the
        // click that selects it all.
        function typeInto(field, text) {
            mouseClick(field)
            tryVerify(() => field.activeFocus, 5000, field.objectName + " has no focus")
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (const key of text)
                keyClick(key)
        }

        function warningShown(tool, field) {
            const warning = findChild(field, field.objectName === "epochTextfield" ? "epochWarning" : "warning")
            verify(warning, "no warning icon")
            return warning.visible
        }

        // ---- the status text ----

        function test_status_data() {
            return [
                {tag: "today", leap: 60650, enabled: true, text: "A leap second is scheduled TODAY"},
                {tag: "three days past", leap: 60647, enabled: true, text: "A leap second is scheduled TODAY"},
                {tag: "tomorrow", leap: 60651, enabled: true, text: "A leap second is scheduled tomorrow"},
                {tag: "in 2 days", leap: 60652, enabled: true, text: "A leap second is scheduled in 2 days"},
                {tag: "in 40 days", leap: 60690, enabled: true, text: "A leap second is scheduled in 40 days"},
                {tag: "not scheduled", leap: 60651, enabled: false, text: "A leap second is not scheduled"}
            ]
        }

        function test_status(data) {
            const tool = make(tarnSession({"LeapMJD": data.leap, "LeapEnabled": data.enabled}))
            const status = child(tool, "leapStatus")
            compare(status.text, data.text)
            compare(status.opacity, 1)
        }

        function test_statusHiddenWithoutAValue_data() {
            return [{tag: "LeapEnabled", name: "LeapEnabled"}, {tag: "LeapMJD", name: "LeapMJD"},
                    {tag: "MJD", name: "MJD"}]
        }

        function test_statusHiddenWithoutAValue(data) {
            const values = {}
            values[data.name] = undefined
            const tool = make(tarnSession(values))
            waitForRendering(tool)
            const status = child(tool, "leapStatus")
            compare(status.opacity, 0)
            verify(status.visible && status.height > 0, "the status gave up its place")
        }

        // ---- the schedule ----

        function test_applyScheduled() {
            const session = tarnSession({})
            const tool = make(session)
            const field = child(tool, "leapMJDTextfield")
            const combo = child(tool, "leapDurationCombo")
            const apply = child(tool, "leapApplyButton")
            compare(field.text, "60690")
            compare(combo.currentValue, 60)
            verify(!apply.enabled && !child(tool, "leapDiscardButton").enabled, "enabled before an edit")
            typeInto(field, "60700")
            combo.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(combo.currentValue, 61)
            verify(combo.modified)
            verify(apply.enabled)
            if (TestHelper.artifactsFolder !== "") {
                waitForRendering(tool)
                grabImage(stage).save(TestHelper.artifactsFolder + "/tarntimeofday.png")
            }
            mouseClick(apply)
            compare(waitForCalls(session, 1), ["tools.tod.setLeap(60700, 61)"])
            // Back to the device's values when it ends.
            tryCompare(child(tool, "leapTask"), "ready", true, 20000)
            compare(field.text, "60690")
            compare(combo.currentValue, 60)
            verify(!field.modified && !combo.modified)
        }

        function test_applyGroupedMjd() {
            const session = tarnSession({})
            const tool = make(session)
            typeInto(child(tool, "leapMJDTextfield"), "60,700")
            mouseClick(child(tool, "leapApplyButton"))
            compare(waitForCalls(session, 1), ["tools.tod.setLeap(60700, 60)"])
        }

        function test_uncheckingCancelsWithTheShownDay_data() {
            return [
                {tag: "a future day", leap: 60690, sent: "tools.tod.setLeap(60690, 60)"},
                {tag: "a past day", leap: 60600, sent: "tools.tod.setLeap(60600, 60)"},
                {tag: "day 0", leap: 0, sent: "tools.tod.setLeap(0, 60)"}
            ]
        }

        function test_uncheckingCancelsWithTheShownDay(data) {
            const session = tarnSession({"LeapMJD": data.leap, "LeapDuration": 61})
            const tool = make(session)
            const box = child(tool, "leapEnabledCheckbox")
            const field = child(tool, "leapMJDTextfield")
            verify(box.checked)
            mouseClick(box)
            verify(!box.checked)
            verify(!field.enabled && !child(tool, "leapDurationCombo").enabled)
            verify(!warningShown(tool, field), "a warning on the disabled field")
            mouseClick(child(tool, "leapApplyButton"))
            compare(waitForCalls(session, 1), [data.sent])
        }

        function test_dayZeroScheduledWarnsUntilAFutureDay() {
            const session = tarnSession({"LeapMJD": 0})
            const tool = make(session)
            const field = child(tool, "leapMJDTextfield")
            const apply = child(tool, "leapApplyButton")
            compare(field.text, "0")
            verify(warningShown(tool, field), "no warning icon")
            verify(Qt.colorEqual(field.color, "red") && field.font.bold, "not red and bold")
            for (const text of ["60649", "", "60650.5"]) {
                field.text = text
                verify(!apply.enabled, "Apply enabled with " + JSON.stringify(text))
                verify(warningShown(tool, field), "no warning with " + JSON.stringify(text))
            }
            typeInto(field, "60649")
            verify(field.modified)
            verify(!apply.enabled, "Apply enabled before today")
            typeInto(field, "60650")
            verify(apply.enabled, "Apply disabled from today on")
            verify(!warningShown(tool, field))
            typeInto(field, "99999")
            verify(apply.enabled)
            // The last day to 99999 only.
            field.text = "100000"
            verify(!apply.enabled)
        }

        function test_anUnknownDurationSelectsNothing() {
            const session = tarnSession({"LeapDuration": 62})
            const tool = make(session)
            const combo = child(tool, "leapDurationCombo")
            const apply = child(tool, "leapApplyButton")
            compare(combo.currentIndex, -1)
            typeInto(child(tool, "leapMJDTextfield"), "60700")
            verify(!apply.enabled, "Apply enabled without a duration")
            combo.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(combo.currentValue, 59)
            verify(apply.enabled)
            mouseClick(apply)
            compare(waitForCalls(session, 1), ["tools.tod.setLeap(60700, 59)"])
        }

        function test_toggledTwiceStaysModified() {
            const tool = make(tarnSession({}))
            const box = child(tool, "leapEnabledCheckbox")
            mouseClick(box)
            mouseClick(box)
            verify(box.checked)
            verify(child(tool, "leapTask").inputModified)
            verify(child(tool, "leapDiscardButton").enabled)
            verify(child(tool, "leapApplyButton").enabled)
            mouseClick(child(tool, "leapDiscardButton"))
            verify(!child(tool, "leapTask").inputModified)
            verify(!child(tool, "leapDiscardButton").enabled)
        }

        function test_aToggleDuringTheTaskIsDropped() {
            const session = tarnSession({})
            TestHelper.setSessionVar(session, "standin.delayMs", 1500)
            const tool = make(session)
            const box = child(tool, "leapEnabledCheckbox")
            const field = child(tool, "leapMJDTextfield")
            typeInto(field, "60700")
            mouseClick(child(tool, "leapApplyButton"))
            // Busy: the editors wait, the box does not, the status hides.
            verify(!field.enabled && !child(tool, "leapDurationCombo").enabled)
            verify(!child(tool, "leapApplyButton").enabled && !child(tool, "leapDiscardButton").enabled)
            compare(child(tool, "leapStatus").opacity, 0)
            // Neither the refresh nor the time waits for it.
            verify(child(tool, "refreshButton").enabled)
            verify(child(tool, "applyTimeButton").enabled)
            verify(box.enabled)
            mouseClick(box)
            verify(!box.checked)
            tryCompare(child(tool, "leapTask"), "ready", true, 20000)
            verify(box.checked, "the toggle outlived the task")
            verify(!child(tool, "leapTask").inputModified)
            compare(child(tool, "leapStatus").opacity, 1)
        }

        function test_aFailingTaskReturnsToTheDeviceValues() {
            const session = tarnSession({})
            TestHelper.setSessionVar(session, "standin.fail", "setLeap")
            ignoreWarning(/standin: tools\.tod\.setLeap failed as asked/)
            TestHelper.expectWarnings(/Log: (stack traceback:|\s)/)
            const tool = make(session)
            const field = child(tool, "leapMJDTextfield")
            typeInto(field, "60800")
            mouseClick(child(tool, "leapApplyButton"))
            tryVerify(() => TestHelper.sessionLogRows(session).some(row => row.error && row.text.indexOf(
                                                                         "setLeap failed as asked") >= 0), 20000,
                      "no error line")
            tryCompare(child(tool, "leapTask"), "ready", true, 20000)
            compare(field.text, "60690")
            verify(!field.modified)

            // A failing slew empties the epoch field all the same.
            TestHelper.setSessionVar(session, "standin.fail", "slew")
            ignoreWarning(/standin: tools\.tod\.slew failed as asked/)
            const epoch = child(tool, "epochTextfield")
            typeInto(epoch, "250")
            keyClick(Qt.Key_Return)
            tryVerify(() => TestHelper.sessionLogRows(session).some(row => row.error && row.text.indexOf(
                                                                         "slew failed as asked") >= 0), 20000,
                      "no error line")
            tryCompare(child(tool, "epochTask"), "ready", true, 20000)
            compare(epoch.text, "")
        }

        // ---- arming ----

        function test_armingSharesOneTask() {
            const session = tarnSession({})
            TestHelper.setSessionVar(session, "standin.delayMs", 1000)
            const tool = make(session)
            const front = child(tool, "armFrontButton")
            const rear = child(tool, "armRearButton")
            mouseClick(front)
            verify(!front.enabled && !rear.enabled, "enabled while arming")
            tryVerify(() => front.enabled && rear.enabled, 20000, "disabled after arming")
            mouseClick(rear)
            verify(!front.enabled && !rear.enabled)
            compare(waitForCalls(session, 2), ["tools.tod.syncFront()", "tools.tod.syncRear()"])
        }

        // ---- the epoch ----

        function test_epochInput_data() {
            return [
                {tag: "the largest", keys: "500000000", acceptable: true, warning: false,
                 sent: "tools.tod.slew(500000000)"},
                {tag: "the smallest", keys: "-500000000", acceptable: true, warning: false,
                 sent: "tools.tod.slew(-500000000)"},
                {tag: "one more", keys: "500000001", acceptable: false, warning: true},
                {tag: "a lone minus", keys: "-", acceptable: false, warning: true},
                {tag: "empty", keys: "", acceptable: false, warning: false},
                {tag: "grouped", keys: "1,000", acceptable: true, warning: false, sent: "tools.tod.slew(1000)"},
                {tag: "negative", keys: "-250", acceptable: true, warning: false, sent: "tools.tod.slew(-250)"}
            ]
        }

        function test_epochInput(data) {
            const session = tarnSession({})
            const tool = make(session)
            const field = child(tool, "epochTextfield")
            const execute = child(tool, "epochExecuteButton")
            typeInto(field, data.keys)
            compare(field.text, data.keys)
            compare(field.inputWarning, data.warning)
            compare(warningShown(tool, field), data.warning)
            compare(Qt.colorEqual(field.color, "red"), data.warning)
            verify(!field.font.bold)
            compare(execute.enabled, data.acceptable)
            // Enter does what Execute does, and only for acceptable text.
            keyClick(Qt.Key_Return)
            if (data.sent === undefined) {
                verify(child(tool, "epochTask").ready, "a task started")
                compare(field.text, data.keys)
                return
            }
            compare(waitForCalls(session, 1), [data.sent])
            tryCompare(child(tool, "epochTask"), "ready", true, 20000)
            compare(field.text, "")
        }

        function test_epochFocusSelectsAll() {
            const tool = make(tarnSession({}))
            const field = child(tool, "epochTextfield")
            field.text = "12345"
            mouseClick(field)
            tryVerify(() => field.selectionStart === 0 && field.selectionEnd === 5, 5000, "not all selected")
        }

        function test_executeButtonSlewsAndEmpties() {
            const session = tarnSession({})
            TestHelper.setSessionVar(session, "standin.delayMs", 1000)
            const tool = make(session)
            const field = child(tool, "epochTextfield")
            typeInto(field, "-50")
            mouseClick(child(tool, "epochExecuteButton"))
            verify(!field.enabled && !child(tool, "epochExecuteButton").enabled, "enabled while it runs")
            compare(waitForCalls(session, 1), ["tools.tod.slew(-50)"])
            tryCompare(field, "text", "", 20000)
            tryCompare(field, "enabled", true, 20000)
        }

        // ---- the groups together ----

        function test_theThreeGroupsRunAtOnce() {
            const session = tarnSession({})
            TestHelper.setSessionVar(session, "standin.delayMs", 1500)
            const tool = make(session)
            typeInto(child(tool, "leapMJDTextfield"), "60700")
            mouseClick(child(tool, "leapApplyButton"))
            mouseClick(child(tool, "armFrontButton"))
            typeInto(child(tool, "epochTextfield"), "7")
            mouseClick(child(tool, "epochExecuteButton"))
            for (const task of ["leapTask", "syncTask", "epochTask"])
                verify(!child(tool, task).ready, task + " did not start")
            // The three record at once, into one session variable: their
            // printed lines tell.
            for (const call of ["tools.tod.setLeap(60700, 60)", "tools.tod.syncFront()", "tools.tod.slew(7)"])
                tryVerify(() => TestHelper.sessionLogRows(session).some(row => row.text === "standin: " + call), 20000,
                          call + " did not run")
        }

        function test_activationDropsEveryEdit() {
            const session = tarnSession({})
            const tool = make(session, true)
            typeInto(child(tool, "hourField"), "5")
            typeInto(child(tool, "leapMJDTextfield"), "60700")
            typeInto(child(tool, "epochTextfield"), "123")
            tool.activeTool = false
            // Leaving keeps them; coming back drops them.
            compare(child(tool, "epochTextfield").text, "123")
            tool.activeTool = true
            compare(child(tool, "hourField").text, "")
            verify(child(tool, "usePCtime").checked)
            compare(child(tool, "leapMJDTextfield").text, "60690")
            verify(!child(tool, "leapTask").inputModified)
            compare(child(tool, "epochTextfield").text, "")
        }
    }
}
