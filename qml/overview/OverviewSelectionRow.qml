import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Oscillarium

// The overview page's bulk selection row, in line with the rows' boxes and
// addresses: select all, and the bulk controls, enabled while any row is
// selected. Its controls only emit on the hub, the bulk actions pane. It
// keeps the list of poll rates; the selection is the page's.
RowLayout {
    id: selectionRow

    // The page's selection, which select all follows and changes.
    required property ListSelectionModel selectionModel
    // The bulk-action hub whose signals the controls emit.
    required property OverviewBulkPane hub

    readonly property alias selectAllBox: selectAllBox
    readonly property alias bulkGroup: bulkGroup
    readonly property alias bulkParameter: bulkParameter
    readonly property alias bulkPollRate: bulkPollRate
    readonly property alias bulkConnectMode: bulkConnectMode
    readonly property alias bulkFactoryMode: bulkFactoryMode
    readonly property alias bulkReconnect: bulkReconnect
    readonly property alias bulkClose: bulkClose

    spacing: 5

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

    CheckDelegate {
        id: selectAllBox

        // Follows the selection, however it changed.
        function followSelection() {
            checkState = Qt.binding(() => selectionRow.selectionModel.allRowsSelected ? Qt.Checked
                                         : selectionRow.selectionModel.anyRowsSelected ? Qt.PartiallyChecked
                                         : Qt.Unchecked)
        }

        background: null
        text: ""
        // Reached by Tab, as the rows' boxes are.
        focusPolicy: Qt.StrongFocus
        tristate: true
        // A partly checked box selects all: only a full one clears.
        nextCheckState: () => checkState === Qt.Checked ? Qt.Unchecked : Qt.Checked
        Accessible.name: qsTr("Select all")

        Component.onCompleted: followSelection()
        onClicked: {
            if (checkState === Qt.Checked)
                selectionRow.selectionModel.selectAll()
            else
                selectionRow.selectionModel.clearSelection()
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
        enabled: selectionRow.selectionModel.anyRowsSelected

        Item {
            Layout.fillWidth: true
        }

        TextFieldX {
            id: bulkParameter

            Layout.preferredWidth: Theme.em(6)
            placeholderText: qsTr("Parameter")
            onAccepted: selectionRow.hub.setParameterName(text)
        }

        ComboBox {
            id: bulkPollRate

            Layout.preferredWidth: Theme.em(8)
            model: pollRates
            textRole: "text"
            valueRole: "value"
            displayText: qsTr("Poll rate...")
            Accessible.name: displayText
            onActivated: index => selectionRow.hub.setPollInterval(pollRates.get(index).value)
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
            onActivated: index => selectionRow.hub.setConnectMode(index)
        }

        Switch {
            id: bulkFactoryMode

            text: qsTr("Factory Mode")
            // The connect row has a box of this name for a new connection.
            Accessible.description: qsTr("For the selected rows")
            checked: true
            onToggled: selectionRow.hub.useFactoryMode(checked)
        }

        OverviewIconButton {
            id: bulkReconnect

            implicitWidth: implicitHeight
            text: qsTr("Reconnect selection")
            icon.name: "play"
            onClicked: selectionRow.hub.reconnect()
        }

        OverviewIconButton {
            id: bulkClose

            implicitWidth: implicitHeight
            text: qsTr("Close selection")
            icon.name: "x-small"
            onClicked: selectionRow.hub.close()
        }
    }
}
