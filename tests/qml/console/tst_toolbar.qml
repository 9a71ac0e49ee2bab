import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// The console's toolbar: the verbosity box, the icon buttons and their
// enabled rules, copying, saving through the session's save request,
// clearing and restoring, highlighting the selection in the telemetry, and
// the time-stamp box shared by every console.
Item {
    id: root

    width: 900
    height: 320

    Item {
        id: pane

        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "ConsoleToolbar"
        when: windowShown

        Component {
            id: consoleComponent

            Console {}
        }

        SignalSpy {
            id: toolCommands

            signalName: "toolCommand"
        }

        SignalSpy {
            id: errors

            signalName: "showError"
        }

        SignalSpy {
            id: saveRequests

            target: Oscillarium.app
            signalName: "showSaveConsoleLog"
        }

        property var sessions: []
        readonly property date logStart: new Date(2026, 4, 10, 8, 0, 0)

        function init() {
            TestHelper.setSetting("app.consoleTimestamps", null)
            toolCommands.clear()
            errors.clear()
            saveRequests.clear()
        }

        function cleanup() {
            for (const session of sessions)
                session.close()
            sessions = []
        }

        function makeSession(record) {
            const made = TestHelper.addSession("Toolbar test", "TestTabPlain.qml")
            verify(made, TestHelper.lastError)
            sessions.push(made)
            if (record)
                verify(TestHelper.addTelemetry(made, record), TestHelper.lastError)
            return made
        }

        function makeConsole(session, y) {
            const made = createTemporaryObject(consoleComponent, pane, {
                                                   "session": session,
                                                   "width": pane.width,
                                                   "height": pane.height / (y === undefined ? 1 : 2),
                                                   "y": y || 0
                                               })
            verify(made !== null)
            toolCommands.target = made
            errors.target = session
            return made
        }

        // Rows "row 0" ... one second apart; every third of level 3, the
        // first of level 1.
        function mixedRows(count) {
            const rows = []
            for (let i = 0; i < count; ++i)
                rows.push({"text": "row " + i, "attributes": 0, "verbosity": i === 0 ? 1 : i % 3 === 2 ? 3 : 2, "time": i * 1000})
            return rows
        }

        function consoleWithRows(rows, record) {
            const session = makeSession(record)
            verify(TestHelper.loadSessionLog(session, logStart, rows), TestHelper.lastError)
            const made = makeConsole(session)
            waitForItemPolished(made.logView)
            return made
        }

        function clickRow(console, row, modifiers) {
            const view = console.logView
            waitForItemPolished(view)
            view.positionViewAtIndex(row, ListView.Contain)
            tryVerify(() => view.itemAtIndex(row) !== null, 5000, "no item for row " + row)
            const item = view.itemAtIndex(row)
            mouseClick(item, 10, item.height / 2, Qt.LeftButton, modifiers || Qt.NoModifier)
        }

        function selected(console) {
            return console.selectableLog.selectedRows()
        }

        function iconButtons(console) {
            return [console.copyButton, console.saveButton, console.highlightButton, console.clearButton,
                    console.restoreButton, console.bottomButton]
        }

        function fileUrl(name) {
            return Qt.resolvedUrl("file://" + TestHelper.homeFolder + "/" + name)
        }

        // ---- the form of the row ----

        function test_theIconButtonsShareOneForm() {
            const console = consoleWithRows(mixedRows(3), {"hasTimeSeries": true})
            const expected = [
                      ["Copy console text to the clipboard", "clipboard"],
                      ["Save console text to a file", "save"],
                      ["Highlight selection in telemetry", "telemetry"],
                      ["Clear the console text", "clean"],
                      ["Restore cleared console text", "goback"],
                      ["Scroll to bottom of log", "goto-bottom"],
                  ]
            const buttons = iconButtons(console)
            for (let i = 0; i < buttons.length; ++i) {
                const button = buttons[i]
                compare(button.text, expected[i][0])
                compare(button.icon.name, expected[i][1])
                compare(button.display, AbstractButton.IconOnly)
                compare(button.flat, true)
                compare(button.focusPolicy, Qt.TabFocus)
                compare(button.implicitHeight, Theme.em(1.2))
                compare(button.implicitWidth, button.implicitHeight)
                compare(button.ToolTip.text, button.text)
                compare(button.ToolTip.delay, 1000)
                compare(button.ToolTip.timeout, 5000)
                compare(button.Accessible.name, button.text)
            }
            const combo = console.verbosityCombo
            compare(combo.focusPolicy, Qt.TabFocus)
            compare(combo.implicitHeight, Theme.em(1.2))
            compare(combo.ToolTip.text, "Verbosity of messages to filter/show")
            compare(combo.ToolTip.delay, 1000)
            compare(combo.ToolTip.timeout, 5000)
            compare(console.timestampsCheckbox.text, "Timestamps")
            compare(console.timestampsCheckbox.implicitHeight, Theme.em(1.2))
            // Left to right, the filler before the verbosity box.
            verify(console.copyButton.x < console.saveButton.x)
            verify(console.restoreButton.x + console.restoreButton.width < console.verbosityCombo.x - 10)
            verify(console.verbosityCombo.x < console.timestampsCheckbox.x)
            verify(console.timestampsCheckbox.x < console.bottomButton.x)
            compare(console.bottomButton.x + console.bottomButton.width, console.buttonRow.width)
        }

        // ---- verbosity ----

        function test_theVerbosityBox() {
            const console = consoleWithRows(mixedRows(9))
            const combo = console.verbosityCombo
            compare(combo.count, 3)
            compare(combo.displayText, "Verbosity")
            compare(combo.contentItem.text, "Verbosity")
            compare(console.logView.count, 6)
            const wide = combo.width

            combo.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Up)
            compare(console.sessionLog.verbosity, 1)
            compare(combo.displayText, "Verbosity (-)")
            tryCompare(console.logView, "count", 1)
            compare(console.sessionLog.data(console.sessionLog.index(0, 0), 258), "row 0")

            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(console.sessionLog.verbosity, 3)
            compare(combo.displayText, "Verbosity (+)")
            tryCompare(console.logView, "count", 9)
            // Never elided, and the box keeps its width.
            compare(combo.contentItem.elide, Text.ElideNone)
            verify(combo.contentItem.implicitWidth >= combo.contentItem.children[0].contentWidth + combo.contentItem.children[0].leftPadding)
            compare(combo.width, wide)

            // With the mouse: the open list, one entry for each level.
            mouseClick(combo)
            tryCompare(combo.popup, "opened", true)
            const normal = combo.popup.contentItem.itemAtIndex(1)
            compare(normal.text, "Normal")
            compare(normal.width, combo.width)
            mouseClick(normal)
            tryCompare(combo.popup, "visible", false)
            compare(console.sessionLog.verbosity, 2)
            compare(combo.displayText, "Verbosity")
        }

        function test_aVerbosityChangeClearsTheSelection() {
            const console = consoleWithRows(mixedRows(9), {"hasTimeSeries": true})
            clickRow(console, 1)
            clickRow(console, 3, Qt.ShiftModifier)
            compare(selected(console), [1, 2, 3])
            compare(console.highlightButton.enabled, true)
            // The box takes no focus from a click: the log keeps it.
            mouseClick(console.verbosityCombo)
            tryCompare(console.verbosityCombo.popup, "opened", true)
            mouseClick(console.verbosityCombo.popup.contentItem.itemAtIndex(2))
            tryCompare(console.verbosityCombo.popup, "visible", false)
            compare(console.sessionLog.verbosity, 3)
            compare(selected(console), [])
            compare(console.highlightButton.enabled, false)
        }

        // ---- enabled states ----

        function test_enabledWithoutShownRows_data() {
            return [
                {"tag": "every row cleared", "clear": true, "verbosity": 2, "archived": true},
                {"tag": "every row filtered out", "clear": false, "verbosity": 1, "archived": false},
            ]
        }

        function test_enabledWithoutShownRows(data) {
            const rows = mixedRows(9).map(row => Object.assign(row, {"verbosity": 2}))
            const console = consoleWithRows(rows)
            for (const button of [console.copyButton, console.saveButton, console.clearButton])
                compare(button.enabled, true)
            compare(console.restoreButton.enabled, false)
            if (data.clear)
                mouseClick(console.clearButton)
            console.sessionLog.verbosity = data.verbosity
            tryCompare(console.logView, "count", 0)
            for (const button of [console.copyButton, console.saveButton, console.clearButton, console.bottomButton])
                tryCompare(button, "enabled", false, 5000, button.text)
            compare(console.restoreButton.enabled, data.archived)
            if (data.archived) {
                mouseClick(console.restoreButton)
                tryCompare(console.logView, "count", 9)
                compare(console.restoreButton.enabled, false)
                tryCompare(console.copyButton, "enabled", true)
            }
        }

        function test_theScrollToBottomButton() {
            const session = makeSession()
            const console = makeConsole(session)
            const view = console.logView
            for (let i = 0; i < 80; ++i)
                TestHelper.appendSessionLog(session, "line " + i, 0, 2)
            tryVerify(() => view.atYEnd && view.count === 80)
            compare(view.autoScrolling, true)
            compare(console.bottomButton.enabled, false)
            clickRow(console, 79)
            keySequence(StandardKey.MoveToPreviousPage)
            compare(view.autoScrolling, false)
            compare(console.bottomButton.enabled, true)
            TestHelper.appendSessionLog(session, "more", 0, 2)
            tryCompare(view, "count", 81)
            verify(!view.atYEnd)
            mouseClick(console.bottomButton)
            compare(view.autoScrolling, true)
            compare(console.bottomButton.enabled, false)
            tryVerify(() => view.atYEnd)
            // The log kept the focus and its row.
            verify(view.activeFocus)
            compare(selected(console), [79])
        }

        function test_iconButtonClicksLeaveTheFocusAndSelectionInTheLog() {
            const console = consoleWithRows(mixedRows(9), {"hasTimeSeries": true})
            clickRow(console, 2)
            clickRow(console, 4, Qt.ControlModifier)
            for (const button of [console.copyButton, console.saveButton, console.highlightButton]) {
                mouseClick(button)
                verify(console.logView.activeFocus, button.text)
                compare(selected(console), [2, 4], button.text)
            }
            compare(saveRequests.count, 1)
            compare(toolCommands.count, 1)
        }

        // ---- copy ----

        function test_theCopyButton_data() {
            return [
                {"tag": "without times", "timestamps": false},
                {"tag": "with times", "timestamps": true},
            ]
        }

        function test_theCopyButton(data) {
            TestHelper.setSetting("app.consoleTimestamps", data.timestamps)
            const console = consoleWithRows(mixedRows(4))
            const log = console.sessionLog
            mouseClick(console.copyButton)
            const lines = [0, 1, 2].map(row => (data.timestamps ? log.data(log.index(row, 0), 257) + " | " : "")
                                        + log.data(log.index(row, 0), 258))
            compare(TestHelper.clipboardText(), lines.join("\r\n"))
            if (data.timestamps)
                verify(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| row 0$/.test(lines[0]), lines[0])
        }

        // ---- clear, save, restore ----

        function test_clearSaveRestore() {
            TestHelper.setSetting("app.consoleTimestamps", false)
            const console = consoleWithRows(mixedRows(4))
            const session = console.session
            mouseClick(console.clearButton)
            compare(console.logView.count, 0)
            compare(session.log.archived, true)
            TestHelper.appendSessionLog(session, "after the clear", 0, 2)

            // The save button asks the main window for a file.
            mouseClick(console.saveButton)
            compare(saveRequests.count, 1)
            compare(saveRequests.signalArguments[0][0], session)

            // The window names the file.
            session.saveConsoleToFile(fileUrl("console.txt"))
            compare(TestHelper.readTextFile(TestHelper.homeFolder + "/console.txt"), "after the clear\r\n")
            mouseClick(console.restoreButton)
            compare(session.log.archived, false)
            session.saveConsoleToFile(fileUrl("console.txt"))
            compare(TestHelper.readTextFile(TestHelper.homeFolder + "/console.txt"),
                    "row 0\r\nrow 1\r\nrow 3\r\nafter the clear\r\n")
            // Verbose, with times: what is in force when the file is named.
            console.sessionLog.verbosity = 3
            console.timestampsCheckbox.toggle()
            console.timestampsCheckbox.toggled()
            session.saveConsoleToFile(fileUrl("console.txt"))
            const lines = TestHelper.readTextFile(TestHelper.homeFolder + "/console.txt").split("\r\n")
            compare(lines.length, 6)
            compare(lines[5], "")
            verify(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| row 2$/.test(lines[2]), lines[2])
            compare(errors.count, 0)
        }

        function test_saveFailuresShowTheError_data() {
            return [
                {"tag": "below a regular file", "name": "regular.txt/console.txt"},
                {"tag": "in a missing folder", "name": "missing/console.txt"},
            ]
        }

        function test_saveFailuresShowTheError(data) {
            const console = consoleWithRows(mixedRows(3))
            const session = console.session
            session.saveConsoleToFile(fileUrl("regular.txt"))
            compare(errors.count, 0)
            session.saveConsoleToFile(fileUrl(data.name))
            compare(errors.count, 1)
            compare(Array.from(errors.signalArguments[0]), ["Save Console Failed", "The console text was not saved.",
                                                "The selected file already exists or could not be created."])
            // The regular file is untouched, and is replaced by a later save.
            compare(TestHelper.readTextFile(TestHelper.homeFolder + "/regular.txt"), "row 0\r\nrow 1\r\n")
            TestHelper.appendSessionLog(session, "one more", 1, 1)
            session.saveConsoleToFile(fileUrl("regular.txt"))
            compare(TestHelper.readTextFile(TestHelper.homeFolder + "/regular.txt"), "row 0\r\nrow 1\r\none more\r\n")
            compare(errors.count, 1)
        }

        // ---- highlight ----

        // Seconds since the telemetry's start of a row of the log.
        function secondsOf(console, row) {
            return (console.sessionLog.getTimestamp(row) - console.session.telemetry.startTime) / 1000
        }

        function test_theHighlightButton() {
            const console = consoleWithRows(mixedRows(12), {"hasTimeSeries": true})
            compare(console.highlightButton.visible, true)
            compare(console.highlightButton.enabled, false)
            clickRow(console, 3)
            clickRow(console, 7, Qt.ControlModifier)
            compare(selected(console), [3, 7])
            mouseClick(console.highlightButton)
            compare(toolCommands.count, 1)
            compare(toolCommands.signalArguments[0][0], "tools.telemetry")
            compare(toolCommands.signalArguments[0][1], "selectData")
            const x3 = secondsOf(console, 3)
            const x7 = secondsOf(console, 7)
            verify(x7 > x3)
            compare(toolCommands.signalArguments[0][2], [x3, x7])

            // One row: a cursor at its time.
            clickRow(console, 5)
            mouseClick(console.highlightButton)
            compare(toolCommands.signalArguments[1][2], [secondsOf(console, 5), secondsOf(console, 5)])

            // None: the telemetry's selection is cleared.
            clickRow(console, 5, Qt.ControlModifier)
            compare(console.highlightButton.enabled, false)
            console.showLogSelectionInTelemetry()
            compare(Array.from(toolCommands.signalArguments[2]), ["tools.telemetry", "clearSelection", []])
            compare(toolCommands.count, 3)
        }

        function test_noTelemetryNoTimeSeries() {
            const plain = consoleWithRows(mixedRows(6))
            compare(plain.highlightButton.visible, false)
            // A selection of a session without telemetry sends nothing.
            clickRow(plain, 1)
            plain.showLogSelectionInTelemetry()
            compare(toolCommands.count, 0)

            // The hidden button takes no room.
            const shown = consoleWithRows(mixedRows(6), {"hasTimeSeries": true})
            compare(shown.highlightButton.visible, true)
            compare(shown.clearButton.x - plain.clearButton.x, shown.highlightButton.width + shown.buttonRow.spacing)
            const withoutSeries = consoleWithRows(mixedRows(6), {"hasTimeSeries": false})
            compare(withoutSeries.highlightButton.visible, false)
            compare(withoutSeries.clearButton.x, plain.clearButton.x)
        }

        // ---- time stamps ----

        function test_theTimestampsBoxIsSharedByEveryConsole() {
            const first = makeConsole(makeSession(), 0)
            const second = makeConsole(makeSession(), pane.height / 2)
            compare(first.timestampsCheckbox.checked, false)
            mouseClick(first.timestampsCheckbox)
            compare(TestHelper.setting("app.consoleTimestamps"), true)
            compare(first.timestampsCheckbox.checked, true)
            compare(second.timestampsCheckbox.checked, true)
            mouseClick(second.timestampsCheckbox)
            compare(first.timestampsCheckbox.checked, false)
            compare(TestHelper.setting("app.consoleTimestamps"), false)
        }

        // ---- a picture for review ----

        function test_aPictureOfTheToolbar() {
            TestHelper.setSetting("app.consoleTimestamps", true)
            const console = consoleWithRows(mixedRows(30), {"hasTimeSeries": true})
            clickRow(console, 19)
            keySequence(StandardKey.MoveToPreviousPage)
            clickRow(console, 10)
            mouseClick(console.clearButton)
            TestHelper.appendSessionLog(console.session, "logged after the clear", 0, 2)
            clickRow(console, 0)
            waitForRendering(root)
            grabImage(root).save(TestHelper.artifactsFolder + "/console-toolbar.png")
            verify(console.restoreButton.enabled)
        }
    }
}
