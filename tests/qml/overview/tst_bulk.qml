import QtQuick
import QtTest
import Oscillarium
import OscillariumTest
import "OverviewSupport.js" as Support

// The bulk-action hub: which selected sessions take an action, what each
// starts, and which rows flash. Devices are scripted (connected, with
// telemetry; their interface notes commands and uploads) or on addresses
// where nothing answers. The logs keep verbosity 4, where script tasks
// write their names.
Item {
    id: root

    width: 1000
    height: 330

    Item {
        id: stage

        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "OverviewBulk"
        when: windowShown

        property var overview: null
        property var page: null
        property int nextPort: 5200

        Component {
            id: spyComponent

            SignalSpy {
                signalName: "flashRequested"
            }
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
            // A held operation of a failed test must not hold its session
            // open; a release nobody takes would end the next one early.
            if (Support.listedSessions(page).some(function (session) { return session.device.busy }))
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

        function connectedScripted() {
            var session = TestHelper.scriptedSession({"record": "named"})
            verify(session, TestHelper.lastError)
            session.log.verbosity = 4
            tryCompare(session.device, "isConnected", true, 20000)
            tryVerify(function () { return session.telemetry !== null }, 20000, "no telemetry")
            return session
        }

        function silentSession() {
            TestHelper.expectWarnings(/^Session\[.*\] Log: /)
            var session = TestHelper.deviceSession("127.0.0.1:" + nextPort++, 8)
            verify(session, TestHelper.lastError)
            session.autoReconnect = false
            session.log.verbosity = 4
            return session
        }

        // The session's row, built.
        function rowOf(session) {
            var sessions = Support.listedSessions(page)
            var index = sessions.indexOf(session)
            verify(index >= 0, "not listed")
            var row = Support.builtRow(testCase, page, index)
            compare(row.session, session)
            return row
        }

        // Counts the flash requests of the session's actions.
        function flashSpy(session) {
            return createTemporaryObject(spyComponent, testCase, {"target": page.dispatcher.actionsFor(session)})
        }

        function select(session) {
            page.selectionModel.toggleSelection(Support.listedSessions(page).indexOf(session))
        }

        function logged(session, text) {
            return Support.logTexts(TestHelper, session).indexOf(text) >= 0
        }

        // ---- selection ----

        function test_anUnselectedRowIgnoresEverySignal() {
            var session = connectedScripted()
            var other = silentSession()
            var row = rowOf(session)
            var flashes = flashSpy(session)
            select(other)
            var calls = TestHelper.scriptCalls().length
            var hub = page.bulkActions
            hub.setParameterName("Freq")
            hub.setPollInterval(2000)
            hub.runLua("6*7")
            hub.runDeviceCommand("*IDN?")
            hub.uploadFirmware(TestHelper.fixture("telemetry/two-series.csv"))
            hub.setConnectMode(2)
            hub.useFactoryMode(false)
            hub.reconnect()
            hub.close()
            compare(flashes.count, 0)
            compare(row.highlight.running, false)
            compare(session.device.isConnected, true)
            compare(session.device.busy, false)
            verify(row.actions.scriptTask.ready)
            verify(!logged(session, "6*7"))
            verify(!logged(session, "*IDN?"))
            compare(TestHelper.scriptCalls().slice(calls).filter(function (call) {
                return call.indexOf("poll:") !== 0 && call.indexOf("publish:") !== 0
            }), [])
            verify(Support.listedSessions(page).indexOf(session) >= 0)
        }

        // ---- the script task's actions ----

        function test_theParameterNameTaskRunsWhileConnectedWithTelemetry() {
            var session = connectedScripted()
            var row = rowOf(session)
            var flashes = flashSpy(session)
            select(session)
            page.bulkActions.setParameterName("Freq")
            compare(flashes.count, 1)
            compare(row.highlight.running, true)
            verify(logged(session, "overview.bulkSetParameterName"))
            // The task is pending: the next one is refused, nothing flashes.
            page.bulkActions.setPollInterval(2000)
            compare(flashes.count, 1)
            tryVerify(function () { return TestHelper.sessionVar(session, "overviewParameter") === "Freq" }, 10000)
            tryVerify(function () { return row.actions.scriptTask.ready }, 10000)
            verify(!logged(session, "overview.bulkSetPollInterval"))
            verify(TestHelper.sessionVar(session, "connection.pollInterval") !== 2000)

            page.bulkActions.setPollInterval(2000)
            compare(flashes.count, 2)
            tryVerify(function () { return TestHelper.sessionVar(session, "connection.pollInterval") === 2000 }, 10000)

            // Connected without telemetry: refused.
            tryVerify(function () { return row.actions.scriptTask.ready }, 10000)
            ignoreWarning("Telemetry destructed during capture")
            TestHelper.deleteTelemetry(session)
            compare(session.telemetry, null)
            page.bulkActions.setParameterName("Level")
            page.bulkActions.setPollInterval(500)
            compare(flashes.count, 2)
        }

        function test_withoutAConnectionTheTasksAndCommandsAreRefused() {
            var session = silentSession()
            var row = rowOf(session)
            var flashes = flashSpy(session)
            select(session)
            page.bulkActions.setParameterName("Freq")
            page.bulkActions.setPollInterval(2000)
            page.bulkActions.runDeviceCommand("*IDN?")
            compare(flashes.count, 0)
            compare(row.highlight.running, false)
            verify(!logged(session, "overview.bulkSetParameterName"))
            verify(!logged(session, "*IDN?"))
        }

        function test_luaRunsConnectedOrNotAndARefusedLineDoesNotFlash() {
            var session = silentSession()
            var row = rowOf(session)
            var flashes = flashSpy(session)
            select(session)
            page.bulkActions.runLua("6*7")
            compare(flashes.count, 1)
            compare(row.highlight.running, true)
            verify(logged(session, "6*7"))
            tryVerify(function () { return logged(session, "42") }, 10000, "the line did not run")
            // A line that does not compile starts no task.
            page.bulkActions.runLua("6 *")
            compare(flashes.count, 1)
        }

        function test_aDeviceCommandGoesToAConnectedDevice() {
            var session = connectedScripted()
            var row = rowOf(session)
            var flashes = flashSpy(session)
            select(session)
            page.bulkActions.runDeviceCommand("STATUS")
            compare(flashes.count, 1)
            tryVerify(function () { return TestHelper.scriptCalls().indexOf("command:STATUS") >= 0 }, 10000,
                      TestHelper.scriptCalls().join(" "))
        }

        function test_anUploadWaitsForABusyPortAndDisconnectsAnIdleOne() {
            var session = connectedScripted()
            var row = rowOf(session)
            var flashes = flashSpy(session)
            select(session)
            var firmware = TestHelper.fixture("telemetry/two-series.csv")

            verify(TestHelper.startScriptedOperation(session, "scripted op", true, [0.5], true), TestHelper.lastError)
            tryCompare(session.device, "busy", true, 10000)
            page.bulkActions.uploadFirmware(firmware)
            compare(flashes.count, 0)
            verify(row.actions.scriptTask.ready)
            verify(!logged(session, "overview.uploadFirmware"))
            compare(session.device.operation, "scripted op")
            TestHelper.releaseScript()
            tryCompare(session.device, "busy", false, 10000)
            tryCompare(session.device, "isConnected", true, 20000)

            var uploads = TestHelper.scriptCalls().filter(function (call) { return call === "upload" }).length
            page.bulkActions.uploadFirmware(firmware)
            compare(flashes.count, 1)
            verify(logged(session, "overview.uploadFirmware"))
            tryVerify(function () {
                return TestHelper.scriptCalls().filter(function (call) { return call === "upload" }).length > uploads
            }, 20000, "the upload did not reach the device")
            tryVerify(function () { return row.actions.scriptTask.ready }, 20000)
            compare(session.device.lastError, "")
        }

        // ---- rows out of view ----

        function test_everySelectedSessionTakesTheActionRowOrNoRow() {
            var sessions = []
            for (var k = 0; k < 30; ++k)
                sessions.push(connectedScripted())
            compare(Support.listedSessions(page).length, 30)
            Support.builtRow(testCase, page, 0)
            var rowHeight = Theme.em(3) + page.portList.spacing
            var shown = page.portList.height / rowHeight
            verify(shown > 3 && shown < 8, "about five rows show: " + shown)

            var spies = sessions.map(flashSpy)
            page.selectionModel.selectAll()
            page.bulkActions.runLua("6*7")
            var built = 0
            for (k = 0; k < sessions.length; ++k) {
                compare(spies[k].count, 1, "session " + k)
                verify(logged(sessions[k], "6*7"), "session " + k)
                var row = page.portList.itemAtIndex(k)
                if (row !== null) {
                    ++built
                    compare(row.highlight.running, true, "row " + k)
                }
            }
            verify(built > 0 && built < 30, built + " rows built")

            page.bulkActions.setPollInterval(2000)
            tryVerify(function () {
                return sessions.every(function (session) {
                    return TestHelper.sessionVar(session, "connection.pollInterval") === 2000
                })
            }, 20000, "not every session took the poll interval")
            // A row built afterwards does not flash for what happened before.
            // The list ends where the opened bulk actions pane begins.
            tryVerify(function () { return page.bulkActions.openAmount === 1 }, 5000)
            page.portList.positionViewAtEnd()
            var last = Support.builtRow(testCase, page, 29)
            compare(last.highlight.running, false)
            compare(last.actions, page.dispatcher.actionsFor(sessions[29]))
        }
    }
}
