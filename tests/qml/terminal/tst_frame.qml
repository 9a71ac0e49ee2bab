import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest
import "TerminalRig.js" as Rig

// The terminal tool around its log: the proposed file names, saving and
// clearing the history and a save that fails, the user buttons and their
// tasks, the display modes for all 256 byte values, Local Echo both ways,
// and the line width, which never drops to nothing.
Item {
    id: root

    width: 1000
    height: 600

    Item {
        id: stage

        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "TerminalFrame"
        when: windowShown

        Component {
            id: toolComponent

            TerminalTool {}
        }

        SignalSpy {
            id: errorSpy

            signalName: "showError"
        }

        property var rig: null

        function initTestCase() {
            TestHelper.setSetting("terminal.buttons", null)
            rig = Rig.connect(testCase, TestHelper)
            errorSpy.target = rig.session
        }

        function cleanupTestCase() {
            rig.session.autoReconnect = false
            rig.session.close()
        }

        function cleanup() {
            TestHelper.setSetting("terminal.buttons", null)
            TestHelper.setSessionVar(rig.session, "connection.localEcho", null)
            errorSpy.clear()
        }

        function makeTool(properties) {
            const tool = createTemporaryObject(toolComponent, stage, Object.assign({
                                                                                       "session": rig.session,
                                                                                       "activeTool": true,
                                                                                       "width": stage.width,
                                                                                       "height": stage.height
                                                                                   }, properties || {}))
            verify(tool !== null)
            return tool
        }

        function historyOf(tool) {
            return findChild(tool, "terminalLog")
        }

        function rows(tool) {
            const log = historyOf(tool)
            const texts = []
            for (let row = 0; row < log.rowCount(); ++row)
                texts.push(String(log.data(log.index(row, 0), 258))) // bytes, read as UTF-8
            return texts
        }

        // The simulator sends the bytes; the history shows them.
        function receive(tool, hex, minRows) {
            const before = historyOf(tool).rowCount()
            verify(TestHelper.controlSimulator(rig.address, {"cmd": "burst", "hex": hex}), TestHelper.lastError)
            tryVerify(() => rows(tool).join("").length > 0 && historyOf(tool).rowCount() >= (minRows || 1), 10000,
                      "the history shows nothing of " + hex)
            return before
        }

        // Waits until the history's rows, joined, hold the expected text.
        function expectShown(tool, text) {
            tryVerify(() => rows(tool).join("") === text, 10000,
                      "the history shows " + JSON.stringify(rows(tool).join("")) + ", not " + JSON.stringify(text))
        }

        function hexOf(bytes) {
            return bytes.map(b => b.toString(16).padStart(2, "0")).join("")
        }

        // ---- saving ----

        function test_theProposedFileName_data() {
            return [
                {"tag": "morning", "date": new Date(2025, 2, 2, 9, 5, 3), "name": "terminal 2025-03-02 09.05.03.txt"},
                {"tag": "last second", "date": new Date(2025, 11, 31, 23, 59, 59),
                    "name": "terminal 2025-12-31 23.59.59.txt"},
                {"tag": "noon", "date": new Date(2024, 0, 1, 12, 0, 0), "name": "terminal 2024-01-01 12.00.00.txt"},
                {"tag": "midnight", "date": new Date(2024, 1, 29, 0, 0, 0), "name": "terminal 2024-02-29 00.00.00.txt"}
            ]
        }

        function test_theProposedFileName(data) {
            const tool = makeTool()
            compare(tool.saveFileName(data.date), data.name)
        }

        function test_aSaveJoinsTheLinesByCrLfUnlessALineEndedInLf() {
            const tool = makeTool({"width": 500})
            const width = historyOf(tool).lineWidth
            verify(width > 5 && width < 60, "line width " + width)
            // A line the width wraps, one the device ended with CR LF, one
            // with LF alone, and one left open.
            const wrapped = "x".repeat(width + 3)
            const text = wrapped + "\r\nsecond\nthird"
            let bytes = []
            for (let i = 0; i < text.length; ++i)
                bytes.push(text.charCodeAt(i))
            receive(tool, hexOf(bytes))
            expectShown(tool, text)
            compare(rows(tool), ["x".repeat(width), "xxx\r\n", "second\n", "third"])
            const path = TestHelper.homeFolder + "/history.txt"
            tool.saveHistoryTo(path)
            compare(TestHelper.readTextFile(path), "x".repeat(width) + "\r\nxxx\r\nsecond\nthird")
            compare(errorSpy.count, 0)
        }

        function test_clearBufferThenSaveWritesAnEmptyFile() {
            const tool = makeTool()
            receive(tool, hexOf([0x61, 0x62, 0x0a]))
            mouseClick(findChild(tool, "clearButton"))
            compare(historyOf(tool).rowCount(), 0)
            const path = TestHelper.homeFolder + "/cleared.txt"
            tool.saveHistoryTo(path)
            verify(TestHelper.readTextFile(path) === "" && TestHelper.lastError === "", TestHelper.lastError)
            compare(errorSpy.count, 0)
        }

        function test_aSaveBelowARegularFileIsReported() {
            const tool = makeTool()
            receive(tool, hexOf([0x6b, 0x0a]))
            const file = TestHelper.homeFolder + "/plain.txt"
            tool.saveHistoryTo(file)
            tool.saveHistoryTo(file + "/history.txt")
            compare(errorSpy.count, 1)
            compare(errorSpy.signalArguments[0][0], "Save History Failed")
            compare(errorSpy.signalArguments[0][1], "The terminal history was not saved.")
            verify(errorSpy.signalArguments[0][2] !== "", "no reason given")
            // The file in the way is as it was.
            compare(TestHelper.readTextFile(file), rows(tool).join(""))
        }

        // ---- display ----

        function test_everyByteValueInEveryDisplayMode_data() {
            let all = []
            for (let b = 0; b < 256; ++b)
                all.push(b)
            const hexText = all.map(b => b.toString(16).toUpperCase().padStart(2, "0") + " ").join("")
            const braced = b => "{" + b.toString(16).toUpperCase().padStart(2, "0") + "}"
            const printable = b => b >= 0x20 && b <= 0x7E
            let mixed = ""
            for (const b of all)
                mixed += printable(b) ? String.fromCharCode(b) : braced(b) + (b === 0x0A ? "\n" : "")
            // A backspace takes back the last character of its line.
            let ascii = ""
            for (const b of all) {
                if (b === 0x08)
                    ascii = ascii.slice(0, -1)
                else
                    ascii += printable(b) || b === 0x09 || b === 0x0A || b === 0x0D ? String.fromCharCode(b) : braced(b)
            }
            return [
                {"tag": "ASCII", "mode": 0, "shown": ascii},
                {"tag": "Mixed", "mode": 1, "shown": mixed},
                {"tag": "Hex", "mode": 2, "shown": hexText}
            ]
        }

        function test_everyByteValueInEveryDisplayMode(data) {
            // Wide enough that no line wraps but at a line feed.
            const tool = makeTool({"width": 30000})
            verify(historyOf(tool).lineWidth > 1100, "line width " + historyOf(tool).lineWidth)
            findChild(tool, "displayMode").currentIndex = data.mode
            compare(historyOf(tool).displayMode, data.mode)
            let all = []
            for (let b = 0; b < 256; ++b)
                all.push(b)
            receive(tool, hexOf(all))
            expectShown(tool, data.shown)
        }

        function test_aNewDisplayModeShowsLaterBytesOnly() {
            const tool = makeTool()
            receive(tool, hexOf([0x41, 0x42, 0x43, 0x0a]))
            expectShown(tool, "ABC\n")
            findChild(tool, "displayMode").currentIndex = 2
            receive(tool, hexOf([0x41, 0x42, 0x43]))
            expectShown(tool, "ABC\n41 42 43 ")
            compare(rows(tool), ["ABC\n", "41 42 43 "])
        }

        // ---- local echo ----

        function test_localEchoFollowsTheSessionVariableBothWays() {
            const tool = makeTool()
            const box = findChild(tool, "localEcho")
            compare(box.checked, false)
            // A Lua task sets it.
            verify(rig.session.luaAPI.runLua("Session.Vars()['connection.localEcho'] = true;") > 0)
            tryCompare(box, "checked", true, 10000)
            // The user clears it: the variable follows, and the box still
            // follows the variable afterwards.
            mouseClick(box)
            compare(box.checked, false)
            compare(TestHelper.sessionVar(rig.session, "connection.localEcho"), false)
            TestHelper.setSessionVar(rig.session, "connection.localEcho", true)
            compare(box.checked, true)
            // Anything but the boolean true leaves it unchecked.
            TestHelper.setSessionVar(rig.session, "connection.localEcho", "yes")
            compare(box.checked, false)
        }

        // ---- user buttons ----

        function test_eachButtonWaitsForItsOwnTask() {
            const hold = name => "local v = Session.Vars() while not v['" + name + "'] do sleep(10) end"
            TestHelper.setSessionVar(rig.session, "terminal.test.one", false)
            TestHelper.setSessionVar(rig.session, "terminal.test.two", false)
            TestHelper.setSetting("terminal.buttons", [
                                      {"text": "One", "tooltip": "The first", "script": hold("terminal.test.one")},
                                      {"text": "Two", "script": hold("terminal.test.two")},
                                      {"text": "Connected", "script": "", "connected": true}
                                  ])
            const tool = makeTool()
            const column = findChild(tool, "buttonColumn")
            tryCompare(column.children, "length", 4) // three buttons and the repeater
            const button = text => {
                for (let i = 0; i < column.children.length; ++i) {
                    if (column.children[i].text === text)
                        return column.children[i]
                }
                return null
            }
            const one = button("One")
            const two = button("Two")
            compare(button("Connected").enabled, true)
            compare(column.width, Theme.em(10))

            mouseClick(one)
            compare(one.enabled, false)
            compare(two.enabled, true)
            mouseClick(two)
            compare(two.enabled, false)
            TestHelper.setSessionVar(rig.session, "terminal.test.one", true)
            tryCompare(one, "enabled", true, 10000)
            compare(two.enabled, false)
            TestHelper.setSessionVar(rig.session, "terminal.test.two", true)
            tryCompare(two, "enabled", true, 10000)
            // Each click ran its task once, by the button's name.
            const started = TestHelper.sessionLogRows(rig.session).map(row => row.text)
            compare(started.filter(text => text === "Button('One')").length, 1)
            compare(started.filter(text => text === "Button('Two')").length, 1)
        }

        function test_noButtonsLeaveTheColumnItsWidth() {
            const tool = makeTool()
            const column = findChild(tool, "buttonColumn")
            compare(column.children.length, 1) // the repeater alone
            compare(column.width, Theme.em(10))
        }

        // ---- line width ----

        function test_aToolLaidOutLateWrapsItsEarlyBytesAtAWidth() {
            // Too narrow for its log to have any width (a layout of no size
            // at all takes its implicit size instead).
            const tool = makeTool({"width": 30, "height": 0})
            const history = historyOf(tool)
            verify(findChild(tool, "logView").width <= 0, "the log is " + findChild(tool, "logView").width + " wide")
            // No line fits: the history keeps the width it had.
            compare(history.lineWidth, 80)
            const text = "bytes that arrive before the first layout"
            let bytes = []
            for (let i = 0; i < text.length; ++i)
                bytes.push(text.charCodeAt(i))
            receive(tool, hexOf(bytes))
            expectShown(tool, text)
            compare(rows(tool), [text])
            tool.width = 600
            tool.height = 400
            tryVerify(() => history.lineWidth > 0 && history.lineWidth !== 80, 5000)
            const columns = Math.floor((findChild(tool, "logView").width - 4)
                                       / (Theme.monoFontAvgCharWidth + Theme.monoFont.letterSpacing) * 0.9)
            compare(history.lineWidth, columns)
            // A narrow tool again: the width follows.
            tool.width = 300
            tryVerify(() => history.lineWidth < columns, 5000)
            verify(rows(tool).every(row => row.length > 1), JSON.stringify(rows(tool)))
        }
    }
}
