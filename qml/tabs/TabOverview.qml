import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Dialogs
import QtQuick.Layouts
import Oscillarium

// The device overview: every device session of the program in one list,
// whether or not it has a tab, a row to open further connections without a
// tab, and the hub whose signals the bulk controls emit (OverviewBulkPane).
// The bulk actions reach every selected session, its row built or not
// (OverviewDispatcher); a built row (OverviewSessionRow) flashes when its
// session took one.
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

        // The bulk actions pane, and the bulk-action hub (OverviewBulkPane).
        OverviewBulkPane {
            id: bulkActions

            selectionModel: page.selectionModel
            pathSupport: page.pathSupport
            openFirmwareDialog: page.openFirmwareDialog
            openScriptDialog: page.openScriptDialog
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
