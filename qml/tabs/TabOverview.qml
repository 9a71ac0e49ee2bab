import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Dialogs
import QtQuick.Layouts
import Oscillarium

// The device overview: every device session of the program in one list,
// whether or not it has a tab, a row to open further connections without a
// tab, and the hub whose signals the bulk controls emit. The bulk actions
// reach every selected session, its row built or not (OverviewDispatcher);
// a built row (OverviewSessionRow) flashes when its session took one.
BasicTab {
    id: page

    readonly property alias pathSupport: pathSupport
    readonly property alias openFirmwareDialog: openFirmwareDialog
    readonly property alias openScriptDialog: openScriptDialog
    readonly property alias connectModes: connectModes
    readonly property alias selectionModel: selectionModel
    readonly property alias dispatcher: dispatcher
    readonly property alias connectPort: connectPort
    readonly property alias connectMode: connectMode
    readonly property alias connectFactoryMode: connectFactoryMode
    readonly property alias connectButton: connectButton
    readonly property alias listArea: listArea
    readonly property alias portList: portList
    readonly property alias sessionRow: sessionRow
    readonly property alias verticalScrollBar: verticalScrollBar
    readonly property alias topShadow: topShadow
    readonly property alias bottomShadow: bottomShadow
    readonly property alias bulkActions: bulkActions
    readonly property alias selectAllBox: selectAllBox
    readonly property alias bulkGroup: bulkGroup
    readonly property alias bulkParameter: bulkParameter
    readonly property alias bulkPollRate: bulkPollRate
    readonly property alias bulkConnectMode: bulkConnectMode
    readonly property alias bulkFactoryMode: bulkFactoryMode
    readonly property alias bulkReconnect: bulkReconnect
    readonly property alias bulkClose: bulkClose

    consoleEnabled: true

    // Opens the typed address without a tab. A serial address's settings
    // go with the mode: cut off where it takes no baud rate (the field
    // shows what is opened), refused where it needs one.
    function connectToDevice() {
        const typed = connectPort.text
        const address = connectModes.addressToOpen(connectMode.currentIndex, typed)
        if (address === "")
            return
        if (address !== typed)
            connectPort.text = address
        // No mode at all names no device kind.
        const hint = connectMode.currentValue !== undefined ? connectMode.currentValue : 0
        Oscillarium.app.openDevice(address, hint, connectFactoryMode.checked, false)
    }

    PathSupport {
        id: pathSupport
    }

    FileDialog {
        id: openFirmwareDialog

        title: qsTr("Choose Firmware File...")
        fileMode: FileDialog.OpenFile
        nameFilters: ["Quellstar Clock Firmware (*.cfw)", "All Files (*)"]
        currentFolder: pathSupport.urlFromPath(pathSupport.userFolder)
        // The next opening starts where the last file was found.
        onAccepted: currentFolder = pathSupport.urlFromPath(pathSupport.getFolder(pathSupport.pathFromUrl(selectedFile)))
    }

    FileDialog {
        id: openScriptDialog

        title: qsTr("Choose Script File...")
        fileMode: FileDialog.OpenFile
        nameFilters: ["Lua Script (*.lua)", "All Files (*)"]
        currentFolder: pathSupport.urlFromPath(pathSupport.scriptFolder)
        onAccepted: bulkActions.prepareScriptFile(selectedFile)
    }

    ConnectModesModel {
        id: connectModes
    }

    // The bulk poll rates: the same texts as the rows' rate column.
    ListModel {
        id: pollRates

        ListElement { text: "10 Hertz"; value: 100 }
        ListElement { text: "5 Hertz"; value: 200 }
        ListElement { text: "2 Hertz"; value: 500 }
        ListElement { text: "1 Hertz"; value: 1000 }
        ListElement { text: "2 seconds"; value: 2000 }
        ListElement { text: "5 seconds"; value: 5000 }
        ListElement { text: "10 seconds"; value: 10000 }
        ListElement { text: "20 seconds"; value: 20000 }
        ListElement { text: "50 seconds"; value: 50000 }
        ListElement { text: "100 seconds"; value: 100000 }
    }

    ListSelectionModel {
        id: selectionModel

        sourceModel: ApplicationProxyModel {
            requireConnectable: true
        }
    }

    OverviewDispatcher {
        id: dispatcher

        model: selectionModel
        connectModes: connectModes
    }

    Connections {
        target: bulkActions

        function onClose() {
            dispatcher.close()
        }
        function onReconnect() {
            dispatcher.reconnect()
        }
        function onRunDeviceCommand(command) {
            dispatcher.runDeviceCommand(command)
        }
        function onRunLua(source) {
            dispatcher.runLua(source)
        }
        function onSetConnectMode(modeIndex) {
            dispatcher.setConnectMode(modeIndex)
        }
        function onSetParameterName(name) {
            dispatcher.setParameterName(name)
        }
        function onSetPollInterval(interval) {
            dispatcher.setPollInterval(interval)
        }
        function onUploadFirmware(filePath) {
            dispatcher.uploadFirmware(filePath)
        }
        function onUseFactoryMode(enabled) {
            dispatcher.useFactoryMode(enabled)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 5
        anchors.rightMargin: 5
        anchors.bottomMargin: 5
        spacing: 5

        // Title and connect row.
        RowLayout {
            Layout.fillWidth: true
            Layout.rightMargin: 5
            Layout.minimumHeight: 32
            spacing: 5

            TextH1 {
                text: qsTr("Device Overview")
            }

            Item {
                Layout.fillWidth: true
            }

            TextFieldX {
                id: connectPort

                Layout.preferredWidth: Theme.em(12)
                placeholderText: qsTr("COM / Hostname")
                // Also with the button disabled: an empty text opens nothing.
                onAccepted: page.connectToDevice()
            }

            ComboBoxSolid {
                id: connectMode

                readonly property ConnectMode selectedMode: connectModes.getMode(currentIndex)
                readonly property bool baudAccepted: selectedMode !== null && selectedMode.baudAccepted
                readonly property bool baudRequired: selectedMode !== null && selectedMode.baudRequired
                readonly property Preference detectHint: Preference {
                    name: "app.detectHint"
                    defaultValue: connectModes.DefaultHint
                }

                Layout.preferredWidth: Theme.em(12)
                model: connectModes
                textRole: "text"
                valueRole: "hint"
                // A click opens the list without taking the keyboard.
                focusPolicy: Qt.TabFocus
                Accessible.name: displayText

                // Once: a later change of the setting does not move the box.
                Component.onCompleted: currentIndex = Math.max(0, connectModes.findRowByHint(detectHint.value))
            }

            CheckBox {
                id: connectFactoryMode

                text: qsTr("Factory Mode")
                checked: true
                enabled: connectMode.selectedMode !== null && connectMode.selectedMode.factoryModeSupported
            }

            OverviewIconButton {
                id: connectButton

                text: qsTr("Connect")
                icon.name: "play"
                enabled: connectPort.text !== ""

                onClicked: page.connectToDevice()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Universal.chromeHighColor
        }

        // The bulk selection row: in line with the rows' boxes and
        // addresses; its controls only emit on the hub.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 5
            Layout.rightMargin: 5
            Layout.preferredHeight: Theme.em(3)
            spacing: 5

            CheckDelegate {
                id: selectAllBox

                // Follows the selection, however it changed.
                function followSelection() {
                    checkState = Qt.binding(() => selectionModel.allRowsSelected ? Qt.Checked
                                                 : selectionModel.anyRowsSelected ? Qt.PartiallyChecked
                                                 : Qt.Unchecked)
                }

                background: null
                text: ""
                tristate: true
                // A partly checked box selects all: only a full one clears.
                nextCheckState: () => checkState === Qt.Checked ? Qt.Unchecked : Qt.Checked
                Accessible.name: qsTr("Select all")

                Component.onCompleted: followSelection()
                onClicked: {
                    if (checkState === Qt.Checked)
                        selectionModel.selectAll()
                    else
                        selectionModel.clearSelection()
                    followSelection()
                }
            }

            TextH2 {
                Layout.fillWidth: true
                text: qsTr("Port Address")
                elide: Text.ElideRight
            }

            RowLayout {
                id: bulkGroup

                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 5
                enabled: selectionModel.anyRowsSelected

                Item {
                    Layout.fillWidth: true
                }

                TextFieldX {
                    id: bulkParameter

                    Layout.preferredWidth: Theme.em(6)
                    placeholderText: qsTr("Parameter")
                    onAccepted: bulkActions.setParameterName(text)
                }

                ComboBox {
                    id: bulkPollRate

                    Layout.preferredWidth: Theme.em(8)
                    model: pollRates
                    textRole: "text"
                    valueRole: "value"
                    displayText: qsTr("Poll rate...")
                    Accessible.name: displayText
                    onActivated: index => bulkActions.setPollInterval(pollRates.get(index).value)
                }

                ComboBox {
                    id: bulkConnectMode

                    Layout.preferredWidth: Theme.em(12.5)
                    // Its own list, in the order of every row's.
                    model: ConnectModesModel {}
                    textRole: "text"
                    valueRole: "hint"
                    displayText: qsTr("Connect to device...")
                    Accessible.name: displayText
                    onActivated: index => bulkActions.setConnectMode(index)
                }

                Switch {
                    id: bulkFactoryMode

                    text: qsTr("Factory Mode")
                    checked: true
                    onToggled: bulkActions.useFactoryMode(checked)
                }

                OverviewIconButton {
                    id: bulkReconnect

                    implicitWidth: implicitHeight
                    text: qsTr("Reconnect selection")
                    icon.name: "play"
                    onClicked: bulkActions.reconnect()
                }

                OverviewIconButton {
                    id: bulkClose

                    implicitWidth: implicitHeight
                    text: qsTr("Close selection")
                    icon.name: "x-small"
                    onClicked: bulkActions.close()
                }
            }
        }

        // The session list with its scroll bar and the shadows over it.
        Item {
            id: listArea

            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: portList

                // Rows end where the bar begins, and only while it shows.
                readonly property real scrollbarWidth: verticalScrollBar.width * (verticalScrollBar.visible ? 1 : 0)

                anchors.fill: parent
                anchors.rightMargin: scrollbarWidth
                clip: true
                // Rows only where they show: none is made ahead out of view.
                cacheBuffer: 0
                spacing: 1
                model: selectionModel
                delegate: sessionRow

                // Outside the clipped list, beside it.
                ScrollBar.vertical: ScrollBar {
                    id: verticalScrollBar

                    parent: listArea
                    anchors.top: portList.top
                    anchors.bottom: portList.bottom
                    anchors.left: portList.right
                    // Narrowing the rows never changes their heights, so
                    // showing the bar cannot undo this.
                    policy: portList.topMargin + portList.contentHeight > portList.height ? ScrollBar.AlwaysOn
                                                                                           : ScrollBar.AlwaysOff
                }
            }

            Image {
                id: topShadow

                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.rightMargin: portList.scrollbarWidth
                height: implicitHeight
                fillMode: Image.Tile
                source: "qrc:/images/list-shadow-6.png"
                opacity: portList.atYBeginning ? 0 : 1
            }

            Image {
                id: bottomShadow

                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.rightMargin: portList.scrollbarWidth
                height: implicitHeight
                fillMode: Image.Tile
                source: "qrc:/images/list-shadow-bottom-6.png"
                opacity: portList.originY + portList.contentHeight - portList.contentY > portList.height ? 1 : 0
            }
        }

        // The bulk actions pane, and the bulk-action hub: the bulk controls
        // emit, the dispatcher applies. Open while any row is selected; a
        // dropped or chosen file only fills in a row, nothing runs by itself.
        Item {
            id: bulkActions

            readonly property real openHeight: Theme.em(5)
            // Both rows fit the open height below the divider, whatever
            // height the style gives a button.
            readonly property real rowHeight: Math.floor((openHeight - 1 - 2 * 5) / 2)
            // The first column of both rows, wide enough for the label.
            readonly property real labelWidth: Math.max(Theme.em(9), firmwareLabel.implicitWidth)
            // 0 closed, 1 open; moved by the open state alone.
            property real openAmount: 0

            readonly property alias filePath: filePath
            readonly property alias browseFirmwareButton: browseFirmwareButton
            readonly property alias uploadButton: uploadButton
            readonly property alias commandType: commandType
            readonly property alias commandInput: commandInput
            readonly property alias browseScriptButton: browseScriptButton
            readonly property alias buttonScriptExecute: buttonScriptExecute
            readonly property alias inputHistory: commandInput.inputHistory
            readonly property alias fileDrop: fileDrop
            readonly property alias dropOverlay: dropOverlay

            signal close
            signal reconnect
            signal runDeviceCommand(string command)
            signal runLua(string source)
            signal setConnectMode(int modeIndex)
            signal setParameterName(string name)
            signal setPollInterval(int interval)
            signal uploadFirmware(string filePath)
            signal useFactoryMode(bool enabled)

            // The line that launches the script file in each selected
            // session, for the user to run; nothing runs here.
            function prepareScriptFile(fileUrl) {
                commandInput.text = ScriptFiles.launchLine(pathSupport.pathFromUrl(fileUrl))
                commandInput.forceActiveFocus()
                commandType.currentIndex = commandType.lua_command
            }

            // The local path of a drag the pane takes (one script or
            // firmware file, while the pane shows); else "".
            function droppablePath(urls) {
                if (openAmount <= 0)
                    return ""
                return ScriptFiles.droppedFile(urls, url => pathSupport.pathFromUrl(url), [".lua", ".cfw"])
            }

            // What a drop of these URLs does; true when it was taken.
            function dropFiles(urls) {
                const path = droppablePath(urls)
                if (path === "")
                    return false
                if (path.toLowerCase().endsWith(".lua"))
                    prepareScriptFile(urls[0])
                else
                    filePath.text = path
                return true
            }

            // The firmware dialog, first moved to the folder of the typed
            // path when that folder exists.
            function browseFirmware() {
                if (filePath.text !== "") {
                    const folder = pathSupport.getFolder(filePath.text)
                    if (pathSupport.dirExists(folder))
                        openFirmwareDialog.currentFolder = pathSupport.urlFromPath(folder)
                }
                openFirmwareDialog.open()
            }

            Layout.fillWidth: true
            // Both move together on one curve, so the height is a share of
            // the open height.
            Layout.preferredHeight: openHeight * openAmount
            Layout.minimumHeight: Layout.preferredHeight
            Layout.maximumHeight: Layout.preferredHeight
            visible: openAmount > 0
            opacity: Math.min(1, openAmount * 2)
            clip: true

            states: State {
                name: "open"
                when: selectionModel.anyRowsSelected

                PropertyChanges {
                    target: bulkActions
                    openAmount: 1
                }
            }
            transitions: Transition {
                NumberAnimation {
                    property: "openAmount"
                    duration: 300
                    easing.type: Easing.OutQuart
                }
            }

            Connections {
                target: openFirmwareDialog

                function onAccepted() {
                    filePath.text = pathSupport.pathFromUrl(openFirmwareDialog.selectedFile)
                }
            }

            ColumnLayout {
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 5

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: Universal.chromeHighColor
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 5

                    TextH2 {
                        id: firmwareLabel

                        Layout.preferredWidth: bulkActions.labelWidth
                        Layout.alignment: Qt.AlignBaseline
                        text: qsTr("Upload Firmware:")
                    }

                    TextFieldX {
                        id: filePath

                        Layout.fillWidth: true
                        Layout.preferredHeight: browseFirmwareButton.height
                        Layout.alignment: Qt.AlignBaseline
                        placeholderText: qsTr("Click [Browse...] to choose a file")
                    }

                    Button {
                        id: browseFirmwareButton

                        Layout.preferredWidth: Theme.em(6)
                        Layout.maximumHeight: bulkActions.rowHeight
                        text: qsTr("Browse...")
                        ToolTip.text: qsTr("Browse for a firmware image")
                        ToolTip.visible: hovered
                        ToolTip.delay: 1000
                        ToolTip.timeout: 5000
                        onClicked: bulkActions.browseFirmware()
                    }

                    // Held for its delay; at once ready for the next hold.
                    DelayButton {
                        id: uploadButton

                        Layout.preferredWidth: Theme.em(6)
                        Layout.maximumHeight: bulkActions.rowHeight
                        text: qsTr("Upload")
                        delay: 300
                        Accessible.description: qsTr("Press and hold to upload")
                        enabled: filePath.text !== ""
                        onActivated: {
                            bulkActions.uploadFirmware(filePath.text)
                            progress = 0
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 5

                    ComboBox {
                        id: commandType

                        readonly property int lua_command: 0
                        readonly property int device_command: 1

                        Layout.preferredWidth: bulkActions.labelWidth
                        Layout.preferredHeight: commandInput.height
                        model: [qsTr("Lua"), qsTr("Device")]
                        Accessible.name: qsTr("Command type")
                        KeyNavigation.tab: commandInput
                        KeyNavigation.backtab: commandInput
                    }

                    TextFieldX {
                        id: commandInput

                        property CommandHistory inputHistory: CommandHistory {}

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
                        // Runs the text as typed in every selected session;
                        // an empty text does nothing.
                        function executeCommand(str) {
                            if (str.length === 0)
                                return
                            inputHistory.addCommand(str)
                            historyLast()
                            if (commandType.currentIndex === commandType.lua_command)
                                bulkActions.runLua(str)
                            else
                                bulkActions.runDeviceCommand(str)
                        }
                        // Ctrl+Up and Ctrl+Down, without wrapping round.
                        function stepType(step) {
                            const next = commandType.currentIndex + step
                            if (next >= 0 && next < commandType.count)
                                commandType.currentIndex = next
                        }

                        Layout.fillWidth: true
                        Layout.preferredHeight: browseScriptButton.height
                        font: Theme.monoFont
                        renderType: TextInput.NativeRendering
                        // A pasted line runs whole, never cut short.
                        maximumLength: 0x7FFFFFFF
                        accessibleName: qsTr("Bulk command")
                        // Esc goes back to the end of the history instead.
                        clearOnEscape: false
                        KeyNavigation.tab: commandType
                        KeyNavigation.backtab: commandType

                        onAccepted: executeCommand(text)
                        Keys.onPressed: event => {
                                            const ctrl = (event.modifiers & Qt.ControlModifier) !== 0
                                            if (event.key === Qt.Key_Up) {
                                                if (ctrl)
                                                    stepType(-1)
                                                else
                                                    historyBack()
                                            } else if (event.key === Qt.Key_Down) {
                                                if (ctrl)
                                                    stepType(1)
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
                        id: browseScriptButton

                        Layout.preferredWidth: Theme.em(6)
                        Layout.maximumHeight: bulkActions.rowHeight
                        text: qsTr("Browse...")
                        ToolTip.text: qsTr("Browse for a Lua script")
                        ToolTip.visible: hovered
                        ToolTip.delay: 1000
                        ToolTip.timeout: 5000
                        onClicked: openScriptDialog.open()
                    }

                    Button {
                        id: buttonScriptExecute

                        Layout.preferredWidth: Theme.em(6)
                        Layout.maximumHeight: bulkActions.rowHeight
                        text: qsTr("Execute")
                        enabled: commandInput.text !== ""
                        onClicked: commandInput.accepted()
                    }
                }
            }

            Rectangle {
                id: dropOverlay

                anchors.fill: parent
                visible: fileDrop.containsDrag
                color: Universal.altMediumColor
                border.color: Universal.accent
                border.width: 2

                TextH1 {
                    anchors.centerIn: parent
                    text: qsTr("Drop script or firmware...")
                }
            }

            DropArea {
                id: fileDrop

                anchors.fill: parent
                enabled: bulkActions.visible
                onEntered: drag => {
                               if (!drag.hasUrls || bulkActions.droppablePath(drag.urls) === "") {
                                   drag.accepted = false
                                   return
                               }
                               drag.accept(Qt.LinkAction)
                           }
                onDropped: drop => {
                               if (bulkActions.dropFiles(drop.urls))
                                   drop.accept(Qt.LinkAction)
                           }
            }
        }
    }

    Component {
        id: sessionRow

        OverviewSessionRow {
            width: portList.width
            dispatcher: page.dispatcher
            selectionModel: page.selectionModel
        }
    }
}
