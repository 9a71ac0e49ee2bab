import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The power-management page: which rows a device's parameters give, the
// status names, the heater boost and its limit, what its fields accept,
// and what "Apply" writes on the simulated chip-scale clock (the pack's
// "HeatPLimit", "UlpAsleep" and "UlpAwake" as its requests, the pack's
// "tools.power" module as recorded in the session variable "standin.calls").
Item {
    id: root

    width: 900
    height: 900

    Rectangle {
        id: stage

        anchors.fill: parent
        color: Universal.background
        Universal.theme: Universal.Light
    }

    TestCase {
        id: testCase

        name: "NimbPower"
        when: windowShown

        // A test page's session whose telemetry each test makes, and the
        // simulated clock with its limit, sleep and wake times as canned
        // replies.
        property var plain: null
        property var clock: null

        Component {
            id: toolComponent
            NimbPowerTool {
                anchors.fill: parent
            }
        }

        function initTestCase() {
            plain = TestHelper.addSession("Power", "TestTabPlain.qml")
            verify(plain, TestHelper.lastError)
            clock = TestHelper.simulatorSession("nimb", ["--set", "answer.HL?=HL=120", "--set", "answer.US?=US=1800",
                                                         "--set", "answer.UW?=UW=60", "--set", "answer.HL50=HL=50",
                                                         "--set", "answer.UW90=UW=90"])
            verify(clock, TestHelper.lastError)
            // Where the task names are written, so that their starts show.
            clock.log.verbosity = 4
            tryCompare(clock.device, "isConnected", true, 20000)
            tryVerify(() => clock.telemetry && TestHelper.parameter(clock.telemetry, "HeatPLimit") !== null
                      && TestHelper.parameter(clock.telemetry, "HeatPLimit").currentValue === 120
                      && TestHelper.parameter(clock.telemetry, "UlpAwake") !== null
                      && TestHelper.parameter(clock.telemetry, "UlpAwake").currentValue === 60, 20000, "no telemetry")
        }

        function cleanupTestCase() {
            const address = clock.device.address
            clock.autoReconnect = false
            clock.close()
            TestHelper.stopSimulator(address)
            TestHelper.finishIncubation()
        }

        function init() {
            for (const name of ["standin.calls", "standin.fail", "standin.delayMs"])
                TestHelper.setSessionVar(clock, name, null)
        }

        function makeTool(session) {
            const tool = createTemporaryObject(toolComponent, stage, {"session": session, "activeTool": true})
            verify(tool, "the page was not created")
            // The chart too, so that none is half made when the page goes.
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
            return tool
        }

        function part(tool, name) {
            const item = findChild(tool, name)
            verify(item, "no " + name)
            return item
        }

        // The label or unit text of the settings grid that reads so.
        function gridText(tool, text) {
            const grid = part(tool, "settingsGrid")
            for (let i = 0; i < grid.children.length; ++i) {
                if (grid.children[i].text === text)
                    return grid.children[i]
            }
            fail("no text " + text)
        }

        function calls(session) {
            const text = TestHelper.sessionVar(session, "standin.calls")
            return text ? text.split("\n") : []
        }

        function logTexts(session) {
            return TestHelper.sessionLogRows(session).map(row => row.text)
        }

        function requestBodies() {
            return TestHelper.simulatorRequests(clock.device.address).map(request => request.body)
        }

        // A telemetry with these parameters on the test page's session, in
        // this order: [name, value] pairs; of a Nimb unless named.
        function telemetry(parameters, type) {
            const made = TestHelper.addTelemetry(plain, {"type": type || "nimb"})
            verify(made, TestHelper.lastError)
            for (const [name, value] of parameters) {
                const parameter = TestHelper.addParameter(made, {"name": name, "type": "number", "value": value})
                verify(parameter, TestHelper.lastError)
            }
            return made
        }

        // Types as the user does, into a field that has the focus.
        function type(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (const c of text)
                keyClick(c)
            compare(field.text, text)
        }

        function waitReady(tool) {
            tryVerify(() => tool.ready, 20000, "the apply did not end")
        }

        function test_statusNames_data() {
            return [
                {tag: "locked", code: 0, text: "Physics Locked (0)"},
                {tag: "sleeping", code: 9, text: "Sleeping (9)"},
                {tag: "manual", code: 15, text: "Manual Operation (15)"},
                {tag: "ten", code: 10, text: "Acquiring Lock (10)"},
                {tag: "unnamed", code: 99, text: "Acquiring Lock (99)"}
            ]
        }

        function test_statusNames(data) {
            telemetry([["Status", data.code]])
            const tool = makeTool(plain)
            compare(part(tool, "statusText").text, data.text)
            compare(part(tool, "statusText").opacity, 1)
        }

        function test_rows_data() {
            return [
                {tag: "no telemetry", parameters: null, ulp: false, boost: false},
                {tag: "nothing reported", parameters: [["Status", 0]], ulp: false, boost: false},
                {tag: "sleep alone", parameters: [["UlpAsleep", 1800]], ulp: true, sleep: "1800", wake: "0",
                 boost: false},
                {tag: "sleep and wake", parameters: [["UlpAsleep", 3600], ["UlpAwake", 20]], ulp: true, sleep: "3600",
                 wake: "20", boost: false},
                {tag: "wake alone", parameters: [["UlpAwake", 20]], ulp: false, boost: false},
                {tag: "limit 50", parameters: [["HeatPLimit", 50]], ulp: false, boost: true, limit: "50",
                 boostOn: false},
                {tag: "limit 51", parameters: [["HeatPLimit", 51]], ulp: false, boost: true, limit: "51",
                 boostOn: true},
                {tag: "ulp mode on", parameters: [["UlpAsleep", 1800], ["Mode", 0x21]], ulp: true, sleep: "1800",
                 ulpOn: true, boost: false},
                {tag: "ulp mode off", parameters: [["UlpAsleep", 1800], ["Mode", 0x1f]], ulp: true, sleep: "1800",
                 ulpOn: false, boost: false}
            ]
        }

        function test_rows(data) {
            if (data.parameters === null)
                TestHelper.deleteTelemetry(plain)
            else
                telemetry(data.parameters)
            const tool = makeTool(plain)
            compare(tool.ulpSupported, data.ulp)
            compare(tool.boostSupported, data.boost)
            for (const name of ["ulpEnabledCheckbox", "ulpAsleepField", "ulpAwakeField"])
                compare(part(tool, name).visible, data.ulp, name)
            for (const text of ["Ultra-Low Power Mode:", "Sleep Time:", "Wake Time:"])
                compare(gridText(tool, text).visible, data.ulp, text)
            for (const name of ["boostEnabledCheckbox", "heatPLimitField"])
                compare(part(tool, name).visible, data.boost, name)
            for (const text of ["Heater Boost:", "Heater Power Limit:", "mW"])
                compare(gridText(tool, text).visible, data.boost, text)
            // Always there.
            for (const text of ["Status:", "Heater Power Consumption:"])
                compare(gridText(tool, text).visible, true, text)
            compare(part(tool, "applyButton").visible, true)
            if (data.sleep !== undefined)
                compare(part(tool, "ulpAsleepField").text, data.sleep)
            if (data.wake !== undefined)
                compare(part(tool, "ulpAwakeField").text, data.wake)
            if (data.ulpOn !== undefined)
                compare(part(tool, "ulpEnabledCheckbox").checked, data.ulpOn)
            if (data.limit !== undefined) {
                compare(part(tool, "heatPLimitField").text, data.limit)
                compare(part(tool, "boostEnabledCheckbox").checked, data.boostOn)
                // The limit can be typed only with boost on.
                compare(part(tool, "heatPLimitField").enabled, data.boostOn)
            }
            // No status: transparent, in its place.
            const hasStatus = data.parameters !== null && data.parameters.some(pair => pair[0] === "Status")
            compare(part(tool, "statusText").opacity, hasStatus ? 1 : 0)
            compare(part(tool, "heatPText").text, "")
            compare(tool.inputModified, false)
            compare(part(tool, "applyButton").enabled, false)
            compare(part(tool, "discardButton").enabled, false)
        }

        function test_validators_data() {
            return [
                {tag: "sleep zero", field: "ulpAsleepField", text: "0", valid: true},
                {tag: "sleep highest", field: "ulpAsleepField", text: "65535", valid: true},
                {tag: "sleep too large", field: "ulpAsleepField", text: "65536", valid: false},
                {tag: "sleep fraction", field: "ulpAsleepField", text: "10.5", valid: false},
                {tag: "sleep letters", field: "ulpAsleepField", text: "abc", valid: false},
                {tag: "sleep negative", field: "ulpAsleepField", text: "-1", valid: false},
                {tag: "wake zero", field: "ulpAwakeField", text: "0", valid: true},
                {tag: "wake too large", field: "ulpAwakeField", text: "65536", valid: false},
                {tag: "limit lowest", field: "heatPLimitField", text: "50", valid: true},
                {tag: "limit highest", field: "heatPLimitField", text: "250", valid: true},
                {tag: "limit too small", field: "heatPLimitField", text: "49", valid: false},
                {tag: "limit too large", field: "heatPLimitField", text: "251", valid: false}
            ]
        }

        function test_validators(data) {
            telemetry([["UlpAsleep", 1800], ["UlpAwake", 20], ["HeatPLimit", 100]])
            const tool = makeTool(plain)
            const field = part(tool, data.field)
            field.text = data.text
            field.textEdited()
            compare(field.validInput, data.valid)
            compare(tool.validInput, data.valid)
            compare(part(tool, "applyButton").enabled, data.valid)
            compare(part(field, "warning").visible, !data.valid)
            compare(String(field.color), data.valid ? String(Universal.accent) : "#ff0000")
            // Discard stays available either way.
            compare(part(tool, "discardButton").enabled, true)
        }

        // A limit the field would refuse blocks nothing while it is not edited.
        function test_anUntouchedLimitOutOfRangeBlocksNothing() {
            telemetry([["UlpAsleep", 1800], ["HeatPLimit", 300]])
            const tool = makeTool(plain)
            compare(part(tool, "heatPLimitField").text, "300")
            type(part(tool, "ulpAsleepField"), "2000")
            compare(tool.validInput, true)
            compare(part(tool, "applyButton").enabled, true)
        }

        function test_boostOffAtFiftyModifiesNothing() {
            telemetry([["HeatPLimit", 50]])
            const tool = makeTool(plain)
            const box = part(tool, "boostEnabledCheckbox")
            mouseClick(box)
            compare(box.checked, true)
            compare(part(tool, "heatPLimitField").enabled, true)
            compare(tool.inputModified, false)
            mouseClick(box)
            compare(box.checked, false)
            compare(part(tool, "heatPLimitField").modified, false)
            compare(part(tool, "applyButton").enabled, false)
            compare(part(tool, "discardButton").enabled, false)
        }

        // Boost off puts the lowest limit into the field as if typed; Apply
        // writes it to the device.
        function test_boostOffWritesTheLowestLimit() {
            const tool = makeTool(clock)
            const field = part(tool, "heatPLimitField")
            tryCompare(field, "text", "120", 20000)
            const box = part(tool, "boostEnabledCheckbox")
            compare(box.checked, true)
            const from = logTexts(clock).length
            mouseClick(box)
            compare(box.checked, false)
            compare(field.text, "50")
            compare(field.modified, true)
            compare(field.enabled, false)
            compare(field.font.bold, true)
            compare(part(tool, "discardButton").enabled, true)
            const apply = part(tool, "applyButton")
            compare(apply.enabled, true)
            mouseClick(apply)
            compare(tool.ready, false)
            compare(apply.enabled, false)
            compare(box.enabled, false)
            waitReady(tool)
            tryVerify(() => requestBodies().indexOf("HL50") >= 0, 10000, requestBodies().slice(-10).join(" "))
            compare(logTexts(clock).slice(from).filter(text => text.startsWith("Parameter")), ["ParameterTextField"])
            compare(calls(clock), [])
            // The box stays as the user left it until the next discard, and
            // then follows the limit again.
            const limit = TestHelper.parameter(clock.telemetry, "HeatPLimit")
            tryCompare(limit, "currentValue", 50, 10000)
            verify(TestHelper.setParameterValue(limit, 200), TestHelper.lastError)
            compare(box.checked, false)
            tool.discardInput()
            compare(box.checked, true)
            compare(field.text, "200")
            verify(TestHelper.setParameterValue(limit, 50), TestHelper.lastError)
            compare(box.checked, false)
            verify(TestHelper.setParameterValue(limit, 120), TestHelper.lastError)
        }

        function test_onlyTheEditedWakeTimeIsWritten() {
            const tool = makeTool(clock)
            tryCompare(part(tool, "ulpAwakeField"), "text", "60", 20000)
            const from = logTexts(clock).length
            const requests = requestBodies().length
            type(part(tool, "ulpAwakeField"), "90")
            mouseClick(part(tool, "applyButton"))
            waitReady(tool)
            tryVerify(() => requestBodies().indexOf("UW90", requests) >= 0, 10000,
                      requestBodies().slice(-10).join(" "))
            compare(logTexts(clock).slice(from).filter(text => text.startsWith("Parameter")), ["ParameterTextField"])
            for (const body of requestBodies().slice(requests))
                verify(!/^(HL|US)\d/.test(body), body)
            compare(calls(clock), [])
            compare(part(tool, "ulpAsleepField").modified, false)
        }

        function test_ulpSwitchCallsThePack() {
            const tool = makeTool(clock)
            tryCompare(part(tool, "ulpEnabledCheckbox"), "visible", true, 20000)
            const box = part(tool, "ulpEnabledCheckbox")
            compare(box.checked, false)
            const from = logTexts(clock).length
            mouseClick(box)
            compare(box.modified, true)
            compare(part(tool, "applyButton").enabled, true)
            tool.applyInput()
            waitReady(tool)
            compare(calls(clock), ["tools.power.enableULP(true)"])
            compare(logTexts(clock).slice(from).filter(text => text.startsWith("Parameter")), ["ParameterCheckBox"])
            // The clock's mode has no such bit: the box shows it again.
            compare(box.checked, false)
            compare(box.modified, false)
        }

        // "HeatP" outside factory mode, "HeaterP" in it: the first one the
        // telemetry has feeds the text and the chart.
        function test_heaterPower_data() {
            return [
                {tag: "heatp first", first: "HeatP", second: "HeaterP"},
                {tag: "heaterp first", first: "HeaterP", second: "HeatP"}
            ]
        }

        function test_heaterPower(data) {
            const made = TestHelper.addTelemetry(plain, {"type": "nimb"})
            const points = []
            for (let i = 0; i < 50; ++i)
                points.push([i * 1000, 0.5 + i / 100])
            const values = {}
            values[data.first] = 0.91
            values[data.second] = 0.37
            const series = {}
            for (const name of [data.first, data.second]) {
                const parameter = TestHelper.addParameter(made, {"name": name, "type": "number", "value": values[name]})
                series[name] = TestHelper.addParameterSeries(parameter, points)
                verify(series[name], TestHelper.lastError)
            }
            const tool = makeTool(plain)
            compare(part(tool, "heatPText").text, TestHelper.parameter(made, data.first).valueFormatted)
            verify(part(tool, "heatPText").text.indexOf("0.91") >= 0, part(tool, "heatPText").text)
            const loader = part(tool, "heatPChart")
            tryCompare(loader, "status", Loader.Ready, 20000)
            compare(loader.item.title, data.first)
            compare(loader.item.series, series[data.first])
            compare(loader.item.closable, false)
            compare(loader.item.showValue, true)
        }

        function test_noChartSeriesWithoutHeaterPower() {
            telemetry([["Status", 0]])
            const loader = part(makeTool(plain), "heatPChart")
            tryCompare(loader, "status", Loader.Ready, 20000)
            compare(loader.item.series, null)
            compare(loader.item.title, "")
        }

        function test_returningToThePageDropsInput() {
            telemetry([["UlpAsleep", 1800], ["HeatPLimit", 120]])
            const tool = makeTool(plain)
            type(part(tool, "ulpAsleepField"), "2400")
            mouseClick(part(tool, "boostEnabledCheckbox"))
            compare(part(tool, "heatPLimitField").text, "50")
            tool.activeTool = false
            compare(part(tool, "ulpAsleepField").text, "2400")
            tool.activeTool = true
            compare(part(tool, "ulpAsleepField").text, "1800")
            compare(part(tool, "heatPLimitField").text, "120")
            compare(part(tool, "boostEnabledCheckbox").checked, true)
            compare(tool.inputModified, false)
        }

        function test_discardButton() {
            telemetry([["UlpAsleep", 1800], ["UlpAwake", 20], ["Mode", 0]])
            const tool = makeTool(plain)
            type(part(tool, "ulpAwakeField"), "65536")
            mouseClick(part(tool, "ulpEnabledCheckbox"))
            compare(part(tool, "applyButton").enabled, false)
            mouseClick(part(tool, "discardButton"))
            compare(part(tool, "ulpAwakeField").text, "20")
            compare(part(tool, "ulpEnabledCheckbox").checked, false)
            compare(tool.inputModified, false)
        }

        function expectErrorLine(session, text) {
            tryVerify(() => TestHelper.sessionLogRows(session).some(row => row.error && row.text.indexOf(text) >= 0),
                      10000, "no error line with " + text)
        }

        // Without a device port, of a type that no pack serves ("nimbb"):
        // both writes fail as error lines of the session log, and the
        // editors show the device values again.
        function test_failedWritesAreErrorLines() {
            TestHelper.expectWarnings(/Log: /)
            telemetry([["UlpAsleep", 1800], ["Mode", 0]], "nimbb")
            const tool = makeTool(plain)
            type(part(tool, "ulpAsleepField"), "2000")
            mouseClick(part(tool, "ulpEnabledCheckbox"))
            tool.applyInput()
            waitReady(tool)
            expectErrorLine(plain, "No port available")
            expectErrorLine(plain, "Module not found: tools.power")
            compare(part(tool, "ulpAsleepField").text, "1800")
            compare(part(tool, "ulpEnabledCheckbox").checked, false)
            compare(tool.inputModified, false)
        }

        function test_disabledWhileTheDeviceIsBlocked() {
            const scripted = TestHelper.scriptedSession({})
            verify(scripted, TestHelper.lastError)
            tryCompare(scripted.device, "isConnected", true, 20000)
            const tool = makeTool(scripted)
            compare(tool.enabled, true)
            verify(TestHelper.startScriptedOperation(scripted, "scripted upload", true, [0.5], true),
                   TestHelper.lastError)
            tryCompare(scripted.device, "blocked", true, 10000)
            compare(tool.enabled, false)
            compare(part(tool, "heatPChart").enabled, false)
            compare(part(tool, "discardButton").enabled, false)
            TestHelper.releaseScript()
            tryCompare(scripted.device, "blocked", false, 10000)
            compare(tool.enabled, true)
            scripted.autoReconnect = false
            scripted.close()
        }

        function keepPicture(name) {
            const folder = TestHelper.artifactsFolder
            verify(folder !== "", "no artifacts folder (OSC_TEST_ARTIFACTS)")
            waitForRendering(stage)
            grabImage(stage).save(folder + "/" + name + ".png")
        }

        // The whole page of a variant with every row, as laid out.
        function test_layout() {
            const made = telemetry([["Status", 0], ["UlpAsleep", 1800], ["UlpAwake", 20], ["Mode", 0x20],
                                    ["HeatPLimit", 120]])
            const points = []
            for (let i = 0; i < 200; ++i)
                points.push([i * 1000, 0.8 + 0.1 * Math.sin(i / 15)])
            const heat = TestHelper.addParameter(made, {"name": "HeatP", "type": "number", "value": 0.82})
            verify(TestHelper.addParameterSeries(heat, points), TestHelper.lastError)
            const tool = makeTool(plain)
            const loader = part(tool, "heatPChart")
            tryCompare(loader, "status", Loader.Ready, 20000)
            const grid = part(tool, "settingsGrid")
            const field = part(tool, "ulpAsleepField")
            compare(field.width, Theme.em(8))
            // The grid keeps its natural width at the column's left.
            compare(grid.width, grid.implicitWidth)
            compare(grid.x, loader.x)
            compare(loader.height, Theme.em(14))
            verify(loader.y >= grid.y + grid.height + Theme.em(1))
            compare(part(tool, "applyButton").mapToItem(grid, part(tool, "applyButton").width, 0).x, grid.width)
            keepPicture("power-page")
        }
    }
}
