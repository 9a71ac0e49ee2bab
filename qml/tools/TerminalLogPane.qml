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

    // A full history drops its oldest rows as new ones come: the content's
    // height stays and only its origin moves on, so the view follows each
    // intake itself, laid out first.
    Connections {
        target: pane.terminalLog

        function onRowsInserted() {
            if (logView.autoScrolling) {
                logView.forceLayout()
                logView.follow()
            }
        }
    }

    Connections {
        target: pane.session ? pane.session.device : null

        function onIsConnectedChanged() {
            immediateTask.reset()
        }
    }

    ListView {
        id: logView

        // Every row's height and the unit of line scrolling.
        readonly property real lineHeight: Math.ceil(Theme.monoFontHeight + 2)
        // The view follows new rows.
        property bool autoScrolling: true

        // Moves the content; an upward step stops the following, a downward
        // one resumes it only when it reaches the end. The following stops
        // before the move: the move lays out rows that arrived meanwhile, and
        // a view still following would jump back to the end.
        function scrollY(amount) {
            if (amount <= 0)
                autoScrolling = false
            contentY += amount
            if (amount > 0)
                autoScrolling = atYEnd
            returnToBounds()
        }

        objectName: "logView"
        anchors.fill: parent
        anchors.rightMargin: logScrollV.implicitWidth
        leftMargin: 2
        rightMargin: 2
        topMargin: 2
        bottomMargin: 2
        clip: true
        pixelAligned: true
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        // Rows stream past while the view follows: delegates are reused,
        // not made anew for every row.
        reuseItems: true
        // No rows are kept laid out beyond the view: while the view follows
        // a stream they would all be laid out anew at every jump, and every
        // frame walks them.
        cacheBuffer: 0
        model: pane.terminalLog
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
        // Moves to the end while following. The end includes the view's
        // margins: a view that shows its last row but not the margin below
        // it would not be at its end.
        function follow() {
            if (autoScrolling) {
                contentY = Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
                returnToBounds()
            }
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

        // The rows only take their places here, and are read out as texts:
        // historyRows draws them.
        delegate: Item {
            required property string text

            width: logView.width
            height: logView.lineHeight
            Accessible.role: Accessible.StaticText
            Accessible.name: text.replace(/\r?\n$/, "")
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
            onActivated: {
                logView.contentX = logView.originX
                logView.returnToBounds()
            }
        }
        Shortcut {
            sequence: TerminalKeys.firstSequence(StandardKey.MoveToEndOfLine)
            enabled: logView.activeFocus
            onActivated: {
                logView.contentX = logView.originX + logView.contentWidth
                logView.returnToBounds()
            }
        }
        Shortcut {
            objectName: "jumpToTop"
            sequence: TerminalKeys.firstSequence(StandardKey.MoveToStartOfDocument)
            enabled: logView.activeFocus
            onActivated: {
                logView.autoScrolling = false
                logView.contentY = logView.originY - logView.topMargin
                logView.returnToBounds()
            }
        }
        Shortcut {
            objectName: "jumpToBottom"
            sequence: TerminalKeys.firstSequence(StandardKey.MoveToEndOfDocument)
            enabled: logView.activeFocus
            onActivated: {
                logView.autoScrolling = true
                logView.contentY = logView.originY + logView.contentHeight
                logView.returnToBounds()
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
