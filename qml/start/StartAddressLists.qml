import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.platform as Native
import Oscillarium

// The start page's recent and saved addresses of the connect panel's mode,
// under the panel, and the gap that follows them. It keeps both address
// lists (in the mode's "recentPorts" and "savedPorts" keys; none while no
// mode is selected), their row menus and the row whose name is being
// edited; a row clicked goes to the panel to connect.
ColumnLayout {
    id: lists

    // The panel whose mode the lists follow and which connects.
    required property StartConnectPanel panel

    spacing: Theme.em(0.5)

    // Rows of the address lists glide to their new places.
    component RowMoves: Transition {
        NumberAnimation {
            property: "y"
            duration: 300
            easing.type: Easing.OutQuad
        }
    }

    RecentFilesModel {
        id: recentPorts

        prefName: lists.panel.selectedMode ? "app." + lists.panel.selectedMode.name + ".recentPorts" : ""
    }
    SavedPortsModel {
        id: savedPorts

        prefName: lists.panel.selectedMode ? "app." + lists.panel.selectedMode.name + ".savedPorts" : ""
    }

    // Every device session opened, here or by another page or a script,
    // goes to the recent list of the mode selected here.
    Connections {
        target: Oscillarium.app

        function onPortOpened(address) {
            recentPorts.addRecentItem(address)
        }
    }

    StartRowMenu {
        id: recentPortPopupMenu

        objectName: "recentPortPopupMenu"

        Native.MenuItem {
            text: "Save as favorite"
            onTriggered: savedPorts.addPort(recentPortPopupMenu.delegatePath)
        }
        Native.MenuItem {
            text: "Remove from recents"
            icon.name: "x-small"
            icon.mask: true
            onTriggered: recentPorts.removeRecentItem(recentPortPopupMenu.delegatePath)
        }
    }

    StartRowMenu {
        id: savedPopupMenu

        objectName: "savedPopupMenu"

        Native.MenuItem {
            text: "Rename"
            icon.name: "text-cursor"
            icon.mask: true
            onTriggered: {
                const row = savedPopupMenu.delegateIndex
                savedPortList.editingIndex = row
                const item = savedPortList.itemAtIndex(row)
                if (item)
                    item.forceActiveFocus()
            }
        }
        Native.MenuItem {
            text: "Remove from favorites"
            icon.name: "x-small"
            icon.mask: true
            onTriggered: savedPorts.remove(savedPopupMenu.delegateIndex)
        }
    }

    // The recent addresses of the selected mode, the newest three.
    ColumnLayout {
        objectName: "recentPortsSection"
        Layout.fillWidth: true
        spacing: 2
        visible: recentPortList.count > 0

        Item {
            Layout.preferredHeight: Theme.em(1)
        }
        TextH2 {
            text: "Recent"
        }
        ListView {
            id: recentPortList

            objectName: "recentPortList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.round(contentHeight)
            interactive: false
            model: LimitedRowsModel {
                sourceModel: recentPorts
                rowsLimit: 3
            }
            move: RowMoves {}
            displaced: RowMoves {}
            delegate: Item {
                id: recentPortDelegate

                required property int index
                required property string path
                readonly property bool popupShown: index === recentPortPopupMenu.showingDelegateIndex

                width: ListView.view.width
                height: Theme.em(1.8)

                RowLayout {
                    anchors.fill: parent
                    spacing: 1

                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true

                        // Beneath the text, which leaves it the right button.
                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.RightButton
                            cursorShape: Qt.PointingHandCursor
                            onClicked: recentPortPopupMenu.showForDelegate(recentPortDelegate.index,
                                                                           recentPortDelegate.path)
                        }
                        TextButton {
                            objectName: "recentPort"
                            anchors.fill: parent
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            text: recentPortDelegate.path
                            highlighted: recentPortDelegate.popupShown
                            ToolTip.text: "Connect to " + recentPortDelegate.path
                            onClicked: lists.panel.addressClicked(recentPortDelegate.path)
                            onMiddleClicked: lists.panel.addressMiddleClicked(recentPortDelegate.path)
                        }
                    }
                    Button {
                        id: saveRecentButton

                        objectName: "saveRecentButton"
                        Layout.fillHeight: true
                        flat: true
                        background: null
                        display: AbstractButton.IconOnly
                        icon.name: hovered ? "star-full" : "star-empty"
                        opacity: 0.25 + 0.75 * hovered
                        Accessible.name: "Save as favorite"
                        ToolTip.text: "Save as favorite"
                        ToolTip.visible: hovered
                        ToolTip.delay: 1000
                        ToolTip.timeout: 5000

                        onClicked: savedPorts.addPort(recentPortDelegate.path)
                    }
                }
            }
        }
    }

    // The saved addresses of the selected mode, in the order saved.
    ColumnLayout {
        objectName: "savedPortsSection"
        Layout.fillWidth: true
        spacing: 2
        visible: savedPortList.count > 0

        Item {
            Layout.preferredHeight: Theme.em(1)
        }
        RowLayout {
            Layout.fillWidth: true

            TextH2 {
                text: "Saved"
            }
            Item {
                Layout.fillWidth: true
            }
            ImageOfIcon {
                name: "star-full"
                size: Theme.em(1.25)
            }
        }
        ListView {
            id: savedPortList

            // The row whose name is being edited, or -1.
            property int editingIndex: -1

            objectName: "savedPortList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.round(contentHeight)
            interactive: false
            model: savedPorts
            move: RowMoves {}
            displaced: RowMoves {}
            delegate: FocusScope {
                id: savedPortDelegate

                required property int index
                required property string name
                required property string address
                readonly property var modelIndex: savedPorts.index(index, 0)
                readonly property bool editingThis: index === savedPortList.editingIndex
                readonly property bool popupShown: index === savedPopupMenu.showingDelegateIndex

                // A name equal to the address is no name. Hiding the
                // field takes its focus, which finishes once more:
                // that pass stores the same name again, to no effect.
                function finishRename() {
                    if (renameField.text === renameField.placeholderText)
                        renameField.text = ""
                    if (editingThis)
                        savedPortList.editingIndex = -1
                    savedPorts.setData(modelIndex, renameField.text, 256)
                }

                width: ListView.view.width
                height: Theme.em(1.8)

                RowLayout {
                    anchors.fill: parent
                    spacing: 0

                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        visible: !savedPortDelegate.editingThis

                        // Beneath the text, which leaves it the right button.
                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.RightButton
                            cursorShape: Qt.PointingHandCursor
                            enabled: savedPortList.editingIndex < 0
                            onClicked: savedPopupMenu.showForDelegate(savedPortDelegate.index)
                        }
                        TextButton {
                            id: portButton

                            objectName: "portButton"
                            anchors.fill: parent
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            text: savedPortDelegate.name !== ""
                                  ? savedPortDelegate.name + " - " + savedPortDelegate.address
                                  : savedPortDelegate.address
                            highlighted: savedPortDelegate.popupShown
                            ToolTip.text: "Connect to " + savedPortDelegate.address
                            onClicked: lists.panel.addressClicked(savedPortDelegate.address)
                            onMiddleClicked: lists.panel.addressMiddleClicked(savedPortDelegate.address)
                        }
                    }
                    TextFieldNormal {
                        id: renameField

                        objectName: "renameField"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        visible: savedPortDelegate.editingThis
                        focus: visible
                        placeholderText: savedPortDelegate.address

                        onVisibleChanged: {
                            if (visible)
                                text = savedPortDelegate.name
                        }
                        onEditingFinished: savedPortDelegate.finishRename()
                        // The edit is dropped: the stored name goes back.
                        Keys.onEscapePressed: {
                            text = savedPortDelegate.name
                            savedPortDelegate.finishRename()
                        }
                    }
                    Button {
                        objectName: "removeSavedButton"
                        Layout.fillHeight: true
                        visible: savedPortList.editingIndex < 0
                        enabled: visible
                        flat: true
                        background: null
                        display: AbstractButton.IconOnly
                        icon.name: "x-small"
                        opacity: 0.25 + 0.75 * hovered
                        Accessible.name: "Remove from favorites"
                        ToolTip.text: "Remove from favorites"
                        ToolTip.visible: hovered
                        ToolTip.delay: 1000
                        ToolTip.timeout: 5000

                        onClicked: savedPorts.remove(savedPortDelegate.index)
                    }
                }
            }
        }
    }

    // Always there, also while both lists are hidden.
    Item {
        objectName: "gapAfterSaved"
        Layout.preferredHeight: Theme.em(1)
    }
}
