import QtQuick
import QtTest
import Oscillarium
import OscillariumTest

// Every kind of session a page is shown for, built as the program builds
// it: the start page's, the built-in pages', a test page's, a telemetry
// file's, a device on the simulator (which connects and disconnects), a
// device on the scripted interface, and a telemetry with parameters of the
// test's choosing.
TestCase {
    name: "Sessions"
    when: windowShown

    // A page as the tab frame loads it: "/qml/tabs/" and the session's page.
    function loadPage(session) {
        var component = Qt.createComponent("qrc:/qml/tabs/" + session.qmlSource)
        compare(component.status, Component.Ready, component.errorString())
        return createTemporaryObject(component, this, {session: session})
    }

    function test_theStartSession() {
        var start = TestHelper.startSession()
        verify(start !== null)
        compare(start.sessionId, 1)
        compare(start.title, "Start")
        compare(start.qmlSource, "TabStart.qml")
        compare(start.closable, false)
    }

    function test_theBuiltInPages() {
        var preferences = TestHelper.session(Oscillarium.app.openPreferences())
        verify(preferences !== null)
        compare(preferences.qmlSource, "TabPreferences.qml")
        var overview = TestHelper.session(Oscillarium.app.openOverview())
        verify(overview !== null)
        compare(overview.qmlSource, "TabOverview.qml")
        verify(Oscillarium.app.ateMode)
        preferences.close()
        overview.close()
        tryCompare(Oscillarium.app, "ateMode", false)
    }

    function test_aTestPage() {
        var session = TestHelper.addSession("Plain test page", "TestTabPlain.qml")
        verify(session, TestHelper.lastError)
        verify(session.sessionId > 1)
        verify(session.visible)
        var page = loadPage(session)
        verify(page !== null)
        compare(page.session, session)
        compare(page.children[0].text, "Plain test page (" + session.sessionId + ")")
        session.close()
    }

    function test_aTelemetryFile() {
        var session = TestHelper.openFileSession(TestHelper.fixture("telemetry/two-series.csv"))
        verify(session, TestHelper.lastError)
        compare(session.qmlSource, "TabFile.qml")
        compare(session.title, "two-series.csv")
        tryVerify(function () { return !session.fileIsOpening && session.telemetry !== null }, 10000)
        verify(session.telemetry.path.indexOf("two-series.csv") >= 0, session.telemetry.path)
        session.close()
    }

    function test_aDeviceOnTheSimulatorConnectsAndDisconnects() {
        var session = TestHelper.simulatorSession("nimb", ["--serial", "QML-1"])
        verify(session, TestHelper.lastError)
        compare(session.qmlSource, "TabDevice.qml")
        tryCompare(session.device, "isConnected", true, 20000)
        compare(session.deviceInfo.type, "nimb")
        compare(session.deviceInfo.serial, "QML-1")
        verify(session.telemetry !== null)
        // The user disconnects: nothing reconnects.
        session.autoReconnect = false
        verify(session.device.disconnectPort())
        tryCompare(session.device, "isConnected", false, 10000)
        compare(session.device.isConnecting, false)
        var address = session.device.address
        session.close()
        verify(TestHelper.stopSimulator(address), TestHelper.lastError)
    }

    function test_aDeviceOnTheScriptedInterface() {
        var session = TestHelper.scriptedSession({
            record: "named",
            parameters: [{name: "Volts", value: "1.5[V]", readonly: false, timeSeries: true}]
        })
        verify(session, TestHelper.lastError)
        tryCompare(session.device, "isConnected", true, 10000)
        compare(session.deviceInfo.name, "Scripted Clock")
        verify(TestHelper.scriptCalls().indexOf("initialize") >= 0, TestHelper.scriptCalls())
        tryVerify(function () { return session.telemetry !== null })
        var volts = TestHelper.parameter(session.telemetry, "Volts")
        verify(volts !== null, "no parameter Volts")
        // The device reports a new value, as a poll result does.
        verify(TestHelper.publishDeviceValues(session, {Volts: "2.25[V]"}), TestHelper.lastError)
        tryCompare(volts, "currentValue", 2.25)
        verify(TestHelper.scriptCalls().indexOf("publish:Volts=2.25[V]") >= 0, TestHelper.scriptCalls())

        // An operation with exact progress steps, held until released.
        progressWatch.target = session.device
        progressSeen = []
        verify(TestHelper.startScriptedOperation(session, "scripted upload", true, [0.25, 0.5, 1], true),
               TestHelper.lastError)
        tryCompare(session.device, "busy", true)
        compare(session.device.operation, "scripted upload")
        tryCompare(session.device, "progress", 1)
        compare(session.device.blocked, true)
        TestHelper.releaseScript()
        tryCompare(session.device, "busy", false)
        // From the start (0) to the end (-1).
        compare(progressSeen, [0, 0.25, 0.5, 1, -1])
        progressWatch.target = null
        session.autoReconnect = false
        session.close()
    }

    property var progressSeen: []
    Connections {
        id: progressWatch
        target: null
        function onProgressChanged() { progressSeen.push(progressWatch.target.progress) }
    }

    function test_aTelemetryOfChosenParameters() {
        var session = TestHelper.addSession("Chosen parameters", "TestTabPlain.qml")
        var telemetry = TestHelper.addTelemetry(session, {type: "devtest", name: "Chosen"})
        verify(telemetry, TestHelper.lastError)
        compare(session.telemetry, telemetry)
        var freq = TestHelper.addParameter(telemetry, {name: "Freq", units: "[kHz]", scale: 0.001,
                                                       readonly: false, format: "%.3f", value: "1500[Hz]"})
        verify(freq, TestHelper.lastError)
        compare(freq.name, "Freq")
        compare(freq.readonly, false)
        compare(freq.units, "[kHz]")
        var label = TestHelper.addParameter(telemetry, {name: "Label", type: "text", value: "\"ready\""})
        verify(label, TestHelper.lastError)
        compare(label.readonly, true)
        compare(label.currentValue, "ready")
        verify(TestHelper.setParameterValue(label, "\"set\""))
        compare(label.currentValue, "set")
        // Refused: a unit nobody knows, a type nobody knows.
        compare(TestHelper.addParameter(telemetry, {name: "Odd", units: "[furlong]"}), null)
        verify(TestHelper.lastError.indexOf("units") >= 0, TestHelper.lastError)
        compare(TestHelper.addParameter(telemetry, {name: "Odd", type: "colour"}), null)
        compare(TestHelper.parameter(telemetry, "Freq"), freq)
        // Deleting the telemetry deletes its parameters.
        heldParameter = freq
        TestHelper.deleteTelemetry(session)
        compare(session.telemetry, null)
        compare(heldParameter, null)
        session.close()
    }

    // Follows the object it holds: null once the object is gone.
    property QtObject heldParameter: null
}
