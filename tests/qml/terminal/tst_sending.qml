import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest
import "TerminalRig.js" as Rig

// Lines sent from the terminal's line input reach a terminal simulator on a
// pty as the device gets them: checksum over the typed text, the families'
// frames and the line ends turned into bytes by the terminal's escape set
// (a backslash, "r", "n" and "x"); as typed on a device type without one.
// The history records each submitted line; Up and Down recall them. While a
// transfer runs, Return and the buttons send nothing.
Item {
    id: root

    width: 1100
    height: 600

    TestCase {
        id: testCase

        name: "TerminalSending"
        when: windowShown

        Component {
            id: toolComponent

            TerminalTool {}
        }

        property var rig: null
        readonly property string releaseVar: "terminal.test.release"

        function initTestCase() {
            rig = Rig.connect(testCase, TestHelper)
        }

        function cleanupTestCase() {
            rig.session.autoReconnect = false
            rig.session.close()
        }

        function makeTool(session) {
            const tool = createTemporaryObject(toolComponent, root, {
                                                   "session": session || rig.session,
                                                   "activeTool": true,
                                                   "width": root.width,
                                                   "height": root.height
                                               })
            verify(tool !== null)
            return tool
        }

        function historyLines(tool) {
            const history = findChild(tool, "inputHistory")
            const out = []
            for (let i = 0; i < history.count; ++i)
                out.push(history.get(i).txt)
            return out
        }

        // Types the line into the input and presses Return.
        function submit(tool, line) {
            const input = findChild(tool, "lineInput")
            input.forceActiveFocus()
            tryVerify(() => input.enabled && input.activeFocus, 5000, "the line input took no keys")
            input.text = line
            keyClick(Qt.Key_Return)
        }

        function setOptions(tool, frame, checksum, cr, lf) {
            findChild(tool, "framingCombo").currentIndex = frame
            findChild(tool, "checksumCombo").currentIndex = checksum
            findChild(tool, "suffixCR").checked = cr
            findChild(tool, "suffixLF").checked = lf
        }

        function hexOf(text) {
            return Array.from(text).map(c => c.charCodeAt(0).toString(16).padStart(2, "0")).join(" ")
        }

        function test_startingOptions() {
            const tool = makeTool()
            compare(findChild(tool, "framingCombo").currentText, "None")
            compare(findChild(tool, "checksumCombo").currentText, "None")
            compare(findChild(tool, "protocolCombo").currentText, "X-Modem")
            compare(findChild(tool, "protocolCombo").currentValue, "XMODEM")
            compare(findChild(tool, "suffixCR").checked, true)
            compare(findChild(tool, "suffixLF").checked, true)
            const frames = findChild(tool, "framingCombo")
            const texts = []
            for (let i = 0; i < frames.count; ++i)
                texts.push(frames.textAt(i))
            compare(texts, ["None", "T3", "NIMB", "Tessel III", "Pellow"])
            verify(findChild(tool, "lineInput").activeFocus, "the line input has the keys")
            const input = findChild(tool, "lineInput")
            compare(["", "ABC", "z", "\u00e9\u20ac"].map(line => input.checksum(line)), ["00", "40", "7a", "45"])
            // For review: the input and options rows under the log.
            const folder = TestHelper.artifactsFolder
            verify(folder !== "", "no artifacts folder (OSC_TEST_ARTIFACTS)")
            waitForRendering(tool)
            grabImage(tool).save(folder + "/terminal-tool.png")
        }

        // Frame and checksum by their box index: 0 None, 1 T3, 2 NIMB,
        // 3 Tessel III, 4 Pellow.
        function test_lines_data() {
            return [
                {"tag": "empty, nothing added", "line": "", "frame": 0, "sum": 0, "cr": false, "lf": false, "hex": ""},
                {"tag": "empty, both line ends", "line": "", "frame": 0, "sum": 0, "cr": true, "lf": true, "hex": "0d 0a"},
                {"tag": "empty, T3 checksum", "line": "", "frame": 0, "sum": 1, "cr": false, "lf": false,
                    "hex": hexOf("|00")},
                {"tag": "NIMB in NIMB, both line ends", "line": "ABC", "frame": 2, "sum": 2, "cr": true, "lf": true,
                    "hex": hexOf("!ABC*40") + " 0d 0a 0d 0a"},
                {"tag": "T3 in T3", "line": "ABC", "frame": 1, "sum": 1, "cr": false, "lf": false,
                    "hex": "5c 7b " + hexOf("ABC|40") + " 7d"},
                {"tag": "T3 in Tessel III", "line": "ABC", "frame": 3, "sum": 1, "cr": false, "lf": false,
                    "hex": "02 " + hexOf("ABC|40") + " 03"},
                {"tag": "Pellow, CR only", "line": "ABC", "frame": 4, "sum": 0, "cr": true, "lf": false,
                    "hex": hexOf("<ABC>") + " 0d"},
                {"tag": "lower-case digits", "line": "z", "frame": 0, "sum": 1, "cr": false, "lf": false,
                    "hex": hexOf("z|7a")},
                {"tag": "blanks kept", "line": " a ", "frame": 0, "sum": 1, "cr": false, "lf": false,
                    "hex": hexOf(" a |61")},
                {"tag": "a typed escape", "line": "\\x1B", "frame": 0, "sum": 1, "cr": false, "lf": false,
                    "hex": "1b " + hexOf("|57")},
                {"tag": "Latin-1", "line": "\u00e9", "frame": 0, "sum": 0, "cr": false, "lf": false, "hex": "e9"}
            ]
        }

        function test_lines(data) {
            const tool = makeTool()
            setOptions(tool, data.frame, data.sum, data.cr, data.lf)
            const at = Rig.mark(TestHelper, rig)
            submit(tool, data.line)
            compare(findChild(tool, "lineInput").text, "")
            // Each line is a task of its own: the marker goes once the line
            // has arrived, or a busy machine may start its task first.
            if (data.hex !== "")
                Rig.expectSent(testCase, TestHelper, rig, at, data.hex, data.tag)
            // A plain marker after it: whatever came before it is the line's.
            setOptions(tool, 0, 0, false, false)
            submit(tool, ".")
            Rig.expectSent(testCase, TestHelper, rig, at, data.hex === "" ? "2e" : data.hex + " 2e", data.tag)
            compare(historyLines(tool), data.line === "" ? ["", "."] : ["", data.line, "."])
        }

        function test_sendButtonTakesTheSamePath() {
            const tool = makeTool()
            setOptions(tool, 0, 1, false, true)
            const input = findChild(tool, "lineInput")
            input.text = "ok"
            const at = Rig.mark(TestHelper, rig)
            mouseClick(findChild(tool, "sendButton"))
            Rig.expectSent(testCase, TestHelper, rig, at, hexOf("ok|04") + " 0a")
            compare(input.text, "")
            compare(historyLines(tool), ["", "ok"])
        }

        function test_upAndDownRecallTheLines() {
            const tool = makeTool()
            setOptions(tool, 0, 0, false, false)
            submit(tool, "a")
            submit(tool, "b")
            const input = findChild(tool, "lineInput")
            const seen = []
            for (const key of [Qt.Key_Up, Qt.Key_Up, Qt.Key_Up, Qt.Key_Down, Qt.Key_Escape, Qt.Key_Up]) {
                keyClick(key)
                seen.push(input.text)
            }
            compare(seen, ["b", "a", "", "a", "", "b"])
        }

        function test_aCharacterWithoutAByteSendsNothing() {
            TestHelper.expectWarnings(/Invalid character in device command: U\+20AC/)
            const tool = makeTool()
            setOptions(tool, 0, 0, false, false)
            const rowsBefore = TestHelper.sessionLogRows(rig.session).length
            const at = Rig.mark(TestHelper, rig)
            submit(tool, "\u20ac")
            submit(tool, ".")
            Rig.expectSent(testCase, TestHelper, rig, at, "2e")
            const rows = TestHelper.sessionLogRows(rig.session).slice(rowsBefore)
            const refusal = rows.findIndex(row => row.text === "Invalid character in device command: U+20AC")
            verify(refusal > 0, JSON.stringify(rows))
            compare(rows[refusal - 1].text, "\u20ac")
            compare(rows[refusal].attributes, 0x10000010)
            compare(rows[refusal].verbosity, 1)
            compare(historyLines(tool), ["", "\u20ac", "."])
        }

        // Bad typed escapes end as harmless bytes: the backslash as it stands.
        function test_badEscapes_data() {
            return [
                {"tag": "a trailing backslash", "line": "a\\", "hex": "61 5c"},
                {"tag": "\\x without digits", "line": "\\xq", "hex": "71"},
                {"tag": "\\999", "line": "\\999", "hex": hexOf("\\999")}
            ]
        }

        function test_badEscapes(data) {
            const tool = makeTool()
            setOptions(tool, 0, 0, false, false)
            const at = Rig.mark(TestHelper, rig)
            submit(tool, data.line)
            submit(tool, ".")
            Rig.expectSent(testCase, TestHelper, rig, at, data.hex + " 2e", data.tag)
        }

        // A task of the transfer's stands in for a running transfer.
        function test_aTransferHoldsBackLinesAndKeys() {
            TestHelper.setSessionVar(rig.session, releaseVar, false)
            const tool = makeTool()
            setOptions(tool, 0, 0, false, false)
            const sendTask = findChild(tool, "sendTask")
            const sendButton = findChild(tool, "sendButton")
            const sendFileButton = findChild(tool, "sendFileButton")
            verify(sendButton.enabled && sendFileButton.enabled)
            verify(sendTask.runScript("transfer", "local v = Session.Vars() while not v['" + releaseVar
                                      + "'] do sleep(10) end"))
            verify(tool.sendingFile)
            verify(!sendButton.enabled && !sendFileButton.enabled)

            const at = Rig.mark(TestHelper, rig)
            submit(tool, "held")
            compare(findChild(tool, "lineInput").text, "held")
            mouseClick(sendButton)
            compare(findChild(tool, "lineInput").text, "held")
            compare(historyLines(tool), [""])
            const log = findChild(tool, "logView")
            mouseClick(log, log.width / 2, log.height - 5)
            keyClick(Qt.Key_Q)

            TestHelper.setSessionVar(rig.session, releaseVar, true)
            tryVerify(() => sendTask.ready, 10000, "the transfer task did not end")
            verify(sendButton.enabled && sendFileButton.enabled)
            // Only what comes now reaches the device.
            submit(tool, ".")
            Rig.expectSent(testCase, TestHelper, rig, at, "2e")
        }

        function test_theButtonsEnableAgainAfterAFailedTransfer() {
            TestHelper.expectWarnings(/transfer failed as asked|stack traceback:|\[C\]: in /)
            const tool = makeTool()
            const sendTask = findChild(tool, "sendTask")
            verify(sendTask.runScript("transfer", "sleep(50) error('transfer failed as asked', 0)"))
            verify(!findChild(tool, "sendButton").enabled)
            tryVerify(() => sendTask.ready, 10000, "the transfer task did not end")
            verify(findChild(tool, "sendButton").enabled && findChild(tool, "sendFileButton").enabled)
        }

        function test_disconnectedDisablesTheInput() {
            const session = TestHelper.addSession("Offline terminal", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            const tool = makeTool(session)
            verify(!findChild(tool, "lineInput").enabled)
            verify(!findChild(tool, "sendButton").enabled)
            verify(!findChild(tool, "sendFileButton").enabled)
            session.close()
        }

        // A device type with no escape set: the frames go out as typed.
        function test_withoutAnEscapeSetTheFramesAreText() {
            const session = TestHelper.scriptedSession({"record": "named"})
            verify(session, TestHelper.lastError)
            tryVerify(() => session.device.isConnected, 20000, "the scripted session did not connect")
            const tool = makeTool(session)
            const cases = [[1, "\\\\{ABC}\\r\\n"], [2, "!ABC\\r\\n\\r\\n"], [3, "\\x02ABC\\x03\\r\\n"]]
            for (const [frame, text] of cases) {
                setOptions(tool, frame, 0, true, true)
                submit(tool, "ABC")
                tryVerify(() => TestHelper.scriptCalls().includes("command:" + text), 10000,
                          "frame " + frame + ": " + JSON.stringify(TestHelper.scriptCalls()))
            }
            session.autoReconnect = false
            session.close()
        }
    }
}
