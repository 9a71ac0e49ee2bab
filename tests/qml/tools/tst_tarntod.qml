import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest
import "../statusbar/StatusItemTests.js" as Items

// The Tarn time-of-day tool's clock and the setting of the unit's time:
// the prediction between readings of "Time", the device and PC rows, the
// four fields with "Use PC Time", and what reaches the device test pack's
// recording "tools.tod" (session variable "standin.calls"). The refresh
// timer is stopped (the tool is not the active one) and the tests move the
// time stamp of the last reading instead of waiting.
Item {
    id: root

    width: 1000
    height: 800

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

    // The texts the tool's converters give, for expectations.
    DateConverter {
        id: reference
    }

    TestCase {
        id: testCase

        name: "TarnTimeOfDay"
        when: windowShown

        readonly property var tarn: ({
                                         "type": "Tarn",
                                         "app": "metronome"
                                     })
        readonly property double mjd60650: Date.UTC(2024, 11, 6)

        property var sessions: []

        function cleanup() {
            TestHelper.finishIncubation()
            Items.closeAll(TestHelper, sessions)
            sessions = []
        }

        function tarnSession(values) {
            const session = Items.connectedSession(testCase, TestHelper, tarn, values)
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

        // A refresh elapsedMs after the last reading of "Time". The stamp is
        // moved back from now; a refresh that came so late that it fell out
        // of the 100 ms step of elapsedMs is done again.
        function refreshAfter(tool, elapsedMs) {
            const pcTime = child(tool, "pcTime")
            for (let attempt = 0; attempt < 5; ++attempt) {
                const stamp = Date.now() - elapsedMs
                tool.timeUpdateTimestamp = stamp
                tool.refreshTimePC()
                if (Math.floor((pcTime.date.getTime() - stamp) / 100) === Math.floor(elapsedMs / 100))
                    return
            }
            fail("no refresh within 100 ms of " + elapsedMs + " ms")
        }

        // A long UTC text followed by " UTC", once: the locale's format may
        // end in the zone itself.
        function utcText(longText) {
            return longText.replace(/ UTC$/, "") + " UTC"
        }

        // The PC clock as a refresh would have set it, for the fields.
        function setPcTime(tool, ms) {
            child(tool, "pcTime").date = new Date(ms)
        }

        // ---- the clock ----

        function test_deviceTimeBetweenReadings_data() {
            const day = mjd60650
            return [
                {tag: "10.4 s", time: 43200, mjd: 60650, elapsedMs: 10400, clock: "12:00:10", day: 60650,
                 at: day + 43210000},
                {tag: "10.5 s", time: 43200, mjd: 60650, elapsedMs: 10500, clock: "12:00:11", day: 60650,
                 at: day + 43211000},
                {tag: "200.4 s", time: 43200, mjd: 60650, elapsedMs: 200400, clock: "12:03:20", day: 60650,
                 at: day + 43400000},
                {tag: "200.5 s: the last reading", time: 43200, mjd: 60650, elapsedMs: 200500, clock: "12:00:00",
                 day: 60650, at: day + 43200000},
                {tag: "past midnight", time: 86390, mjd: 60650, elapsedMs: 15000, clock: "00:00:05", day: 60651,
                 at: day + 86405000},
                {tag: "a leap second reported", time: 86400, mjd: 60650, elapsedMs: 0, clock: "00:00:00",
                 day: 60651, at: day + 86400000},
                {tag: "PC clock set back", time: 43200, mjd: 60650, elapsedMs: -60000, clock: "12:00:00",
                 day: 60650, at: day + 43200000}
            ]
        }

        function test_deviceTimeBetweenReadings(data) {
            const session = tarnSession({"Time": 0, "MJD": 0})
            const tool = make(session)
            Items.report(testCase, TestHelper, session, "Time", data.time)
            Items.report(testCase, TestHelper, session, "MJD", data.mjd)
            refreshAfter(tool, data.elapsedMs)
            compare(child(tool, "deviceTimeText").text, data.clock)
            compare(child(tool, "deviceMjdText").text, String(data.day))
            reference.date = new Date(data.at)
            const dateText = child(tool, "deviceDateText").text
            compare(dateText, utcText(reference.utcString))
            verify(dateText.indexOf(String(new Date(data.at).getUTCFullYear())) >= 0, dateText)
            for (const name of ["deviceTimeText", "deviceMjdText", "deviceDateText"])
                compare(child(tool, name).opacity, 1, name)
        }

        function test_aNewReadingRestartsThePrediction() {
            const session = tarnSession({"Time": 43200, "MJD": 60650})
            const tool = make(session)
            tool.timeUpdateTimestamp = Date.now() - 50000
            Items.report(testCase, TestHelper, session, "Time", 50000)
            verify(Math.abs(tool.timeUpdateTimestamp - Date.now()) < 5000, "the reading's time was not taken")
            compare(child(tool, "deviceTimeText").text, "13:53:20")
        }

        function test_withoutValuesTheDeviceTextsKeepTheirSpace() {
            const session = tarnSession({"Temp": 21})
            const tool = make(session)
            waitForRendering(tool)
            for (const name of ["deviceTimeText", "deviceMjdText", "deviceDateText"]) {
                const text = child(tool, name)
                compare(text.opacity, 0, name)
                verify(text.visible && text.width > 0 && text.height > 0, name + " gave up its space")
            }
            const pcTime = child(tool, "pcTime")
            compare(child(tool, "pcTimeText").text, utcText(pcTime.utcString))
            compare(child(tool, "pcTimeText").opacity, 1)
            verify(!child(tool, "applyTimeButton").enabled, "Apply without a device time")

            // Only the time: the date stays hidden with the MJD.
            Items.addValue(testCase, TestHelper, session.telemetry, "Time", 3600)
            compare(child(tool, "deviceTimeText").opacity, 1)
            compare(child(tool, "deviceMjdText").opacity, 0)
            compare(child(tool, "deviceDateText").opacity, 0)
            verify(!child(tool, "applyTimeButton").enabled)
            Items.addValue(testCase, TestHelper, session.telemetry, "MJD", 60650)
            compare(child(tool, "deviceDateText").opacity, 1)
            verify(child(tool, "applyTimeButton").enabled)

            // A new telemetry that has reported neither.
            TestHelper.deleteTelemetry(session)
            verify(TestHelper.addTelemetry(session, tarn), TestHelper.lastError)
            for (const name of ["deviceTimeText", "deviceMjdText", "deviceDateText"])
                compare(child(tool, name).opacity, 0, name)
            verify(!child(tool, "applyTimeButton").enabled)
        }

        function test_pcRowInEitherZone() {
            const tool = make(tarnSession({}))
            setPcTime(tool, mjd60650 + 32703000)
            const pcTime = child(tool, "pcTime")
            const text = child(tool, "pcTimeText")
            compare(text.text, utcText(pcTime.utcString))
            const zones = child(tool, "pcTimezone")
            compare(zones.currentText, "UTC")
            zones.currentIndex = 1
            compare(text.text, pcTime.ltzString + " Local Time")
            zones.currentIndex = 0
            compare(text.text, utcText(pcTime.utcString))
        }

        function test_theTimerRunsExactlyWhileSelected() {
            const tool = make(tarnSession({}), false)
            const timer = child(tool, "refreshTimer")
            const pcTime = child(tool, "pcTime")
            verify(!timer.running)
            pcTime.date = new Date(0)
            tool.activeTool = true
            verify(timer.running)
            tryVerify(() => pcTime.date.getTime() > 0, 5000, "no refresh on selection")
            tool.activeTool = false
            verify(!timer.running)
        }

        function test_theToolIsDisabledWhileTheDeviceIsBlocked() {
            const scripted = TestHelper.scriptedSession({})
            verify(scripted, TestHelper.lastError)
            sessions.push(scripted)
            tryVerify(() => scripted.device.isConnected, 20000, "the scripted device did not connect")
            const tool = make(scripted, true)
            const pcTime = child(tool, "pcTime")
            verify(tool.enabled)
            verify(TestHelper.startScriptedOperation(scripted, "Upload", true, [0.5], true), TestHelper.lastError)
            tryVerify(() => scripted.device.blocked, 10000, "the operation did not block")
            verify(!tool.enabled)
            for (const name of ["refreshButton", "pcTimezone", "hourField", "usePCtime", "epochTextfield",
                                "armFrontButton"])
                verify(!child(tool, name).enabled, name + " is enabled")
            // The clock runs on.
            pcTime.date = new Date(0)
            tryVerify(() => pcTime.date.getTime() > 0, 5000, "the clock stood still while blocked")
            TestHelper.releaseScript()
            tryVerify(() => tool.enabled, 10000, "still disabled after the operation")
        }

        // ---- the tasks ----

        function test_refreshPollsAndWaitsForTheTimeTask() {
            const session = tarnSession({"Time": 43200, "MJD": 60650})
            session.log.verbosity = 4
            const tool = make(session)
            const refresh = child(tool, "refreshButton")
            verify(refresh.enabled)
            mouseClick(refresh)
            verify(!refresh.enabled, "enabled while its poll runs")
            tryVerify(() => TestHelper.sessionLogRows(session).some(row => row.text === "tarn.poll"), 10000,
                      "no task tarn.poll")
            tryVerify(() => refresh.enabled, 20000, "disabled after the poll")

            TestHelper.setSessionVar(session, "standin.delayMs", 1500)
            mouseClick(child(tool, "applyTimeButton"))
            verify(!refresh.enabled, "enabled while the time is set")
            verify(!child(tool, "applyTimeButton").enabled)
            waitForCalls(session, 1)
            tryVerify(() => refresh.enabled, 20000, "disabled after the time was set")
        }

        function test_usePcTimeSendsTheUtcClock() {
            const session = tarnSession({"Time": 43200, "MJD": 60650})
            const tool = make(session)
            setPcTime(tool, mjd60650 + (9 * 3600 + 5 * 60 + 3) * 1000 + 700)
            compare([child(tool, "hourField").placeholderText, child(tool, "minField").placeholderText,
                     child(tool, "secField").placeholderText, child(tool, "mjdField").placeholderText],
                    ["09", "05", "03", "60650"])
            verify(child(tool, "usePCtime").checked)
            mouseClick(child(tool, "applyTimeButton"))
            compare(waitForCalls(session, 1), ["tools.tod.setTimeOfDay(9, 5, 3, 60650)"])
        }

        function test_typingTakesASnapshotThatHolds() {
            const session = tarnSession({"Time": 43200, "MJD": 60650})
            const tool = make(session)
            setPcTime(tool, mjd60650 + (12 * 3600 + 34 * 60 + 56) * 1000)
            const fields = ["hourField", "minField", "secField", "mjdField"].map(name => child(tool, name))
            mouseClick(fields[0])
            keyClick("7")
            verify(!child(tool, "usePCtime").checked)
            compare(fields.map(field => field.text), ["7", "34", "56", "60650"])
            for (const field of fields) {
                verify(field.font.bold, field.objectName)
                verify(Qt.colorEqual(field.color, tool.accentColor), field.objectName)
            }
            // Much later, the snapshot still goes.
            setPcTime(tool, mjd60650 + 86400000 * 3 + 3600000)
            compare(fields.map(field => field.text), ["7", "34", "56", "60650"])
            mouseClick(child(tool, "applyTimeButton"))
            compare(waitForCalls(session, 1), ["tools.tod.setTimeOfDay(7, 34, 56, 60650)"])
        }

        function test_fieldInput_data() {
            // Typed key by key: a key the validator refuses is not taken.
            return [
                {tag: "hour 23", field: "hourField", keys: "23", text: "23", acceptable: true},
                {tag: "hour 24", field: "hourField", keys: "24", text: "24", acceptable: false},
                {tag: "hour 100", field: "hourField", keys: "100", text: "10", acceptable: true},
                {tag: "hour -1", field: "hourField", keys: "-1", text: "1", acceptable: true},
                {tag: "minute 60", field: "minField", keys: "60", text: "60", acceptable: false},
                {tag: "second 05", field: "secField", keys: "05", text: "05", acceptable: true, sent: 5},
                {tag: "MJD 999999", field: "mjdField", keys: "999999", text: "999999", acceptable: true},
                {tag: "MJD seventh digit", field: "mjdField", keys: "1234567", text: "123456", acceptable: true},
                {tag: "MJD grouped", field: "mjdField", keys: "60,650", text: "60,650", acceptable: true, sent: 60650},
                {tag: "MJD decimal point", field: "mjdField", keys: "60.650", text: "60650", acceptable: true,
                 sent: 60650},
                {tag: "MJD minus", field: "mjdField", keys: "-5", text: "5", acceptable: true}
            ]
        }

        function test_fieldInput(data) {
            const session = tarnSession({"Time": 43200, "MJD": 60650})
            const tool = make(session)
            setPcTime(tool, mjd60650 + 3723000)
            const field = child(tool, data.field)
            const apply = child(tool, "applyTimeButton")
            mouseClick(field)
            for (const key of data.keys)
                keyClick(key)
            compare(field.text, data.text)
            compare(field.acceptableInput, data.acceptable)
            verify(field.font.bold)
            compare(Qt.colorEqual(field.color, "red"), !data.acceptable, "red")
            compare(apply.enabled, data.acceptable)
            if (data.sent !== undefined) {
                mouseClick(apply)
                const sent = waitForCalls(session, 1)[0]
                const values = sent.replace(/^tools\.tod\.setTimeOfDay\(|\)$/g, "").split(", ")
                compare(values[["hourField", "minField", "secField", "mjdField"].indexOf(data.field)],
                        String(data.sent), sent)
                return
            }
            // An emptied field disables Apply; its placeholder is not used.
            if (data.acceptable) {
                field.selectAll()
                keyClick(Qt.Key_Delete)
                compare(field.text, "")
                verify(!child(tool, "usePCtime").checked)
                verify(!apply.enabled, "Apply with an empty field")
            }
            // Checking "Use PC Time" clears every field and enables Apply.
            mouseClick(child(tool, "usePCtime"))
            verify(child(tool, "usePCtime").checked)
            compare(field.text, "")
            verify(apply.enabled)
        }

        function test_uncheckingTakesTheSnapshotAndEscapeDropsIt() {
            const session = tarnSession({"Time": 43200, "MJD": 60650})
            const tool = make(session)
            setPcTime(tool, mjd60650 + (8 * 3600 + 7) * 1000)
            const fields = ["hourField", "minField", "secField", "mjdField"].map(name => child(tool, name))
            const usePC = child(tool, "usePCtime")
            mouseClick(usePC)
            verify(!usePC.checked)
            compare(fields.map(field => field.text), ["08", "00", "07", "60650"])
            // Escape in any field: cleared, checked, focus on Apply.
            mouseClick(fields[2])
            keyClick("9")
            keyClick(Qt.Key_Escape)
            compare(fields.map(field => field.text), ["", "", "", ""])
            verify(usePC.checked)
            verify(child(tool, "applyTimeButton").activeFocus, "Apply has no focus")
        }

        function test_theFinishedTaskReturnsToPcTime() {
            const session = tarnSession({"Time": 43200, "MJD": 60650})
            const tool = make(session)
            TestHelper.setSessionVar(session, "standin.delayMs", 1000)
            const fields = ["hourField", "minField", "secField", "mjdField"].map(name => child(tool, name))
            mouseClick(fields[1])
            keyClick("1")
            mouseClick(child(tool, "applyTimeButton"))
            // Still editable while the task runs; lost when it ends.
            mouseClick(fields[0])
            fields[0].selectAll()
            keyClick("5")
            compare(fields[0].text, "5")
            waitForCalls(session, 1)
            tryCompare(child(tool, "timeTask"), "ready", true, 20000)
            compare(fields.map(field => field.text), ["", "", "", ""])
            verify(child(tool, "usePCtime").checked)
        }

        function test_aFailingTaskAlsoReturnsToPcTime() {
            const session = tarnSession({"Time": 43200, "MJD": 60650})
            TestHelper.setSessionVar(session, "standin.fail", "setTimeOfDay")
            ignoreWarning(/standin: tools\.tod\.setTimeOfDay failed as asked/)
            TestHelper.expectWarnings(/Log: (stack traceback:|\s)/)
            const tool = make(session)
            mouseClick(child(tool, "hourField"))
            keyClick("3")
            mouseClick(child(tool, "applyTimeButton"))
            tryVerify(() => TestHelper.sessionLogRows(session).some(row => row.error && row.text.indexOf(
                                                                         "setTimeOfDay failed as asked") >= 0), 20000,
                      "no error line")
            tryCompare(child(tool, "timeTask"), "ready", true, 20000)
            compare(child(tool, "hourField").text, "")
            verify(child(tool, "usePCtime").checked)
        }

        // ---- the front panel clock ----

        function test_frontPanelBoxWritesAtOnce() {
            const scripted = TestHelper.scriptedSession({
                                                            "parameters": [{"name": "DisplayEnabled", "value": false,
                                                                    "readonly": false}]
                                                        })
            verify(scripted, TestHelper.lastError)
            sessions.push(scripted)
            scripted.log.verbosity = 4
            tryCompare(scripted.device, "isConnected", true, 20000)
            const tool = make(scripted)
            const box = child(tool, "frontPanelCheckbox")
            verify(!box.enabled, "enabled before the device reported the display")
            // A value the device had is not reported again: it reports on.
            verify(TestHelper.publishDeviceValues(scripted, {"DisplayEnabled": "true"}), TestHelper.lastError)
            tryCompare(box, "enabled", true, 10000)
            verify(box.checked)
            mouseClick(box)
            verify(!box.enabled, "enabled while its write runs")
            verify(box.font.bold)
            tryVerify(() => TestHelper.scriptCalls().indexOf("set:DisplayEnabled=false") >= 0, 10000,
                      JSON.stringify(TestHelper.scriptCalls()))
            verify(TestHelper.sessionLogRows(scripted).some(row => row.text === "ParameterCheckBox"),
                   "no task named ParameterCheckBox")
            tryCompare(box, "enabled", true, 10000)
            verify(!box.font.bold)
            // It follows the device again.
            verify(TestHelper.publishDeviceValues(scripted, {"DisplayEnabled": "false"}), TestHelper.lastError)
            tryVerify(() => !box.checked, 10000)
        }
    }
}
