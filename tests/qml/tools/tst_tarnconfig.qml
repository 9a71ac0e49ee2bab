import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The cesium standard's configuration tool: what it shows of telemetries
// made here, and what its groups send to a simulated unit ("tarn", port 1
// at 5 MHz), whose device test pack records each module call in the
// session variable "standin.calls". A scripted device, of a type no pack
// serves, is blocked on demand. The test case itself is invisible: the
// pages live in a visible stage beside it.
Item {
    id: root

    width: 800
    height: 900

    Rectangle {
        id: stage

        anchors.fill: parent
        color: Universal.background
        Universal.theme: Universal.Light
    }

    TestCase {
        id: testCase

        name: "TarnConfigTool"
        when: windowShown

        property var plain: null
        property var unit: null
        property var scripted: null

        readonly property var boxNames: ["port1Combo", "port2Combo", "baudCombo", "dataBitsCombo", "parityCombo",
            "stopBitsCombo"]
        readonly property var groupButtonNames: ["outputsDiscard", "outputsApply", "serialDiscard", "serialApply"]

        Component {
            id: toolComponent
            TarnConfigTool {
                anchors.fill: parent
            }
        }

        function initTestCase() {
            plain = TestHelper.addSession("Tarn", "TestTabPlain.qml")
            verify(plain, TestHelper.lastError)
            unit = TestHelper.simulatorSession("tarn", ["--set", "freq1=5000000"])
            verify(unit, TestHelper.lastError)
            // Where the task names are written, so that their starts show.
            unit.log.verbosity = 4
            tryCompare(unit.device, "isConnected", true, 20000)
            compare(unit.deviceInfo.type, "Tarn")
            tryVerify(() => unit.telemetry && ["Port1Freq", "Port2Freq", "SerialBaud", "SerialBits", "SerialParity",
                                                "SerialStop"].every(name => {
                const parameter = TestHelper.parameter(unit.telemetry, name)
                return parameter !== null && parameter.currentValue !== undefined && parameter.currentValue !== null
            }), 20000, "no telemetry of the unit")
            scripted = TestHelper.scriptedSession({})
            verify(scripted, TestHelper.lastError)
            tryCompare(scripted.device, "isConnected", true, 20000)
        }

        function cleanupTestCase() {
            const address = unit.device.address
            unit.autoReconnect = false
            unit.close()
            TestHelper.stopSimulator(address)
            scripted.autoReconnect = false
            scripted.close()
            TestHelper.finishIncubation()
        }

        function init() {
            for (const name of ["standin.calls", "standin.fail", "standin.delayMs"])
                TestHelper.setSessionVar(unit, name, null)
        }

        function makeTool(session, active) {
            const tool = createTemporaryObject(toolComponent, stage, {"session": session,
                                                                      "activeTool": active === undefined || active})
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

        // A telemetry of the type with these parameters on the test page's
        // session: {name: value}, texts as text parameters.
        function telemetry(parameters) {
            const made = TestHelper.addTelemetry(plain, {"type": "Tarn"})
            verify(made, TestHelper.lastError)
            for (const name in parameters) {
                const value = parameters[name]
                verify(TestHelper.addParameter(made, {"name": name, "type": typeof value === "string" ? "text" : "number",
                                                      "value": value}), TestHelper.lastError)
            }
            return made
        }

        // The user picks the entry of that text.
        function pick(box, text) {
            const index = box.find(text)
            verify(index >= 0, "no entry " + text)
            box.currentIndex = index
            box.activated(index)
            verify(box.modified)
        }

        // The frequency writes the unit got since `from` requests: "1 1.0E+07".
        function frequencyWrites(from) {
            const writes = []
            for (const request of TestHelper.simulatorRequests(unit.device.address).slice(from)) {
                const found = String(request.text).match(/FREQ([12]) ([0-9.E+]+)/)
                if (found)
                    writes.push(found[1] + " " + Number(found[2]))
            }
            return writes
        }

        // ---- what it shows ----

        function test_beforeAnyValue_data() {
            return [{tag: "no telemetry", telemetry: false}, {tag: "a telemetry without them", telemetry: true}]
        }

        function test_beforeAnyValue(data) {
            if (data.telemetry)
                telemetry({"Time": 100})
            else
                TestHelper.deleteTelemetry(plain)
            const tool = makeTool(plain)
            const shown = {"port1Combo": "5", "port2Combo": "5", "baudCombo": "9600", "dataBitsCombo": "8",
                "parityCombo": "None", "stopBitsCombo": "1"}
            for (const name of boxNames) {
                compare(part(tool, name).displayText, shown[name], name)
                compare(part(tool, name).enabled, false, name)
            }
            for (const name of groupButtonNames)
                compare(part(tool, name).enabled, false, name)
            compare(part(tool, "serialSummary").visible, false)
            compare(part(tool, "storeButton").enabled, true)
            compare(part(tool, "storeHint").opacity, 0)
        }

        function test_reported_data() {
            return [
                // The defaults stand in for what has no value yet.
                {tag: "baud only", parameters: {"SerialBaud": 9600}, summary: ":9600,8N1",
                 enabled: ["baudCombo"]},
                {tag: "all serial", parameters: {"SerialBaud": 4800, "SerialBits": 7, "SerialParity": "EVEN",
                 "SerialStop": 2}, summary: ":4800,7E2", shown: {"baudCombo": "4800", "parityCombo": "Even"},
                 enabled: ["baudCombo", "dataBitsCombo", "parityCombo", "stopBitsCombo"]},
                {tag: "ports", parameters: {"Port1Freq": 10000000, "Port2Freq": 5000000}, summary: null,
                 shown: {"port1Combo": "10", "port2Combo": "5"}, enabled: ["port1Combo", "port2Combo"]},
                // A value no entry holds selects none.
                {tag: "port at 1 MHz", parameters: {"Port1Freq": 1000000}, summary: null,
                 shown: {"port1Combo": "", "port2Combo": "5"}, enabled: ["port1Combo"]},
                {tag: "baud 19200", parameters: {"SerialBaud": 19200, "SerialBits": 8, "SerialParity": "ODD",
                 "SerialStop": 1}, summary: ":19200,8O1", shown: {"baudCombo": "", "parityCombo": "Odd"},
                 enabled: ["baudCombo", "dataBitsCombo", "parityCombo", "stopBitsCombo"]}
            ]
        }

        function test_reported(data) {
            telemetry(data.parameters)
            const tool = makeTool(plain)
            const summary = part(tool, "serialSummary")
            compare(summary.visible, data.summary !== null)
            if (data.summary !== null)
                compare(summary.text, plain.device.address + data.summary)
            for (const name in data.shown || {})
                compare(part(tool, name).displayText, data.shown[name], name)
            for (const name of boxNames)
                compare(part(tool, name).enabled, data.enabled.indexOf(name) >= 0, name)
        }

        function test_editMarksAndHint_data() {
            return [
                // The entry already shown still counts as a choice.
                {tag: "outputs", box: "port2Combo", entry: "5", group: "portFreq", buttons: "outputs"},
                {tag: "serial", box: "parityCombo", entry: "Odd", group: "serialTask", buttons: "serial"}
            ]
        }

        function test_editMarksAndHint(data) {
            telemetry({"Port1Freq": 5000000, "Port2Freq": 5000000, "SerialBaud": 9600, "SerialBits": 8,
                       "SerialParity": "NONE", "SerialStop": 1})
            const tool = makeTool(plain)
            const box = part(tool, data.box)
            pick(box, data.entry)
            compare(part(tool, data.group).inputModified, true)
            compare(part(tool, data.buttons + "Discard").enabled, true)
            compare(part(tool, data.buttons + "Apply").enabled, true)
            compare(part(tool, "storeButton").enabled, false)
            compare(part(tool, "storeHint").opacity, 1)
            // The summary shows the device's values, not the choice.
            compare(part(tool, "serialSummary").text, plain.device.address + ":9600,8N1")
            mouseClick(part(tool, data.buttons + "Discard"))
            compare(box.modified, false)
            compare(part(tool, data.buttons + "Apply").enabled, false)
            compare(part(tool, "storeButton").enabled, true)
            compare(part(tool, "storeHint").opacity, 0)
        }

        // A baud rate no entry holds: the serial Apply waits for a pick there.
        function test_serialApplyNeedsEveryBox() {
            telemetry({"SerialBaud": 19200, "SerialBits": 8, "SerialParity": "NONE", "SerialStop": 1})
            const tool = makeTool(plain)
            pick(part(tool, "parityCombo"), "Even")
            compare(part(tool, "serialDiscard").enabled, true)
            compare(part(tool, "serialApply").enabled, false)
            compare(part(tool, "serialTask").applyInput(), false)
            pick(part(tool, "baudCombo"), "4800")
            compare(part(tool, "serialApply").enabled, true)
        }

        function test_activationDropsEdits() {
            telemetry({"Port1Freq": 5000000, "SerialBaud": 9600, "SerialBits": 8, "SerialParity": "NONE",
                       "SerialStop": 1})
            const tool = makeTool(plain, false)
            pick(part(tool, "port1Combo"), "10")
            pick(part(tool, "stopBitsCombo"), "2")
            tool.activeTool = true
            compare(part(tool, "port1Combo").modified, false)
            compare(part(tool, "port1Combo").displayText, "5")
            compare(part(tool, "stopBitsCombo").modified, false)
            compare(part(tool, "stopBitsCombo").displayText, "1")
            compare(part(tool, "storeButton").enabled, true)
            // Leaving keeps them.
            pick(part(tool, "baudCombo"), "300")
            tool.activeTool = false
            compare(part(tool, "baudCombo").modified, true)
            compare(part(tool, "baudCombo").displayText, "300")
        }

        // ---- what it sends ----

        function test_portApply_data() {
            return [
                {tag: "port 2 alone", picks: {"port2Combo": "10"}, starts: ["port2Combo"], writes: ["2 10000000"],
                 shown1: "5"},
                {tag: "both, port 1 first", picks: {"port1Combo": "10", "port2Combo": "10"},
                 starts: ["port1Combo", "port2Combo"], writes: ["1 10000000", "2 10000000"], shown1: "10"}
            ]
        }

        function test_portApply(data) {
            verify(TestHelper.controlSimulator(unit.device.address, {"cmd": "set", "values": {"freq1": 5e6,
                                                                                              "freq2": 5e6}}))
            const tool = makeTool(unit)
            // The unit's values, after any earlier test's.
            const port1 = part(tool, "port1Combo")
            const port2 = part(tool, "port2Combo")
            const refresh = createTemporaryQmlObject("import Oscillarium; ScriptTask {}", testCase)
            refresh.session = unit
            verify(refresh.runScript("refresh", "device:poll('rosc')"))
            tryVerify(() => refresh.ready && port1.displayText === "5" && port2.displayText === "5", 20000)
            // The order of task starts, and whether a box came back while
            // a task of the group was still running.
            const events = []
            let earlyEnable = false
            for (const box of [port1, port2]) {
                const name = box.objectName
                box.readyChanged.connect(() => {
                    if (!box.ready)
                        events.push(name)
                })
                box.enabledChanged.connect(() => {
                    if (box.enabled && !(port1.ready && port2.ready))
                        earlyEnable = true
                })
            }
            const rows = TestHelper.sessionLogRows(unit).length
            const requests = TestHelper.simulatorRequests(unit.device.address).length
            for (const name in data.picks)
                pick(part(tool, name), data.picks[name])
            mouseClick(part(tool, "outputsApply"))
            compare(events, data.starts)
            compare(port1.enabled, false)
            compare(port2.enabled, false)
            compare(part(tool, "outputsApply").enabled, false)
            compare(part(tool, "outputsDiscard").enabled, false)
            compare(part(tool, "storeButton").enabled, false)
            tryVerify(() => port1.ready && port2.ready, 20000, "the port tasks did not end")
            compare(earlyEnable, false)
            const started = TestHelper.sessionLogRows(unit).slice(rows).filter(row => row.text === "ParameterComboBox")
            compare(started.length, data.starts.length)
            // Each port's task runs on its own thread: the unit may see
            // the two writes in either order.
            compare(frequencyWrites(requests).sort(), data.writes)
            // Rebound, following the unit's read-back values.
            compare(port1.modified, false)
            compare(port2.modified, false)
            tryCompare(port1, "displayText", data.shown1)
            tryCompare(port2, "displayText", "10")
            compare(part(tool, "storeButton").enabled, true)
        }

        // The unit's line runs at 57600 baud, which no entry holds: nothing
        // goes out until the user picks a rate, and then all four go.
        function test_serialApplySendsAllFour() {
            const tool = makeTool(unit)
            const group = part(tool, "serialTask")
            compare(part(tool, "baudCombo").displayText, "")
            compare(part(tool, "baudCombo").enabled, true)
            compare(part(tool, "parityCombo").displayText, "None")
            compare(part(tool, "serialSummary").text, unit.device.address + ":57600,8N1")
            pick(part(tool, "parityCombo"), "None")
            compare(part(tool, "serialApply").enabled, false)
            compare(part(tool, "serialDiscard").enabled, true)
            // Held, so that the running task can be looked at.
            TestHelper.setSessionVar(unit, "standin.delayMs", 1000)
            pick(part(tool, "baudCombo"), "9600")
            compare(part(tool, "storeButton").enabled, false)
            compare(part(tool, "storeHint").opacity, 1)
            mouseClick(part(tool, "serialApply"))
            compare(group.ready, false)
            for (const name of ["baudCombo", "dataBitsCombo", "parityCombo", "stopBitsCombo", "serialApply",
                                "serialDiscard", "storeButton"])
                compare(part(tool, name).enabled, false, name)
            // The outputs do not wait for it.
            compare(part(tool, "port1Combo").enabled, true)
            // Refused while it runs: the edit and its mark stay.
            compare(group.applyInput(), false)
            compare(part(tool, "parityCombo").modified, true)
            tryCompare(group, "ready", true, 20000)
            compare(calls(unit), ["tools.config.setSerial(9600, 8, \"NONE\", 1)"])
            compare(part(tool, "parityCombo").modified, false)
            compare(part(tool, "baudCombo").enabled, true)
            compare(part(tool, "storeButton").enabled, true)
            compare(part(tool, "storeHint").opacity, 0)
        }

        function test_failedTaskRebinds() {
            ignoreWarning(/standin: tools\.config\.setSerial failed as asked/)
            TestHelper.expectWarnings(/Log: (stack traceback:|\s)/)
            const tool = makeTool(unit)
            TestHelper.setSessionVar(unit, "standin.fail", "setSerial")
            pick(part(tool, "baudCombo"), "1200")
            pick(part(tool, "dataBitsCombo"), "7")
            pick(part(tool, "stopBitsCombo"), "2")
            mouseClick(part(tool, "serialApply"))
            tryCompare(part(tool, "serialTask"), "ready", true, 20000)
            compare(calls(unit), ["tools.config.setSerial(1200, 7, \"NONE\", 2)"])
            const rows = TestHelper.sessionLogRows(unit)
            verify(rows.some(row => row.error && row.text.indexOf("tools.config.setSerial failed as asked") >= 0),
                   JSON.stringify(rows.slice(-3)))
            compare(part(tool, "baudCombo").displayText, "")
            compare(part(tool, "baudCombo").modified, false)
            compare(part(tool, "stopBitsCombo").displayText, "1")
            for (const name of ["baudCombo", "dataBitsCombo", "parityCombo", "stopBitsCombo", "storeButton"])
                compare(part(tool, name).enabled, true, name)
        }

        function test_store() {
            const tool = makeTool(unit)
            TestHelper.setSessionVar(unit, "standin.delayMs", 1000)
            mouseClick(part(tool, "storeButton"))
            compare(part(tool, "storeButton").enabled, false)
            // Both groups can still be edited and applied meanwhile.
            compare(part(tool, "baudCombo").enabled, true)
            compare(part(tool, "port2Combo").enabled, true)
            pick(part(tool, "baudCombo"), "2400")
            compare(part(tool, "serialApply").enabled, true)
            part(tool, "serialTask").discardInput()
            tryCompare(part(tool, "storeTask"), "ready", true, 20000)
            compare(calls(unit), ["tools.config.storeConfig()"])
            compare(part(tool, "storeButton").enabled, true)
        }

        // ---- a device that cannot take it ----

        function test_blockedDisablesEverything() {
            const tool = makeTool(scripted)
            compare(part(tool, "storeButton").enabled, true)
            verify(TestHelper.startScriptedOperation(scripted, "upload", true, [], true), TestHelper.lastError)
            tryCompare(scripted.device, "blocked", true, 10000)
            compare(tool.enabled, false)
            for (const name of boxNames.concat(groupButtonNames).concat(["storeButton"]))
                compare(part(tool, name).enabled, false, name)
            TestHelper.releaseScript()
            tryCompare(scripted.device, "blocked", false, 10000)
            compare(part(tool, "storeButton").enabled, true)
        }

        function test_noPackForTheType() {
            ignoreWarning(/Module not found: tools\.config/)
            TestHelper.expectWarnings(/Log: (stack traceback:|\s)/)
            const tool = makeTool(scripted)
            mouseClick(part(tool, "storeButton"))
            tryCompare(part(tool, "storeTask"), "ready", true, 20000)
            const rows = TestHelper.sessionLogRows(scripted)
            verify(rows.some(row => row.error && row.text.indexOf("Module not found: tools.config") >= 0),
                   JSON.stringify(rows.slice(-3)))
            compare(part(tool, "storeButton").enabled, true)
        }
    }
}
