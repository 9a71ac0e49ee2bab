import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest
import "TerminalRig.js" as Rig

// Files sent from the terminal's Send File row: by X-Modem and X-Modem 1K
// into lrzsz's rx on a pty, raw into a terminal simulator; the task the
// pack's module runs, with the path as an argument; files the line cannot
// take end in a session-log line and send nothing.
Item {
    id: root

    width: 900
    height: 600

    TestCase {
        id: testCase

        name: "TerminalTransfer"
        when: windowShown

        Component {
            id: toolComponent

            TerminalTool {}
        }

        property var sessions: []
        property string folder: TestHelper.homeFolder + "/transfer"

        function cleanup() {
            for (const session of sessions) {
                session.autoReconnect = false
                session.close()
            }
            sessions = []
        }

        function makeTool(session) {
            const tool = createTemporaryObject(toolComponent, root, {
                                                   "session": session,
                                                   "activeTool": true,
                                                   "width": root.width,
                                                   "height": root.height
                                               })
            verify(tool !== null)
            return tool
        }

        // count bytes of a fixed pseudo-random run, as hexadecimal pairs.
        function bytesHex(count, seed) {
            const out = []
            let x = seed
            for (let i = 0; i < count; ++i) {
                x = (x * 1103515245 + 12345) % 2147483648
                out.push(((x >> 16) & 0xFF).toString(16).padStart(2, "0"))
            }
            return out.join(" ")
        }

        function writeFile(name, hex) {
            const path = folder + "/" + name
            verify(TestHelper.writeBinaryFile(path, hex), TestHelper.lastError)
            return path
        }

        // Picks the protocol and the file as a user does in the dialog.
        function sendThroughDialog(tool, protocolIndex, path) {
            findChild(tool, "protocolCombo").currentIndex = protocolIndex
            const dialog = findChild(tool, "sendFileDialog")
            compare(dialog.title, "Send File...")
            dialog.selectedFile = "file://" + path
            dialog.accepted()
            verify(tool.sendingFile, "no transfer started")
            verify(!findChild(tool, "sendButton").enabled)
            verify(!findChild(tool, "sendFileButton").enabled)
            compare(String(dialog.currentFolder), "file://" + folder)
        }

        function rxSession(options) {
            const device = TestHelper.startRxPeer(options)
            verify(device !== "", TestHelper.lastError)
            const session = TestHelper.deviceSession(device + ":57600,8N1", TestHelper.detectHint("terminal"))
            verify(session, TestHelper.lastError)
            sessions.push(session)
            session.log.verbosity = 4
            tryVerify(() => session.device.isConnected, 20000, "not connected to " + device)
            return session
        }

        function logTexts(session) {
            return TestHelper.sessionLogRows(session).map(row => row.text)
        }

        function test_xmodemIntoRx_data() {
            return [
                {"tag": "X-Modem", "protocol": 0, "options": [], "size": 3000},
                {"tag": "X-Modem 1K", "protocol": 1, "options": ["-c"], "size": 5000}
            ]
        }

        function test_xmodemIntoRx(data) {
            const session = rxSession(data.options)
            const tool = makeTool(session)
            const hex = bytesHex(data.size, data.size)
            const path = writeFile("image-" + data.protocol + ".bin", hex)
            verify(TestHelper.openRxGateAfter(1000))
            sendThroughDialog(tool, data.protocol, path)
            tryVerify(() => !tool.sendingFile, 90000, "the transfer did not end: " + JSON.stringify(logTexts(session)))
            verify(findChild(tool, "sendButton").enabled && findChild(tool, "sendFileButton").enabled)
            tryVerify(() => TestHelper.rxExitStatus() === 0, 20000, "rx: " + TestHelper.rxExitStatus())
            let received = TestHelper.rxReceived()
            while (received.endsWith(" 1a"))
                received = received.substring(0, received.length - 3)
            compare(received, hex)
            verify(logTexts(session).includes("SendFile('" + path + "')"))
        }

        function test_binaryArrivesWhole() {
            const rig = Rig.connect(testCase, TestHelper)
            sessions.push(rig.session)
            const tool = makeTool(rig.session)
            const hex = bytesHex(4000, 7)
            const path = writeFile("raw.bin", hex)
            const at = Rig.mark(TestHelper, rig)
            sendThroughDialog(tool, 2, path)
            tryVerify(() => !tool.sendingFile, 60000, "the transfer did not end")
            Rig.expectSent(testCase, TestHelper, rig, at, hex)
        }

        function test_filesTheLineCannotTake_data() {
            return [
                {"tag": "missing", "name": "missing.bin", "size": -1, "protocol": "XMODEM",
                    "error": "Failed to open firmware file"},
                {"tag": "over 20 MiB", "name": "large.bin", "size": 20 * 1024 * 1024 + 1, "protocol": "BINARY",
                    "error": "File is too large"},
                {"tag": "unsupported protocol", "name": "small.bin", "size": 10, "protocol": "ZMODEM",
                    "error": "Unsupported protocol"}
            ]
        }

        function test_filesTheLineCannotTake(data) {
            // The task's error and its traceback; the log row is checked below.
            TestHelper.expectWarnings(/./)
            const rig = Rig.connect(testCase, TestHelper)
            sessions.push(rig.session)
            const tool = makeTool(rig.session)
            const path = folder + "/" + data.name
            if (data.size >= 0) {
                verify(TestHelper.makeFolder(folder))
                const run = TestHelper.runProgram("truncate", ["-s", String(data.size), path])
                compare(run.exitCode, 0, run.errors)
            }
            const at = Rig.mark(TestHelper, rig)
            const sendTask = findChild(tool, "sendTask")
            verify(sendTask.runScript("SendFile('" + path + "')", "require('terminal').new():sendFile(...)", path,
                                      data.protocol))
            tryVerify(() => sendTask.ready, 30000, "the transfer did not end")
            tryVerify(() => logTexts(rig.session).some(text => text.indexOf(data.error) >= 0), 10000,
                      JSON.stringify(logTexts(rig.session)))
            verify(findChild(tool, "sendButton").enabled && findChild(tool, "sendFileButton").enabled)
            // A line after it is all the device got.
            verify(rig.session.luaAPI.runDeviceCommand(".") > 0)
            Rig.expectSent(testCase, TestHelper, rig, at, "2e")
        }

        // The module gets the path as given; only the task's name shows the
        // apostrophe unbalanced.
        function test_aPathWithAnApostrophe() {
            const session = TestHelper.addSession("Transfer stand-in", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            sessions.push(session)
            session.log.verbosity = 4
            verify(TestHelper.addTelemetry(session, {"type": "terminal"}, "COM3:57600,8N1"), TestHelper.lastError)
            verify(TestHelper.setDeviceConnected(session, true), TestHelper.lastError)
            // Without a port the meta command fails; the task says so.
            TestHelper.expectWarnings(/./)
            const tool = makeTool(session)
            const path = writeFile("it's here.bin", "01 02")
            sendThroughDialog(tool, 2, path)
            tryVerify(() => !tool.sendingFile, 10000, "the task did not end")
            compare(TestHelper.sessionVar(session, "standin.calls"),
                    "terminal.sendFile(\"" + path + "\", \"BINARY\")")
            verify(logTexts(session).includes("SendFile('" + path + "')"))
            TestHelper.setDeviceConnected(session, false)
        }
    }
}
