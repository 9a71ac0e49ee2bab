import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// The device page over real connections: simulators on loopback TCP, the
// scripted interface where a state must be held exactly (a blocking
// operation), and sessions without a port where only the record matters.
// The staged database's modes: "Auto Detect" 47, "Nimb" 1 (the one with
// factory mode), "Tarn" 8, "Serial Terminal" 16.
Item {
    id: root

    width: 1100
    height: 300

    TestCase {
        id: testCase

        name: "DevicePage"
        when: windowShown

        readonly property string hintKey: "connection.detectHint"
        readonly property string originalKey: "connection.detectHintOriginal"

        property var sessions: []
        property var simulators: []
        property var pages: []

        // Pages go first, as they go with their tabs.
        function cleanup() {
            for (var p = 0; p < pages.length; ++p)
                pages[p].destroy()
            pages = []
            wait(0)
            // Each line ends from this side before its simulator goes: a
            // line the unit ends under a connected session is a lost device.
            for (var i = 0; i < sessions.length; ++i) {
                sessions[i].autoReconnect = false
                if (sessions[i].device.isConnected) {
                    verify(sessions[i].device.disconnectPort())
                    tryCompare(sessions[i].device, "isConnected", false, 10000)
                }
                sessions[i].close()
            }
            sessions = []
            for (var j = 0; j < simulators.length; ++j)
                TestHelper.stopSimulator(simulators[j])
            simulators = []
        }

        function keep(session) {
            verify(session, TestHelper.lastError)
            sessions.push(session)
            return session
        }

        function simulatorSession(personality, options) {
            var session = keep(TestHelper.simulatorSession(personality, options || []))
            simulators.push(session.device.address)
            return session
        }

        function loadPage(session) {
            var component = Qt.createComponent("qrc:/qml/tabs/TabDevice.qml")
            compare(component.status, Component.Ready, component.errorString())
            var page = component.createObject(root, {session: session, width: root.width, height: root.height})
            verify(page !== null)
            pages.push(page)
            return page
        }

        function part(page, name) {
            var found = findChild(page, name)
            verify(found !== null, "no " + name)
            return found
        }

        function isUnset(value) {
            return value === undefined || value === null
        }

        // Clicks a button as the user does, once it takes clicks (and, in
        // the connect-mode group, once the group has slid fully in).
        function press(page, name) {
            var button = part(page, name)
            tryVerify(function () { return button.visible && button.enabled }, 10000, name + " never took clicks")
            if (name === "terminalButton")
                groupShown(page, true)
            mouseClick(button)
        }

        // The connect-mode group has finished sliding in or out.
        function groupShown(page, shown) {
            var group = part(page, "connectMode")
            tryVerify(function () { return group.opacity === (shown ? 1 : 0) })
            if (shown)
                tryVerify(function () { return group.width === group.implicitWidth })
            else
                tryCompare(group, "width", 0)
        }

        function checkHints(session, hint, original, autoReconnect) {
            compare(TestHelper.sessionVar(session, hintKey), hint, "H")
            if (original === undefined)
                verify(isUnset(TestHelper.sessionVar(session, originalKey)), "O is stored")
            else
                compare(TestHelper.sessionVar(session, originalKey), original, "O")
            compare(session.autoReconnect, autoReconnect, "auto-reconnect")
        }

        function test_connectingThenConnected() {
            var session = simulatorSession("nimb", ["--serial", "NB-7"])
            var page = loadPage(session)
            compare(page.consoleEnabled, true)
            compare(page.detectHintAny, 15)
            compare(page.detectHintTerminal, 16)
            var stop = part(page, "stopButton")
            // openDevice started the first attempt at once; it ends in the
            // port's thread, which has not been heard from yet.
            verify(session.device.isConnecting)
            verify(session.autoReconnect)
            verify(stop.visible)
            compare(stop.text, "Pause Reconnecting")
            compare(stop.icon.name, "pause")
            compare(stop.enabled, true)
            compare(part(page, "reconnectButton").visible, false)
            compare(part(page, "modeHeading").text, "Connecting to")
            compare(findChild(part(page, "modeText"), "text").text, "Nimb")
            compare(part(page, "connectMode").opacity, 1)
            compare(part(page, "terminalButton").visible, true)
            compare(part(page, "terminalButton").enabled, false)
            var bar = part(page, "progressBar")
            verify(bar.indeterminate)
            compare(bar.opacity, 1)
            verify(part(page, "portStatus").visible)
            compare(part(page, "summary").visible, false)
            // Nimb offers factory mode: shown, but not while connecting.
            compare(part(page, "factoryModeSwitch").visible, true)
            compare(part(page, "factoryModeSwitch").enabled, false)
            compare(part(page, "rateControl").visible, false)
            groupSteps = []
            groupWatch.target = part(page, "connectMode")
            tryCompare(session.device, "isConnected", true, 20000)
            compare(stop.text, "Disconnect")
            compare(stop.icon.name, "eject")
            compare(stop.Accessible.name, "Disconnect")
            compare(part(page, "deviceName").visible, true)
            compare(part(page, "deviceName").text, session.deviceInfo.name)
            verify(session.deviceInfo.name !== "")
            compare(part(page, "portStatus").visible, false)
            compare(part(page, "serialLabel").text, "Serial:")
            compare(part(page, "serialValue").text, "NB-7")
            compare(part(page, "addressLabel").text, "Address:")
            compare(part(page, "addressValue").text, session.deviceInfo.address)
            verify(session.deviceInfo.hasTimeSeries)
            compare(part(page, "rateControl").visible, true)
            compare(part(page, "factoryModeSwitch").visible, false)
            compare(part(page, "progressBar").opacity, 0)
            groupShown(page, false)
            groupWatch.target = null
            // It slid out: steps between shown and hidden, never invisible.
            verify(groupSteps.some(step => step.opacity > 0 && step.opacity < 1), JSON.stringify(groupSteps))
            verify(groupSteps.some(step => step.width > 0 && step.width < step.natural), JSON.stringify(groupSteps))
            verify(groupSteps.every(step => step.visible), JSON.stringify(groupSteps))
        }

        property var groupSteps: []
        Connections {
            id: groupWatch

            target: null
            function onOpacityChanged() {
                testCase.groupSteps.push({opacity: target.opacity, width: target.width, natural: target.implicitWidth,
                                          visible: target.visible})
            }
            function onWidthChanged() {
                onOpacityChanged()
            }
        }

        // The worked sequence of a session opened in the mode of hint 8.
        function test_reconnectStopAndTerminalMode() {
            var session = simulatorSession("tarn")
            var page = loadPage(session)
            var modeText = findChild(part(page, "modeText"), "text")
            var heading = part(page, "modeHeading")
            var terminal = part(page, "terminalButton")

            // 0: opened, connecting with hint 8.
            checkHints(session, 8, undefined, true)
            compare(heading.text, "Connecting to")
            compare(modeText.text, "Tarn")
            tryCompare(session.device, "isConnected", true, 20000)
            compare(session.deviceInfo.type, "Tarn")
            // Tarn offers no factory mode.
            compare(part(page, "factoryModeSwitch").visible, false)

            // 1: "Disconnect".
            press(page, "stopButton")
            checkHints(session, 8, undefined, false)
            tryCompare(session.device, "isConnected", false, 10000)
            compare(part(page, "reconnectButton").visible, true)
            compare(part(page, "stopButton").visible, false)
            compare(heading.text, "Connect to")
            compare(modeText.text, "Tarn")
            verify(terminal.visible)
            tryCompare(terminal, "enabled", true)
            groupShown(page, true)

            // 2: "Connect in terminal mode".
            press(page, "terminalButton")
            checkHints(session, 16, 8, true)
            compare(heading.text, "Connecting to")
            compare(modeText.text, "Tarn")
            compare(terminal.enabled, false)
            tryCompare(session.device, "isConnected", true, 20000)

            // 3: "Disconnect".
            press(page, "stopButton")
            checkHints(session, 16, 8, false)
            tryCompare(session.device, "isConnected", false, 10000)
            compare(heading.text, "Connect to")
            compare(modeText.text, "Tarn")
            verify(terminal.visible)

            // 4: "Reconnect" goes back to the original mode.
            press(page, "reconnectButton")
            checkHints(session, 8, 8, true)
            tryCompare(session.device, "isConnected", true, 20000)
            compare(session.deviceInfo.type, "Tarn")

            // 5: "Disconnect", then terminal mode again.
            press(page, "stopButton")
            tryCompare(session.device, "isConnected", false, 10000)
            press(page, "terminalButton")
            checkHints(session, 16, 8, true)
            // Terminal mode once more without a "Reconnect": O stays.
            press(page, "stopButton")
            press(page, "terminalButton")
            checkHints(session, 16, 8, true)
            tryCompare(session.device, "isConnected", true, 20000)
        }

        // A hint chosen elsewhere after a terminal connection is undone by
        // the next "Reconnect".
        function test_reconnectRestoresTheOriginalHint() {
            var session = keep(TestHelper.addSession("No port", "TabDevice.qml"))
            TestHelper.setSessionVar(session, hintKey, 1)
            var page = loadPage(session)
            press(page, "terminalButton")
            checkHints(session, 16, 1, false)
            TestHelper.setSessionVar(session, hintKey, 47)
            press(page, "reconnectButton")
            compare(TestHelper.sessionVar(session, hintKey), 1)
        }

        function test_stopDuringAnAttempt() {
            // Every reply late: the attempt lasts.
            var session = simulatorSession("tarn", ["--scenario", "late:3000"])
            var page = loadPage(session)
            tryCompare(session.device, "isConnecting", true)
            press(page, "stopButton")
            // Off at once; "Reconnect" shows, but only takes clicks once the
            // attempt has ended.
            compare(session.autoReconnect, false)
            var reconnect = part(page, "reconnectButton")
            compare(reconnect.visible, true)
            compare(part(page, "stopButton").visible, false)
            verify(session.device.isConnecting)
            compare(reconnect.enabled, false)
            tryCompare(session.device, "isConnecting", false, 20000)
            compare(reconnect.enabled, true)
            compare(session.device.isConnected, false)
            compare(session.autoReconnect, false)
        }

        function test_afterADisconnectionTheRecordStays() {
            var session = simulatorSession("tarn", ["--set", "tube=TR-42"])
            var page = loadPage(session)
            tryCompare(session.device, "isConnected", true, 20000)
            var name = session.deviceInfo.name
            var address = session.deviceInfo.address
            press(page, "stopButton")
            tryCompare(session.device, "isConnected", false, 10000)
            tryCompare(part(page, "portStatus"), "visible", false)
            compare(part(page, "deviceName").visible, true)
            compare(part(page, "deviceName").text, name)
            compare(part(page, "serialValue").text, "TR-42")
            compare(part(page, "addressLabel").text, "Captured from:")
            compare(part(page, "addressValue").text, address)
            compare(part(page, "addressValue").opacity, 1)
            compare(part(page, "summary").visible, true)
        }

        property var errorTimes: []
        Connections {
            id: errorWatch

            target: null
            function onLastErrorChanged() {
                testCase.errorTimes.push(Date.now())
            }
        }

        function test_connectFailed() {
            // A port nobody listens on, free for the simulator below.
            var address = TestHelper.unusedLocalAddress()
            verify(address !== "", TestHelper.lastError)
            errorTimes = []
            var session = keep(TestHelper.deviceSession(address, 8))
            errorWatch.target = session.device
            var page = loadPage(session)
            var status = part(page, "portStatus")
            tryCompare(status, "text", "Connect failed", 15000)
            // Failures a second apart keep the error up.
            tryVerify(function () { return errorTimes.length >= 3 }, 20000)
            tryCompare(session.device, "isConnecting", false)
            press(page, "stopButton")
            compare(session.autoReconnect, false)
            var firstShown = errorTimes[0]
            var lastError = errorTimes[errorTimes.length - 1]
            verify(lastError - firstShown >= 1000, JSON.stringify(errorTimes))
            // The period runs from the last failure, not the first.
            tryVerify(function () { return status.text !== "Connect failed" }, 20000)
            var ended = Date.now()
            verify(ended - lastError >= 4500, "ended " + (ended - lastError) + " ms after the last failure")
            compare(status.text, session.device.state)

            // Failing again, then a simulator on that port: the connection
            // ends the error period at once.
            errorTimes = []
            press(page, "reconnectButton")
            tryCompare(status, "text", "Connect failed", 15000)
            var simulator = TestHelper.startSimulator("tarn", ["--tcp", address])
            verify(simulator !== "", TestHelper.lastError)
            simulators.push(simulator)
            connectionCheck.page = page
            connectionCheck.seen = null
            connectionCheck.target = session.device
            tryCompare(session.device, "isConnected", true, 20000)
            connectionCheck.target = null
            errorWatch.target = null
            var last = errorTimes[errorTimes.length - 1]
            verify(connectionCheck.seen.at - last < 5000, "connected " + (connectionCheck.seen.at - last)
                   + " ms after the last failure: too late to tell")
            compare(connectionCheck.seen.timerRunning, false)
            verify(connectionCheck.seen.statusText !== "Connect failed")
            tryCompare(status, "visible", false)
            compare(part(page, "deviceName").visible, true)
        }

        // Runs after the page's own handlers: what the page shows the moment
        // the device connects.
        Connections {
            id: connectionCheck

            property Item page: null
            property var seen: null

            target: null
            function onIsConnectedChanged() {
                if (!target.isConnected || seen !== null)
                    return
                seen = {
                    at: Date.now(),
                    statusText: testCase.part(page, "portStatus").text,
                    timerRunning: testCase.part(page, "deviceErrorTimer").running
                }
            }
        }

        // The device drops the line: "Lost device" shows, and the page
        // reconnects by itself to the device that is back.
        function test_aLostDeviceIsReconnected() {
            var session = simulatorSession("tarn")
            var page = loadPage(session)
            tryCompare(session.device, "isConnected", true, 20000)
            // The session logs the loss.
            TestHelper.expectWarnings(/Lost device/)
            var reply = TestHelper.controlSimulator(session.device.address, {cmd: "scenario", name: "drop-after:1"})
            compare(reply.event, "ok", JSON.stringify(reply))
            tryCompare(session.device, "isConnected", false, 20000)
            var status = part(page, "portStatus")
            tryCompare(status, "text", "Lost device")
            verify(status.visible)
            verify(session.autoReconnect)
            compare(part(page, "stopButton").text, "Pause Reconnecting")
            // The scenario has done its work: the next attempt connects.
            TestHelper.controlSimulator(session.device.address, {cmd: "scenario", name: "none"})
            tryCompare(session.device, "isConnected", true, 20000)
            compare(status.visible, false)
            compare(part(page, "deviceName").visible, true)
        }

        function test_summaryRows_data() {
            return [
                {tag: "serial and address", record: {name: "Recorded", serial: "S-1"}, address: true},
                {tag: "no serial", record: {name: "Recorded", serial: ""}, address: true},
                {tag: "no address", record: {name: "Recorded", serial: "S-2"}, address: false}
            ]
        }
        // A session without a port shows the record of its telemetry.
        function test_summaryRows(data) {
            var session = keep(TestHelper.addSession("Recorded", "TabDevice.qml"))
            var page = loadPage(session)
            compare(part(page, "summary").active, false)
            var telemetry = TestHelper.addTelemetry(session, data.record, data.address ? "127.0.0.1:7000" : "")
            verify(telemetry, TestHelper.lastError)
            tryCompare(session.deviceInfo, "available", true)
            compare(part(page, "summary").visible, true)
            var hasSerial = data.record.serial !== ""
            compare(part(page, "serialLabel").visible, hasSerial)
            compare(part(page, "serialValue").visible, hasSerial)
            // The address row keeps its place, transparent.
            compare(part(page, "addressLabel").visible, true)
            compare(part(page, "addressLabel").opacity, data.address ? 1 : 0)
            compare(part(page, "addressValue").opacity, data.address ? 1 : 0)
            compare(part(page, "addressLabel").text, "Captured from:")
            compare(part(page, "deviceName").text, "Recorded")
            // No operation, no attempt: the bar is transparent in its place.
            compare(part(page, "progressBar").opacity, 0)
            verify(part(page, "progressBar").visible)
        }

        function test_aBlockingOperation() {
            var session = keep(TestHelper.scriptedSession({record: "named"}))
            var page = loadPage(session)
            tryCompare(session.device, "isConnected", true, 20000)
            groupShown(page, false)
            verify(TestHelper.startScriptedOperation(session, "Upgrading firmware...", true, [0.25, 0.5], true),
                   TestHelper.lastError)
            tryCompare(session.device, "blocked", true)
            tryCompare(session.device, "progress", 0.5)
            var stop = part(page, "stopButton")
            verify(stop.visible)
            compare(stop.enabled, false)
            compare(part(page, "reconnectButton").visible, false)
            var status = part(page, "portStatus")
            verify(status.visible)
            compare(status.text, session.device.state)
            verify(status.text !== "")
            var bar = part(page, "progressBar")
            compare(bar.opacity, 1)
            compare(bar.indeterminate, false)
            compare(bar.value, 0.5)
            compare(part(page, "rateControl").visible, false)
            compare(part(page, "connectMode").opacity, 0)
            compare(part(page, "summary").visible, false)
            TestHelper.releaseScript()
            tryCompare(session.device, "blocked", false)
            compare(stop.enabled, true)
            compare(bar.opacity, 0)
        }

        function test_originalHintOfTheTerminalMode() {
            // Opened in terminal mode: no terminal button, no factory switch.
            var session = keep(TestHelper.scriptedSession({record: "named"}))
            var page = loadPage(session)
            var terminal = part(page, "terminalButton")
            compare(terminal.visible, false)
            tryCompare(session.device, "isConnected", true, 20000)
            press(page, "stopButton")
            tryCompare(session.device, "idle", true, 10000)
            groupShown(page, true)
            compare(terminal.visible, false)
            compare(part(page, "factoryModeSwitch").visible, false)
            compare(findChild(part(page, "modeText"), "text").text, "Serial Terminal")
        }

        function test_anOriginalHintNoModeCarries() {
            var session = keep(TestHelper.addSession("No mode", "TabDevice.qml"))
            TestHelper.setSessionVar(session, hintKey, 3)
            var page = loadPage(session)
            compare(findChild(part(page, "modeText"), "text").text, "")
            compare(part(page, "factoryModeSwitch").visible, false)
            // The mode of hint 1 offers factory mode.
            TestHelper.setSessionVar(session, hintKey, 1)
            compare(part(page, "factoryModeSwitch").visible, true)
            compare(part(page, "factoryModeSwitch").enabled, true)
        }

        function test_aNarrowRowShrinksTheStatusText() {
            var session = keep(TestHelper.addSession("A device with a rather long name", "TabDevice.qml"))
            var telemetry = TestHelper.addTelemetry(session, {name: "A device with a rather long name indeed",
                                                              serial: "S-3"})
            verify(telemetry, TestHelper.lastError)
            var page = loadPage(session)
            var name = part(page, "deviceName")
            var row = part(page, "deviceInfoRow")
            // Room enough: the name keeps its natural width.
            fuzzyCompare(name.width, name.implicitWidth, 1)
            page.width = Theme.em(20)
            tryVerify(function () { return name.width < name.implicitWidth })
            verify(name.width >= Theme.em(9) - 1, "shrank to " + name.width)
            compare(name.truncated, true)
        }
    }
}
