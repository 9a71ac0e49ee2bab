import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest
import "TerminalRig.js" as Rig

// The terminal's log as a list: rows selected by clicks with and without
// Shift and Ctrl, Select All and Copy by the platform's own key sequences,
// with and without the time column, three rows per wheel event whatever its
// size, the view following new rows until the user scrolls away (and while
// a full history drops its oldest rows), the focus frame, and the shadows
// over hidden rows.
Item {
    id: root

    width: 900
    height: 500

    Item {
        id: stage

        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "TerminalLog"
        when: windowShown

        Component {
            id: toolComponent

            TerminalTool {}
        }

        property var rig: null

        function initTestCase() {
            rig = Rig.connect(testCase, TestHelper)
        }

        function cleanupTestCase() {
            rig.session.autoReconnect = false
            rig.session.close()
        }

        function makeTool() {
            const tool = createTemporaryObject(toolComponent, stage, {
                                                   "session": rig.session,
                                                   "activeTool": true,
                                                   "width": stage.width,
                                                   "height": stage.height
                                               })
            verify(tool !== null)
            return tool
        }

        function historyOf(tool) {
            return findChild(tool, "terminalLog")
        }

        function logOf(tool) {
            return findChild(tool, "logView")
        }

        // The simulator sends count lines "row 0\n" ... and the history shows them.
        function fill(tool, count, first) {
            const history = historyOf(tool)
            const before = history.rowCount()
            let text = ""
            for (let i = 0; i < count; ++i)
                text += "row " + ((first || 0) + i) + "\n"
            verify(TestHelper.controlSimulator(rig.address, {"cmd": "burst", "data": text}), TestHelper.lastError)
            // Every row whole, the last one with its line end.
            const last = "row " + ((first || 0) + count - 1) + "\n"
            tryVerify(() => history.rowCount() >= before + count
                      && String(history.data(history.index(history.rowCount() - 1, 0), 258)) === last, 10000,
                      "the rows did not arrive")
        }

        function selectedRows(tool) {
            const history = historyOf(tool)
            const rows = []
            for (let row = 0; row < history.rowCount(); ++row) {
                if (history.data(history.index(row, 0), 259))
                    rows.push(row)
            }
            return rows
        }

        function rowItem(tool, row) {
            const log = logOf(tool)
            log.positionViewAtIndex(row, ListView.Contain)
            tryVerify(() => log.itemAtIndex(row) !== null, 5000, "row " + row + " is not shown")
            return log.itemAtIndex(row)
        }

        function clickRow(tool, row, modifiers) {
            const item = rowItem(tool, row)
            mouseClick(item, item.width / 2, item.height / 2, Qt.LeftButton, modifiers || Qt.NoModifier)
        }

        // A picture of the stage for review.
        function keepPicture(name) {
            const folder = TestHelper.artifactsFolder
            verify(folder !== "", "no artifacts folder (OSC_TEST_ARTIFACTS)")
            waitForRendering(stage)
            grabImage(stage).save(folder + "/" + name + ".png")
        }

        function test_clicksWithShiftAndCtrlSelectRows() {
            const tool = makeTool()
            fill(tool, 10)
            clickRow(tool, 2)
            verify(logOf(tool).activeFocus, "a click on a row gave the log no focus")
            compare(selectedRows(tool), [2])
            clickRow(tool, 5, Qt.ShiftModifier)
            compare(selectedRows(tool), [2, 3, 4, 5])
            clickRow(tool, 3, Qt.ControlModifier)
            compare(selectedRows(tool), [2, 4, 5])
            // Other combinations leave the selection.
            clickRow(tool, 8, Qt.ControlModifier | Qt.ShiftModifier)
            clickRow(tool, 7, Qt.AltModifier)
            compare(selectedRows(tool), [2, 4, 5])
            // A selected row shows on the accent colour, drawn at its place.
            const accent = findChild(tool, "logFocusFrame").border.color
            const rightEndOf = row => {
                const item = rowItem(tool, row)
                return item.mapToItem(stage, item.width - 8, item.height / 2)
            }
            const at4 = rightEndOf(4)
            const at6 = rightEndOf(6)
            waitForRendering(stage)
            const picture = grabImage(stage)
            verify(Qt.colorEqual(picture.pixel(at4.x, at4.y), accent), "row 4 is drawn on " + picture.pixel(at4.x, at4.y))
            verify(!Qt.colorEqual(picture.pixel(at6.x, at6.y), accent), "row 6 is drawn on the accent colour")
            findChild(tool, "timestampsCheckbox").checked = true
            keepPicture("selected-rows")
            // A short row shows whole, without its line end: no ellipsis.
            const history = historyOf(tool)
            compare(findChild(tool, "historyRows").shownText(4), history.data(history.index(4, 0), 257) + " | row 4")
            // The selection lives only while the log has the focus.
            mouseClick(findChild(tool, "lineInput"))
            compare(selectedRows(tool), [])
        }

        function test_selectAllAndCopyByThePlatformsSequences() {
            const tool = makeTool()
            fill(tool, 3)
            const history = historyOf(tool)
            const texts = []
            const times = []
            for (let row = 0; row < history.rowCount(); ++row) {
                texts.push(String(history.data(history.index(row, 0), 258)))
                times.push(history.data(history.index(row, 0), 257))
            }
            clickRow(tool, 0)
            keySequence(StandardKey.SelectAll)
            compare(selectedRows(tool).length, history.rowCount())
            TestHelper.setClipboardText("before")
            keySequence(StandardKey.Copy)
            // Each row ends with its own LF, so nothing joins them.
            compare(TestHelper.clipboardText(), texts.join(""))

            findChild(tool, "timestampsCheckbox").checked = true
            keySequence(StandardKey.Copy)
            compare(TestHelper.clipboardText(), texts.map((text, row) => times[row] + " | " + text).join(""))
            // Nothing selected: the clipboard keeps what it had.
            history.clearSelection()
            TestHelper.setClipboardText("kept")
            keySequence(StandardKey.Copy)
            compare(TestHelper.clipboardText(), "kept")
            // Nothing of it went to the device.
            compare(findChild(tool, "immediateTask").pending, "")
        }

        function test_everyWheelEventScrollsThreeRows() {
            const tool = makeTool()
            fill(tool, 80)
            const log = logOf(tool)
            tryVerify(() => log.atYEnd, 5000, "the view did not follow the rows")
            const step = 3 * log.lineHeight
            // From the middle, so that no step meets an end.
            clickRow(tool, 40)
            log.contentY = log.originY + 20 * log.lineHeight
            const cases = [
                {"x": 0, "y": 120, "by": -step},
                {"x": 0, "y": 15, "by": -step},
                {"x": 0, "y": 1200, "by": -step},
                {"x": 0, "y": -120, "by": step},
                {"x": 0, "y": -1, "by": step},
                {"x": 120, "y": 0, "by": step}
            ]
            for (const c of cases) {
                const from = log.contentY
                mouseWheel(log, log.width / 2, log.height / 2, c.x, c.y)
                compare(log.contentY - from, c.by, "wheel " + c.x + "," + c.y)
            }
        }

        function test_scrollingAwayStopsTheFollowingAndTheEndResumesIt() {
            const tool = makeTool()
            fill(tool, 60)
            const log = logOf(tool)
            const top = findChild(tool, "logTopShadow")
            const bottom = findChild(tool, "logBottomShadow")
            tryVerify(() => log.atYEnd, 5000)
            verify(log.autoScrolling)
            compare(top.opacity, 1)
            compare(bottom.opacity, 0)
            clickRow(tool, 59)

            // Up: one row up, no longer following.
            keyClick(Qt.Key_Up)
            verify(!log.autoScrolling, "Up kept the view following")
            const held = log.contentY
            fill(tool, 5, 60)
            compare(log.contentY, held)
            compare(bottom.opacity, 1)

            // Ctrl+End: back at the end, following again.
            keySequence(StandardKey.MoveToEndOfDocument)
            verify(log.autoScrolling)
            fill(tool, 5, 65)
            tryVerify(() => log.atYEnd, 5000, "the view did not follow after Ctrl+End")

            // Ctrl+Home: at the top, not following.
            keySequence(StandardKey.MoveToStartOfDocument)
            verify(!log.autoScrolling)
            tryVerify(() => log.contentY === log.originY - log.topMargin, 5000, "Ctrl+Home did not reach the top")
            compare(top.opacity, 0)
            fill(tool, 5, 70)
            compare(log.contentY, log.originY - log.topMargin)

            // Down to the end resumes it.
            keySequence(StandardKey.MoveToEndOfDocument)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Down)
            verify(log.autoScrolling, "reaching the end did not resume the following")
        }

        // Rows that arrived but are not laid out yet when the user scrolls up
        // must not pull the view back to the end: the keys come in the
        // model's own signal, before the view's next layout.
        function test_scrollingUpBeforeNewRowsAreLaidOutHoldsThePlace_data() {
            return [
                {"tag": "Ctrl+Home", "sequence": StandardKey.MoveToStartOfDocument},
                {"tag": "Page Up", "sequence": StandardKey.MoveToPreviousPage},
                {"tag": "Up", "key": Qt.Key_Up}
            ]
        }

        function test_scrollingUpBeforeNewRowsAreLaidOutHoldsThePlace(data) {
            const tool = makeTool()
            fill(tool, 60)
            const log = logOf(tool)
            const history = historyOf(tool)
            tryVerify(() => log.atYEnd, 5000)
            clickRow(tool, 59)
            keySequence(StandardKey.MoveToEndOfDocument)
            verify(log.autoScrolling)

            let moved = null
            const scrollUp = () => {
                if (moved !== null)
                    return
                if (data.key !== undefined)
                    keyClick(data.key)
                else
                    keySequence(data.sequence)
                moved = log.contentY
            }
            history.rowsInserted.connect(scrollUp)
            fill(tool, 5, 60)
            history.rowsInserted.disconnect(scrollUp)
            verify(moved !== null, "no rows were inserted")
            verify(!log.autoScrolling)
            waitForRendering(log)
            compare(log.contentY, moved)
            verify(!log.atYEnd, "the view went back to the end")
            if (data.tag === "Ctrl+Home")
                compare(log.contentY, log.originY - log.topMargin)
        }

        // A history at its budget drops its oldest rows as new ones come;
        // the row count, and with it the content's height, stays, and the
        // view still follows to the newest row.
        function test_aFullHistoryDropsItsOldestRowsAndTheViewStillFollows() {
            const tool = makeTool()
            const history = historyOf(tool)
            const log = logOf(tool)
            // Room for about thirty rows "row N\n", more than the view shows.
            history.budgetBytes = 30 * 90
            for (let round = 0; round < 4; ++round) {
                const first = round * 25
                let text = ""
                for (let i = first; i < first + 25; ++i)
                    text += "row " + i + "\n"
                verify(TestHelper.controlSimulator(rig.address, {"cmd": "burst", "data": text}), TestHelper.lastError)
                const last = "row " + (first + 24) + "\n"
                tryVerify(() => String(history.data(history.index(history.rowCount() - 1, 0), 258)) === last, 10000,
                          "the rows of round " + round + " did not arrive")
                tryVerify(() => log.atYEnd, 5000, "the view stopped following in round " + round)
                const item = log.itemAtIndex(history.rowCount() - 1)
                verify(item !== null, "the newest row is not laid out in round " + round)
                verify(item.y >= log.contentY && item.y + item.height <= log.contentY + log.height,
                       "the newest row is not in view in round " + round + ": rows from " + item.y + " to "
                       + (item.y + item.height) + ", the view from " + log.contentY + " to "
                       + (log.contentY + log.height) + ", origin " + log.originY + ", content height " + log.contentHeight)
            }
            verify(history.rowCount() < 40, history.rowCount() + " rows kept")
            verify(String(history.data(history.index(0, 0), 258)) !== "row 0\n", "the oldest row stayed")
            verify(log.contentHeight < 40 * log.lineHeight)
        }

        // Scrolled away from the end, the rows in view stay where they are
        // while a full history drops its oldest rows above them.
        function test_aFullHistoryKeepsTheRowsInViewWhileScrolledAway() {
            const tool = makeTool()
            const history = historyOf(tool)
            const log = logOf(tool)
            // Room for about sixty rows "row N\n".
            history.budgetBytes = 60 * 90
            fill(tool, 50)
            tryVerify(() => log.atYEnd, 5000)
            clickRow(tool, 49)
            for (let i = 0; i < 3; ++i)
                keyClick(Qt.Key_Up)
            verify(!log.autoScrolling)
            const topRow = () => log.indexAt(0, log.contentY + log.topMargin + 1)
            const shown = history.lineText(topRow())
            verify(shown.startsWith("row "), "the top row reads " + shown)

            let text = ""
            for (let i = 50; i < 70; ++i)
                text += "row " + i + "\n"
            verify(TestHelper.controlSimulator(rig.address, {"cmd": "burst", "data": text}), TestHelper.lastError)
            tryVerify(() => String(history.data(history.index(history.rowCount() - 1, 0), 258)) === "row 69\n", 10000,
                      "the rows did not arrive")
            verify(String(history.data(history.index(0, 0), 258)) !== "row 0\n", "no row was dropped")
            compare(history.lineText(topRow()), shown)
            compare(log.itemAtIndex(topRow()).Accessible.name, ScreenReader.active ? shown : "")
            verify(!log.autoScrolling)
        }

        function test_theFocusFrameShowsWhileTheLogHasTheFocus() {
            const tool = makeTool()
            const frame = findChild(tool, "logFocusFrame")
            compare(frame.border.width, 0)
            // A click where there are no rows gives it the focus too.
            const log = logOf(tool)
            mouseClick(log, log.width / 2, log.height - 5)
            verify(log.activeFocus)
            compare(frame.border.width, 2)
            keyClick(Qt.Key_Tab)
            compare(frame.border.width, 0)
            verify(findChild(tool, "lineInput").activeFocus)
        }

        function test_theToolTakesTheFocusWhenItBecomesActive() {
            const tool = makeTool()
            tool.activeTool = false
            mouseClick(logOf(tool), 5, 5)
            tool.activeTool = true
            verify(findChild(tool, "lineInput").activeFocus, "the line input has no focus")
        }
    }
}
