import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The frequency adjustment page: the lock status of either family, the rows
// a device's parameters give, what the tune field takes, when "Apply" may
// run, and the calls into the pack's "tools.frequency" module on the
// simulated chip-scale clock (recorded in the session variable
// "standin.calls", the task names in its log).
Item {
    id: root

    width: 900
    height: 800

    Rectangle {
        id: stage

        anchors.fill: parent
        color: Universal.background
        Universal.theme: Universal.Light
    }

    TestCase {
        id: testCase

        name: "Frequency"
        when: windowShown

        property var plain: null
        property var clock: null

        Component {
            id: toolComponent
            FrequencyTool {
                anchors.fill: parent
            }
        }

        function initTestCase() {
            plain = TestHelper.addSession("Frequency", "TestTabPlain.qml")
            verify(plain, TestHelper.lastError)
            clock = TestHelper.simulatorSession("nimb", [])
            verify(clock, TestHelper.lastError)
            clock.log.verbosity = 4
            tryCompare(clock.device, "isConnected", true, 20000)
            tryVerify(() => clock.telemetry && TestHelper.parameter(clock.telemetry, "Steer") !== null, 20000,
                      "no telemetry")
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
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
            return tool
        }

        function part(tool, name) {
            const item = findChild(tool, name)
            verify(item, "no " + name)
            return item
        }

        function calls(session) {
            const text = TestHelper.sessionVar(session, "standin.calls")
            return text ? text.split("\n") : []
        }

        function logTexts(session) {
            return TestHelper.sessionLogRows(session).map(row => row.text)
        }

        // A telemetry of the device type with these parameters on the test
        // page's session: {name: value}; numbers and booleans by their type.
        function telemetry(type, parameters) {
            const made = TestHelper.addTelemetry(plain, {"type": type})
            verify(made, TestHelper.lastError)
            for (const name in parameters) {
                const value = parameters[name]
                const parameter = TestHelper.addParameter(made, {
                    "name": name, "type": typeof value === "boolean" ? "boolean" : "number", "value": value})
                verify(parameter, TestHelper.lastError)
            }
            return made
        }

        // Types key by key into the field, which takes what its validator
        // lets through.
        function typeKeys(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (const c of text)
                keyClick(c)
        }

        function setMode(tool, index) {
            const mode = part(tool, "dtuneMode")
            mode.currentIndex = index
            mode.activated(index)
        }

        function waitReady(tool) {
            tryVerify(() => tool.ready, 20000, "the task did not end")
        }

        function test_statusText_data() {
            return [
                {tag: "status 0 beats clock state", parameters: {"Status": 0, "ClockState": 100},
                 text: "Physics Locked"},
                {tag: "sleeping", parameters: {"Status": 9}, text: "Sleeping"},
                {tag: "status 15", parameters: {"Status": 15}, text: "Manual Operation"},
                {tag: "status 10", parameters: {"Status": 10}, text: "Acquiring Lock"},
                {tag: "clock state 100", parameters: {"ClockState": 100}, text: "Manual Operation"},
                {tag: "clock state 99", parameters: {"ClockState": 99}, text: "Acquiring Lock"},
                {tag: "locked", parameters: {"Locked": true, "ClockState": 100}, text: "Physics Locked"},
                {tag: "locked as a number", parameters: {"Locked": 1}, text: "Physics Locked"},
                {tag: "not locked", parameters: {"Locked": false, "ClockState": 120}, text: "Manual Operation"},
                {tag: "defaults", parameters: {}, text: "Acquiring Lock"}
            ]
        }

        function test_statusText(data) {
            telemetry("orle", data.parameters)
            const tool = makeTool(plain)
            compare(tool.statusText, data.text)
            compare(part(tool, "statusText").text, data.text)
        }

        function test_rows_data() {
            return [
                // Names match regardless of case.
                {tag: "nimb, analog on", type: "nimb", parameters: {"STATUS": 0, "ATune": 0.25, "Mode": 0x21,
                 "Steer": 2.5}, digital: false, analog: true, checked: true, analogOpacity: 1,
                 effective: "2500", effectiveOpacity: 1},
                {tag: "nimb, analog off", type: "nimb", parameters: {"Status": 3, "Atune": 0.25, "Mode": 0x20,
                 "Steer": -1.25}, digital: false, analog: true, checked: false, analogOpacity: 0,
                 effective: "-1250", effectiveOpacity: 1},
                {tag: "orle", type: "orle", parameters: {"DigitalTuning": 1234, "AnalogTuning": 500,
                 "AnalogTuningEnabled": true, "EffectiveTuning": 1300}, digital: true, digitalText: "1234",
                 analog: true, checked: true, analogOpacity: 1, effective: "1300", effectiveOpacity: 1},
                {tag: "orle, analog input off", type: "orle", parameters: {"DigitalTuning": 0, "AnalogTuning": 500,
                 "AnalogTuningEnabled": false}, digital: true, digitalText: "0", analog: true, checked: false,
                 analogOpacity: 0, effective: "0", effectiveOpacity: 0},
                {tag: "none of them", type: "tessel3", parameters: {"Temperature": 30}, digital: false,
                 analog: false, effective: "0", effectiveOpacity: 0}
            ]
        }

        function test_rows(data) {
            telemetry(data.type, data.parameters)
            const tool = makeTool(plain)
            compare(tool.digitalTuneSupported, data.digital)
            compare(part(tool, "digitalTuneText").visible, data.digital)
            // The input row's own label shows while the row above is hidden.
            compare(part(tool, "dtuneLabel").opacity, data.digital ? 0 : 1)
            if (data.digitalText)
                compare(part(tool, "digitalTuneText").text, data.digitalText)
            compare(tool.analogTuneSupported, data.analog)
            compare(part(tool, "analogTuneText").visible, data.analog)
            compare(part(tool, "atuneEnabled").visible, data.analog)
            if (data.analog) {
                compare(part(tool, "atuneEnabled").checked, data.checked)
                compare(part(tool, "analogTuneText").opacity, data.analogOpacity)
            }
            compare(part(tool, "effectiveTuneText").text, data.effective)
            compare(part(tool, "effectiveTuneText").opacity, data.effectiveOpacity)
            for (const name of ["dtuneField", "dtuneMode", "latchButton"])
                compare(part(tool, name).visible, true, name)
            // Without an effective tuning the tile has nothing to chart.
            if (!data.digital && !data.analog) {
                const loader = part(tool, "effectiveTuneChart")
                tryCompare(loader, "status", Loader.Ready, 20000)
                compare(loader.item.series, null)
                compare(loader.item.title, "")
            }
        }

        // The analog voltage is the parameter's own text; the proxy's scale
        // to volts is not applied to it.
        function test_analogTuneText() {
            const made = telemetry("orle", {"AnalogTuningEnabled": true})
            const analog = TestHelper.addParameter(made, {"name": "AnalogTuning", "type": "number", "value": 500})
            verify(analog, TestHelper.lastError)
            const tool = makeTool(plain)
            compare(part(tool, "analogTuneText").text, analog.valueFormatted)
            verify(analog.valueFormatted.indexOf("500") >= 0, analog.valueFormatted)
        }

        function test_applyRule_data() {
            return [
                {tag: "relative zero", text: "0", absolute: false, enabled: false, red: false},
                {tag: "absolute zero", text: "0", absolute: true, enabled: true, red: false},
                {tag: "relative step", text: "-1234", absolute: false, enabled: true, red: false},
                {tag: "grouped", text: "1,000", absolute: false, enabled: true, red: false},
                {tag: "grouped zero", text: "0,000", absolute: false, enabled: false, red: false},
                {tag: "largest", text: "2000000000", absolute: true, enabled: true, red: false},
                {tag: "exponent", text: "2e9", absolute: false, enabled: true, red: false},
                {tag: "too large", text: "3e9", absolute: false, enabled: false, red: true},
                {tag: "far too large", text: "1e10", absolute: true, enabled: false, red: true},
                {tag: "lone minus", text: "-", absolute: true, enabled: false, red: true},
                {tag: "exponent without digits", text: "5e", absolute: true, enabled: false, red: true},
                {tag: "empty", text: "", absolute: true, enabled: false, red: false}
            ]
        }

        function test_applyRule(data) {
            const tool = makeTool(plain)
            setMode(tool, data.absolute ? 1 : 0)
            const field = part(tool, "dtuneField")
            typeKeys(field, data.text)
            compare(field.text, data.text)
            compare(part(tool, "dtuneButton").enabled, data.enabled)
            compare(field.font.bold, data.red)
            compare(String(field.color) === "#ff0000", data.red)
        }

        // Keys the validator refuses outright, and the eleventh character,
        // never reach the text.
        function test_refusedKeys_data() {
            return [
                {tag: "letters", keys: "12ab3", text: "123", acceptable: true},
                // "1." reads as 1; no digit may follow.
                {tag: "decimals", keys: "1.5", text: "1.", acceptable: true},
                {tag: "eleventh character", keys: "12345678901", text: "1234567890", acceptable: true},
                {tag: "ten with a sign", keys: "-123456789012", text: "-123456789", acceptable: true}
            ]
        }

        function test_refusedKeys(data) {
            const tool = makeTool(plain)
            const field = part(tool, "dtuneField")
            typeKeys(field, data.keys)
            compare(field.text, data.text)
            compare(field.acceptableInput, data.acceptable)
            compare(part(tool, "dtuneButton").enabled, data.acceptable)
        }

        // The field shows its whole placeholder: at its least width the
        // text was cut to "Enter digital …".
        function test_theEmptyFieldShowsItsWholePlaceholder() {
            const field = part(makeTool(plain), "dtuneField")
            compare(field.text, "")
            const shown = findChild(field, "field")
            verify(shown !== null)
            let placeholder = null
            for (let k = 0; k < shown.children.length; ++k) {
                if (shown.children[k].text === field.placeholderText)
                    placeholder = shown.children[k]
            }
            verify(placeholder !== null, "no placeholder text")
            compare(placeholder.text, "Enter digital tune")
            compare(placeholder.truncated, false)
            verify(field.width >= Theme.em(8))
        }

        function test_escapeEmptiesTheField() {
            const tool = makeTool(plain)
            const field = part(tool, "dtuneField")
            typeKeys(field, "250")
            compare(part(tool, "dtuneButton").enabled, true)
            keyClick(Qt.Key_Escape)
            compare(field.text, "")
            compare(field.activeFocus, false)
            compare(part(tool, "dtuneButton").focus, true)
            compare(part(tool, "dtuneButton").enabled, false)
        }

        function test_callsOfEachControl() {
            const tool = makeTool(clock)
            tryCompare(part(tool, "atuneEnabled"), "visible", true, 20000)
            const field = part(tool, "dtuneField")
            const button = part(tool, "dtuneButton")
            const from = logTexts(clock).length
            // A relative step stays for the next one.
            typeKeys(field, "-1234")
            mouseClick(button)
            compare(tool.ready, false)
            compare(field.enabled, false)
            compare(part(tool, "latchButton").enabled, false)
            waitReady(tool)
            compare(field.text, "-1234")
            // An absolute value is cleared once sent.
            setMode(tool, 1)
            typeKeys(field, "5000")
            mouseClick(button)
            waitReady(tool)
            compare(field.text, "")
            mouseClick(part(tool, "latchButton"))
            waitReady(tool)
            // The clock's mode has bit 0 clear: a click turns the input on,
            // at once.
            const box = part(tool, "atuneEnabled")
            compare(box.checked, false)
            mouseClick(box)
            compare(tool.ready, false)
            waitReady(tool)
            compare(box.checked, false)
            compare(box.modified, false)
            compare(calls(clock), ["tools.frequency.addSteerPP15(-1234)", "tools.frequency.setSteerPP15(5000)",
                                   "tools.frequency.latch()", "tools.frequency.enableAnalogTuning(true)"])
            const started = logTexts(clock).slice(from).filter(text => text.startsWith("tools.frequency.")
                                                                      || text === "ParameterCheckBox")
            compare(started, ["tools.frequency.addSteer", "tools.frequency.setSteer", "tools.frequency.latch",
                              "ParameterCheckBox"])
        }

        function test_absoluteZeroIsSent() {
            const tool = makeTool(clock)
            setMode(tool, 1)
            typeKeys(part(tool, "dtuneField"), "0")
            mouseClick(part(tool, "dtuneButton"))
            waitReady(tool)
            compare(calls(clock), ["tools.frequency.setSteerPP15(0)"])
        }

        function test_groupedTuneIsSentWhole() {
            const tool = makeTool(clock)
            typeKeys(part(tool, "dtuneField"), "1,000")
            mouseClick(part(tool, "dtuneButton"))
            waitReady(tool)
            compare(calls(clock), ["tools.frequency.addSteerPP15(1000)"])
        }

        function test_buttonTooltipFollowsTheMode() {
            const tool = makeTool(plain)
            const button = part(tool, "dtuneButton")
            compare(button.ToolTip.text, "Apply a relative digital tune adjustment")
            setMode(tool, 1)
            compare(button.ToolTip.text, "Apply the absolute digital tune")
        }

        // A box state the device does not have is dropped on reselection;
        // the tune field and the mode stay.
        function test_reselectingResetsTheBoxOnly() {
            telemetry("orle", {"AnalogTuning": 500, "AnalogTuningEnabled": false})
            const tool = makeTool(plain)
            const box = part(tool, "atuneEnabled")
            tool.activeTool = false
            typeKeys(part(tool, "dtuneField"), "77")
            setMode(tool, 1)
            box.checked = true
            tool.activeTool = true
            compare(box.checked, false)
            compare(box.modified, false)
            compare(part(tool, "dtuneField").text, "77")
            compare(part(tool, "dtuneMode").currentIndex, 1)
        }

        function expectErrorLine(session, text) {
            tryVerify(() => TestHelper.sessionLogRows(session).some(row => row.error && row.text.indexOf(text) >= 0),
                      10000, "no error line with " + text)
        }

        function test_failingCallsAreErrorLines_data() {
            return [
                {tag: "failing relative", absolute: false, name: "addSteerPP15", text: "12"},
                {tag: "failing absolute", absolute: true, name: "setSteerPP15", text: ""}
            ]
        }

        function test_failingCallsAreErrorLines(data) {
            TestHelper.expectWarnings(/standin: tools\.frequency\.\w+ failed as asked|Log: /)
            TestHelper.setSessionVar(clock, "standin.fail", data.name)
            const tool = makeTool(clock)
            setMode(tool, data.absolute ? 1 : 0)
            typeKeys(part(tool, "dtuneField"), "12")
            mouseClick(part(tool, "dtuneButton"))
            waitReady(tool)
            expectErrorLine(clock, data.name + " failed as asked")
            compare(part(tool, "dtuneField").text, data.text)
        }

        // A device type that no pack serves ("nimbb"): the error reaches the
        // session log.
        function test_withoutTheModule() {
            TestHelper.expectWarnings(/Module not found: tools\.frequency|Log: /)
            telemetry("nimbb", {"Status": 0})
            const tool = makeTool(plain)
            mouseClick(part(tool, "latchButton"))
            waitReady(tool)
            expectErrorLine(plain, "Module not found: tools.frequency")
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
            compare(part(tool, "latchButton").enabled, false)
            compare(part(tool, "effectiveTuneChart").enabled, false)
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

        function test_chartAndLayout() {
            const made = telemetry("orle", {"Locked": true, "DigitalTuning": 1234, "AnalogTuning": 500,
                                            "AnalogTuningEnabled": true})
            const points = []
            for (let i = 0; i < 200; ++i)
                points.push([i * 1000, 1200 + 40 * Math.sin(i / 15)])
            const effective = TestHelper.addParameter(made, {"name": "EffectiveTuning", "type": "number",
                                                             "value": 1234})
            const series = TestHelper.addParameterSeries(effective, points)
            verify(series, TestHelper.lastError)
            const tool = makeTool(plain)
            const loader = part(tool, "effectiveTuneChart")
            tryCompare(loader, "status", Loader.Ready, 20000)
            compare(loader.item.title, "EffectiveTuning")
            compare(loader.item.series, series)
            compare(loader.item.closable, false)
            compare(loader.height, Theme.em(14))
            const grid = part(tool, "frequencyGrid")
            compare(grid.width, Math.floor(Math.min(stage.width * 0.9, Theme.em(48))))
            compare(loader.width, grid.width)
            verify(loader.y >= grid.y + grid.height + Theme.em(1))
            // Apply and Latch end at the grid's right edge.
            for (const name of ["dtuneButton", "latchButton"]) {
                const button = part(tool, name)
                compare(button.mapToItem(grid, button.width, 0).x, grid.width, name)
                compare(button.width, Theme.em(8), name)
            }
            // At least as wide as Apply, and wide enough for its placeholder.
            const field = part(tool, "dtuneField")
            compare(field.width, Math.max(Theme.em(8), field.placeholderFitWidth))
            keepPicture("frequency-page")
        }
    }
}
