import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Dialogs
import QtQuick.Layouts
import Oscillarium

// The device overview: every device session of the program in one list
// (a row each, OverviewSessionRow), whether or not it has a tab, a row to
// open further connections without a tab (OverviewConnectRow), the bulk
// selection row (OverviewSelectionRow) and the bulk actions pane, which is
// the hub whose signals the bulk controls emit (OverviewBulkPane). The page
// keeps the selection, the connect modes, the file dialogs and the
// dispatcher: the bulk actions reach every selected session, its row built
// or not (OverviewDispatcher); a built row flashes when its session took
// one.
BasicTab {
    id: page

    readonly property alias pathSupport: pathSupport
    readonly property alias openFirmwareDialog: openFirmwareDialog
    readonly property alias openScriptDialog: openScriptDialog
    readonly property alias connectModes: connectModes
    readonly property alias selectionModel: selectionModel
    readonly property alias dispatcher: dispatcher
    readonly property alias connectPort: connectRow.connectPort
    readonly property alias connectMode: connectRow.connectMode
    readonly property alias connectFactoryMode: connectRow.connectFactoryMode
    readonly property alias connectButton: connectRow.connectButton
    readonly property alias listArea: listArea
    readonly property alias portList: portList
    readonly property alias sessionRow: sessionRow
    readonly property alias verticalScrollBar: verticalScrollBar
    readonly property alias topShadow: topShadow
    readonly property alias bottomShadow: bottomShadow
    readonly property alias bulkActions: bulkActions
    readonly property alias selectAllBox: selectionRow.selectAllBox
    readonly property alias bulkGroup: selectionRow.bulkGroup
    readonly property alias bulkParameter: selectionRow.bulkParameter
    readonly property alias bulkPollRate: selectionRow.bulkPollRate
    readonly property alias bulkConnectMode: selectionRow.bulkConnectMode
    readonly property alias bulkFactoryMode: selectionRow.bulkFactoryMode
    readonly property alias bulkReconnect: selectionRow.bulkReconnect
    readonly property alias bulkClose: selectionRow.bulkClose

    consoleEnabled: true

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
        OverviewConnectRow {
            id: connectRow

            Layout.fillWidth: true
            Layout.rightMargin: 5
            Layout.minimumHeight: 32
            connectModes: page.connectModes
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Universal.chromeHighColor
        }

        // The bulk selection row: in line with the rows' boxes and
        // addresses; its controls only emit on the hub.
        OverviewSelectionRow {
            id: selectionRow

            Layout.fillWidth: true
            Layout.leftMargin: 5
            Layout.rightMargin: 5
            Layout.preferredHeight: Theme.em(3)
            selectionModel: page.selectionModel
            hub: page.bulkActions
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
