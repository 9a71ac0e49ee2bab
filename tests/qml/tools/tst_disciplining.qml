import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The disciplining tool page: what it reads from telemetries made here,
// what its fields accept, and what "Apply", "Discard" and "Sync Now" run on
// the simulated chip-scale clock, whose pack records every tool call in the
// session variable "standin.calls". The test case itself is invisible: the
// pages live in a visible stage beside it.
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

        name: "Disciplining"
        when: windowShown

        // A test page's session whose telemetry each test makes, and the
        // simulated clock (its phase limit and pulse offset answered as
        // canned replies).
        property var plain: null
        property var clock: null

        Component {
            id: toolComponent
            DiscipliningTool {
                anchors.fill: parent
            }
        }

        function initTestCase() {
            plain = TestHelper.addSession("Disciplining", "TestTabPlain.qml")
            verify(plain, TestHelper.lastError)
            clock = TestHelper.simulatorSession("nimb", ["--set", "answer.PL?=PL=100", "--set", "answer.PO?=PO=-40",
                                                         "--set", "answer.PL250=PL=250",
                                                         "--set", "answer.PO-5=PO=-5"])
            verify(clock, TestHelper.lastError)
            // Where the task names are written, so that their starts show.
            clock.log.verbosity = 4
            tryCompare(clock.device, "isConnected", true, 20000)
            tryVerify(() => clock.telemetry && TestHelper.parameter(clock.telemetry, "Mode") !== null
                      && TestHelper.parameter(clock.telemetry, "PhaseLimit") !== null
                      && TestHelper.parameter(clock.telemetry, "PhaseLimit").currentValue === 100, 20000, "no telemetry")
        }

        function cleanupTestCase() {
            const address = clock.device.address
            clock.autoReconnect = false
            clock.close()
            TestHelper.stopSimulator(address)
        }

        function init() {
            for (const name of ["standin.calls", "standin.fail", "standin.delayMs"])
                TestHelper.setSessionVar(clock, name, null)
        }

        function makeTool(session) {
            const tool = createTemporaryObject(toolComponent, stage, {"session": session, "activeTool": true})
            verify(tool, "the page was not created")
            // The charts too, so that none is half made when the page goes.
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

        function test_reading_data() {
            return [
                {tag: "nimb auto sync and disciplining", type: "nimb", parameters: {"Mode": 0x18},
                 autoSync: true, mode: 1},
                {tag: "nimb phase metering and disciplining", type: "nimb", parameters: {"Mode": 0x14},
                 autoSync: false, mode: 2},
                {tag: "nimb width in microseconds", type: "nimb", parameters: {"PpsWidth": 20}, width: "20000"},
                {tag: "orle width in nanoseconds", type: "orle", parameters: {"PpsWidth": 20000}, width: "20000"},
                {tag: "nimb cable delay in picoseconds", type: "nimb", parameters: {"CableDelay": 1500},
                 cable: "1.500"},
                {tag: "nimb holdover", type: "nimb", parameters: {"DiscOK": 2, "Mode": 0x10}, mode: 1,
                 lock: "Outside threshold", icon: "unlocked", lockOpacity: 1},
                {tag: "nimb locked", type: "nimb", parameters: {"DiscOK": 1, "Mode": 0x10}, mode: 1,
                 lock: "Locked to reference", icon: "locked", lockOpacity: 1},
                {tag: "orle disciplining", type: "orle", parameters: {"Disciplining": true, "PhaseMetering": false,
                 "DisciplineLocked": true}, mode: 1, lock: "Locked to reference", icon: "locked", lockOpacity: 1},
                {tag: "orle both on", type: "orle", parameters: {"Disciplining": true, "PhaseMetering": true},
                 mode: 2, lockOpacity: 0},
                {tag: "orle both off", type: "orle", parameters: {"Disciplining": false, "PhaseMetering": false},
                 mode: 0},
                {tag: "welk phase metering", type: "welkb2", parameters: {"Disciplining": false, "PhaseMetering": true},
                 mode: 2},
                // A type no pattern names gets nothing from the typed rows.
                {tag: "other type", type: "tessel3", parameters: {"Disciplining": true, "PpsWidth": 7},
                 mode: 0, width: "20000"},
                {tag: "orle limit, offset, jam syncing", type: "orle", parameters: {"PhaseLimit": 300,
                 "PpsOffset": -70, "JamSyncing": true, "TauPps0": 500, "DisciplineThresholdPps0": 90},
                 limit: "300", offset: "-70", jam: 1, tau: "500", threshold: "90"},
                {tag: "no telemetry", type: null, parameters: {}, mode: 0, width: "20000", autoSync: false,
                 lock: "Outside threshold", icon: "unlocked"}
            ]
        }

        function test_reading(data) {
            if (data.type === null)
                TestHelper.deleteTelemetry(plain)
            else
                telemetry(data.type, data.parameters)
            const tool = makeTool(plain)
            if (data.mode !== undefined)
                compare(tool.disciplineMode, data.mode)
            const box = part(tool, "autoSyncCheckbox")
            compare(box.visible, "Mode" in data.parameters)
            if (data.autoSync !== undefined)
                compare(box.checked, data.autoSync)
            if (data.mode !== undefined)
                compare(part(tool, "disciplineModeCombo").currentIndex, data.mode)
            compare(part(tool, "pulseWidthField").visible, true)
            if (data.width)
                compare(part(tool, "pulseWidthField").text, data.width)
            if (data.cable)
                compare(part(tool, "cableDelayField").text, data.cable)
            compare(part(tool, "phaseLimitField").visible, data.limit !== undefined)
            compare(part(tool, "pulseOffsetField").visible, data.offset !== undefined)
            if (data.limit)
                compare(part(tool, "phaseLimitField").text, data.limit)
            if (data.offset)
                compare(part(tool, "pulseOffsetField").text, data.offset)
            if (data.tau) {
                compare(part(tool, "tau0Field").text, data.tau)
                compare(part(tool, "discOkThresholdField").text, data.threshold)
            }
            compare(tool.jamSyncingSupported, data.jam !== undefined)
            compare(part(tool, "jamSyncingText").visible, data.jam !== undefined)
            if (data.jam !== undefined)
                compare(part(tool, "jamSyncingBar").opacity, data.jam)
            if (data.lock) {
                compare(part(tool, "discLockedText").text, data.lock)
                compare(part(tool, "discLockedIcon").name, data.icon)
            }
            if (data.lockOpacity !== undefined) {
                compare(part(tool, "discLockedIcon").opacity, data.lockOpacity)
                compare(part(tool, "discLockedText").opacity, data.lockOpacity)
            }
            // Nothing typed: nothing to apply or discard.
            compare(tool.inputModified, false)
            compare(part(tool, "applyButton").enabled, false)
            compare(part(tool, "discardButton").enabled, false)
        }

        // The rows follow the telemetry as it changes.
        function test_readingFollowsTheDevice() {
            const made = telemetry("orle", {"JamSyncing": false, "Disciplining": false})
            const tool = makeTool(plain)
            compare(part(tool, "jamSyncingText").opacity, 0)
            compare(part(tool, "jamSyncingText").visible, true)
            const y = part(tool, "pulseWidthField").y
            verify(TestHelper.setParameterValue(TestHelper.parameter(made, "JamSyncing"), true))
            tryCompare(part(tool, "jamSyncingText"), "opacity", 1)
            compare(part(tool, "pulseWidthField").y, y, "the rows below moved")
            compare(part(tool, "discLockedIcon").opacity, 0)
            verify(TestHelper.setParameterValue(TestHelper.parameter(made, "Disciplining"), true))
            tryCompare(tool, "disciplineMode", 1)
            compare(part(tool, "discLockedIcon").opacity, 1)
        }

        // Picking "Enabled" alone shows no lock status: only the device's
        // mode does.
        function test_lockStatusFollowsTheDeviceNotTheCombo() {
            const made = telemetry("orle", {"Disciplining": false, "PhaseMetering": false, "DisciplineLocked": false})
            const tool = makeTool(plain)
            const combo = part(tool, "disciplineModeCombo")
            combo.currentIndex = 1
            combo.activated(1)
            compare(combo.currentText, "Enabled")
            compare(combo.modified, true)
            compare(part(tool, "discLockedIcon").opacity, 0)
            verify(TestHelper.setParameterValue(TestHelper.parameter(made, "Disciplining"), true))
            tryCompare(part(tool, "discLockedIcon"), "opacity", 1)
            compare(part(tool, "discLockedText").text, "Outside threshold")
            compare(part(tool, "discLockedIcon").name, "unlocked")
            // Both on reads as measurement only, and hides it again.
            verify(TestHelper.setParameterValue(TestHelper.parameter(made, "PhaseMetering"), true))
            tryCompare(tool, "disciplineMode", 2)
            compare(part(tool, "discLockedIcon").opacity, 0)
            // The user's pick stays until applied or discarded.
            compare(combo.currentText, "Enabled")
            tool.discardInput()
            compare(combo.currentText, "Measurement Only")
        }

        function test_validators_data() {
            return [
                {tag: "width lowest", field: "pulseWidthField", text: "10", valid: true},
                {tag: "width highest", field: "pulseWidthField", text: "500000000", valid: true},
                {tag: "width too small", field: "pulseWidthField", text: "9", valid: false},
                {tag: "width too large", field: "pulseWidthField", text: "500000001", valid: false},
                {tag: "width fraction", field: "pulseWidthField", text: "100.5", valid: false},
                {tag: "width grouped", field: "pulseWidthField", text: "1.000", valid: false},
                {tag: "width not a number", field: "pulseWidthField", text: "abc", valid: false},
                {tag: "limit lowest", field: "phaseLimitField", text: "1", valid: true},
                {tag: "limit highest", field: "phaseLimitField", text: "1000000", valid: true},
                {tag: "limit zero", field: "phaseLimitField", text: "0", valid: false},
                {tag: "limit too large", field: "phaseLimitField", text: "1000001", valid: false},
                {tag: "offset lowest", field: "pulseOffsetField", text: "-83886070", valid: true},
                {tag: "offset highest", field: "pulseOffsetField", text: "83886070", valid: true},
                {tag: "offset too low", field: "pulseOffsetField", text: "-83886071", valid: false},
                {tag: "offset too high", field: "pulseOffsetField", text: "83886080", valid: false},
                {tag: "tau lowest", field: "tau0Field", text: "1", valid: true},
                {tag: "tau highest", field: "tau0Field", text: "100000", valid: true},
                {tag: "tau too large", field: "tau0Field", text: "100001", valid: false},
                {tag: "tau fraction", field: "tau0Field", text: "10.5", valid: false},
                {tag: "threshold highest", field: "discOkThresholdField", text: "1000000000", valid: true},
                {tag: "threshold too large", field: "discOkThresholdField", text: "1000000001", valid: false},
                {tag: "threshold fraction", field: "discOkThresholdField", text: "5.5", valid: false},
                {tag: "cable three decimals", field: "cableDelayField", text: "12.345", valid: true},
                {tag: "cable four decimals", field: "cableDelayField", text: "12.3456", valid: false},
                {tag: "cable lowest", field: "cableDelayField", text: "-500000000", valid: true},
                {tag: "cable highest", field: "cableDelayField", text: "500000000", valid: true},
                {tag: "cable too large", field: "cableDelayField", text: "500000000.001", valid: false}
            ]
        }

        function test_validators(data) {
            telemetry("orle", {"PhaseLimit": 100, "PpsOffset": 0})
            const tool = makeTool(plain)
            const field = part(tool, data.field)
            field.text = data.text
            field.textEdited()
            compare(field.validInput, data.valid)
            compare(tool.validInput, data.valid)
            compare(part(tool, "applyButton").enabled, data.valid)
            // Discard stays available either way.
            compare(part(tool, "discardButton").enabled, true)
        }

        // A device without time constant or threshold shows 0 there, below
        // their minimum: marked, but untouched fields hold up nothing.
        function test_untouchedInvalidFieldsDoNotBlockApply() {
            telemetry("orle", {"PpsWidth": 20000})
            const tool = makeTool(plain)
            compare(part(tool, "tau0Field").text, "0")
            compare(part(tool, "tau0Field").validInput, false)
            compare(part(tool, "cableDelayField").text, "0.000")
            compare(part(tool, "cableDelayField").validInput, true)
            compare(tool.validInput, true)
            type(part(tool, "pulseWidthField"), "30000")
            compare(part(tool, "applyButton").enabled, true)
        }

        function test_applyRunsInOrderOneAfterAnother() {
            const tool = makeTool(clock)
            tryCompare(part(tool, "autoSyncCheckbox"), "visible", true)
            TestHelper.setSessionVar(clock, "standin.delayMs", 300)
            const from = logTexts(clock).length
            mouseClick(part(tool, "autoSyncCheckbox"))
            type(part(tool, "pulseWidthField"), "50000")
            type(part(tool, "tau0Field"), "300")
            const combo = part(tool, "disciplineModeCombo")
            const mode = (combo.currentIndex + 1) % 3
            combo.currentIndex = mode
            combo.activated(mode)
            compare(tool.inputModified, true)
            const checked = part(tool, "autoSyncCheckbox").checked
            mouseClick(part(tool, "applyButton"))
            // Every editor waits, also those already applied or untouched.
            for (const name of tool.editors.map(editor => editor.objectName))
                compare(part(tool, name).enabled, false, name)
            compare(tool.ready, false)
            compare(part(tool, "applyButton").enabled, false)
            compare(part(tool, "discardButton").enabled, false)
            waitReady(tool)
            compare(calls(clock), ["tools.disciplining.enableAutoSync(" + checked + ")",
                                   "tools.disciplining.setPpsWidthNanos(50000)", "tools.disciplining.setPpsTau0(300)",
                                   "tools.disciplining.setDisciplineMode(" + mode + ")"])
            // Each task started after the previous one had printed its call.
            const log = logTexts(clock).slice(from).filter(text => text.startsWith("Parameter")
                                                                  || text.startsWith("standin: "))
            compare(log, ["ParameterCheckBox", "standin: tools.disciplining.enableAutoSync(" + checked + ")",
                          "ParameterTextField", "standin: tools.disciplining.setPpsWidthNanos(50000)",
                          "ParameterTextField", "standin: tools.disciplining.setPpsTau0(300)",
                          "ParameterComboBox", "standin: tools.disciplining.setDisciplineMode(" + mode + ")"])
            compare(tool.inputModified, false)
            compare(part(tool, "autoSyncCheckbox").enabled, true)
        }

        function test_untouchedEditorsRunNothing() {
            const tool = makeTool(clock)
            type(part(tool, "pulseWidthField"), "40000")
            tool.applyInput()
            waitReady(tool)
            compare(calls(clock), ["tools.disciplining.setPpsWidthNanos(40000)"])
            compare(part(tool, "pulseWidthField").modified, false)
        }

        // The two settings the device writes itself reach the clock as its
        // own requests.
        function test_setParamWritesTheDevice() {
            const tool = makeTool(clock)
            tryCompare(part(tool, "phaseLimitField"), "text", "100", 20000)
            compare(part(tool, "pulseOffsetField").text, "-40")
            const from = logTexts(clock).length
            mouseClick(part(tool, "autoSyncCheckbox"))
            const checked = part(tool, "autoSyncCheckbox").checked
            type(part(tool, "phaseLimitField"), "250")
            type(part(tool, "pulseOffsetField"), "-5")
            tool.applyInput()
            waitReady(tool)
            const bodies = TestHelper.simulatorRequests(clock.device.address).map(request => request.body)
            verify(bodies.indexOf("PL250") >= 0, bodies.slice(-10).join(" "))
            verify(bodies.indexOf("PO-5") > bodies.indexOf("PL250"), bodies.slice(-10).join(" "))
            compare(calls(clock), ["tools.disciplining.enableAutoSync(" + checked + ")"])
            // The auto sync setting ended before the phase limit started.
            const log = logTexts(clock).slice(from).filter(text => text.startsWith("Parameter")
                                                                  || text.startsWith("standin: "))
            compare(log, ["ParameterCheckBox", "standin: tools.disciplining.enableAutoSync(" + checked + ")",
                          "ParameterTextField", "ParameterTextField"])
            tryCompare(part(tool, "phaseLimitField"), "text", "250", 20000)
        }

        function test_syncNowWithUnappliedInput() {
            const tool = makeTool(clock)
            const button = part(tool, "syncNowButton")
            compare(button.visible, true)
            type(part(tool, "pulseWidthField"), "60000")
            TestHelper.setSessionVar(clock, "standin.delayMs", 300)
            mouseClick(button)
            compare(button.enabled, false)
            // The editors are not held up by it.
            compare(tool.ready, true)
            tryCompare(button, "enabled", true, 20000)
            compare(calls(clock), ["tools.disciplining.syncNow()"])
            compare(part(tool, "pulseWidthField").text, "60000")
            compare(part(tool, "pulseWidthField").modified, true)
        }

        function test_syncNowOnlyWithTheCapability() {
            telemetry("orle", {})
            compare(part(makeTool(plain), "syncNowButton").visible, false)
        }

        function test_returningToTheToolDropsInput() {
            const tool = makeTool(clock)
            const field = part(tool, "pulseWidthField")
            const shown = field.text
            type(field, "70000")
            tool.activeTool = false
            compare(field.text, "70000")
            tool.activeTool = true
            compare(field.modified, false)
            compare(field.text, shown)
        }

        function test_discardButton() {
            const tool = makeTool(clock)
            const field = part(tool, "pulseWidthField")
            const shown = field.text
            field.text = "abc"
            field.textEdited()
            compare(part(tool, "applyButton").enabled, false)
            mouseClick(part(tool, "discardButton"))
            compare(field.text, shown)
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
            compare(part(tool, "pulseWidthField").enabled, false)
            compare(part(tool, "applyButton").enabled, false)
            TestHelper.releaseScript()
            tryCompare(scripted.device, "blocked", false, 10000)
            compare(tool.enabled, true)
            scripted.autoReconnect = false
            scripted.close()
        }

        // A firmware upload to the simulated clock holds its port as a
        // blocking operation: the whole page waits until it has ended. (The
        // test pack maps the Nimb firmware to a platform of its own, so the
        // clock refuses the image once the operation has begun.)
        function test_disabledWhileAFirmwareUploadRuns() {
            TestHelper.expectWarnings(/Log: /)
            const image = TestHelper.homeFolder + "/nimb_2.1.bin"
            let bytes = ""
            for (let i = 0; i < 2048; ++i)
                bytes += String.fromCharCode(1 + (i * 13) % 127)
            verify(TestHelper.writeTextFile(image, bytes), TestHelper.lastError)
            const other = TestHelper.simulatorSession("nimb", [])
            verify(other, TestHelper.lastError)
            tryCompare(other.device, "isConnected", true, 20000)
            const tool = makeTool(other)
            compare(tool.enabled, true)
            // What the page was while the port was blocked, seen as it happened.
            let blockedSeen = false
            let enabledWhileBlocked = []
            const watch = function () {
                if (other.device.blocked) {
                    blockedSeen = true
                    enabledWhileBlocked.push(tool.enabled, part(tool, "pulseWidthField").enabled,
                                             part(tool, "syncNowButton").enabled)
                }
            }
            let ended = false
            const end = function () { ended = true }
            other.device.blockedChanged.connect(watch)
            other.device.operationComplete.connect(end)
            other.uploadManager.uploadFirmware(image)
            tryVerify(() => ended, 30000, "the upload did not end")
            other.device.blockedChanged.disconnect(watch)
            other.device.operationComplete.disconnect(end)
            verify(blockedSeen, "the upload never blocked the port")
            compare(enabledWhileBlocked, [false, false, false])
            tryCompare(other.device, "blocked", false, 10000)
            compare(tool.enabled, true)
            other.autoReconnect = false
            other.close()
        }

        function expectErrorLine(session, text) {
            tryVerify(() => TestHelper.sessionLogRows(session).some(row => row.error && row.text.indexOf(text) >= 0),
                      10000, "no error line with " + text)
        }

        function test_phaseLimitWithoutAPortIsAnErrorLine() {
            TestHelper.expectWarnings(/Log: /)
            telemetry("orle", {"PhaseLimit": 100})
            const tool = makeTool(plain)
            type(part(tool, "phaseLimitField"), "200")
            tool.applyInput()
            waitReady(tool)
            expectErrorLine(plain, "No port available")
            compare(part(tool, "phaseLimitField").text, "100")
        }

        function test_aFailingPackCallIsAnErrorLine() {
            TestHelper.expectWarnings(/standin: tools\.disciplining\.setPpsWidthNanos failed as asked|Log: /)
            TestHelper.setSessionVar(clock, "standin.fail", "setPpsWidthNanos")
            const tool = makeTool(clock)
            const field = part(tool, "pulseWidthField")
            const shown = field.text
            type(field, "80000")
            tool.applyInput()
            waitReady(tool)
            expectErrorLine(clock, "setPpsWidthNanos failed as asked")
            compare(field.text, shown)
        }

        function test_aPackWithoutTheModule() {
            TestHelper.expectWarnings(/Module not found: tools\.disciplining|Log: /)
            // "nimbb", which no pack serves.
            const other = TestHelper.simulatorSession("nimb", ["--preset", "v5"])
            verify(other, TestHelper.lastError)
            tryCompare(other.device, "isConnected", true, 20000)
            const tool = makeTool(other)
            const field = part(tool, "pulseWidthField")
            const shown = field.text
            type(field, "90000")
            tool.applyInput()
            waitReady(tool)
            expectErrorLine(other, "Module not found: tools.disciplining")
            compare(field.text, shown)
            compare(calls(other), [])
            other.autoReconnect = false
            other.close()
        }

        function chartTile(tool, name) {
            const loader = part(tool, name)
            tryCompare(loader, "status", Loader.Ready, 20000)
            return loader.item
        }

        function test_charts_data() {
            return [
                {tag: "phase", phaseName: "Phase", tuneName: "Steer"},
                {tag: "time interval", phaseName: "TIC", tuneName: "EffectiveTuning"}
            ]
        }

        function test_charts(data) {
            const made = TestHelper.addTelemetry(plain, {"type": "nimb"})
            const points = []
            for (let i = 0; i < 100; ++i)
                points.push([i * 1000, Math.sin(i / 10)])
            for (const name of [data.phaseName, data.tuneName]) {
                const parameter = TestHelper.addParameter(made, {"name": name, "type": "number", "value": 1})
                verify(TestHelper.addParameterSeries(parameter, points), TestHelper.lastError)
            }
            const tool = makeTool(plain)
            const phaseTile = chartTile(tool, "phaseChart")
            const tuneTile = chartTile(tool, "tuningChart")
            compare(phaseTile.title, data.phaseName)
            compare(tuneTile.title, data.tuneName)
            compare(phaseTile.closable, false)
            compare(phaseTile.defaultRangeMetric, "sd")
            // One X view for both.
            const view = phaseTile.chartModel.viewRangeX
            phaseTile.chartModel.viewRangeX = Qt.rect(view.x + view.width / 4, view.y, view.width / 2, view.height)
            tryVerify(() => tuneTile.chartModel.viewRangeX.width === phaseTile.chartModel.viewRangeX.width)
            compare(tuneTile.chartModel.viewRangeX.x, phaseTile.chartModel.viewRangeX.x)
            // The Y range mode stays per chart.
            const tuneMode = tuneTile.chartAxis0.rangeModeY
            findChild(phaseTile, "rangeModeY5").triggered()
            compare(phaseTile.chartAxis0.rangeModeY, 5)
            compare(tuneTile.chartAxis0.rangeModeY, tuneMode)
        }

        function keepPicture(name) {
            const folder = TestHelper.artifactsFolder
            verify(folder !== "", "no artifacts folder (OSC_TEST_ARTIFACTS)")
            waitForRendering(stage)
            grabImage(stage).save(folder + "/" + name + ".png")
        }

        // The whole page of a unit that reports every row, as laid out.
        function test_layout() {
            const made = telemetry("orle", {"Disciplining": true, "PhaseMetering": false, "DisciplineLocked": true,
                                            "PhaseLimit": 300, "PpsOffset": -70, "JamSyncing": true,
                                            "PpsWidth": 20000, "TauPps0": 500, "DisciplineThresholdPps0": 90,
                                            "CableDelay": 12.5})
            const points = []
            for (let i = 0; i < 200; ++i)
                points.push([i * 1000, 3 * Math.sin(i / 15) + i / 50])
            for (const name of ["Phase", "EffectiveTuning"]) {
                const parameter = TestHelper.addParameter(made, {"name": name, "type": "number", "value": 2})
                verify(TestHelper.addParameterSeries(parameter, points), TestHelper.lastError)
            }
            const tool = makeTool(plain)
            chartTile(tool, "phaseChart")
            chartTile(tool, "tuningChart")
            const field = part(tool, "pulseWidthField")
            const grid = field.parent
            // The column is at most 48 em wide and centred.
            compare(grid.width, Math.floor(Math.min(stage.width * 0.9, Theme.em(48))))
            compare(field.width, Theme.em(14))
            // The busy bar takes the control and unit columns.
            verify(part(tool, "jamSyncingBar").width > field.width, part(tool, "jamSyncingBar").width)
            // Apply alone at the right edge while Sync Now is hidden.
            const apply = part(tool, "applyButton")
            compare(apply.mapToItem(grid, apply.width, 0).x, grid.width)
            compare(part(tool, "discardButton").mapToItem(grid, 0, 0).x, 0)
            // Both charts under the grid, each 14 em high.
            const phaseChart = part(tool, "phaseChart")
            const tuningChart = part(tool, "tuningChart")
            compare(phaseChart.height, Theme.em(14))
            verify(phaseChart.y > grid.y + grid.height)
            verify(tuningChart.y >= phaseChart.y + phaseChart.height + Theme.em(1))
            keepPicture("orle-page")
        }

        // A new telemetry starts the charts over: live, nothing selected.
        function test_newTelemetryResetsTheCharts() {
            telemetry("nimb", {"Phase": 1})
            const tool = makeTool(plain)
            const tile = chartTile(tool, "phaseChart")
            tile.chartGroup.tracking = false
            tile.chartGroup.selectData(1, 2)
            telemetry("nimb", {"Phase": 2})
            compare(tile.chartGroup.tracking, true)
            compare(tile.chartGroup.selectionActive, false)
        }
    }
}
