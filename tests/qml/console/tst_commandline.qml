import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtTest
import Oscillarium
import OscillariumTest

// The console's command line: the recall history, the command kind and its
// rules across showing and hiding, what a line runs in the session, the
// launch line of a script file and the drop of one. The consoles live in a
// pane that the tests show and hide, as the tab frame does.
Item {
    id: root

    width: 800
    height: 400

    Item {
        id: pane

        anchors.fill: parent
        visible: false
    }

    // Every task the task manager starts, by id.
    property var startedTasks: []

    Connections {
        target: Oscillarium.app.taskManager
        function onTaskStarted(taskId) {
            root.startedTasks.push(taskId)
        }
    }

    TestCase {
        id: testCase

        name: "ConsoleCommandLine"
        when: windowShown

        Component {
            id: consoleComponent

            Console {}
        }

        property var sessions: []

        function init() {
            pane.visible = false
            root.startedTasks = []
        }

        function cleanup() {
            for (const session of sessions) {
                if (session)
                    session.close()
            }
            sessions = []
        }

        function keep(session) {
            verify(session, TestHelper.lastError)
            sessions.push(session)
            return session
        }

        function plainSession() {
            return keep(TestHelper.addSession("Console test", "TestTabPlain.qml"))
        }

        property int nextPort: 1

        // A device session whose port never connects: nothing listens on
        // the low ports of the loopback address. One address each, as the
        // program opens one session per address.
        function deviceSession() {
            return keep(TestHelper.deviceSession("127.0.0.1:" + nextPort++, 0))
        }

        // A console made in the hidden pane, as the frame makes it.
        function makeConsole(session) {
            const made = createTemporaryObject(consoleComponent, pane, {
                                                   "session": session,
                                                   "width": pane.width,
                                                   "height": pane.height
                                               })
            verify(made !== null)
            return made
        }

        function shownConsole(session) {
            const made = makeConsole(session)
            pane.visible = true
            tryVerify(() => made.commandInput.activeFocus, 5000, "the command line did not get the focus")
            return made
        }

        function logTexts(session) {
            return TestHelper.sessionLogRows(session).map(row => row.text)
        }

        // The log's rows from the one with that text on.
        function rowsFrom(session, text) {
            const rows = TestHelper.sessionLogRows(session)
            const at = rows.findIndex(row => row.text === text)
            return at < 0 ? [] : rows.slice(at)
        }

        function run(console, line) {
            console.commandInput.text = line
            keyClick(Qt.Key_Return)
        }

        function historyTexts(console) {
            const history = console.commandInput.inputHistory
            const texts = []
            for (let i = 0; i < history.count; ++i)
                texts.push(history.get(i).txt)
            return texts
        }

        // ---- the history ----

        function test_theHistoryWalk_data() {
            return [
                {"tag": "fresh: Up", "lines": [], "keys": [Qt.Key_Up], "texts": [""], "index": 0},
                {"tag": "fresh: Up, Up, Down", "lines": [], "keys": [Qt.Key_Up, Qt.Key_Up, Qt.Key_Down], "texts": ["", "", ""], "index": 0},
                {"tag": "fresh: Down", "lines": [], "keys": [Qt.Key_Down], "texts": ["typed"], "index": 1, "typed": "typed"},
                {"tag": "a, b: back", "lines": ["a", "b"], "keys": [Qt.Key_Up, Qt.Key_Up, Qt.Key_Up, Qt.Key_Up], "texts": ["b", "a", "", ""], "index": 0},
                {"tag": "a, b: back and forward", "lines": ["a", "b"], "keys": [Qt.Key_Up, Qt.Key_Up, Qt.Key_Up, Qt.Key_Down, Qt.Key_Down, Qt.Key_Down], "texts": ["b", "a", "", "a", "b", "b"], "index": 2},
                {"tag": "a, b: Escape", "lines": ["a", "b"], "keys": [Qt.Key_Up, Qt.Key_Up, Qt.Key_Escape], "texts": ["b", "a", ""], "index": 3},
                {"tag": "typed text is replaced", "lines": ["a"], "keys": [Qt.Key_Up], "texts": ["a"], "index": 1, "typed": "not run"},
            ]
        }

        function test_theHistoryWalk(data) {
            const console = shownConsole(plainSession())
            for (const line of data.lines)
                run(console, line)
            if (data.typed)
                console.commandInput.text = data.typed
            const seen = []
            for (const key of data.keys) {
                keyClick(key)
                seen.push(console.commandInput.text)
            }
            compare(seen, data.texts)
            compare(console.commandInput.inputHistory.index, data.index)
        }

        function test_theHistoryRows_data() {
            return [
                {"tag": "a, b, a", "lines": ["a", "b", "a"], "rows": ["", "a", "b", "a"]},
                {"tag": "twice the same", "lines": ["b", "b"], "rows": ["", "b"]},
                {"tag": "blank line", "lines": ["  "], "rows": ["", "  "]},
                {"tag": "recalled and run again", "lines": ["a", "b"], "recall": 2, "rows": ["", "a", "b", "a"]},
            ]
        }

        function test_theHistoryRows(data) {
            const console = shownConsole(plainSession())
            for (const line of data.lines)
                run(console, line)
            for (let i = 0; i < (data.recall || 0); ++i)
                keyClick(Qt.Key_Up)
            if (data.recall)
                keyClick(Qt.Key_Return)
            compare(historyTexts(console), data.rows)
            compare(console.commandInput.inputHistory.index, data.rows.length)
            compare(console.commandInput.text, "")
        }

        function test_anEmptyReturnDoesNothing() {
            const session = plainSession()
            const console = shownConsole(session)
            const before = logTexts(session)
            keyClick(Qt.Key_Return)
            compare(historyTexts(console), [""])
            compare(console.commandInput.inputHistory.index, 1)
            wait(50)
            compare(logTexts(session), before)
            compare(root.startedTasks, [])
        }

        function test_aBlankLineIsRecordedAndRun() {
            const session = plainSession()
            const console = shownConsole(session)
            run(console, "   ")
            compare(historyTexts(console), ["", "   "])
            tryCompare(root.startedTasks, "length", 1)
            // The log strips trailing blanks from its lines.
            const rows = TestHelper.sessionLogRows(session)
            compare(rows[rows.length - 1].text, "")
            compare(rows[rows.length - 1].attributes, 0x10000006)
        }

        // ---- the kind ----

        function test_theKindInADeviceSession() {
            const console = makeConsole(deviceSession())
            compare(console.commandType.count, 2)
            compare(console.commandType.currentIndex, console.lua_command)
            compare(console.commandType.enabled, false)
            pane.visible = true
            compare(console.commandType.enabled, true)
            compare(console.commandType.currentIndex, console.device_command)
            compare(console.commandType.displayText, "Device")
            tryVerify(() => console.commandInput.activeFocus)
            pane.visible = false
            compare(console.commandType.currentIndex, console.lua_command)
            pane.visible = true
            compare(console.commandType.currentIndex, console.device_command)
            compare(console.commandType.preferredLanguage, -1)

            // The user picks Lua with the box's own keys.
            console.commandType.forceActiveFocus()
            keyClick(Qt.Key_Up)
            compare(console.commandType.currentIndex, console.lua_command)
            compare(console.commandType.preferredLanguage, console.lua_command)
            for (let i = 0; i < 2; ++i) {
                pane.visible = false
                compare(console.commandType.currentIndex, console.lua_command)
                pane.visible = true
                compare(console.commandType.currentIndex, console.lua_command)
            }

            // Ctrl+Down on the command line is a choice too.
            verify(console.commandInput.activeFocus)
            keyClick(Qt.Key_Down, Qt.ControlModifier)
            compare(console.commandType.currentIndex, console.device_command)
            compare(console.commandType.preferredLanguage, console.device_command)
            pane.visible = false
            pane.visible = true
            compare(console.commandType.currentIndex, console.device_command)
            // Nothing after the last entry.
            keyClick(Qt.Key_Down, Qt.ControlModifier)
            compare(console.commandType.currentIndex, console.device_command)
        }

        Component {
            id: frameComponent

            TabContainer {}
        }

        function test_inATabFrame() {
            pane.visible = true
            const frame = createTemporaryObject(frameComponent, pane, {"session": deviceSession(), "width": pane.width, "height": pane.height})
            tryVerify(() => frame.consoleLoader.status === Loader.Ready, 5000)
            const console = frame.consoleLoader.item
            compare(console.commandType.count, 2)
            frame.consoleOpen = true
            tryCompare(frame.consoleItem, "openAmount", 1)
            compare(console.commandType.currentIndex, console.device_command)
            compare(console.commandType.displayText, "Device")
        }

        function test_theSessionGivenAfterCreation() {
            const console = makeConsole(null)
            compare(console.commandType.count, 1)
            console.session = deviceSession()
            compare(console.commandType.count, 2)
            pane.visible = true
            compare(console.commandType.currentIndex, console.device_command)
            compare(console.commandType.displayText, "Device")
        }

        function test_aPreparedLineKeepsItsTextAcrossHiding() {
            const console = makeConsole(deviceSession())
            pane.visible = true
            compare(console.commandType.currentIndex, console.device_command)
            console.prepareScriptFile(console.pathSupport.urlFromPath("/scripts/run me.lua"))
            compare(console.commandInput.text, "launch(\"/scripts/run me.lua\")")
            compare(console.commandType.currentIndex, console.lua_command)
            compare(console.commandType.preferredLanguage, -1)
            verify(console.commandInput.activeFocus)
            pane.visible = false
            pane.visible = true
            compare(console.commandType.currentIndex, console.device_command)
            compare(console.commandInput.text, "launch(\"/scripts/run me.lua\")")
        }

        function test_ctrlUpAndDownChangeNothingWithoutAStep_data() {
            return [
                {"tag": "file session, Ctrl+Down", "device": false, "key": Qt.Key_Down, "start": 0},
                {"tag": "file session, Ctrl+Up", "device": false, "key": Qt.Key_Up, "start": 0},
                {"tag": "device session on Lua, Ctrl+Up", "device": true, "key": Qt.Key_Up, "start": 0},
            ]
        }

        function test_ctrlUpAndDownChangeNothingWithoutAStep(data) {
            const console = shownConsole(data.device ? deviceSession() : plainSession())
            console.commandType.currentIndex = data.start
            console.commandInput.text = "kept"
            keyClick(data.key, Qt.ControlModifier)
            compare(console.commandType.currentIndex, data.start)
            compare(console.commandType.preferredLanguage, -1)
            compare(console.commandInput.text, "kept")
            compare(console.commandInput.inputHistory.index, 1)
        }

        function test_aConsoleMadeWhileShownKeepsLuaAndTakesNoFocus() {
            pane.visible = true
            const other = createTemporaryObject(focusTaker, pane)
            other.forceActiveFocus()
            const console = makeConsole(deviceSession())
            compare(console.commandType.enabled, true)
            compare(console.commandType.currentIndex, console.lua_command)
            verify(!console.commandInput.activeFocus)
            verify(other.activeFocus)
            pane.visible = false
            pane.visible = true
            compare(console.commandType.currentIndex, console.device_command)
            verify(console.commandInput.activeFocus)
        }

        Component {
            id: focusTaker

            Item {
                focus: true
            }
        }

        // ---- running ----

        function test_luaLinesAndTheirResults_data() {
            return [
                {"tag": "expression", "line": "1+1", "next": [{"text": "2", "attributes": 0x10000004}]},
                {"tag": "syntax error", "line": "x=", "error": true},
            ]
        }

        function test_luaLinesAndTheirResults(data) {
            const session = plainSession()
            const console = shownConsole(session)
            if (data.error)
                TestHelper.expectWarnings(/./)
            run(console, data.line)
            tryVerify(() => rowsFrom(session, data.line).length >= 2, 10000, JSON.stringify(TestHelper.sessionLogRows(session)))
            const rows = rowsFrom(session, data.line)
            compare(rows[0].attributes, 0x10000006)
            if (data.error) {
                verify(rows[1].error, JSON.stringify(rows))
                verify(rows[1].text.length > 0)
            } else {
                compare(rows[1].text, data.next[0].text)
                compare(rows[1].attributes, data.next[0].attributes)
            }
            // As the log view draws them.
            const view = console.logView
            const echoAt = () => visibleRows(view).findIndex(row => row.text === "> " + data.line)
            tryVerify(() => echoAt() >= 0 && echoAt() + 1 < visibleRows(view).length, 5000, JSON.stringify(visibleRows(view)))
            const texts = visibleRows(view)
            const echo = texts[echoAt()]
            verify(echo, JSON.stringify(texts))
            compare(echo.color, Qt.color(console.baseMediumColor).toString())
            const answer = texts[texts.indexOf(echo) + 1]
            compare(answer.color, data.error ? "#ee0000" : "#008800")
            verify(!answer.text.startsWith("> "), answer.text)
        }

        // The rows the view has made, top to bottom: {text, color}.
        function visibleRows(view) {
            const rows = []
            for (let y = 0; y < view.contentHeight; ) {
                const item = view.itemAt(0, view.originY + y)
                if (!item)
                    break
                const text = findChild(item, "entryText")
                rows.push({"text": text.text, "color": text.color.toString()})
                y += Math.max(1, item.height)
            }
            return rows
        }

        function test_aDeviceCommandWhileNotConnected() {
            const session = deviceSession()
            const console = shownConsole(session)
            compare(console.commandType.currentIndex, console.device_command)
            TestHelper.expectWarnings(/Not connected to device\./)
            run(console, "ping")
            compare(historyTexts(console), ["", "ping"])
            const rows = rowsFrom(session, "ping")
            compare(rows.length >= 2, true, JSON.stringify(TestHelper.sessionLogRows(session)))
            compare(rows[0].attributes, 0x1000000A)
            compare(rows[1].text, "Not connected to device.")
            compare(rows[1].attributes, 0x10000010)
            tryVerify(() => visibleRows(console.logView).some(row => row.text === "Not connected to device."))
            const shown = visibleRows(console.logView)
            compare(shown.find(row => row.text === "> ping").color, "#0000ee")
            compare(shown.find(row => row.text === "Not connected to device.").color, "#ee0000")
            compare(root.startedTasks, [])
        }

        function test_aDeviceCommandReachesTheTerminal() {
            const transcript = TestHelper.homeFolder + "/terminal-transcript.jsonl"
            const session = keep(TestHelper.simulatorSession("terminal", ["--transcript", transcript]))
            tryCompare(session.device, "isConnected", true, 20000)
            const console = shownConsole(session)
            compare(console.commandType.currentIndex, console.device_command)
            run(console, "ping")
            tryVerify(() => root.startedTasks.length === 1, 10000)
            const address = session.device.address
            tryVerify(() => {
                          TestHelper.controlSimulator(address, {"cmd": "sync"})
                          const text = TestHelper.readTextFile(transcript)
                          return text.split("\n").filter(line => line.length > 0).map(line => JSON.parse(line)).some(
                              chunk => chunk.dir === "rx" && chunk.data.indexOf("ping") >= 0)
                      }, 20000, "the simulator did not receive ping")
            compare(rowsFrom(session, "ping")[0].attributes, 0x0A)
        }

        // ---- bad input ----

        function test_aLongLineAndManyTasks() {
            const session = plainSession()
            const console = shownConsole(session)
            // 100 kB of Lua text: one long string expression.
            const longText = "'" + "x".repeat(100000) + "'"
            run(console, "#" + longText)
            tryVerify(() => rowsFrom(session, "#" + longText).length >= 2, 20000)
            compare(rowsFrom(session, "#" + longText)[1].text, "100000")
            // A task's worker is free again once the manager has heard of its
            // end, which may come after its result: a worker freed during the
            // lines below would take one more of them than counted.
            tryVerify(() => Oscillarium.app.taskManager.rowCount() === 0, TestHelper.waitLimit(20000),
                      "the tasks before did not end")

            // More long tasks than there are workers: the last ones are refused.
            TestHelper.expectWarnings(/thread pool is empty/)
            const busyBefore = Oscillarium.app.taskManager.rowCount()
            const startedBefore = root.startedTasks.length
            for (let i = 0; i < 65; ++i)
                run(console, "sleep(60000)")
            tryVerify(() => logTexts(session).indexOf("Evaluation aborted - thread pool is empty") >= 0, 20000)
            const refused = TestHelper.sessionLogRows(session).find(row => row.text === "Evaluation aborted - thread pool is empty")
            verify(refused.error, JSON.stringify(refused))
            tryCompare(root.startedTasks, "length", startedBefore + 64 - busyBefore)
            compare(Oscillarium.app.taskManager.rowCount(), 64)
            // The console still takes lines.
            compare(historyTexts(console).length, 3)
            run(console, "2+2")
            compare(historyTexts(console)[3], "2+2")
            // Closing the session ends its tasks.
            sessions = sessions.filter(kept => kept !== session)
            session.close()
            tryVerify(() => Oscillarium.app.taskManager.rowCount() === 0, 20000, "the tasks did not end")
        }

        // ---- script files ----

        function test_theDropPredicate_data() {
            return [
                {"tag": "one .lua", "paths": ["/s/a.lua"], "accepted": true},
                {"tag": "one .LUA", "paths": ["/s/A.LUA"], "accepted": true},
                {"tag": "mixed case", "paths": ["/s/a.Lua"], "accepted": true},
                {"tag": "two .lua", "paths": ["/s/a.lua", "/s/b.lua"], "accepted": false},
                {"tag": "one .txt", "paths": ["/s/a.txt"], "accepted": false},
                {"tag": "lua without the dot", "paths": ["/s/alua"], "accepted": false},
                {"tag": "none", "paths": [], "accepted": false},
            ]
        }

        function test_theDropPredicate(data) {
            const console = shownConsole(plainSession())
            const urls = data.paths.map(path => console.pathSupport.urlFromPath(path))
            compare(ScriptFiles.isScriptDrop(urls, url => console.pathSupport.pathFromUrl(url)), data.accepted)
            // A web address is no local file.
            compare(ScriptFiles.isScriptDrop(["https://example.invalid/a.lua"], url => console.pathSupport.pathFromUrl(url)), false)

            // The console's drop action.
            console.commandInput.text = "kept"
            compare(console.dropScriptFiles(urls), data.accepted)
            compare(console.commandInput.text, data.accepted ? ScriptFiles.launchLine(data.paths[0]) : "kept")
            // Nothing runs until the user presses Return.
            wait(50)
            compare(root.startedTasks, [])
            compare(historyTexts(console), [""])
        }

        function test_theScriptFileDialog() {
            const console = shownConsole(plainSession())
            compare(console.openScriptDialog, null)
            compare(console.scriptButton.ToolTip.text, "Open script file")
            compare(console.scriptButton.icon.name, "open")
            compare(console.scriptButton.focusPolicy, Qt.TabFocus)
            mouseClick(console.scriptButton)
            const dialog = console.openScriptDialog
            verify(dialog !== null)
            tryCompare(dialog, "visible", true)
            compare(dialog.title, "Choose Script File...")
            compare(dialog.nameFilters, ["Lua Script (*.lua)", "All Files (*)"])
            compare(dialog.fileMode, FileDialog.OpenFile)
            compare(dialog.currentFolder, console.pathSupport.urlFromPath(console.pathSupport.scriptFolder))
            dialog.reject()
            tryCompare(dialog, "visible", false)
            compare(console.commandInput.text, "")
            // Accepted: the launch line waits on the command line.
            mouseClick(console.scriptButton)
            compare(console.openScriptDialog, dialog)
            tryCompare(dialog, "visible", true)
            // A file that exists (the log saves an empty one).
            const path = TestHelper.homeFolder + "/a \"b\".lua"
            verify(console.session.log.saveToFile(path, 0, false))
            dialog.selectedFile = console.pathSupport.urlFromPath(path)
            compare(dialog.selectedFile, console.pathSupport.urlFromPath(path))
            // As the dialog reports the user's choice.
            dialog.accepted()
            dialog.close()
            compare(console.commandInput.text, ScriptFiles.launchLine(path))
            verify(console.commandInput.text.endsWith("/a \\\"b\\\".lua\")"), console.commandInput.text)
            tryVerify(() => console.commandInput.activeFocus)
            wait(50)
            compare(root.startedTasks, [])
        }

        function test_theLaunchLine_data() {
            return [
                {"tag": "plain", "path": "/home/u/s.lua", "line": "launch(\"/home/u/s.lua\")"},
                {"tag": "quote", "path": "/s/a\"b.lua", "line": "launch(\"/s/a\\\"b.lua\")"},
                {"tag": "two quotes", "path": "/s/\"a\".lua", "line": "launch(\"/s/\\\"a\\\".lua\")"},
                {"tag": "backslash", "path": "/s/a\\b.lua", "line": "launch(\"/s/a\\\\b.lua\")"},
                {"tag": "backslash quote", "path": "/s/a\\\".lua", "line": "launch(\"/s/a\\\\\\\".lua\")"},
                {"tag": "newline before a digit", "path": "/s/a\n1.lua", "line": "launch(\"/s/a\\0101.lua\")"},
                {"tag": "tab and delete", "path": "/s/\t\x7F.lua", "line": "launch(\"/s/\\009\\127.lua\")"},
                {"tag": "accent", "path": "/s/é.lua", "line": "launch(\"/s/é.lua\")"},
            ]
        }

        function test_theLaunchLine(data) {
            compare(ScriptFiles.launchLine(data.path), data.line)
        }
    }
}
