import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest
import "TerminalRig.js" as Rig

// Keys typed and text pasted into the terminal's log reach a terminal
// simulator on a pty as they should: in order, gathered while a task runs,
// Return by the End of Line boxes, the Windows texts of Enter and Ctrl with
// a letter, UTF-8; Tab and Escape send nothing; nothing while disconnected;
// text the task pool refused is kept, text waiting at a disconnect dropped.
Item {
    id: root

    width: 900
    height: 600

    // Records the keys the tool passes on.
    Item {
        id: stage

        property var passedOn: []

        anchors.fill: parent
        Keys.onPressed: event => {
                            if (![Qt.Key_Control, Qt.Key_Shift, Qt.Key_Alt].includes(event.key))
                                passedOn.push(event.key)
                        }
    }

    TestCase {
        id: testCase

        name: "TerminalTyping"
        when: windowShown

        Component {
            id: toolComponent

            TerminalTool {}
        }

        Component {
            id: sleeperComponent

            ScriptTask {}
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

        function init() {
            stage.passedOn = []
        }

        function makeTool(session) {
            const tool = createTemporaryObject(toolComponent, stage, {
                                                   "session": session || rig.session,
                                                   "activeTool": true,
                                                   "width": stage.width,
                                                   "height": stage.height
                                               })
            verify(tool !== null)
            return tool
        }

        function logOf(tool) {
            return findChild(tool, "logView")
        }

        // A click on the log gives it the keyboard.
        function focusLog(tool) {
            const log = logOf(tool)
            mouseClick(log, log.width / 2, log.height - 5)
            verify(log.activeFocus, "the log did not take the focus")
        }

        // 64 tasks that sleep until the release variable is set: the pool
        // has no worker left once all of them run.
        function holdThePool(session) {
            // The session log's errors go to the application log too.
            TestHelper.expectWarnings(/Log: Evaluation aborted - thread pool is empty$/)
            TestHelper.setSessionVar(session, releaseVar, false)
            const sleepers = []
            for (let i = 0; i < 64; ++i) {
                const task = createTemporaryObject(sleeperComponent, testCase, {"session": session})
                verify(task.runScript("sleeper", "local v = Session.Vars() while not v['" + releaseVar
                                      + "'] do sleep(10) end"), "sleeper " + i + " did not start")
                sleepers.push(task)
            }
            tryVerify(() => sleepers.every(task => task.running), 20000, "not all sleepers run")
            return sleepers
        }

        function releaseThePool(session, sleepers) {
            TestHelper.setSessionVar(session, releaseVar, true)
            tryVerify(() => sleepers.every(task => task.ready), 20000, "the sleepers did not end")
        }

        function test_lettersTypedFastGoInOrderTheLaterTwoInOneTask() {
            const tool = makeTool()
            focusLog(tool)
            const at = Rig.mark(TestHelper, rig)
            const tasks = Rig.terminalTasks(TestHelper, rig.session)
            const pane = findChild(tool, "immediateTask")
            verify(TestHelper.typeFast(tool, "abc"), TestHelper.lastError)
            // The first went at once, the other two wait for its task.
            compare(pane.pending, "bc")
            Rig.expectSent(testCase, TestHelper, rig, at, "61 62 63")
            compare(Rig.terminalTasks(TestHelper, rig.session) - tasks, 2)
            compare(stage.passedOn, [])
        }

        function test_returnAndEnter_data() {
            return [
                {"tag": "Return, both boxes", "cr": true, "lf": true, "key": Qt.Key_Return, "mods": 0, "sent": "0d 0a"},
                {"tag": "Ctrl+Return, both boxes", "cr": true, "lf": true, "key": Qt.Key_Return,
                    "mods": Qt.ControlModifier, "sent": "0d 0a"},
                {"tag": "Return, CR only", "cr": true, "lf": false, "key": Qt.Key_Return, "mods": 0, "sent": "0d"},
                {"tag": "Return, LF only", "cr": false, "lf": true, "key": Qt.Key_Return, "mods": 0, "sent": "0a"},
                {"tag": "Return, no box", "cr": false, "lf": false, "key": Qt.Key_Return, "mods": 0, "sent": "0d"},
                {"tag": "Ctrl+Return, no box", "cr": false, "lf": false, "key": Qt.Key_Return,
                    "mods": Qt.ControlModifier, "sent": "0a"},
                {"tag": "Enter, both boxes", "cr": true, "lf": true, "key": Qt.Key_Enter,
                    "mods": Qt.KeypadModifier, "sent": "0d"},
                {"tag": "Ctrl+Enter, both boxes", "cr": true, "lf": true, "key": Qt.Key_Enter,
                    "mods": Qt.KeypadModifier | Qt.ControlModifier, "sent": "0a"},
                {"tag": "Ctrl+Enter, no box", "cr": false, "lf": false, "key": Qt.Key_Enter,
                    "mods": Qt.KeypadModifier | Qt.ControlModifier, "sent": "0a"},
                {"tag": "Ctrl+B", "cr": true, "lf": true, "key": Qt.Key_B, "mods": Qt.ControlModifier, "sent": "02"},
                {"tag": "Ctrl+Shift+Z", "cr": true, "lf": true, "key": Qt.Key_Z,
                    "mods": Qt.ControlModifier | Qt.ShiftModifier, "sent": "1a"},
                {"tag": "degree sign", "cr": true, "lf": true, "key": "°", "mods": 0, "sent": "c2 b0"},
                {"tag": "backslash", "cr": true, "lf": true, "key": "\\", "mods": 0, "sent": "5c"}
            ]
        }

        function test_returnAndEnter(data) {
            const tool = makeTool()
            findChild(tool, "suffixCR").checked = data.cr
            findChild(tool, "suffixLF").checked = data.lf
            focusLog(tool)
            const at = Rig.mark(TestHelper, rig)
            keyClick(data.key, data.mods)
            Rig.expectSent(testCase, TestHelper, rig, at, data.sent)
            compare(stage.passedOn, [])
        }

        function test_tabAndEscapeSendNothingAndGoToTheLineInput() {
            const tool = makeTool()
            const lineInput = findChild(tool, "lineInput")
            const at = Rig.mark(TestHelper, rig)
            for (const key of [Qt.Key_Tab, Qt.Key_Escape]) {
                focusLog(tool)
                keyClick(key)
                verify(lineInput.activeFocus, "key " + key + " left the focus elsewhere")
                verify(!logOf(tool).activeFocus)
            }
            // Whatever comes next is all the device got.
            focusLog(tool)
            keyClick(Qt.Key_Z)
            Rig.expectSent(testCase, TestHelper, rig, at, "7a")
        }

        function test_keysWithoutTextGoOn() {
            const tool = makeTool()
            focusLog(tool)
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_F2)
            compare(stage.passedOn, [Qt.Key_Left, Qt.Key_F2])
        }

        function test_threePastedLinesGoOutInOneWrite() {
            const tool = makeTool()
            focusLog(tool)
            TestHelper.setClipboardText("l1\nl2\nl3")
            const at = Rig.mark(TestHelper, rig)
            const tasks = Rig.terminalTasks(TestHelper, rig.session)
            keySequence(StandardKey.Paste)
            Rig.expectSent(testCase, TestHelper, rig, at, "6c 31 0a 6c 32 0a 6c 33")
            compare(Rig.terminalTasks(TestHelper, rig.session) - tasks, 1)
        }

        function test_aMegabytePasteArrivesWholeAndInOrder() {
            const tool = makeTool()
            focusLog(tool)
            let text = ""
            for (let line = 0; text.length < 1024 * 1024; ++line)
                text += "line " + String(line).padStart(6, "0") + " of the long paste, every byte counted\n"
            TestHelper.setClipboardText(text)
            let hex = []
            for (let i = 0; i < text.length; ++i)
                hex.push(text.charCodeAt(i).toString(16).padStart(2, "0"))
            const expected = hex.join(" ")
            const at = Rig.mark(TestHelper, rig)
            keySequence(StandardKey.Paste)
            tryVerify(() => Rig.since(TestHelper, rig, at).length >= expected.length, 120000, "the paste did not arrive")
            const got = Rig.since(TestHelper, rig, at)
            compare(got.length, expected.length)
            verify(got === expected, "the paste arrived changed")
        }

        function test_aTaskThePoolRefusedKeepsItsTextForTheNextKey() {
            const tool = makeTool()
            const pane = findChild(tool, "immediateTask")
            const sleepers = holdThePool(rig.session)
            focusLog(tool)
            const at = Rig.mark(TestHelper, rig)
            keyClick(Qt.Key_X)
            compare(pane.pending, "x")
            verify(TestHelper.sessionLogRows(rig.session).some(
                       row => row.text === "Evaluation aborted - thread pool is empty"))
            releaseThePool(rig.session, sleepers)
            compare(Rig.since(TestHelper, rig, at), "")
            keyClick(Qt.Key_Y)
            Rig.expectSent(testCase, TestHelper, rig, at, "78 79")
            compare(pane.pending, "")
        }

        function test_aDisconnectDropsTheWaitingText() {
            const own = Rig.connect(testCase, TestHelper)
            own.session.autoReconnect = false
            const tool = makeTool(own.session)
            const pane = findChild(tool, "immediateTask")
            const sleepers = holdThePool(own.session)
            focusLog(tool)
            keyClick(Qt.Key_Q)
            compare(pane.pending, "q")
            verify(own.session.device.disconnectPort())
            tryCompare(own.session.device, "isConnected", false, 10000)
            compare(pane.pending, "")
            releaseThePool(own.session, sleepers)

            // While disconnected a key sends nothing, is not kept, and is
            // swallowed.
            const at = Rig.mark(TestHelper, own)
            focusLog(tool)
            keyClick(Qt.Key_W)
            compare(pane.pending, "")
            compare(stage.passedOn, [])
            compare(Rig.since(TestHelper, own, at), "")
            own.session.close()
        }
    }
}
