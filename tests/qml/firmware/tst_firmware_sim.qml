import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The firmware page against the simulated clock on loopback, whose boot
// loader keeps what it received at its image_path: a confirmed upgrade from
// the first progress step to the reconnection, a cancelled one, the files
// the page refuses while the clock stays connected, and an address nothing
// answers at.
Item {
    id: root

    width: 1000
    height: 700

    Rectangle {
        id: stage

        anchors.fill: parent
        color: Universal.background
        Universal.theme: Universal.Light
    }

    FirmwareCase {
        id: testCase

        name: "FirmwareToolOnTheSimulator"
        stage: stage

        // The progress the port reported during an upgrade, and whether the
        // bar showed at each step.
        property var progressSeen: []
        property var barShown: []
        property Item shownTool: null

        Connections {
            id: progressRecorder

            target: null
            function onProgressChanged() {
                const value = progressRecorder.target.progress
                if (value < 0)
                    return
                testCase.progressSeen.push(value)
                testCase.barShown.push(testCase.part(testCase.shownTool, "progress").opacity === 1)
            }
        }

        SignalSpy {
            id: disconnectedSpy

            signalName: "disconnected"
        }

        SignalSpy {
            id: samplesSpy

            signalName: "lastUpdateChanged"
        }

        function init() {
            progressSeen = []
            barShown = []
        }

        function finish() {
            progressRecorder.target = null
            disconnectedSpy.target = null
            samplesSpy.target = null
            disconnectedSpy.clear()
            samplesSpy.clear()
        }

        // A clock that keeps what its boot loader receives at stored.
        function clockSession(stored) {
            const session = TestHelper.simulatorSession("nimb", ["--set", "image_path=" + stored])
            verify(session, TestHelper.lastError)
            sessions.push(session)
            tryCompare(session.device, "isConnected", true, 20000)
            session.autoReconnect = true
            return session
        }

        function storedImage(path) {
            let text = TestHelper.readTextFile(path)
            while (text.endsWith("\u001a"))
                text = text.substring(0, text.length - 1)
            return text
        }

        function test_aConfirmedUpgradeReachesTheClock() {
            const files = images()
            const stored = folder + "/stored-confirmed.bin"
            verify(TestHelper.removeFile(stored), TestHelper.lastError)
            const session = clockSession(stored)
            const tool = makeTool(session)
            shownTool = tool
            compare(part(tool, "connectedDevice").visible, true)
            typePath(tool, files.nimb)
            compare(part(tool, "deviceType").text, nimbDescription)
            compare(part(tool, "progress").opacity, 0)

            clickUpgrade(tool)
            tryCompare(dialog(tool), "opened", true)
            compare(dialogPart(tool, "confirmType").text, nimbDescription)
            compare(dialogPart(tool, "confirmRunning").text,
                    session.deviceInfo.app + " version " + session.deviceInfo.firmware)
            verify(session.deviceInfo.firmware !== "")
            compare(dialogPart(tool, "confirmDevice").text,
                    session.deviceInfo.name + " (serial " + session.deviceInfo.serial + ")")
            progressRecorder.target = session.device
            mouseClick(dialogPart(tool, "confirmButton"))
            tryCompare(dialog(tool), "visible", false)

            tryCompare(session.device, "operation", "uploadFirmware", 20000)
            compare(part(tool, "connectedDevice").visible, false)
            tryCompare(part(tool, "statusMsg"), "text", "Upload complete.", 120000)
            verify(!statusIsError(tool))
            compare(part(tool, "progress").opacity, 0)

            verify(progressSeen.length > 3, JSON.stringify(progressSeen))
            for (let i = 1; i < progressSeen.length; ++i)
                verify(progressSeen[i] >= progressSeen[i - 1], "progress went back: " + JSON.stringify(progressSeen))
            compare(progressSeen[progressSeen.length - 1], 1)
            // Shown from the first step on.
            verify(barShown.slice(1).every(shown => shown), JSON.stringify(barShown))

            compare(storedImage(stored), TestHelper.readTextFile(files.nimb))
            compare(session.autoReconnect, true)
            tryCompare(session.device, "isConnected", true, 20000)
            tryCompare(part(tool, "connectedDevice"), "visible", true)
        }

        function test_aCancelledUpgradeSendsNothing() {
            const files = images()
            const stored = folder + "/stored-cancelled.bin"
            verify(TestHelper.removeFile(stored), TestHelper.lastError)
            const session = clockSession(stored)
            const tool = makeTool(session)
            disconnectedSpy.target = session.device
            typePath(tool, files.nimb)
            clickUpgrade(tool)
            tryCompare(dialog(tool), "opened", true)
            mouseClick(dialogPart(tool, "cancelButton"))
            tryCompare(dialog(tool), "visible", false)
            // The clock goes on reporting: the port was never taken.
            samplesSpy.target = session.telemetry
            tryVerify(() => samplesSpy.count >= 2, 20000, "no more samples")
            compare(disconnectedSpy.count, 0)
            compare(session.device.operation, "")
            compare(TestHelper.readTextFile(stored), "")
            verify(TestHelper.lastError.indexOf(stored) >= 0, "the clock stored an image")
        }

        function test_theFilesThePageRefusesLeaveTheClockConnected_data() {
            return [
                {"tag": "missing", "image": "missing", "failure": "File not found"},
                {"tag": "21 MiB", "image": "large", "failure": "File is too large"}
            ]
        }

        function test_theFilesThePageRefusesLeaveTheClockConnected(data) {
            const files = images()
            const session = clockSession(folder + "/stored-refused.bin")
            const tool = makeTool(session)
            disconnectedSpy.target = session.device
            typePath(tool, files[data.image])
            clickUpgrade(tool)
            compare(statusText(tool), data.failure)
            verify(statusIsError(tool))
            compare(dialog(tool).visible, false)
            samplesSpy.target = session.telemetry
            tryVerify(() => samplesSpy.count >= 2, 20000, "no more samples")
            compare(disconnectedSpy.count, 0)
            compare(session.device.isConnected, true)
            compare(session.autoReconnect, true)
            const rows = TestHelper.sessionLogRows(session).map(row => row.text)
            verify(!rows.some(text => text.indexOf("isconnect") >= 0), rows.join(" | "))
        }

        function test_anAddressNothingAnswersAtEndsWithConnectFailed() {
            const files = images()
            // A port that was just free: nothing listens there now.
            const address = TestHelper.startSimulator("nimb", [])
            verify(address !== "", TestHelper.lastError)
            verify(TestHelper.stopSimulator(address), TestHelper.lastError)
            const session = TestHelper.deviceSession(address, 1)
            verify(session, TestHelper.lastError)
            sessions.push(session)
            session.autoReconnect = true
            const tool = makeTool(session)
            typePath(tool, files.nimb)
            tryCompare(tool, "busy", false, 20000)
            clickUpgrade(tool)
            tryCompare(dialog(tool), "opened", true)
            compare(dialogPart(tool, "confirmRunning").text, "Not connected: the upgrade connects to the device first")
            tryVerify(() => dialogPart(tool, "confirmButton").enabled, 20000, "the port stayed busy")
            mouseClick(dialogPart(tool, "confirmButton"))
            tryCompare(part(tool, "statusMsg"), "text", "Connect failed", 20000)
            verify(statusIsError(tool))
            compare(session.autoReconnect, false)
        }
    }
}
