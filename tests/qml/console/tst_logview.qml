import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// The console's log view: the colours and marks of the rows, selection by
// clicks and keys, copying, the focus rules, following the end of the log
// and keeping the top row across a change of the verbosity filter.
Item {
    id: root

    width: 800
    height: 300

    Item {
        id: pane

        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "ConsoleLogView"
        when: windowShown

        Component {
            id: consoleComponent

            Console {}
        }

        SignalSpy {
            id: toolCommands

            signalName: "toolCommand"
        }

        property var sessions: []

        function init() {
            TestHelper.setSetting("app.consoleTimestamps", null)
            toolCommands.clear()
            toolCommands.target = null
        }

        function cleanup() {
            for (const session of sessions)
                session.close()
            sessions = []
        }

        function makeSession() {
            const made = TestHelper.addSession("Log view test", "TestTabPlain.qml")
            verify(made, TestHelper.lastError)
            sessions.push(made)
            return made
        }

        function makeConsole(session) {
            const made = createTemporaryObject(consoleComponent, pane, {
                                                   "session": session,
                                                   "width": pane.width,
                                                   "height": pane.height
                                               })
            verify(made !== null)
            toolCommands.target = made
            return made
        }

        // A console over a log of these rows ({text, attributes, verbosity,
        // time}), their times counted from start.
        function consoleWithRows(rows, start) {
            const session = makeSession()
            verify(TestHelper.loadSessionLog(session, start || new Date(2026, 0, 5, 10, 0, 0), rows), TestHelper.lastError)
            const made = makeConsole(session)
            tryCompare(made.logView, "count", rows.filter(row => (row.verbosity || 2) <= 2).length)
            return made
        }

        // count plain rows "row 0" ... one second apart.
        function plainRows(count, prefix) {
            const rows = []
            for (let i = 0; i < count; ++i)
                rows.push({"text": (prefix || "row ") + i, "attributes": 0, "verbosity": 2, "time": i * 1000})
            return rows
        }

        function rowItem(console, row) {
            const view = console.logView
            // The view makes its first rows when it is first laid out.
            waitForItemPolished(view)
            view.positionViewAtIndex(row, ListView.Contain)
            const item = view.itemAtIndex(row)
            verify(item !== null, "no item for row " + row)
            return item
        }

        function clickRow(console, row, modifiers) {
            const item = rowItem(console, row)
            mouseClick(item, 10, item.height / 2, Qt.LeftButton, modifiers || Qt.NoModifier)
        }

        function selected(console) {
            return console.selectableLog.selectedRows()
        }

        function child(item, name) {
            const found = findChild(item, name)
            verify(found !== null, "no " + name)
            return found
        }

        // The last row's bottom on the list's bottom.
        function atTheEnd(view) {
            if (!view.atYEnd)
                return false
            const last = view.itemAtIndex(view.count - 1)
            return last !== null && Math.abs(last.y + last.height - (view.contentY + view.height)) < 1
        }

        function topRowTime(view) {
            const item = view.itemAt(0, Math.max(view.originY, view.contentY))
            verify(item !== null)
            return item.timestamp.getTime()
        }

        // ---- colours and marks ----

        function test_rowColoursAndMarks_data() {
            return [
                {"tag": "error", "attributes": 0x10, "color": "#ee0000", "mark": false},
                {"tag": "error typed", "attributes": 0x12, "color": "#ee0000", "mark": false},
                {"tag": "script error", "attributes": 0x14, "color": "#ee0000", "mark": false},
                {"tag": "device error", "attributes": 0x18, "color": "#ee0000", "mark": false},
                {"tag": "device command", "attributes": 0x0A, "color": "#0000ee", "mark": true},
                {"tag": "device command not journaled", "attributes": 0x1000000A, "color": "#0000ee", "mark": true},
                {"tag": "typed Lua", "attributes": 0x06, "color": "baseMedium", "mark": true},
                {"tag": "device traffic", "attributes": 0x08, "color": "#0000ee", "mark": false},
                {"tag": "device traffic of a script", "attributes": 0x0C, "color": "#0000ee", "mark": false},
                {"tag": "script output", "attributes": 0x04, "color": "#008800", "mark": false},
                {"tag": "plain", "attributes": 0, "color": "baseHigh", "mark": false},
                {"tag": "not journaled only", "attributes": 0x10000000, "color": "baseHigh", "mark": false},
            ]
        }

        function test_rowColoursAndMarks(data) {
            const console = consoleWithRows([{"text": "the text", "attributes": data.attributes, "verbosity": 1, "time": 0}])
            const item = rowItem(console, 0)
            const text = child(item, "entryText")
            const background = child(item, "entryBackground")
            const expected = data.color === "baseMedium" ? console.baseMediumColor
                                                         : data.color === "baseHigh" ? console.Universal.baseHighColor : data.color
            compare(text.color, Qt.color(expected))
            compare(text.text, data.mark ? "> the text" : "the text")
            compare(background.color, Qt.color("transparent"))

            console.selectableLog.select(0)
            compare(text.color, Qt.color("#FFFFFF"))
            compare(background.color, Qt.color(console.accentColor))
            compare(text.text, data.mark ? "> the text" : "the text")
            compare(child(item, "entryTime").color, Qt.color("#FFFFFF"))
        }

        function test_theTimeColumnFollowsTheTimestampsBox() {
            const console = consoleWithRows(plainRows(2))
            const item = rowItem(console, 1)
            const time = child(item, "entryTime")
            const text = child(item, "entryText")
            compare(time.visible, false)
            compare(text.x, 0)
            console.timestampsCheckbox.toggle()
            console.timestampsCheckbox.toggled()
            compare(TestHelper.setting("app.consoleTimestamps"), true)
            compare(time.visible, true)
            compare(time.text, console.sessionLog.data(console.sessionLog.index(1, 0), 257) + " |")
            verify(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \|$/.test(time.text), time.text)
            compare(text.x, time.width + 5)
            // Another console follows the setting, and so does a changed setting.
            const other = consoleWithRows(plainRows(1))
            compare(other.timestampsCheckbox.checked, true)
            TestHelper.setSetting("app.consoleTimestamps", false)
            compare(console.timestampsCheckbox.checked, false)
            compare(other.timestampsCheckbox.checked, false)
            compare(text.x, 0)
        }

        // ---- clicks ----

        function test_clicksSelect_data() {
            return [
                {"tag": "click, Shift, Ctrl, Shift", "clicks": [[3, 0], [6, Qt.ShiftModifier], [4, Qt.ControlModifier], [8, Qt.ShiftModifier]], "rows": [3, 5, 6, 8]},
                {"tag": "ranges from the last anchor", "clicks": [[2, 0], [5, Qt.ShiftModifier], [7, Qt.ShiftModifier]], "rows": [2, 3, 4, 5, 6, 7]},
                {"tag": "Shift without an anchor", "clicks": [[4, Qt.ShiftModifier]], "rows": [4]},
                {"tag": "Ctrl adds", "clicks": [[1, 0], [7, Qt.ControlModifier], [9, Qt.ShiftModifier]], "rows": [1, 7, 8, 9]},
                {"tag": "Ctrl+Shift changes nothing", "clicks": [[3, 0], [6, Qt.ControlModifier | Qt.ShiftModifier]], "rows": [3]},
                {"tag": "Meta changes nothing", "clicks": [[3, 0], [6, Qt.MetaModifier]], "rows": [3]},
                {"tag": "a plain click starts again", "clicks": [[3, 0], [6, Qt.ShiftModifier], [1, 0]], "rows": [1]},
            ]
        }

        function test_clicksSelect(data) {
            const console = consoleWithRows(plainRows(12))
            for (const click of data.clicks)
                clickRow(console, click[0], click[1])
            compare(selected(console), data.rows)
            verify(console.logView.activeFocus)
            compare(child(console, "focusFrame").border.width, 2)
            // Nothing goes to the telemetry tool without Alt.
            compare(toolCommands.count, 0)
        }

        function test_aRightClickSelectsNothing() {
            const console = consoleWithRows(plainRows(3))
            const item = rowItem(console, 1)
            mouseClick(item, 10, item.height / 2, Qt.RightButton)
            compare(selected(console), [])
        }

        function test_altClicksMarkTheTimesInTheTelemetry() {
            const session = makeSession()
            const telemetry = TestHelper.addTelemetry(session)
            verify(telemetry, TestHelper.lastError)
            const start = telemetry.startTime
            // The log starts 2.5 s after the telemetry; rows 1.25 s apart.
            const rows = []
            for (let i = 0; i < 8; ++i)
                rows.push({"text": "row " + i, "attributes": 0, "verbosity": 2, "time": i * 1250})
            verify(TestHelper.loadSessionLog(session, new Date(start.getTime() + 2500), rows))
            const console = makeConsole(session)
            tryCompare(console.logView, "count", 8)
            const x = row => 2.5 + row * 1.25

            clickRow(console, 2, Qt.AltModifier)
            compare(selected(console), [2])
            compare(toolCommands.count, 1)
            compare(toolCommands.signalArguments[0][0], "tools.telemetry")
            compare(toolCommands.signalArguments[0][1], "selectData")
            compare(toolCommands.signalArguments[0][2], [x(2), x(2)])

            clickRow(console, 5, Qt.AltModifier | Qt.ShiftModifier)
            compare(selected(console), [2, 3, 4, 5])
            compare(toolCommands.signalArguments[1][2], [x(2), x(5)])

            clickRow(console, 2, 0)
            clickRow(console, 2, Qt.AltModifier | Qt.ControlModifier)
            compare(selected(console), [])
            compare(toolCommands.signalArguments[2][1], "clearSelection")
            compare(toolCommands.signalArguments[2][2], [])

            // Older than the telemetry: negative seconds.
            verify(TestHelper.loadSessionLog(session, new Date(start.getTime() - 4000), rows))
            clickRow(console, 0, Qt.AltModifier)
            compare(toolCommands.signalArguments[3][2], [-4, -4])
            compare(toolCommands.count, 4)
        }

        function test_altClickWithoutTelemetry() {
            const console = consoleWithRows(plainRows(4))
            clickRow(console, 1, Qt.AltModifier)
            compare(selected(console), [1])
            compare(toolCommands.count, 0)
            // Nothing selected: the selection is cleared all the same.
            clickRow(console, 1, Qt.AltModifier | Qt.ControlModifier)
            compare(toolCommands.count, 1)
            compare(toolCommands.signalArguments[0][1], "clearSelection")
        }

        // ---- keys and focus ----

        function test_selectAllAndCopy_data() {
            return [
                {"tag": "without times", "timestamps": false},
                {"tag": "with times", "timestamps": true},
            ]
        }

        function test_selectAllAndCopy(data) {
            TestHelper.setSetting("app.consoleTimestamps", data.timestamps)
            const rows = [
                      {"text": "print(1)", "attributes": 0x10000006, "verbosity": 1, "time": 0},
                      {"text": "1", "attributes": 0x10000004, "verbosity": 1, "time": 1000},
                      {"text": "hidden at Normal", "attributes": 0, "verbosity": 3, "time": 1500},
                      {"text": "ping", "attributes": 0x0A, "verbosity": 1, "time": 2000},
                      {"text": "failed", "attributes": 0x10, "verbosity": 1, "time": 3000},
                  ]
            const console = consoleWithRows(rows)
            TestHelper.setClipboardText("before")
            clickRow(console, 1)
            keySequence(StandardKey.SelectAll)
            compare(selected(console), [0, 1, 2, 3])
            keySequence(StandardKey.Copy)
            const log = console.sessionLog
            const expected = [0, 1, 2, 3].map(row => (data.timestamps ? log.data(log.index(row, 0), 257) + " | " : "")
                                               + log.data(log.index(row, 0), 258))
            compare(expected[0].endsWith("print(1)"), true)
            compare(TestHelper.clipboardText(), expected.join("\r\n"))
        }

        function test_copyWithNothingSelectedKeepsTheClipboard() {
            const console = consoleWithRows(plainRows(2))
            TestHelper.setClipboardText("before")
            // Below the last row: the log gets the focus and no row.
            mouseClick(console.logView, 50, console.logView.height - 5)
            verify(console.logView.activeFocus)
            compare(child(console, "focusFrame").border.width, 2)
            compare(selected(console), [])
            keySequence(StandardKey.Copy)
            compare(TestHelper.clipboardText(), "before")
        }

        function test_escapeAndTabGoToTheCommandLine_data() {
            return [
                {"tag": "Escape", "key": Qt.Key_Escape},
                {"tag": "Tab", "key": Qt.Key_Tab},
            ]
        }

        function test_escapeAndTabGoToTheCommandLine(data) {
            const console = consoleWithRows(plainRows(5))
            clickRow(console, 1)
            clickRow(console, 3, Qt.ShiftModifier)
            compare(selected(console), [1, 2, 3])
            keyClick(data.key)
            verify(console.commandInput.activeFocus)
            verify(!console.logView.activeFocus)
            compare(selected(console), [])
            compare(child(console, "focusFrame").border.width, 0)
        }

        function test_focusElsewhereClearsTheSelection() {
            const console = consoleWithRows(plainRows(5))
            clickRow(console, 2)
            // A control that takes the focus on a click.
            mouseClick(console.commandInput)
            verify(console.commandInput.activeFocus)
            compare(selected(console), [])
        }

        function test_theLogsKeysDoNothingFromTheCommandLine() {
            const console = consoleWithRows(plainRows(200))
            const view = console.logView
            tryVerify(() => atTheEnd(view))
            view.positionViewAtIndex(100, ListView.Beginning)
            view.autoScrolling = false
            const y = view.contentY
            console.commandInput.forceActiveFocus()
            TestHelper.setClipboardText("before")
            for (const key of [StandardKey.MoveToPreviousLine, StandardKey.MoveToNextLine, StandardKey.MoveToPreviousPage,
                               StandardKey.MoveToNextPage, StandardKey.SelectAll, StandardKey.Copy,
                               StandardKey.MoveToStartOfDocument, StandardKey.MoveToEndOfDocument])
                keySequence(key)
            compare(view.contentY, y)
            compare(view.autoScrolling, false)
            compare(selected(console), [])
            compare(TestHelper.clipboardText(), "before")
        }

        // ---- following the end ----

        function test_appendedWrappingRowsEndAtTheEnd() {
            const session = makeSession()
            const console = makeConsole(session)
            const view = console.logView
            // Each row wraps to a few lines.
            const longText = "0123456789".repeat(30)
            for (let i = 0; i < 500; ++i)
                TestHelper.appendSessionLog(session, i + " " + longText, 0, 2)
            tryCompare(view, "count", 500)
            tryVerify(() => atTheEnd(view), 5000, "the view is not at the end")
            verify(view.itemAtIndex(499).height > 2 * Theme.monoFontHeight)
            compare(view.autoScrolling, true)
        }

        // The view gets its rows only once the console is complete: a log
        // that is long already is still shown from its end.
        function test_aConsoleOverALongLogStartsAtTheEnd() {
            const console = consoleWithRows(plainRows(300))
            const view = console.logView
            tryVerify(() => atTheEnd(view), 5000, "the view is not at the end")
            compare(view.autoScrolling, true)
            compare(console.bottomButton.enabled, false)
        }

        function test_upStopsFollowingAndCtrlEndResumes() {
            const session = makeSession()
            const console = makeConsole(session)
            const view = console.logView
            for (let i = 0; i < 100; ++i)
                TestHelper.appendSessionLog(session, "line " + i, 0, 2)
            tryVerify(() => atTheEnd(view))
            const bottomButtonWasFollowing = view.autoScrolling
            verify(bottomButtonWasFollowing)

            clickRow(console, 99)
            keySequence(StandardKey.MoveToPreviousLine)
            compare(view.autoScrolling, false)
            const y = view.contentY
            for (let i = 0; i < 20; ++i)
                TestHelper.appendSessionLog(session, "later " + i, 0, 2)
            tryCompare(view, "count", 120)
            waitForItemPolished(view)
            compare(view.contentY, y)

            keySequence(StandardKey.MoveToEndOfDocument)
            compare(view.autoScrolling, true)
            tryVerify(() => atTheEnd(view))
            TestHelper.appendSessionLog(session, "after the jump", 0, 2)
            tryVerify(() => view.count === 121 && atTheEnd(view))

            // Ctrl+Home stops following; Down steps that reach the end follow again.
            keySequence(StandardKey.MoveToStartOfDocument)
            compare(view.autoScrolling, false)
            tryVerify(() => view.atYBeginning)
            keySequence(StandardKey.MoveToNextPage)
            compare(view.autoScrolling, false)
            for (let i = 0; i < 100 && !view.atYEnd; ++i)
                keySequence(StandardKey.MoveToNextPage)
            verify(view.atYEnd)
            compare(view.autoScrolling, true)
        }

        function test_aWheelTurnUpStopsFollowing() {
            const session = makeSession()
            const console = makeConsole(session)
            const view = console.logView
            for (let i = 0; i < 100; ++i)
                TestHelper.appendSessionLog(session, "line " + i, 0, 2)
            tryVerify(() => atTheEnd(view))
            // A wheel turn some time after the last mouse event.
            mouseWheel(view, 50, 50, 0, 120, Qt.NoButton, Qt.NoModifier, 100)
            tryCompare(view, "autoScrolling", false)
            tryVerify(() => !view.moving)
            const y = view.contentY
            TestHelper.appendSessionLog(session, "one more", 0, 2)
            tryCompare(view, "count", 101)
            waitForItemPolished(view)
            compare(view.contentY, y)
        }

        function test_aBurstKeepsTheEnd() {
            const session = makeSession()
            const console = makeConsole(session)
            const view = console.logView
            TestHelper.appendSessionLog(session, "first", 0, 2)
            tryCompare(view, "count", 1)
            for (let i = 0; i < 5000; ++i)
                TestHelper.appendSessionLog(session, "burst " + i + (i % 7 === 0 ? " " + "x".repeat(250) : ""), 0, 2)
            tryCompare(view, "count", 5001)
            tryVerify(() => atTheEnd(view), 10000, "the burst left the view before the end")
        }

        function test_theShadows() {
            const console = consoleWithRows(plainRows(2))
            const top = child(console, "topShadow")
            const bottom = child(console, "bottomShadow")
            compare(top.opacity, 0)
            compare(bottom.opacity, 0)
            verify(TestHelper.loadSessionLog(console.session, new Date(), plainRows(200)))
            tryVerify(() => atTheEnd(console.logView))
            compare(top.opacity, 1)
            compare(bottom.opacity, 0)
            console.logView.positionViewAtBeginning()
            compare(top.opacity, 0)
            compare(bottom.opacity, 1)
        }

        // ---- a picture for review ----

        function test_aPicture() {
            TestHelper.setSetting("app.consoleTimestamps", true)
            const rows = [
                      {"text": "a = 6 * 7;", "attributes": 0x10000006, "verbosity": 1, "time": 0},
                      {"text": "a", "attributes": 0x10000006, "verbosity": 1, "time": 1000},
                      {"text": "42", "attributes": 0x10000004, "verbosity": 1, "time": 1100},
                      {"text": "*IDN?", "attributes": 0x0A, "verbosity": 1, "time": 2000},
                      {"text": "Oscillarium,Nimb,QML-1,1.0", "attributes": 0x08, "verbosity": 1, "time": 2100},
                      {"text": "Connected.", "attributes": 0, "verbosity": 2, "time": 3000},
                      {"text": "[string \"x=\"]:1: unexpected symbol near <eof>", "attributes": 0x10000014, "verbosity": 1, "time": 4000},
                      {"text": "A long line that wraps: " + "0123456789 ".repeat(14), "attributes": 0, "verbosity": 2, "time": 5000},
                  ]
            const console = consoleWithRows(rows)
            clickRow(console, 3)
            clickRow(console, 4, Qt.ShiftModifier)
            console.commandInput.text = "print('typed')"
            waitForRendering(root)
            grabImage(root).save(TestHelper.artifactsFolder + "/console-log.png")
            verify(console.logView.activeFocus)
        }

        // ---- the top row across verbosity changes ----

        function test_theTopRowStaysAcrossVerbosityChanges() {
            // Every third row is level 3, hidden at Normal.
            const rows = []
            for (let i = 0; i < 600; ++i)
                rows.push({"text": "row " + i, "attributes": 0, "verbosity": i % 3 === 1 ? 3 : 2, "time": i * 1000})
            const console = consoleWithRows(rows)
            const view = console.logView
            tryVerify(() => atTheEnd(view))
            clickRow(console, 200)
            keySequence(StandardKey.MoveToPreviousLine)
            compare(view.autoScrolling, false)
            view.positionViewAtIndex(200, ListView.Beginning)
            const normalTop = topRowTime(view)

            console.sessionLog.verbosity = 3
            tryCompare(view, "count", 600)
            compare(topRowTime(view), normalTop)
            compare(view.autoScrolling, false)
            compare(selected(console), [])

            // A level-3 row at the top; back at Normal the next later row is.
            const level3 = rows.findIndex((row, i) => i > 350 && row.verbosity === 3)
            view.positionViewAtIndex(level3, ListView.Beginning)
            compare(topRowTime(view), rows[level3].time + new Date(2026, 0, 5, 10, 0, 0).getTime())
            console.sessionLog.verbosity = 2
            tryCompare(view, "count", 400)
            compare(topRowTime(view), rows[level3 + 1].time + new Date(2026, 0, 5, 10, 0, 0).getTime())
        }
    }
}
