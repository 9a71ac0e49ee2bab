import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest
import "StatusItemTests.js" as Items

// The six items of a Tarn frequency standard, from the values a Tarn
// ("Tarn", application "metronome") reports; the device test pack describes
// the bits of OperationStatus (0, 2, 10) and QuestionableStatus (0, 3).
Item {
    id: root

    width: 1000
    height: 100

    Pane {
        id: stage

        anchors.fill: parent
        padding: 0
        font: Theme.font
        Universal.background: Universal.color(Universal.Cobalt)
        Universal.foreground: "white"
    }

    TestCase {
        id: testCase

        name: "TarnStatus"
        when: windowShown

        readonly property var tarn: ({
                                         "type": "Tarn",
                                         "app": "metronome"
                                     })

        property var sessions: []

        function cleanup() {
            Items.closeAll(TestHelper, sessions)
            sessions = []
        }

        function tarnSession(parameters) {
            const session = Items.connectedSession(testCase, TestHelper, tarn, parameters)
            sessions.push(session)
            return session
        }

        function makeItem(session) {
            const component = Qt.createComponent("qrc:/qml/statusbar/TarnStatus.qml")
            compare(component.status, Component.Ready, component.errorString())
            const item = createTemporaryObject(component, stage.contentItem, {"session": session, "height": 30})
            verify(item !== null)
            return item
        }

        function calls(session) {
            const text = TestHelper.sessionVar(session, "standin.calls")
            return text ? text.split("\n") : []
        }

        function cursorOf(item) {
            const hover = findChild(item, "cursor")
            verify(hover !== null, "no hover handler")
            return hover.cursorShape
        }

        // ---- conditions ----

        function test_operationConditions_data() {
            return [
                {tag: "normal operation alone", value: 1024, shown: false},
                {tag: "bits 2 and 10", value: 1028, shown: true, count: 2,
                 rows: ["[2] Holdover", "[10] Normal operation"]},
                {tag: "bit 1, not described", value: 2, shown: true, count: 1, rows: ["[1] "]},
                {tag: "none", value: 0, shown: false},
                {tag: "a text", value: "1028", shown: false},
            ]
        }

        function test_operationConditions(data) {
            const item = makeItem(tarnSession({"OperationStatus": data.value}))
            const button = item.operStatusButton
            compare(button.visible, data.shown)
            if (!data.shown)
                return
            compare(button.text, "Operation (" + data.count + ")")
            compare(button.ToolTip.text, "Click to view Operation Status conditions")
            compare(cursorOf(button), Qt.WhatsThisCursor)
            // Nothing made before the menu is first about to show.
            compare(item.operPopup.rows.count, 0)
            compare(Items.menuTexts(item.operPopup), ["Operation Status Conditions", "---"])
            item.operPopup.aboutToShow()
            compare(Items.menuTexts(item.operPopup), ["Operation Status Conditions", "---"].concat(data.rows))
        }

        function test_questionableConditions_data() {
            return [
                {tag: "bit 0", value: 1, shown: true, count: 1, rows: ["[0] Frequency out of tolerance"]},
                {tag: "bits 0, 1 and 3", value: 11, shown: true, count: 3,
                 rows: ["[0] Frequency out of tolerance", "[1] ", "[3] Beam current low"]},
                {tag: "none", value: 0, shown: false},
            ]
        }

        function test_questionableConditions(data) {
            const item = makeItem(tarnSession({"QuestionableStatus": data.value}))
            const button = item.quesStatusButton
            compare(button.visible, data.shown)
            if (!data.shown)
                return
            compare(button.text, "Questionable (" + data.count + ")")
            compare(button.ToolTip.text, "Click to view Questionable Status conditions")
            compare(cursorOf(button), Qt.WhatsThisCursor)
            item.quesPopup.aboutToShow()
            compare(Items.menuTexts(item.quesPopup), ["Questionable Status Conditions", "---"].concat(data.rows))
        }

        // The rows follow the value once made, and a parameter without bit
        // descriptions shows its count as 0 with the heading alone.
        function test_rowsFollowTheValue() {
            const session = tarnSession({"OperationStatus": 1028})
            const item = makeItem(session)
            item.operPopup.aboutToShow()
            Items.report(testCase, TestHelper, session, "OperationStatus", 1029)
            compare(item.operStatusButton.text, "Operation (3)")
            compare(Items.menuTexts(item.operPopup),
                    ["Operation Status Conditions", "---", "[0] Warming up", "[2] Holdover", "[10] Normal operation"])
            Items.report(testCase, TestHelper, session, "OperationStatus", 1024)
            compare(item.operStatusButton.visible, false)
            compare(Items.menuTexts(item.operPopup), ["Operation Status Conditions", "---", "[10] Normal operation"])

            const plain = Items.connectedSession(testCase, TestHelper, {"type": "devtest"}, {"QuestionableStatus": 9})
            sessions.push(plain)
            const other = makeItem(plain)
            compare(other.quesStatusButton.visible, true)
            compare(other.quesStatusButton.text, "Questionable (0)")
            other.quesPopup.aboutToShow()
            compare(Items.menuTexts(other.quesPopup), ["Questionable Status Conditions", "---"])
        }

        // ---- supply and summary ----

        function test_supply_data() {
            return [
                {tag: "mains", value: "AC", icon: "power", colour: "transparent"},
                {tag: "battery", value: "BATT", icon: "battery-full", colour: "transparent"},
                {tag: "low", value: "LOW", icon: "warning2", colour: "#DA1021"},
                {tag: "low in lower case", value: "low", icon: "power", colour: "transparent"},
            ]
        }

        function test_supply(data) {
            const item = makeItem(tarnSession({"PowerSource": data.value}))
            const supply = item.supplyStatusText
            compare(supply.visible, true)
            compare(supply.text, "Supply: " + data.value)
            compare(supply.icon.name, data.icon)
            compare(supply.backgroundColor, Qt.color(data.colour))
            compare(supply.ToolTip.text, "Power supply status")
            compare(supply.focusPolicy, Qt.NoFocus)
        }

        Component {
            id: barComponent

            StatusBar {
                width: stage.width
            }
        }

        SignalSpy {
            id: requestedSpy

            signalName: "requestedTool"
        }

        // Through the status bar, as the pack's row loads the item.
        function test_theSummary_data() {
            return [
                {tag: "an error", value: "Fatal error 3", error: true},
                {tag: "in capitals", value: "ERROR", error: true},
                {tag: "all well", value: "OK", error: false},
                {tag: "empty", value: "", error: false},
            ]
        }

        function test_theSummary(data) {
            const session = tarnSession({"GlobalStatus": data.value})
            const bar = createTemporaryObject(barComponent, stage.contentItem, {"session": session})
            requestedSpy.clear()
            requestedSpy.target = bar
            let item = null
            tryVerify(() => {
                          for (let i = 0; i < bar.statusItems.count; ++i) {
                              const loaded = bar.statusItems.itemAt(i).item
                              if (loaded && loaded.globalStatusText !== undefined)
                              item = loaded
                          }
                          return item !== null
                      }, 5000, "the Tarn's item did not load")
            // Laid out before it is clicked.
            verify(waitForItemPolished(bar.contentItem.children[0]))
            verify(waitForItemPolished(item))
            const summary = item.globalStatusText
            compare(summary.visible, true)
            verify(summary.width > 0)
            compare(summary.text, data.value)
            compare(summary.ToolTip.text, "Tarn Summary status")
            compare(summary.backgroundColor, Qt.color(data.error ? "#DA1021" : "transparent"))
            mouseClick(summary)
            compare(requestedSpy.count, data.error ? 1 : 0)
            if (data.error)
                compare(requestedSpy.signalArguments[0][0], "tools.eventlog")
            requestedSpy.target = null
        }

        // ---- continuous operation ----

        property var opacities: []

        Connections {
            id: opacityWatch

            target: null
            function onOpacityChanged() {
                testCase.opacities.push({"opacity": opacityWatch.target.opacity, "at": Date.now()})
            }
        }

        function test_continuousOperationBlinks() {
            const item = makeItem(tarnSession({"ContinuousOp": "ENAB"}))
            const lamp = item.continuousOpButton
            compare(lamp.visible, true)
            compare(lamp.text, "Continuous Operation")
            compare(lamp.ToolTip.text, "Click to reset Continuous Operation")
            opacities = []
            opacityWatch.target = lamp
            tryVerify(() => opacities.length >= 6, 20000, "it does not blink")
            opacityWatch.target = null
            const gaps = []
            for (let i = 0; i < opacities.length; ++i) {
                verify(opacities[i].opacity === 0 || opacities[i].opacity === 1, opacities[i].opacity)
                if (i > 0) {
                    verify(opacities[i].opacity !== opacities[i - 1].opacity, "no change")
                    gaps.push(opacities[i].at - opacities[i - 1].at)
                }
            }
            // A timer may be late on a loaded machine, and the change after a
            // late one comes early by as much: the middle gap is the period.
            gaps.sort((a, b) => a - b)
            const middle = gaps[Math.floor(gaps.length / 2)]
            verify(middle >= 400, "a blink every " + middle + " ms: " + JSON.stringify(gaps))
        }

        function test_continuousOperationHidden_data() {
            return [{tag: "disabled", value: "DISA"}, {tag: "empty", value: ""}, {tag: "lower case", value: "enab"}]
        }

        function test_continuousOperationHidden(data) {
            const item = makeItem(tarnSession({"ContinuousOp": data.value}))
            compare(item.continuousOpButton.visible, false)
        }

        function test_aResetHoldsTheLampStill() {
            const session = tarnSession({"ContinuousOp": "ENAB"})
            TestHelper.setSessionVar(session, "standin.delayMs", 1500)
            const item = makeItem(session)
            const lamp = item.continuousOpButton
            mouseClick(lamp)
            compare(lamp.text, "Resetting status...")
            // Lit throughout, whatever the blink phase does underneath.
            for (let i = 0; i < 6 && lamp.text === "Resetting status..."; ++i) {
                compare(lamp.opacity, 1)
                wait(200)
            }
            tryCompare(lamp, "text", "Continuous Operation", 20000)
            compare(calls(session), ["tools.statusbar.resetContinuous()"])
        }

        function test_aFailedResetReturnsToNormal() {
            const session = tarnSession({"ContinuousOp": "ENAB"})
            TestHelper.setSessionVar(session, "standin.fail", "resetContinuous")
            ignoreWarning(/standin: tools\.statusbar\.resetContinuous failed as asked/)
            TestHelper.expectWarnings(/Log: (stack traceback:|\s)/)
            const item = makeItem(session)
            mouseClick(item.continuousOpButton)
            tryCompare(item.continuousOpButton, "text", "Continuous Operation", 20000)
            compare(item.continuousOpButton.visible, true)
            const rows = TestHelper.sessionLogRows(session)
            verify(rows.some(row => row.error && row.text.indexOf("resetContinuous failed as asked") >= 0),
                   JSON.stringify(rows.slice(-3)))
        }

        // ---- remote operation, on a device that takes the write ----

        function scriptedRemote(readonly) {
            const session = TestHelper.scriptedSession({"parameters": [{"name": "Remote", "value": false, "readonly": readonly}]})
            verify(session, TestHelper.lastError)
            sessions.push(session)
            tryCompare(session.device, "isConnected", true, 10000)
            tryVerify(() => session.telemetry !== null && TestHelper.parameter(session.telemetry, "Remote") !== null)
            // A poll reports it on (a value the device had is not reported again).
            verify(TestHelper.publishDeviceValues(session, {"Remote": "true"}), TestHelper.lastError)
            return session
        }

        function test_remoteIsSwitchedOff() {
            const session = scriptedRemote(false)
            session.log.verbosity = 4
            const item = makeItem(session)
            const remote = item.remoteButton
            tryCompare(remote, "visible", true)
            compare(remote.text, "Remote")
            compare(remote.icon.name, "locked")
            compare(remote.ToolTip.text, "Click to disable Remote Operation (enable front panel operation)")
            mouseClick(remote)
            compare(remote.text, "Disabling...")
            compare(remote.icon.name, "locked")
            tryVerify(() => TestHelper.scriptCalls().indexOf("set:Remote=false") >= 0, 10000, JSON.stringify(TestHelper.scriptCalls()))
            tryVerify(() => remote.text === "Remote" || !remote.visible, 10000)
            verify(TestHelper.sessionLogRows(session).some(row => row.text === "Remote"), "no task named Remote")
            // The device reports the switch: the item goes.
            verify(TestHelper.publishDeviceValues(session, {"Remote": "false"}), TestHelper.lastError)
            tryCompare(remote, "visible", false)
        }

        function test_aReadOnlyRemoteIsLeftAlone() {
            const session = scriptedRemote(true)
            const item = makeItem(session)
            const remote = item.remoteButton
            tryCompare(remote, "visible", true)
            const before = TestHelper.scriptCalls().filter(call => call.indexOf("set:Remote") === 0).length
            mouseClick(remote)
            compare(remote.text, "Remote")
            wait(200)
            compare(TestHelper.scriptCalls().filter(call => call.indexOf("set:Remote") === 0).length, before)
        }

        // ---- the connection ----

        function test_disconnectingHidesAllSix() {
            const session = tarnSession({
                                            "PowerSource": "AC",
                                            "GlobalStatus": "OK",
                                            "OperationStatus": 1028,
                                            "QuestionableStatus": 1,
                                            "ContinuousOp": "ENAB",
                                            "Remote": true
                                        })
            const item = makeItem(session)
            const parts = [item.supplyStatusText, item.globalStatusText, item.operStatusButton,
                           item.quesStatusButton, item.continuousOpButton, item.remoteButton]
            compare(parts.map(part => part.visible), [true, true, true, true, true, true])
            verify(waitForItemPolished(item))
            verify(item.implicitWidth > 0)
            verify(TestHelper.setDeviceConnected(session, false), TestHelper.lastError)
            compare(parts.map(part => part.visible), [false, false, false, false, false, false])
            verify(waitForItemPolished(item))
            compare(item.implicitWidth, 0)
            verify(TestHelper.setDeviceConnected(session, true), TestHelper.lastError)
            compare(parts.map(part => part.visible), [true, true, true, true, true, true])
        }

        function test_missingValuesShowNothing() {
            const item = makeItem(tarnSession({}))
            const parts = [item.supplyStatusText, item.globalStatusText, item.operStatusButton,
                           item.quesStatusButton, item.continuousOpButton, item.remoteButton]
            compare(parts.map(part => part.visible), [false, false, false, false, false, false])
        }
    }
}
