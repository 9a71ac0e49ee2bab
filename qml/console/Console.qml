import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The session console under a tab's page: a toolbar row, the session log
// and a command line that runs Lua lines and raw device commands in the
// session. What a command does comes back as rows of the session log; the
// console never waits for a task.
Item {
    id: root

    property Session session

    readonly property int lua_command: 0
    readonly property int device_command: 1
    readonly property color accentColor: Universal.accent
    readonly property color baseMediumColor: Universal.baseMediumColor

    // The kind lists of the command-kind box: a session without a device
    // port runs Lua alone.
    readonly property var luaOrDeviceCommands: [qsTr("Lua"), qsTr("Device")]
    readonly property var luaCommandsOnly: [qsTr("Lua")]

    readonly property PathSupport pathSupport: PathSupport {}
    // The log view shows its rows from here on.
    property bool logReady: false

    readonly property alias consoleTimestamps: consoleTimestamps
    readonly property alias sessionLog: sessionLog
    readonly property alias selectableLog: selectableLog
    readonly property alias buttonRow: buttonRow
    readonly property alias timestampsCheckbox: timestampsCheckbox
    readonly property alias copyButton: copyButton
    readonly property alias saveButton: saveButton
    readonly property alias highlightButton: highlightButton
    readonly property alias clearButton: clearButton
    readonly property alias restoreButton: restoreButton
    readonly property alias verbosityCombo: verbosityCombo
    readonly property alias bottomButton: bottomButton
    readonly property alias logView: logView
    readonly property alias jumpToTop: jumpToTop
    readonly property alias jumpToBottom: jumpToBottom
    readonly property alias commandType: commandType
    readonly property alias commandInput: commandInput
    readonly property alias scriptButton: scriptButton
    readonly property alias scriptDrop: scriptDrop
    readonly property alias dropOverlay: dropOverlay

    // Asks the frame to close the console.
    signal minimize
    // A command for one of the page's tools ("tools.telemetry", "selectData",
    // [first, last]).
    signal toolCommand(string toolId, string command, var args)

    // Puts a call of the script file on the command line, for the user to
    // run with Return; nothing runs here.
    function prepareScriptFile(fileUrl) {
        commandInput.text = ScriptFiles.launchLine(pathSupport.pathFromUrl(fileUrl))
        commandInput.forceActiveFocus()
        commandType.currentIndex = lua_command
    }

    // What a drop of these URLs on the console does: one script file is
    // prepared, anything else is refused. True when it was taken.
    function dropScriptFiles(urls) {
        if (!ScriptFiles.isScriptDrop(urls, url => pathSupport.pathFromUrl(url)))
            return false
        prepareScriptFile(urls[0])
        return true
    }

    // The time span of the selected rows, in seconds since the telemetry's
    // start, to the telemetry tool; its selection is cleared when no row is
    // selected. A session without telemetry has no time axis to mark.
    function showLogSelectionInTelemetry() {
        if (!selectableLog.anyRowsSelected) {
            toolCommand("tools.telemetry", "clearSelection", [])
            return
        }
        const telemetry = session ? session.telemetry : null
        if (!telemetry)
            return
        const start = telemetry.startTime
        const first = sessionLog.getTimestamp(selectableLog.selectionFirstRow())
        const last = sessionLog.getTimestamp(selectableLog.selectionLastRow())
        toolCommand("tools.telemetry", "selectData", [(first - start) / 1000, (last - start) / 1000])
    }

    // The colour of a row's text by its attribute bits: the first rule that
    // holds wins, and a selected row is white on the accent colour.
    function rowColor(attributes, selected) {
        if (selected)
            return "#FFFFFF"
        if (attributes & 0x10)
            return "#EE0000"
        if ((attributes & 0x0A) === 0x0A)
            return "#0000EE"
        if (attributes & 0x02)
            return root.baseMediumColor
        if (attributes & 0x08)
            return "#0000EE"
        if (attributes & 0x04)
            return "#008800"
        return root.Universal.baseHighColor
    }

    // Typed commands are marked; errors never are.
    function rowText(attributes, text) {
        return (attributes & 0x12) === 0x02 ? "> " + text : text
    }

    onVisibleChanged: {
        if (visible)
            commandInput.forceActiveFocus()
    }

    // A turn of the event loop after the console is complete; gone with the
    // console, so it never fires for one already destroyed.
    Timer {
        interval: 0
        running: true
        onTriggered: root.logReady = true
    }

    // The main window's save dialog names the file; the filter and the
    // time stamps in force then decide what goes into it.
    Connections {
        target: root.session

        function onSaveConsoleToFile(fileUrl) {
            const path = root.pathSupport.pathFromUrl(fileUrl)
            if (!root.session.log.saveToFile(path, sessionLog.verbosity, timestampsCheckbox.checked))
                root.session.showError(qsTr("Save Console Failed"), qsTr("The console text was not saved."),
                                       qsTr("The selected file already exists or could not be created."))
        }
    }

    Preference {
        id: consoleTimestamps

        name: "app.consoleTimestamps"
        defaultValue: false
    }

    SessionLogProxyModel {
        id: sessionLog

        sourceModel: root.session ? root.session.log : null
        verbosity: 2
    }

    ListSelectionModel {
        id: selectableLog

        sourceModel: sessionLog
    }

    // The script-file dialog, made when it is first opened: every tab has a
    // console, and few ever open a script file.
    readonly property QtObject openScriptDialog: scriptDialogOnDemand.object

    function showScriptDialog() {
        scriptDialogOnDemand.get().open()
    }

    OnDemand {
        id: scriptDialogOnDemand

        source: Qt.resolvedUrl("../dialogs/ScriptFileDialog.qml")
        owner: root
        onMade: dialog => {
                    dialog.currentFolder = Qt.binding(() => root.pathSupport.urlFromPath(root.pathSupport.scriptFolder))
                    dialog.accepted.connect(() => root.prepareScriptFile(dialog.selectedFile))
                }
    }

    ColumnLayout {
        id: content

        anchors.fill: parent
        spacing: 0

        RowLayout {
            id: buttonRow

            Layout.fillWidth: true
            Layout.leftMargin: 5
            Layout.topMargin: 2
            Layout.bottomMargin: 2
            spacing: 2

            ImageOfIcon {
                name: "terminal"
                size: Theme.em(1.25)
            }

            TextNormal {
                text: qsTr("Console")
            }

            Item {
                implicitWidth: Theme.em(2)
            }

            ConsoleToolButton {
                id: copyButton

                text: qsTr("Copy console text to the clipboard")
                icon.name: "clipboard"
                enabled: logView.count > 0
                onClicked: sessionLog.copyAll(timestampsCheckbox.checked)
            }

            ConsoleToolButton {
                id: saveButton

                text: qsTr("Save console text to a file")
                icon.name: "save"
                enabled: logView.count > 0
                onClicked: Oscillarium.app.showSaveConsoleLog(root.session)
            }

            Item {
                implicitWidth: Theme.em(1)
            }

            ConsoleToolButton {
                id: highlightButton

                text: qsTr("Highlight selection in telemetry")
                icon.name: "telemetry"
                visible: root.session !== null && root.session.deviceInfo.hasTimeSeries
                enabled: selectableLog.anyRowsSelected
                onClicked: root.showLogSelectionInTelemetry()
            }

            ConsoleToolButton {
                id: clearButton

                text: qsTr("Clear the console text")
                icon.name: "clean"
                enabled: logView.count > 0
                onClicked: root.session.log.archiveAll()
            }

            ConsoleToolButton {
                id: restoreButton

                text: qsTr("Restore cleared console text")
                icon.name: "goback"
                enabled: root.session !== null && root.session.log.archived
                onClicked: root.session.log.unarchiveAll()
            }

            Item {
                Layout.fillWidth: true
            }

            ComboBox {
                id: verbosityCombo

                readonly property var closedTexts: [qsTr("Verbosity (-)"), qsTr("Verbosity"), qsTr("Verbosity (+)")]

                implicitHeight: Theme.em(1.2)
                topPadding: 0
                bottomPadding: 0
                flat: true
                focusPolicy: Qt.TabFocus
                model: [qsTr("Quiet"), qsTr("Normal"), qsTr("Verbose")]
                currentIndex: sessionLog.verbosity - 1
                displayText: closedTexts[currentIndex] || ""
                onActivated: index => sessionLog.verbosity = index + 1
                ToolTip.text: qsTr("Verbosity of messages to filter/show")
                ToolTip.visible: hovered
                ToolTip.delay: 1000
                ToolTip.timeout: 5000
                Accessible.name: displayText

                // Wide enough for the widest closed text: it is never elided.
                TextMetrics {
                    id: widestClosedText

                    font: verbosityCombo.font
                    text: verbosityCombo.closedTexts[2]
                }

                contentItem: Item {
                    readonly property alias text: closedText.text
                    readonly property alias elide: closedText.elide

                    implicitWidth: Math.ceil(widestClosedText.advanceWidth) + closedText.leftPadding
                    implicitHeight: closedText.implicitHeight

                    Text {
                        id: closedText

                        anchors.fill: parent
                        leftPadding: verbosityCombo.height / 2
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideNone
                        font: verbosityCombo.font
                        color: verbosityCombo.Universal.baseHighColor
                        text: verbosityCombo.displayText
                    }
                }

                delegate: ItemDelegate {
                    required property int index
                    required property string modelData

                    width: verbosityCombo.width
                    font: verbosityCombo.font
                    text: modelData
                    highlighted: verbosityCombo.highlightedIndex === index
                }
            }

            CheckBox {
                id: timestampsCheckbox

                implicitHeight: Theme.em(1.2)
                topPadding: 0
                bottomPadding: 0
                text: qsTr("Timestamps")
                checked: consoleTimestamps.value === true
                // The box keeps following the setting: every console shows
                // the same state.
                onToggled: {
                    consoleTimestamps.value = checked
                    checked = Qt.binding(() => consoleTimestamps.value === true)
                }
            }

            ConsoleToolButton {
                id: bottomButton

                text: qsTr("Scroll to bottom of log")
                icon.name: "goto-bottom"
                enabled: logView.count > 0 && !logView.autoScrolling
                onClicked: jumpToBottom.activated()
            }
        }

        Pane {
            id: logPane

            Layout.fillWidth: true
            Layout.fillHeight: true
            topPadding: 2
            bottomPadding: 2
            leftPadding: 5
            rightPadding: 0

            ListView {
                id: logView

                // The view follows new rows to the end.
                property bool autoScrolling: true
                // The time of the row last seen at the top edge.
                property date topTimestamp: new Date()
                // Set while the filter rebuilds its rows: the top row found
                // then is not the one the user saw.
                property bool holdTop: false

                // Moves by amount pixels, toward the end when positive; a
                // step up stops following, a step down that reaches the
                // end follows again.
                function scrollY(amount) {
                    const end = originY + Math.max(0, contentHeight - height)
                    contentY = Math.max(originY, Math.min(end, contentY + amount))
                    autoScrolling = amount > 0 && atYEnd
                    returnToBounds()
                }

                // The last row's bottom on the list's bottom. The content
                // height of rows of different heights is an estimate that
                // settles as rows are made, so the view is positioned at its
                // last row rather than at the estimated end.
                function followEnd() {
                    if (autoScrolling)
                        positionViewAtEnd()
                }

                // The row that was at the top edge before the filter
                // changed, or the first later row, back at the top.
                function restoreTop() {
                    const rows = selectableLog.rowCount()
                    holdTop = false
                    if (rows > 0)
                        positionViewAtIndex(Math.min(sessionLog.indexOfTimestamp(topTimestamp), rows - 1),
                                            ListView.Beginning)
                    noteTopRow()
                }

                function noteTopRow() {
                    if (holdTop)
                        return
                    const item = itemAt(0, Math.max(originY, contentY))
                    if (item)
                        topTimestamp = item.timestamp
                }

                // While the filter rebuilds the rows, the row at the top is
                // none the user saw.
                Connections {
                    target: sessionLog

                    function onModelAboutToBeReset() {
                        logView.holdTop = true
                    }
                    function onModelReset() {
                        topRowLater.start()
                    }
                    function onVerbosityChanged() {
                        logView.restoreTop()
                    }
                }

                // A reset that was no change of the filter (a new log).
                function noteTopRowAgain() {
                    holdTop = false
                    noteTopRow()
                }

                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: parent.width - logScrollV.implicitWidth
                clip: true
                pixelAligned: true
                interactive: true
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: false
                activeFocusOnTab: false
                // Rows beyond the visible area would be made in the
                // background, and Qt warns when the filter resets while one
                // is being made; the visible rows are made at once.
                cacheBuffer: 0
                // Given once the console is complete: rows made while the
                // console is still being made in the background would be
                // made in the background too, and the log's first reset
                // (a file's log loading) could cancel one under way.
                model: root.logReady ? selectableLog : null
                KeyNavigation.tab: commandInput
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Console log")

                ScrollBar.vertical: logScrollV
                ScrollBar.horizontal: ScrollBar {
                    policy: ScrollBar.AlwaysOff
                }

                onContentHeightChanged: followEndLater.start()
                onHeightChanged: followEndLater.start()

                // Calls for the next turn of the event loop, gone with the
                // view: a tab closed in the turn its log changed never calls
                // into a destroyed view.
                Timer {
                    id: topRowLater

                    interval: 0
                    onTriggered: logView.noteTopRowAgain()
                }
                Timer {
                    id: followEndLater

                    interval: 0
                    onTriggered: logView.followEnd()
                }
                onContentYChanged: noteTopRow()
                onAtYEndChanged: {
                    if (atYEnd)
                        autoScrolling = true
                }
                onVerticalVelocityChanged: {
                    if (verticalVelocity < 0)
                        autoScrolling = false
                }
                // A selection lives only while the log has the focus.
                onActiveFocusChanged: {
                    if (!activeFocus)
                        selectableLog.clearSelection()
                }

                delegate: MouseArea {
                    id: delegateItem

                    required property int index
                    required property string text
                    required property date timestamp
                    required property string timestr
                    required property int attributes
                    required property bool rowSelected

                    width: ListView.view.width
                    height: entryText.height
                    acceptedButtons: Qt.LeftButton
                    // Each line reads as a row of the log with the text it
                    // shows; the texts alone are no nodes of the tree.
                    Accessible.role: Accessible.ListItem
                    Accessible.name: entryText.text
                    Accessible.selectable: true
                    Accessible.selected: rowSelected

                    onClicked: mouse => {
                                   forceActiveFocus(Qt.MouseFocusReason)
                                   const modifiers = mouse.modifiers & ~Qt.AltModifier
                                   if (modifiers === Qt.NoModifier)
                                       selectableLog.select(index)
                                   else if (modifiers === Qt.ShiftModifier)
                                       selectableLog.addSelection(index, true)
                                   else if (modifiers === Qt.ControlModifier)
                                       selectableLog.toggleSelection(index)
                                   else
                                       return
                                   if (mouse.modifiers & Qt.AltModifier)
                                       root.showLogSelectionInTelemetry()
                               }

                    Rectangle {
                        id: entryBackground

                        objectName: "entryBackground"
                        anchors.fill: parent
                        color: delegateItem.rowSelected ? root.accentColor : "transparent"
                    }

                    Text {
                        id: entryTime

                        objectName: "entryTime"
                        anchors.left: parent.left
                        anchors.baseline: entryText.baseline
                        visible: timestampsCheckbox.checked
                        font: Theme.monoFont
                        textFormat: Text.PlainText
                        renderType: Text.NativeRendering
                        color: delegateItem.rowSelected ? "#FFFFFF" : root.Universal.baseHighColor
                        text: delegateItem.timestr + " |"
                    }

                    Text {
                        id: entryText

                        objectName: "entryText"
                        x: entryTime.visible ? entryTime.implicitWidth + 5 : 0
                        width: parent.width - x
                        font: Theme.monoFont
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        renderType: Text.NativeRendering
                        color: root.rowColor(delegateItem.attributes, delegateItem.rowSelected)
                        text: root.rowText(delegateItem.attributes, delegateItem.text)
                    }
                }

                Shortcut {
                    sequence: StandardKey.Cancel
                    enabled: logView.activeFocus
                    onActivated: commandInput.forceActiveFocus()
                }
                Shortcut {
                    sequence: StandardKey.SelectAll
                    enabled: logView.activeFocus
                    onActivated: selectableLog.selectAll()
                }
                Shortcut {
                    sequences: [StandardKey.Copy]
                    enabled: logView.activeFocus
                    onActivated: sessionLog.copyRows(selectableLog.selectedRows(), timestampsCheckbox.checked)
                }
                Shortcut {
                    sequence: StandardKey.MoveToStartOfLine
                    enabled: logView.activeFocus
                    onActivated: {
                        logView.contentX = logView.originX
                        logView.returnToBounds()
                    }
                }
                // X11 binds End and Ctrl+E: one of several would be taken
                // with a warning, so both are.
                Shortcut {
                    sequences: [StandardKey.MoveToEndOfLine]
                    enabled: logView.activeFocus
                    onActivated: {
                        logView.contentX = logView.originX + logView.contentWidth
                        logView.returnToBounds()
                    }
                }
                Shortcut {
                    id: jumpToTop

                    sequence: StandardKey.MoveToStartOfDocument
                    enabled: logView.activeFocus
                    onActivated: {
                        logView.contentY = logView.originY
                        logView.returnToBounds()
                        logView.autoScrolling = false
                    }
                }
                Shortcut {
                    id: jumpToBottom

                    sequence: StandardKey.MoveToEndOfDocument
                    enabled: logView.activeFocus
                    onActivated: {
                        logView.contentY = logView.originY + Math.max(0, logView.contentHeight - logView.height)
                        logView.returnToBounds()
                        logView.autoScrolling = true
                        logView.followEnd()
                    }
                }
                Shortcut {
                    sequence: StandardKey.MoveToPreviousPage
                    enabled: logView.activeFocus
                    onActivated: logView.scrollY(-logView.height)
                }
                Shortcut {
                    sequence: StandardKey.MoveToNextPage
                    enabled: logView.activeFocus
                    onActivated: logView.scrollY(logView.height)
                }
                Shortcut {
                    sequence: StandardKey.MoveToPreviousLine
                    enabled: logView.activeFocus
                    onActivated: logView.scrollY(-Math.ceil(Theme.monoFontHeight))
                }
                Shortcut {
                    sequence: StandardKey.MoveToNextLine
                    enabled: logView.activeFocus
                    onActivated: logView.scrollY(Math.ceil(Theme.monoFontHeight))
                }
            }

            ScrollBar {
                id: logScrollV

                objectName: "logScrollV"
                anchors.left: logView.right
                anchors.top: logView.top
                anchors.bottom: logView.bottom
                policy: ScrollBar.AlwaysOn
                // Dragging the handle or pressing the track follows the end
                // exactly when it got there; read once the view has moved.
                onPositionChanged: {
                    if (pressed)
                        Qt.callLater(() => logView.autoScrolling = logView.atYEnd)
                }
            }

            Image {
                objectName: "topShadow"
                anchors.left: logView.left
                anchors.right: logView.right
                anchors.top: logView.top
                height: 6
                source: "qrc:/images/list-shadow-6.png"
                fillMode: Image.Tile
                opacity: logView.atYBeginning ? 0 : 1
            }

            Image {
                objectName: "bottomShadow"
                anchors.left: logView.left
                anchors.right: logView.right
                anchors.bottom: logView.bottom
                height: 6
                source: "qrc:/images/list-shadow-bottom-6.png"
                fillMode: Image.Tile
                opacity: logView.atYEnd ? 0 : 1
            }

            // A click anywhere in the list, below the last row too, gives
            // the log the focus and goes on to the row under it.
            MouseArea {
                id: clickCatcher

                objectName: "clickCatcher"
                anchors.fill: logView
                acceptedButtons: Qt.LeftButton
                onPressed: mouse => {
                               logView.forceActiveFocus(Qt.MouseFocusReason)
                               mouse.accepted = false
                           }

                Rectangle {
                    objectName: "focusFrame"
                    anchors.fill: parent
                    color: "transparent"
                    border.color: root.Universal.accent
                    border.width: logView.activeFocus * 2
                }
            }
        }

        RowLayout {
            id: commandRow

            Layout.fillWidth: true
            Layout.leftMargin: 5
            Layout.rightMargin: 5
            spacing: 5

            ComboBox {
                id: commandType

                // The index the user chose last; -1 until then.
                property int preferredLanguage: -1

                Layout.preferredHeight: commandInput.implicitHeight
                model: root.session && root.session.device.connectable ? root.luaOrDeviceCommands
                                                                        : root.luaCommandsOnly
                // Enabled exactly while shown: a hidden console runs Lua, a
                // shown one the kind chosen last, else the last kind.
                enabled: visible
                onEnabledChanged: currentIndex = !enabled ? root.lua_command
                                                          : preferredLanguage >= 0 ? preferredLanguage : count - 1
                onActivated: index => preferredLanguage = index
                KeyNavigation.tab: commandInput
                KeyNavigation.backtab: logView
                Accessible.name: qsTr("Command kind")
            }

            TextFieldNormal {
                id: commandInput

                // Back, forward, to the end; the text the command line shows.
                function historyBack() {
                    const recalled = inputHistory.historyBack()
                    if (recalled !== null)
                        text = recalled
                }
                function historyForward() {
                    const recalled = inputHistory.historyForward()
                    if (recalled !== null)
                        text = recalled
                }
                function historyLast() {
                    text = inputHistory.historyLast()
                }
                // Runs one line as typed; an empty line does nothing.
                function executeCommand(str) {
                    if (str.length === 0)
                        return
                    inputHistory.addCommand(str)
                    historyLast()
                    if (commandType.currentIndex === root.lua_command)
                        root.session.luaAPI.runLua(str)
                    else if (root.session.device.connectable)
                        root.session.luaAPI.runDeviceCommand(str)
                }
                // Ctrl+Up and Ctrl+Down pick the kind, as the user's choice.
                function stepKind(step) {
                    const next = commandType.currentIndex + step
                    if (!commandType.enabled || next < 0 || next >= commandType.count)
                        return
                    commandType.currentIndex = next
                    commandType.preferredLanguage = next
                }

                property CommandHistory inputHistory: CommandHistory {}

                Layout.fillWidth: true
                font.family: Theme.monoFont.family
                font.pointSize: Theme.monoFont.pointSize
                renderType: Text.NativeRendering
                // A pasted line runs whole or not at all, never cut short.
                maximumLength: 0x7FFFFFFF
                accessibleName: qsTr("Command line")
                KeyNavigation.backtab: commandType

                onAccepted: executeCommand(text)
                Keys.onPressed: event => {
                                    const ctrl = (event.modifiers & Qt.ControlModifier) !== 0
                                    if (event.key === Qt.Key_Up) {
                                        if (ctrl)
                                            stepKind(-1)
                                        else
                                            historyBack()
                                    } else if (event.key === Qt.Key_Down) {
                                        if (ctrl)
                                            stepKind(1)
                                        else
                                            historyForward()
                                    } else if (event.key === Qt.Key_Escape) {
                                        historyLast()
                                    } else {
                                        return
                                    }
                                    event.accepted = true
                                }
            }

            Button {
                id: scriptButton

                flat: true
                padding: 0
                display: AbstractButton.IconOnly
                focusPolicy: Qt.TabFocus
                icon.name: "open"
                text: qsTr("Open script file")
                ToolTip.text: text
                ToolTip.visible: hovered
                ToolTip.delay: 1000
                ToolTip.timeout: 5000
                Accessible.name: text
                onClicked: root.showScriptDialog()
            }
        }
    }

    Rectangle {
        id: dropOverlay

        anchors.fill: parent
        visible: scriptDrop.containsDrag
        color: Universal.altMediumColor
        border.color: Universal.accent
        border.width: 2

        TextH1 {
            anchors.centerIn: parent
            text: qsTr("Run lua script...")
        }
    }

    DropArea {
        id: scriptDrop

        anchors.fill: parent
        onEntered: drag => {
                       if (!drag.hasUrls || !ScriptFiles.isScriptDrop(drag.urls, url => root.pathSupport.pathFromUrl(url))) {
                           drag.accepted = false
                           return
                       }
                       drag.accept(Qt.LinkAction)
                   }
        onDropped: drop => {
                       if (root.dropScriptFiles(drop.urls))
                           drop.accept(Qt.LinkAction)
                   }
    }
}
