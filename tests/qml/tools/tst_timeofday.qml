import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// The time-of-day tool: the prediction of the device clock between its
// updates, the rounding of the two seconds fields, the refresh timer, the
// seconds input and its "Use PC Time" rules, and the calls it makes into the
// device test pack's stand-in module "tools.tod" (recorded in the session
// variable "standin.calls") on the nimb simulator, in both of its modes.
Item {
    id: root

    width: 1000
    height: 700

    Item {
        id: stage

        anchors.fill: parent
    }

    Component {
        id: toolComponent

        TimeOfDayTool {
            anchors.fill: parent
        }
    }

    TestCase {
        id: testCase

        name: "TimeOfDayTool"
        when: windowShown

        // A session of its own with a telemetry whose "TOD" the test sets.
        property var page: null
        property var pageClock: null

        function initTestCase() {
            page = TestHelper.addSession("Clock", "TestTabPlain.qml")
            verify(page, TestHelper.lastError)
            const telemetry = TestHelper.addTelemetry(page, {type: "nimb"})
            verify(telemetry, TestHelper.lastError)
            pageClock = TestHelper.addParameter(telemetry, {name: "TOD", type: "number", value: 0})
            verify(pageClock, TestHelper.lastError)
        }

        function make(session, active) {
            const tool = createTemporaryObject(toolComponent, stage, {"session": session, "activeTool": active})
            verify(tool, "the tool was not created")
            return tool
        }

        function child(tool, name) {
            const item = findChild(tool, name)
            verify(item, "no " + name)
            return item
        }

        function stepButtons(tool) {
            return ["applyButton", "hourDown", "hourUp", "secondDown", "secondUp"].map(name => child(tool, name))
        }

        function setClock(value) {
            verify(TestHelper.setParameterValue(pageClock, value), TestHelper.lastError)
        }

        // ---- the prediction and the seconds fields ----

        function test_predictionFromTheLastUpdate_data() {
            // Margins of 200 ms keep the half-up boundaries away from the
            // time the test itself takes.
            return [
                {tag: "0.3 s", elapsedMs: 300, step: 0},
                {tag: "0.7 s", elapsedMs: 700, step: 1},
                {tag: "1.3 s", elapsedMs: 1300, step: 1},
                {tag: "100.3 s", elapsedMs: 100300, step: 100},
                {tag: "100.7 s", elapsedMs: 100700, step: 0},
                {tag: "an hour", elapsedMs: 3600000, step: 0},
                {tag: "negative", elapsedMs: -2000, step: 0},
                {tag: "just negative", elapsedMs: -800, step: 0}
            ]
        }

        function test_predictionFromTheLastUpdate(data) {
            const value = 1700000000
            setClock(value)
            const tool = make(page, false)
            const deviceTime = child(tool, "deviceTime")
            compare(deviceTime.text, String(value), "the value as it was received")
            tool.todUpdateTimestamp = Date.now() - data.elapsedMs
            tool.refreshTimePC()
            compare(deviceTime.text, String(value + data.step))
        }

        function test_aNewClockValueShowsAtOnce() {
            setClock(1000)
            const tool = make(page, false)
            // An old update far outside the window: the new value resets it.
            tool.todUpdateTimestamp = Date.now() - 50000
            setClock(2000)
            verify(Math.abs(tool.todUpdateTimestamp - Date.now()) < 5000, "the update time was not taken")
            compare(child(tool, "deviceTime").text, "2000")
        }

        function test_roundingOfTheSecondsFields_data() {
            const n = 1765720000
            return [
                {tag: "500 ms", ms: 500, pc: n + 1, device: n},
                {tag: "499 ms", ms: 499, pc: n, device: n},
                {tag: "999 ms", ms: 999, pc: n + 1, device: n},
                {tag: "0 ms", ms: 0, pc: n, device: n},
                {tag: "the largest", ms: 4294967295000 - n * 1000 + 999, pc: 4294967296, device: 4294967295}
            ]
        }

        function test_roundingOfTheSecondsFields(data) {
            const tool = make(page, false)
            const n = 1765720000
            tool.pcLTZ = new Date(n * 1000 + data.ms)
            compare(child(tool, "secondsField").placeholderText, String(data.pc))
            tool.setTimeDevice(n * 1000 + data.ms)
            compare(child(tool, "deviceTime").text, String(data.device))
        }

        function test_withoutAClockTheDeviceIsAtTheEpoch() {
            const bare = TestHelper.addSession("No clock", "TestTabPlain.qml")
            const telemetry = TestHelper.addTelemetry(bare, {type: "nimb"})
            verify(TestHelper.addParameter(telemetry, {name: "Temp", type: "number", value: 21}), TestHelper.lastError)
            const tool = make(bare, false)
            tool.refreshTimePC()
            compare(child(tool, "deviceTime").text, "0")
            compare(tool.deviceLTZ.getTime(), 0)
        }

        // ---- the refresh timer ----

        function test_theTimerRunsExactlyWhileSelected() {
            const tool = make(page, true)
            const epoch = new Date(0)
            // It runs: a stale time is replaced within a few periods.
            tool.pcLTZ = epoch
            tryVerify(() => tool.pcLTZ.getTime() > 0, 5000, "no refresh while selected")
            // Not selected: nothing moves it.
            tool.activeTool = false
            tool.pcLTZ = epoch
            wait(800)
            compare(tool.pcLTZ.getTime(), 0, "refreshed while not selected")
            // Selected again: refreshed at once, before a period passed.
            tool.activeTool = true
            // The start's trigger is posted: the events of the moment, not
            // a period, bring it.
            wait(0)
            wait(0)
            verify(tool.pcLTZ.getTime() > 0, "not refreshed on selection")
        }

        // ---- the seconds input ----

        function test_typingADigitUnchecksUsePcTimeAndKeepsIt() {
            const tool = make(page, true)
            const field = child(tool, "secondsField")
            const usePC = child(tool, "usePCtime")
            verify(usePC.checked)
            mouseClick(field)
            keyClick(Qt.Key_5)
            verify(!usePC.checked)
            compare(field.text, "5")
            verify(field.font.bold)
        }

        function test_uncheckingFillsAnEmptyFieldAndCheckingEmptiesIt() {
            // Not selected: the placeholder holds still.
            const tool = make(page, false)
            const field = child(tool, "secondsField")
            const usePC = child(tool, "usePCtime")
            mouseClick(usePC)
            verify(!usePC.checked)
            compare(field.text, field.placeholderText)
            verify(field.text !== "")
            mouseClick(usePC)
            verify(usePC.checked)
            compare(field.text, "")
            // A field that holds text keeps it.
            usePC.checked = false
            field.text = "77"
            usePC.checked = true
            compare(field.text, "")
            field.text = "88"
            usePC.checked = false
            compare(field.text, "88")
        }

        function test_escapeChecksAndFocusesApply() {
            const tool = make(page, true)
            const field = child(tool, "secondsField")
            mouseClick(field)
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_2)
            compare(field.text, "12")
            keyClick(Qt.Key_Escape)
            compare(field.text, "")
            verify(child(tool, "usePCtime").checked)
            verify(child(tool, "applyButton").activeFocus)
        }

        function test_returnInAnEmptyFieldDoesNothing() {
            const tool = make(page, true)
            const spy = createTemporaryObject(spyComponent, testCase, {target: child(tool, "todTask"), signalName: "started"})
            mouseClick(child(tool, "secondsField"))
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            wait(50)
            compare(spy.count, 0)
            verify(child(tool, "usePCtime").checked)
        }

        Component {
            id: spyComponent

            SignalSpy {}
        }

        function test_acceptableSeconds_data() {
            // The field reads its text in the C locale whatever the user's.
            return [
                {tag: "zero", text: "0", acceptable: true},
                {tag: "the largest", text: "4294967295", acceptable: true},
                {tag: "one more", text: "4294967296", acceptable: false},
                {tag: "group separators", text: "1,234", acceptable: true},
                {tag: "a decimal point", text: "1.234", acceptable: false},
                {tag: "a decimal comma", text: "1234,5", acceptable: false},
                {tag: "an exponent", text: "1e5", acceptable: false},
                {tag: "negative", text: "-5", acceptable: false}
            ]
        }

        function test_acceptableSeconds(data) {
            const tool = make(page, false)
            const field = child(tool, "secondsField")
            child(tool, "usePCtime").checked = false
            field.text = data.text
            // Text the validator refuses outright is not taken at all.
            if (field.text !== data.text) {
                verify(!data.acceptable, "an acceptable text was refused: " + data.text)
                return
            }
            compare(field.acceptableInput, data.acceptable)
            compare(child(tool, "applyButton").enabled, data.acceptable)
            verify(field.font.bold)
            compare(Qt.colorEqual(field.color, "red"), !data.acceptable, "the colour of " + data.text)
        }

        function test_typedNonDigitsAreNotTaken() {
            const tool = make(page, true)
            const field = child(tool, "secondsField")
            mouseClick(field)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Minus)
            keyClick(Qt.Key_4)
            keyClick(Qt.Key_E)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Plus)
            keyClick(Qt.Key_2)
            compare(field.text, "42")
        }

        function test_anotherToolDiscardsTypedSeconds() {
            const tool = make(page, true)
            const field = child(tool, "secondsField")
            mouseClick(field)
            keyClick(Qt.Key_9)
            keyClick(Qt.Key_9)
            tool.activeTool = false
            compare(field.text, "")
            verify(child(tool, "usePCtime").checked)
            // Typed while not shown (by code) is dropped on the way back too.
            field.text = "123"
            child(tool, "usePCtime").checked = false
            tool.activeTool = true
            compare(field.text, "")
            verify(child(tool, "usePCtime").checked)
        }

        function test_theDeviceSecondsStaySelectedWhileTheyUpdate() {
            setClock(5000)
            const tool = make(page, false)
            const deviceTime = child(tool, "deviceTime")
            deviceTime.forceActiveFocus()
            deviceTime.selectAll()
            verify(deviceTime.reselectOnTextChange)
            setClock(123456)
            compare(deviceTime.text, "123456")
            compare(deviceTime.selectionStart, 0)
            compare(deviceTime.selectionEnd, 6)
            // Escape drops the selection and, with it, the reselection.
            keyClick(Qt.Key_Escape)
            compare(deviceTime.selectionStart, deviceTime.selectionEnd)
            verify(!deviceTime.reselectOnTextChange)
            setClock(7)
            compare(deviceTime.selectionStart, deviceTime.selectionEnd)
        }

        function test_theToolIsDisabledWhileTheDeviceIsBlocked() {
            const scripted = TestHelper.scriptedSession({})
            verify(scripted, TestHelper.lastError)
            tryVerify(() => scripted.device.isConnected, 20000, "the scripted device did not connect")
            const tool = make(scripted, true)
            verify(tool.enabled)
            verify(TestHelper.startScriptedOperation(scripted, "Upload", true, [0.5], true), TestHelper.lastError)
            tryVerify(() => scripted.device.blocked, 10000, "the operation did not block")
            verify(!tool.enabled)
            verify(!child(tool, "secondUp").enabled)
            TestHelper.releaseScript()
            tryVerify(() => tool.enabled, 10000, "still disabled after the operation")
        }

        // ---- the calls ----

        function calls(session) {
            const text = TestHelper.sessionVar(session, "standin.calls")
            return text ? text.split("\n") : []
        }

        function clearCalls(session) {
            for (const name of ["standin.calls", "standin.fail", "standin.delayMs"])
                TestHelper.setSessionVar(session, name, null)
        }

        function waitForCalls(session, count) {
            tryVerify(() => calls(session).length >= count, 20000, "calls: " + JSON.stringify(calls(session)))
            return calls(session)
        }

        function connected(session) {
            verify(session, TestHelper.lastError)
            tryVerify(() => session.device.isConnected, 20000, "the simulator did not connect")
            return session
        }

        function test_applySendsTheComputerSecondsWithTheClockName() {
            const clock = connected(TestHelper.simulatorSession("nimb", ["--serial", "TOD-1"]))
            clearCalls(clock)
            const tool = make(clock, true)
            tryCompare(child(tool, "todTask"), "ready", true)
            // The clock column arrives with the first poll.
            tryVerify(() => child(tool, "deviceTime").text !== "0", 20000, "no device clock")
            const field = child(tool, "secondsField")
            if (TestHelper.artifactsFolder !== "") {
                waitForRendering(tool)
                grabImage(stage).save(TestHelper.artifactsFolder + "/timeofday.png")
            }
            const before = field.placeholderText
            mouseClick(child(tool, "applyButton"))
            const after = field.placeholderText
            const sent = waitForCalls(clock, 1)
            verify(sent[0] === "tools.tod.setTimeOfDay(" + before + ", \"TOD\")"
                   || sent[0] === "tools.tod.setTimeOfDay(" + after + ", \"TOD\")", sent[0])

            // Typed seconds with group separators go without them, by Return.
            tryCompare(child(tool, "applyButton"), "enabled", true, 20000)
            mouseClick(field)
            for (const key of [Qt.Key_1, Qt.Key_Comma, Qt.Key_2, Qt.Key_3, Qt.Key_4])
                keyClick(key)
            compare(field.text, "1,234")
            keyClick(Qt.Key_Return)
            compare(waitForCalls(clock, 2)[1], "tools.tod.setTimeOfDay(1234, \"TOD\")")
        }

        function test_stepsInFactoryModeUseTimeOfDay() {
            const address = TestHelper.startSimulator("nimb", ["--serial", "TOD-F"])
            verify(address !== "", TestHelper.lastError)
            const factory = connected(TestHelper.deviceSession(address, TestHelper.detectHint("nimb"), true))
            clearCalls(factory)
            const tool = make(factory, true)
            tryVerify(() => TestHelper.parameter(factory.telemetry, "TimeOfDay") !== null, 20000, "no TimeOfDay")
            const steps = [["hourDown", -3600], ["hourUp", 3600], ["secondDown", -1], ["secondUp", 1]]
            for (let i = 0; i < steps.length; ++i) {
                const button = child(tool, steps[i][0])
                tryCompare(button, "enabled", true, 20000)
                mouseClick(button)
                compare(waitForCalls(factory, i + 1)[i], "tools.tod.addTimeOfDay(" + steps[i][1] + ", \"TimeOfDay\")")
            }
        }

        function test_everyButtonWaitsForTheRunningCall() {
            const clock = connected(TestHelper.simulatorSession("nimb", ["--serial", "TOD-2"]))
            clearCalls(clock)
            TestHelper.setSessionVar(clock, "standin.delayMs", 1500)
            const tool = make(clock, true)
            const buttons = stepButtons(tool)
            tryVerify(() => buttons.every(button => button.enabled), 20000, "not every button is enabled")
            mouseClick(child(tool, "hourUp"))
            for (const button of buttons)
                verify(!button.enabled, button.objectName + " is enabled while a call runs")
            // A second press meanwhile starts nothing.
            child(tool, "secondUp").clicked()
            tryVerify(() => buttons.every(button => button.enabled), 20000, "the buttons stayed disabled")
            compare(calls(clock), ["tools.tod.addTimeOfDay(3600, \"TOD\")"])
        }

        function test_aPackWithoutTheModuleLogsAnErrorAndFrees() {
            // The session log echoes its error lines into the application log.
            TestHelper.expectWarnings(/Module not found: tools\.tod|Log: (stack traceback:|\s)/)
            const alien = TestHelper.addSession("No pack", "TestTabPlain.qml")
            verify(TestHelper.addTelemetry(alien, {type: "nopack"}), TestHelper.lastError)
            const tool = make(alien, true)
            const buttons = stepButtons(tool)
            tryVerify(() => buttons.every(button => button.enabled), 20000)
            mouseClick(child(tool, "secondDown"))
            tryVerify(() => TestHelper.sessionLogRows(alien).some(row => row.error && row.text.indexOf("Module not found: tools.tod") >= 0),
                      20000, "no error line")
            tryVerify(() => buttons.every(button => button.enabled), 20000, "the buttons stayed disabled")
        }
    }
}
