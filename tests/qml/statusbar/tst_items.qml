import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The telemetry size item (capture time, saving, the file's size, showing
// the file) and the authentication mode item, each made as the status bar
// makes it: from its file, with the session alone.
Item {
    id: root

    width: 800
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

        name: "StatusItems"
        when: windowShown

        property var sessions: []

        function init() {
            mouseMove(root, root.width - 1, root.height - 1)
            TestHelper.clearDesktopRecords()
        }

        function cleanup() {
            for (const session of sessions) {
                if (session.qmlSource === "TestTabPlain.qml")
                    TestHelper.setDeviceConnected(session, false)
                session.autoReconnect = false
                session.close()
            }
            sessions = []
            TestHelper.setSetting("app.saveFolder", null)
        }

        function keep(session) {
            verify(session, TestHelper.lastError)
            sessions.push(session)
            return session
        }

        function pageSession(record) {
            const session = keep(TestHelper.addSession("Item test", "TestTabPlain.qml"))
            if (record)
                verify(TestHelper.addTelemetry(session, record), TestHelper.lastError)
            return session
        }

        // A device session whose journals go to folder.
        function deviceSession(folder) {
            TestHelper.setSetting("app.saveFolder", folder)
            const session = keep(TestHelper.scriptedSession({}))
            tryCompare(session.device, "isConnected", true, 10000)
            tryVerify(() => session.telemetry !== null)
            compare(session.telemetry.path, "")
            return session
        }

        function makeItem(file, session) {
            const component = Qt.createComponent("qrc:/qml/statusbar/" + file)
            compare(component.status, Component.Ready, component.errorString())
            const item = createTemporaryObject(component, stage.contentItem, {"session": session, "height": 30})
            verify(item !== null)
            return item
        }

        function cursorOf(item) {
            const hover = findChild(item, "cursor")
            verify(hover !== null, "no hover handler")
            return hover.cursorShape
        }

        // ---- the telemetry size item ----

        function test_hiddenWithoutTelemetry() {
            const session = pageSession()
            const item = makeItem("TelemetrySize.qml", session)
            compare(item.telemetryPresent, false)
            compare(item.visible, false)
            compare(item.timeText, "")
            verify(TestHelper.addTelemetry(session, {type: "devtest"}), TestHelper.lastError)
            compare(item.visible, true)
            TestHelper.deleteTelemetry(session)
            compare(item.visible, false)
        }

        function test_anUnsavedCapture_data() {
            return [
                {tag: "five minutes", seconds: 300, text: "05m (Unsaved)"},
                {tag: "under a minute", seconds: 59, text: "00m (Unsaved)"},
                {tag: "90 minutes", seconds: 5400, text: "1h 30m (Unsaved)"},
            ]
        }

        function test_anUnsavedCapture(data) {
            const session = pageSession({type: "devtest"})
            verify(TestHelper.setCaptureLength(session.telemetry, data.seconds), TestHelper.lastError)
            const item = makeItem("TelemetrySize.qml", session)
            compare(item.visible, true)
            compare(item.telemetrySaved, false)
            compare(item.text, data.text)
            compare(item.icon.name, "stopwatch")
            compare(item.ToolTip.text, "Click to save telemetry to disk")
            compare(cursorOf(item), Qt.ArrowCursor)
            // The capture goes on.
            verify(TestHelper.setCaptureLength(session.telemetry, data.seconds + 60), TestHelper.lastError)
            compare(item.timeText, StatusFormat.formatDuration(data.seconds + 60))
        }

        SignalSpy {
            id: openedSpy

            target: Oscillarium.app
            signalName: "fileOpened"
        }

        SignalSpy {
            id: writingSpy

            signalName: "fileIsWritingChanged"
        }

        function test_aClickSavesOnceThenShowsTheFile() {
            const folder = TestHelper.homeFolder + "/size-data"
            const session = deviceSession(folder)
            const item = makeItem("TelemetrySize.qml", session)
            compare(item.text, item.timeText + " (Unsaved)")
            openedSpy.clear()
            writingSpy.clear()
            writingSpy.target = session

            mouseClick(item)
            const path = session.telemetry.path
            verify(path.indexOf(folder + "/") === 0, path)
            compare(openedSpy.count, 1)
            compare(openedSpy.signalArguments[0][0], path)
            // Saved at once; the size is the last measurement until the
            // journal is written and measured.
            compare(item.telemetrySaved, true)
            compare(item.ToolTip.text, "Click to show " + path)
            compare(cursorOf(item), Qt.PointingHandCursor)
            compare(item.text, item.timeText + " (0 Bytes)")
            tryCompare(session, "fileIsWriting", false, 10000)
            tryVerify(() => session.fileSize > 0, 10000, "the journal was not measured")
            compare(item.fileSizeText, StatusFormat.formatBytes(session.fileSize, 3))
            compare(item.text, item.timeText + " (" + item.fileSizeText + ")")
            compare(item.timeText, StatusFormat.formatDuration(session.telemetry.captureLength))

            // Now a click shows the file and saves nothing.
            mouseClick(item)
            compare(TestHelper.fileBrowserCalls(), [{"path": path, "selectItem": true}])
            compare(session.telemetry.path, path)
            compare(session.fileIsWriting, false)
            compare(writingSpy.count, 2)
            compare(openedSpy.count, 1)
            writingSpy.target = null
        }

        SignalSpy {
            id: errorSpy

            signalName: "showError"
        }

        function test_aFailedSaveOffersSavingAgain() {
            const blocker = TestHelper.homeFolder + "/a plain file"
            verify(TestHelper.writeTextFile(blocker, "in the way"), TestHelper.lastError)
            const session = deviceSession(blocker + "/data")
            const item = makeItem("TelemetrySize.qml", session)
            errorSpy.clear()
            errorSpy.target = session
            TestHelper.expectWarnings(/FileThread: Failed to create/)

            for (let attempt = 1; attempt <= 2; ++attempt) {
                mouseClick(item)
                compare(item.telemetrySaved, true)
                tryCompare(errorSpy, "count", attempt, 10000)
                compare(errorSpy.signalArguments[attempt - 1][0], "Write Failed")
                compare(session.telemetry.path, "")
                compare(item.text, item.timeText + " (Unsaved)")
                compare(item.ToolTip.text, "Click to save telemetry to disk")
                compare(TestHelper.fileBrowserCalls(), [])
            }
            errorSpy.target = null
        }

        function test_aTelemetryWithAFileFromTheStart() {
            const session = keep(TestHelper.openFileSession(TestHelper.fixture("telemetry/two-series.csv")))
            tryVerify(() => !session.fileIsOpening && session.telemetry !== null, 10000)
            const item = makeItem("TelemetrySize.qml", session)
            const path = session.telemetry.path
            compare(item.telemetrySaved, true)
            compare(item.text, item.timeText + " (" + StatusFormat.formatBytes(session.fileSize, 3) + ")")
            compare(item.ToolTip.text, "Click to show " + path)
            mouseClick(item)
            compare(TestHelper.fileBrowserCalls(), [{"path": path, "selectItem": true}])
            compare(session.fileIsWriting, false)
            // A new capture without a file is unsaved again.
            verify(TestHelper.addTelemetry(session, {type: "devtest"}), TestHelper.lastError)
            compare(item.telemetrySaved, false)
            compare(item.text, "00m (Unsaved)")
            compare(cursorOf(item), Qt.ArrowCursor)
        }

        // ---- the authentication mode item ----

        function test_theModeShown_data() {
            return [
                {tag: "Factory", mode: "Factory", icon: "factory"},
                {tag: "Customer", mode: "Customer", icon: "customer"},
                {tag: "Extended", mode: "Extended", icon: ""},
                {tag: "capitals", mode: "FACTORY", icon: "factory"},
                {tag: "customer in lower case", mode: "customer", icon: "customer"},
            ]
        }

        function test_theModeShown(data) {
            const session = pageSession({type: "devtest", authMode: data.mode})
            verify(TestHelper.setDeviceConnected(session, true), TestHelper.lastError)
            const item = makeItem("AuthMode.qml", session)
            compare(item.authMode, data.mode)
            compare(item.visible, true)
            compare(item.text, data.mode + " Mode")
            compare(item.icon.name, data.icon)
            compare(item.ToolTip.text, "Device authentication: " + data.mode)
            compare(item.focusPolicy, Qt.NoFocus)
        }

        function test_hiddenWithoutAModeOrAConnection() {
            const session = pageSession({type: "devtest", authMode: ""})
            const item = makeItem("AuthMode.qml", session)
            verify(TestHelper.setDeviceConnected(session, true), TestHelper.lastError)
            compare(item.visible, false)

            const other = pageSession({type: "devtest", authMode: "Customer"})
            const shown = makeItem("AuthMode.qml", other)
            compare(shown.visible, false)
            verify(TestHelper.setDeviceConnected(other, true), TestHelper.lastError)
            compare(shown.visible, true)
            compare(shown.text, "Customer Mode")
            verify(TestHelper.setDeviceConnected(other, false), TestHelper.lastError)
            compare(shown.visible, false)
        }

        // A clock on the simulator reports its mode while connected and keeps
        // it recorded after the disconnection; the item goes with the link.
        function test_aConnectedClock() {
            const session = keep(TestHelper.simulatorSession("nimb", ["--serial", "AUTH-1"]))
            const item = makeItem("AuthMode.qml", session)
            compare(item.visible, false)
            tryCompare(session.device, "isConnected", true, 20000)
            verify(session.deviceInfo.authMode !== "", "the clock reports no mode")
            compare(item.visible, true)
            compare(item.text, session.deviceInfo.authMode + " Mode")
            const address = session.device.address
            session.autoReconnect = false
            verify(session.device.disconnectPort())
            tryCompare(session.device, "isConnected", false, 10000)
            verify(session.deviceInfo.authMode !== "")
            compare(item.visible, false)
            verify(TestHelper.stopSimulator(address), TestHelper.lastError)
        }
    }
}
