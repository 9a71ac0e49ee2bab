import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// The terminal's history and live keyboard: one fixed-height row per
// display line of the history, selected and copied with mouse and keys; and
// whatever is typed or pasted while it has the focus goes to the device at
// once, as one Lua task at a time, the input gathered meanwhile leaving
// together in the next.
Pane {
    id: pane

    required property Session session
    required property TerminalLogModel terminalLog
    // A file transfer runs: typed text is dropped.
    property bool sendingFile: false
    property bool showTimestamps: false
    // The End of Line boxes, for Return.
    property bool suffixCR: true
    property bool suffixLF: true
    // Where Tab and Escape move the focus.
    property Item tabTarget: null
    readonly property alias logView: logView

    function paste() {
        if (!clipboard.canPaste)
            return
        clipboard.paste()
        const text = clipboard.text
        clipboard.clear()
        immediateTask.write(text)
    }

    padding: 0

    Rectangle {
        x: logView.x
        y: logView.y
        width: logView.width
        height: logView.height
        color: "transparent"
        border.width: 2
        border.color: Universal.chromeDisabledLowColor
    }

    // Reads the system clipboard as plain text.
    TextEdit {
        id: clipboard

        visible: false
        textFormat: TextEdit.PlainText
    }

    ScriptTask {
        id: immediateTask

        // Accepted for sending, taken by no task yet.
        property string pending

        function write(str) {
            if (!pane.session.device.isConnected || pane.sendingFile)
                return
            pending += str
            // A task the pool refuses keeps its text for the next write.
            if (ready && runScript("Terminal", "device:cmd(...)", pending))
                pending = ""
        }

        function reset() {
            pending = ""
        }

        objectName: "immediateTask"
        session: pane.session
        onReadyChanged: {
            if (ready && pending !== "")
                write("")
        }
    }

    // The device's bytes are taken in as a frame begins: an answer shows in
    // the first frame after it came.
    TerminalFrameIntake {
        model: pane.terminalLog
    }

    // The view counts the history's rows itself: it places them by their
    // number, and a full history that drops its oldest rows as new ones
    // come keeps the rows in view where they are.
    Connections {
        target: pane.terminalLog

        function onRowsInserted() {
            logView.countRows()
        }
        function onRowsRemoved(parent, first, last) {
            logView.rowsDropped(first, last)
        }
        function onModelReset() {
            logView.countRows()
        }
        function onDataChanged() {
            ++logView.revision
        }
    }

    Connections {
        target: pane.session ? pane.session.device : null

        function onIsConnectedChanged() {
            immediateTask.reset()
        }
    }

    // The rows' places: row n is at n row heights down the content. Only
    // the rows in view are items, for screen readers and hit tests;
    // historyRows draws them.
    Flickable {
        id: logView

        // Every row's height and the unit of line scrolling.
        readonly property real lineHeight: Math.ceil(Theme.monoFontHeight + 2)
        // The view follows new rows.
        property bool autoScrolling: true
        // The history's rows, as last counted.
        property int count: pane.terminalLog ? pane.terminalLog.rowCount() : 0
        // Changes with any row's text or selection.
        property int revision: 0
        // The first row at least partly in view.
        readonly property int firstShownRow: Math.max(0, Math.floor(contentY / lineHeight))

        // Moves the content; an upward step stops the following, a downward
        // one resumes it only when it reaches the end. The following stops
        // before the move: the move lays out rows that arrived meanwhile, and
        // a view still following would jump back to the end.
        function scrollY(amount) {
            if (amount <= 0)
                autoScrolling = false
            placeY(contentY + amount)
            if (amount > 0)
                autoScrolling = atYEnd
        }

        // Puts the content at y, held within its bounds at once: a bounds
        // check of the view would ease it there, a step every frame. The
        // bounds include the view's margins: a view that shows its last row
        // but not the margin below it is not at its end.
        function placeY(y) {
            contentY = Math.max(originY - topMargin, Math.min(y, originY + contentHeight + bottomMargin - height))
        }

        function placeX(x) {
            contentX = Math.max(originX - leftMargin, Math.min(x, originX + contentWidth + rightMargin - width))
        }

        // A new content height moves the view on while it follows.
        function countRows() {
            count = pane.terminalLog.rowCount()
            ++revision
        }

        // Rows first to last went: those above the view take the content
        // up with them, and the rows in view stay in place. The history
        // drops its oldest rows before it adds the new ones: the content is
        // short for that moment, and its end then is no reason to follow.
        function rowsDropped(first, last) {
            const above = Math.min(last, firstShownRow - 1) - first + 1
            const following = autoScrolling
            if (!following && above > 0)
                contentY -= above * lineHeight
            count = pane.terminalLog.rowCount()
            ++revision
            autoScrolling = following
            follow()
        }

        // Moves to the end while following.
        function follow() {
            if (autoScrolling)
                placeY(originY + contentHeight)
        }

        // The row at a point of the content; -1 for none.
        function indexAt(x, y) {
            const row = Math.floor(y / lineHeight)
            return x >= 0 && x < contentWidth && y >= 0 && row < count ? row : -1
        }

        // The item of a row in view; null for one out of view.
        function itemAtIndex(row) {
            const item = rowItems.itemAt(row - firstShownRow)
            return item && item.visible ? item : null
        }

        // Scrolls as little as brings the whole row in view: ListView.Contain,
        // whatever the mode.
        function positionViewAtIndex(row, mode) {
            if (row < 0 || row >= count)
                return
            const top = row * lineHeight
            if (top < contentY)
                scrollY(top - contentY)
            else if (top + lineHeight > contentY + height)
                scrollY(top + lineHeight - height - contentY)
        }

        objectName: "logView"
        anchors.fill: parent
        anchors.rightMargin: logScrollV.implicitWidth
        leftMargin: 2
        rightMargin: 2
        topMargin: 2
        bottomMargin: 2
        contentWidth: width - leftMargin - rightMargin
        contentHeight: count * lineHeight
        clip: true
        pixelAligned: true
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        KeyNavigation.tab: pane.tabTarget
        ScrollBar.horizontal: ScrollBar {
            policy: ScrollBar.AlwaysOff
        }
        ScrollBar.vertical: logScrollV

        onVerticalVelocityChanged: autoScrolling = autoScrolling && verticalVelocity >= 0
        onContentHeightChanged: follow()
        onAtYEndChanged: {
            if (atYEnd)
                autoScrolling = true
        }
        onActiveFocusChanged: {
            if (!activeFocus)
                pane.terminalLog.clearSelection()
        }

        // The key texts of the Windows keyboard (TerminalKeys); keys that
        // are not for the device (Tab, arrows, modifiers) go on.
        Keys.onPressed: event => {
                            const text = TerminalKeys.keyText(event.key, event.modifiers, event.text, pane.suffixCR,
                                                              pane.suffixLF)
                            if (text === "")
                                return
                            pane.terminalLog.clearSelection()
                            immediateTask.write(text)
                            event.accepted = true
                        }

        // One item a row the view can show, moved with the first row shown.
        Item {
            y: logView.firstShownRow * logView.lineHeight
            width: logView.contentWidth

            Repeater {
                id: rowItems

                model: Math.ceil(logView.height / logView.lineHeight) + 1

                Item {
                    required property int index
                    readonly property int row: logView.firstShownRow + index

                    y: index * logView.lineHeight
                    width: parent.width
                    height: logView.lineHeight
                    visible: row < logView.count
                    Accessible.role: Accessible.StaticText
                    // Read anew whenever a row changes, while a screen
                    // reader listens.
                    Accessible.name: ScreenReader.active && visible && logView.revision >= 0
                                     ? pane.terminalLog.lineText(row) : ""
                }
            }
        }

        Shortcut {
            sequence: TerminalKeys.firstSequence(StandardKey.Cancel)
            enabled: logView.activeFocus
            onActivated: logView.KeyNavigation.tab.forceActiveFocus()
        }
        Shortcut {
            sequence: TerminalKeys.firstSequence(StandardKey.SelectAll)
            enabled: logView.activeFocus
            onActivated: pane.terminalLog.selectAll()
        }
        Shortcut {
            sequences: [StandardKey.Copy]
            enabled: logView.activeFocus
            onActivated: pane.terminalLog.copy(pane.showTimestamps)
        }
        Shortcut {
            sequences: [StandardKey.Paste]
            enabled: logView.activeFocus
            onActivated: pane.paste()
        }
        Shortcut {
            sequence: TerminalKeys.firstSequence(StandardKey.MoveToStartOfLine)
            enabled: logView.activeFocus
            onActivated: logView.placeX(logView.originX - logView.leftMargin)
        }
        Shortcut {
            sequence: TerminalKeys.firstSequence(StandardKey.MoveToEndOfLine)
            enabled: logView.activeFocus
            onActivated: logView.placeX(logView.originX + logView.contentWidth)
        }
        Shortcut {
            objectName: "jumpToTop"
            sequence: TerminalKeys.firstSequence(StandardKey.MoveToStartOfDocument)
            enabled: logView.activeFocus
            onActivated: {
                logView.autoScrolling = false
                logView.placeY(logView.originY - logView.topMargin)
            }
        }
        Shortcut {
            objectName: "jumpToBottom"
            sequence: TerminalKeys.firstSequence(StandardKey.MoveToEndOfDocument)
            enabled: logView.activeFocus
            onActivated: {
                logView.autoScrolling = true
                logView.placeY(logView.originY + logView.contentHeight)
            }
        }
        Shortcut {
            sequence: TerminalKeys.firstSequence(StandardKey.MoveToPreviousPage)
            enabled: logView.activeFocus
            onActivated: logView.scrollY(-logView.height)
        }
        Shortcut {
            sequence: TerminalKeys.firstSequence(StandardKey.MoveToNextPage)
            enabled: logView.activeFocus
            onActivated: logView.scrollY(logView.height)
        }
        Shortcut {
            sequence: TerminalKeys.firstSequence(StandardKey.MoveToPreviousLine)
            enabled: logView.activeFocus
            onActivated: logView.scrollY(-logView.lineHeight)
        }
        Shortcut {
            sequence: TerminalKeys.firstSequence(StandardKey.MoveToNextLine)
            enabled: logView.activeFocus
            onActivated: logView.scrollY(logView.lineHeight)
        }
    }

    // Every row in view, drawn at once where the view places it, inside
    // the view's margins and border, on the pane's own colour.
    TerminalHistoryRows {
        objectName: "historyRows"
        x: logView.x + logView.leftMargin
        y: logView.y + logView.topMargin
        width: logView.width - logView.leftMargin - logView.rightMargin
        height: logView.height - logView.topMargin - logView.bottomMargin
        fillColor: pane.background ? pane.background.color : Universal.background
        model: pane.terminalLog
        scrollX: logView.contentX + logView.leftMargin
        scrollY: logView.contentY - logView.originY + logView.topMargin
        rowHeight: logView.lineHeight
        showTimestamps: pane.showTimestamps
        font: Theme.monoFont
        textColor: Universal.baseHighColor
        selectedTextColor: "#FFFFFF"
        selectionColor: Universal.accent
    }

    ScrollBar {
        id: logScrollV

        anchors.top: logView.top
        anchors.bottom: logView.bottom
        anchors.left: logView.right
        policy: ScrollBar.AlwaysOn
        // The handle is never shorter than two rows.
        minimumSize: height > 0 ? 2 * logView.lineHeight / height : 0
    }

    // Every wheel event scrolls three rows, whatever its size.
    MouseArea {
        anchors.fill: logView
        acceptedButtons: Qt.NoButton
        preventStealing: true
        onWheel: wheel => logView.scrollY(wheel.angleDelta.y > 0 ? -3 * logView.lineHeight : 3 * logView.lineHeight)
    }

    Image {
        objectName: "logTopShadow"
        anchors.top: logView.top
        anchors.topMargin: 2
        anchors.left: logView.left
        anchors.right: logView.right
        source: "qrc:/images/list-shadow-6.png"
        fillMode: Image.Tile
        opacity: logView.atYBeginning ? 0 : 1
    }

    Image {
        objectName: "logBottomShadow"
        anchors.bottom: logView.bottom
        anchors.bottomMargin: 2
        anchors.left: logView.left
        anchors.right: logView.right
        source: "qrc:/images/list-shadow-bottom-6.png"
        fillMode: Image.Tile
        opacity: logView.atYEnd ? 0 : 1
    }

    // A press anywhere gives the log the focus; a click on a row selects
    // it: alone, up to it with Shift, in or out with Ctrl.
    MouseArea {
        id: clickCatcher

        // The row under a point of the catcher; -1 for none.
        function rowAt(x, y) {
            return logView.indexAt(x + logView.contentX, y + logView.contentY)
        }

        anchors.fill: logView
        acceptedButtons: Qt.LeftButton
        onPressed: mouse => {
                       logView.forceActiveFocus(Qt.MouseFocusReason)
                       mouse.accepted = rowAt(mouse.x, mouse.y) >= 0
                   }
        onClicked: mouse => {
                       const row = rowAt(mouse.x, mouse.y)
                       if (row < 0)
                           return
                       if (mouse.modifiers === Qt.NoModifier)
                           pane.terminalLog.select(row)
                       else if (mouse.modifiers === Qt.ShiftModifier)
                           pane.terminalLog.addSelection(row, true)
                       else if (mouse.modifiers === Qt.ControlModifier)
                           pane.terminalLog.toggleSelection(row)
                   }

        Accessible.role: Accessible.List
        Accessible.name: qsTr("Terminal history")
    }

    Rectangle {
        objectName: "logFocusFrame"
        anchors.fill: clickCatcher
        color: "transparent"
        border.color: Universal.accent
        border.width: logView.activeFocus * 2
    }
}
