import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest
import "OverviewSupport.js" as Support

// The right end of a row: the operation group or the connection buttons,
// and the close button, in each of the six connection states; the four
// operations the bulk actions call, under the same conditions as the
// controls; the transitions of pausing and disconnecting. Port states come
// from the scripted interface: a connection attempt held until released, a
// device operation held until released, an upload held until aborted.
Item {
    id: root

    width: 1200
    height: 400

    Item {
        id: stage

        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "OverviewConnection"
        when: windowShown

        property var overview: null
        property var page: null
        property int nextPort: 5400

        Component {
            id: spyComponent

            SignalSpy {}
        }

        function initTestCase() {
            overview = TestHelper.session(Oscillarium.app.openOverview())
            verify(overview !== null)
        }

        function init() {
            page = Support.makePage(testCase, stage, overview, stage)
            compare(page.selectionModel.rowCount(), 0, "a session of an earlier test is left")
        }

        function cleanup() {
            TestHelper.releaseScript()
            Support.closeAll(testCase, Support.listedSessions(page))
            // The page goes now, not with the engine, and nothing its rows
            // began to make is left half made.
            // Rows still being made finish first: a row that goes half made
            // can leave a load behind it.
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
            page.destroy()
            wait(0)
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
        }

        function scripted(setup) {
            var session = TestHelper.scriptedSession(setup || {})
            verify(session, TestHelper.lastError)
            return session
        }

        function connected(setup) {
            var session = scripted(setup)
            tryCompare(session.device, "isConnected", true, 20000)
            return session
        }

        // Connected once, then neither connected nor reconnecting.
        function idle() {
            var session = connected()
            session.autoReconnect = false
            verify(session.device.disconnectPort())
            tryCompare(session.device, "isConnected", false, 10000)
            tryCompare(session.device, "isConnecting", false, 10000)
            return session
        }

        function rowOf(session) {
            var index = Support.listedSessions(page).indexOf(session)
            verify(index >= 0, "not listed")
            var row = Support.builtRow(testCase, page, index)
            compare(row.session, session)
            return row
        }

        // A picture of the page for review.
        function savePicture(name) {
            var folder = TestHelper.artifactsFolder
            verify(folder !== "")
            waitForRendering(stage)
            grabImage(stage).save(folder + "/" + name)
        }

        function part(row, name) {
            var found = findChild(row, name)
            verify(found !== null, "no " + name)
            return found
        }

        function spy(target, signalName) {
            return createTemporaryObject(spyComponent, testCase, {"target": target, "signalName": signalName})
        }

        // The controls of the right end: which show, which are enabled.
        readonly property var controls: ["operationGroup", "abortButton", "detectHintCombo", "authModeSwitch",
            "reconnectButton", "stopButton"]
        readonly property var states: ({
                                           "busy": {"shown": ["operationGroup", "abortButton"],
                                               "enabled": ["abortButton"]},
                                           "idle": {"shown": ["detectHintCombo", "authModeSwitch", "reconnectButton"],
                                               "enabled": ["detectHintCombo", "authModeSwitch", "reconnectButton"]},
                                           "stopping": {"shown": ["detectHintCombo", "authModeSwitch",
                                                   "reconnectButton"], "enabled": []},
                                           "reconnecting": {"shown": ["detectHintCombo", "authModeSwitch",
                                                   "stopButton"], "enabled": ["stopButton"],
                                               "stop": ["Pause Reconnecting", "pause"]},
                                           "connected": {"shown": ["stopButton"], "enabled": ["stopButton"],
                                               "stop": ["Disconnect", "eject"]},
                                           // The hidden combo keeps the reconnect button's rule.
                                           "connected, not reconnecting": {"shown": ["reconnectButton"],
                                               "enabled": ["reconnectButton", "detectHintCombo"]}
                                       })

        function checkState(row, name) {
            var state = states[name]
            for (var k = 0; k < controls.length; ++k) {
                var control = part(row, controls[k])
                var shown = state.shown.indexOf(controls[k]) >= 0
                compare(control.visible, shown, name + ": " + controls[k] + " shown")
                // The abort button is enabled always; the others only where
                // they show.
                if (controls[k] !== "operationGroup" && (shown || controls[k] !== "abortButton"))
                    compare(control.enabled, state.enabled.indexOf(controls[k]) >= 0,
                            name + ": " + controls[k] + " enabled")
            }
            compare(part(row, "connectionButtons").visible, name !== "busy", name)
            if (state.stop) {
                var stop = part(row, "stopButton")
                compare([stop.text, stop.icon.name, stop.ToolTip.text], [state.stop[0], state.stop[1], state.stop[0]])
            }
            compare(part(row, "closeButton").enabled, row.session.closable, name + ": close")
            compare(row.actions.canReconnect, part(row, "reconnectButton").enabled, name + ": the reconnect rule")
        }

        // ---- the six states ----

        function test_theSixStates() {
            var first = connected()
            var row = rowOf(first)
            checkState(row, "connected")

            verify(TestHelper.startScriptedOperation(first, "scripted op", true, [], true), TestHelper.lastError)
            tryCompare(first.device, "busy", true, 10000)
            checkState(row, "busy")
            compare(part(row, "operationText").text, "[scripted op] " + first.device.state)
            compare(part(row, "progressBar").visible, false, "at progress 0")
            compare(first.closable, false, "a blocking operation holds the session")
            TestHelper.releaseScript()
            tryCompare(first.device, "busy", false, 10000)
            checkState(row, "connected")

            first.autoReconnect = false
            checkState(row, "connected, not reconnecting")
            verify(first.device.disconnectPort())
            tryCompare(first.device, "isConnected", false, 10000)
            checkState(row, "idle")
            // Nothing to abort or stop: nothing changes.
            compare(first.device.abortOperation(), false)
            compare(first.device.disconnectPort(), false)
            checkState(row, "idle")

            // The next attempt of every scripted session lasts until released.
            var second = scripted({"serveWhileBuilding": true})
            var secondRow = rowOf(second)
            tryCompare(second.device, "isConnecting", true, 10000)
            checkState(secondRow, "reconnecting")
            second.autoReconnect = false
            checkState(secondRow, "stopping")
            var third = connected()
            checkState(rowOf(third), "connected")
            savePicture("states.png")
            TestHelper.releaseScript()
            tryCompare(second.device, "isConnected", true, 20000)
            checkState(secondRow, "connected, not reconnecting")
        }

        function test_aRowWithoutASessionIsBusyAndRefusesEverything() {
            var row = createTemporaryObject(page.sessionRow, page.portList, {
                                                "session": null,
                                                "rowSelected": true,
                                                "index": 0
                                            })
            tryCompare(row.loader, "status", Loader.Ready)
            compare(part(row, "operationGroup").visible, true)
            compare(part(row, "operationText").text, "[] ")
            compare(part(row, "progressBar").visible, false)
            compare(part(row, "connectionButtons").visible, false)
            compare(part(row, "reconnectButton").visible, false)
            compare(part(row, "stopButton").visible, false)
            compare(part(row, "closeButton").enabled, false)
            mouseClick(part(row, "abortButton"))
            mouseClick(part(row, "closeButton"))
            compare(row.actions, null)
        }

        // ---- the operations ----

        function test_startReconnectOnAnIdleRowAndOnNoOther() {
            var session = idle()
            var row = rowOf(session)
            var flashes = spy(row.actions, "flashRequested")
            page.selectionModel.toggleSelection(0)
            page.bulkActions.reconnect()
            compare(flashes.count, 1)
            compare(row.highlight.running, true)
            // At once: the attempt runs.
            compare(session.autoReconnect, true)
            compare(part(row, "stopButton").visible, true)
            compare(part(row, "stopButton").text, "Pause Reconnecting")
            compare(part(row, "reconnectButton").visible, false)
            compare([part(row, "detectHintCombo").visible, part(row, "detectHintCombo").enabled], [true, false])
            compare([part(row, "authModeSwitch").visible, part(row, "authModeSwitch").enabled], [true, false])
            compare(row.actions.startReconnect(), false, "a second time")
            page.bulkActions.reconnect()
            compare(flashes.count, 1)

            // Connected and reconnecting; stopping; busy: refused.
            tryCompare(session.device, "isConnected", true, 20000)
            compare(row.actions.startReconnect(), false, "connected")
            verify(TestHelper.startScriptedOperation(session, "scripted op", true, [], true))
            tryCompare(session.device, "busy", true, 10000)
            session.autoReconnect = false
            compare(row.actions.startReconnect(), false, "busy")
            compare(session.autoReconnect, false)
            TestHelper.releaseScript()
            tryCompare(session.device, "busy", false, 10000)
        }

        function test_startReconnectRefusedWhileAnAttemptRuns() {
            var session = scripted({"serveWhileBuilding": true})
            var row = rowOf(session)
            tryCompare(session.device, "isConnecting", true, 10000)
            compare(row.actions.startReconnect(), false, "reconnecting")
            session.autoReconnect = false
            compare(row.actions.startReconnect(), false, "stopping")
            compare(session.autoReconnect, false)
        }

        function test_setConnectModeStoresTheModesHint() {
            var session = idle()
            var row = rowOf(session)
            var tarn = page.connectModes.data(page.connectModes.index(2, 0), 257)
            verify(TestHelper.sessionVar(session, "connection.detectHint") !== tarn)
            var flashes = spy(row.actions, "flashRequested")
            page.selectionModel.toggleSelection(0)
            page.bulkActions.setConnectMode(2)
            compare(flashes.count, 1)
            compare(TestHelper.sessionVar(session, "connection.detectHint"), tarn)
            compare(part(row, "detectHintCombo").currentIndex, 2, "the combo shows the mode")
            compare(row.actions.setConnectMode(2), false)
            // Back to the terminal's mode, which the scripted device answers.
            compare(row.actions.setConnectMode(3), true)

            // Connected and reconnecting: refused; connected without: taken,
            // though the row shows no mode then.
            verify(row.actions.startReconnect())
            tryCompare(session.device, "isConnected", true, 20000)
            compare(row.actions.setConnectMode(1), false)
            session.autoReconnect = false
            compare(row.actions.setConnectMode(1), true)
            compare(TestHelper.sessionVar(session, "connection.detectHint"),
                    page.connectModes.data(page.connectModes.index(1, 0), 257))
        }

        function test_aHintOfNoModeTakesTheFirstModesWhenTheRowIsBuilt() {
            var session = idle()
            rowOf(session)
            TestHelper.setSessionVar(session, "connection.detectHint", 4096)
            // Rows still being made finish first: a row that goes half made
            // can leave a load behind it.
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
            page.destroy()
            page = Support.makePage(testCase, stage, overview, stage)
            var row = rowOf(session)
            compare(part(row, "detectHintCombo").currentIndex, 0)
            compare(TestHelper.sessionVar(session, "connection.detectHint"),
                    page.connectModes.data(page.connectModes.index(0, 0), 257))
        }

        function test_useFactoryModeOnlyWhileDisconnectedAndIdle() {
            var session = idle()
            var row = rowOf(session)
            TestHelper.setSessionVar(session, "connection.useFactoryMode", true)
            compare(part(row, "authModeSwitch").checked, true)
            var flashes = spy(row.actions, "flashRequested")
            page.selectionModel.toggleSelection(0)
            page.bulkActions.useFactoryMode(false)
            compare(flashes.count, 1)
            compare(TestHelper.sessionVar(session, "connection.useFactoryMode"), false)
            compare(part(row, "authModeSwitch").checked, false, "the switch shows it")
            compare(row.actions.useFactoryMode(false), false)

            verify(row.actions.startReconnect())
            tryCompare(session.device, "isConnected", true, 20000)
            session.autoReconnect = false
            compare(row.actions.useFactoryMode(true), false, "connected")
            compare(TestHelper.sessionVar(session, "connection.useFactoryMode"), false)
        }

        // ---- pausing and disconnecting ----

        function test_pauseDuringAnAttemptWaitsForItsEnd() {
            var session = scripted({"serveWhileBuilding": true})
            var row = rowOf(session)
            tryCompare(session.device, "isConnecting", true, 10000)
            mouseClick(part(row, "stopButton"))
            compare(session.autoReconnect, false)
            var reconnect = part(row, "reconnectButton")
            compare(reconnect.visible, true)
            compare(part(row, "stopButton").visible, false)
            verify(session.device.isConnecting)
            checkState(row, "stopping")
            TestHelper.releaseScript()
            tryCompare(session.device, "isConnecting", false, 20000)
            compare(reconnect.enabled, true)
            compare(session.autoReconnect, false)
        }

        function test_pauseBetweenAttemptsIsIdleAtOnce() {
            // Attempts fail at once on a port where nothing listens.
            TestHelper.expectWarnings(/^Session\[.*\] Log: /)
            var session = TestHelper.deviceSession("127.0.0.1:" + nextPort++, 8)
            verify(session, TestHelper.lastError)
            var row = rowOf(session)
            var stop = part(row, "stopButton")
            // The next attempt is due a second after the last failure; a
            // machine slow enough to start it first gives another round.
            for (var round = 0; round < 5; ++round) {
                session.autoReconnect = true
                tryVerify(function () { return !session.device.isConnecting }, 20000)
                mouseClick(stop)
                if (!session.device.isConnecting)
                    break
            }
            compare(session.autoReconnect, false)
            compare(session.device.isConnecting, false)
            checkState(row, "idle")
        }

        function test_disconnectEndsReconnecting() {
            var session = connected()
            var row = rowOf(session)
            var attempts = spy(session.device, "isConnectingChanged")
            mouseClick(part(row, "stopButton"))
            compare(session.autoReconnect, false)
            compare(part(row, "reconnectButton").visible, true)
            tryCompare(session.device, "isConnected", false, 10000)
            checkState(row, "idle")
            // Well beyond the one-second retry: no attempt came.
            wait(1500)
            compare(attempts.count, 0)
            checkState(row, "idle")
        }

        // ---- operations on the device ----

        function test_theProgressBarShowsProgressAboveZero() {
            var session = connected()
            var row = rowOf(session)
            var bar = part(row, "progressBar")
            verify(TestHelper.startScriptedOperation(session, "first", true, [], true))
            tryCompare(session.device, "busy", true, 10000)
            compare(session.device.progress, 0)
            compare(bar.visible, false)
            TestHelper.releaseScript()
            tryCompare(session.device, "busy", false, 10000)
            compare(session.device.progress, -1)
            compare(bar.value, 0)
            verify(TestHelper.startScriptedOperation(session, "second", true, [0.05], true))
            tryCompare(session.device, "progress", 0.05, 10000)
            compare(bar.visible, true)
            compare(bar.value, 0.05)
            // Laid out at the next polish after it shows.
            tryVerify(() => bar.width >= Theme.em(8), 5000, "the bar is " + bar.width + " wide")
            savePicture("operation.png")
            TestHelper.releaseScript()
            tryCompare(session.device, "busy", false, 10000)
        }

        function test_anUploadShowsItsOperationAndTheAbortEndsIt() {
            var session = connected({"holdUpload": true})
            var row = rowOf(session)
            page.selectionModel.toggleSelection(0)
            page.bulkActions.uploadFirmware(TestHelper.fixture("telemetry/two-series.csv"))
            tryVerify(function () { return TestHelper.scriptCalls().indexOf("uploading") >= 0 }, 20000,
                      "the upload did not begin")
            tryCompare(part(row, "operationText"), "text", "[uploadFirmware] Upgrading firmware...")
            compare(part(row, "operationGroup").visible, true)
            compare(part(row, "closeButton").enabled, false)
            compare(part(row, "abortButton").icon.name, "cancel")
            compare(part(row, "abortButton").text, "Abort Operation")
            // The bulk close passes it by.
            page.bulkActions.close()
            mouseClick(part(row, "abortButton"))
            tryCompare(session.device, "busy", false, 20000)
            compare(session.device.lastError, "Upload aborted")
            compare(part(row, "connectionButtons").visible, true)
            verify(Support.listedSessions(page).indexOf(session) >= 0)
        }

        // ---- rows out of view ----

        function test_bulkReconnectAndCloseReachEverySelectedSession() {
            var sessions = []
            for (var k = 0; k < 30; ++k)
                sessions.push(connected())
            sessions.forEach(function (session) {
                session.autoReconnect = false
                session.device.disconnectPort()
            })
            tryVerify(function () {
                return sessions.every(function (s) { return !s.device.isConnected && !s.device.isConnecting })
            }, 20000)
            Support.builtRow(testCase, page, 0)
            verify(page.portList.itemAtIndex(29) === null, "every row is built")
            page.selectionModel.selectAll()
            page.bulkActions.reconnect()
            sessions.forEach(function (session, index) { compare(session.autoReconnect, true, "session " + index) })
            tryVerify(function () { return sessions.every(function (s) { return s.device.isConnected }) }, 30000)

            page.bulkActions.close()
            tryCompare(page.selectionModel, "anyRowsSelected", false, 30000)
            tryVerify(function () { return page.selectionModel.rowCount() === 0 }, 30000)
        }
    }
}
