import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Qt.labs.platform as Native
import Oscillarium

// The start page's open section: Open Telemetry and the newest three of the
// recent telemetry files that still exist. It keeps the recent files list
// (the "app.recentFiles" key) and its row menu.
ColumnLayout {
    spacing: Theme.em(0.5)

    PathSupport {
        id: pathSupport
    }

    RecentFilesModel {
        id: recentFilesModel

        prefName: "app.recentFiles"
        existingFilesOnly: true
    }

    StartRowMenu {
        id: recentFilePopupMenu

        objectName: "recentFilePopupMenu"

        Native.MenuItem {
            text: "Open file location..."
            onTriggered: pathSupport.showInExplorer(recentFilePopupMenu.delegatePath)
        }
        Native.MenuItem {
            text: "Remove from recents"
            icon.name: "x-small"
            icon.mask: true
            onTriggered: recentFilesModel.removeRecentItem(recentFilePopupMenu.delegatePath)
        }
    }

    Item {
        Layout.preferredHeight: Theme.em(1)
    }
    TextH1 {
        text: "Open"
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Universal.baseHighColor
    }
    IconTextButton {
        objectName: "openTelemetryButton"
        Layout.fillWidth: true
        iconName: "open"
        text: "Open Telemetry..."
        cursorShape: Qt.ArrowCursor
        onClicked: Oscillarium.app.openTelemetry()
    }

    ColumnLayout {
        objectName: "recentFilesSection"
        Layout.fillWidth: true
        spacing: 2
        visible: recentFileList.count > 0

        Item {
            Layout.preferredHeight: Theme.em(1)
        }
        TextH2 {
            text: "Recent"
        }
        Item {
            Layout.preferredHeight: Theme.em(0.5)
        }
        ListView {
            id: recentFileList

            objectName: "recentFileList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.round(contentHeight)
            interactive: false
            clip: true
            model: LimitedRowsModel {
                sourceModel: recentFilesModel
                rowsLimit: 3
            }
            delegate: Item {
                id: recentFileDelegate

                required property int index
                required property string path
                required property string filename
                readonly property bool popupShown: index === recentFilePopupMenu.showingDelegateIndex

                function open(show) {
                    const id = Oscillarium.app.openFile(pathSupport.urlFromPath(path))
                    if (show)
                        Oscillarium.app.focusSession(id)
                    else
                        Oscillarium.app.highlightSession(id)
                }

                width: ListView.view.width
                height: Theme.em(1.8)

                // Beneath the text, which leaves it the right button.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    cursorShape: Qt.PointingHandCursor
                    onClicked: recentFilePopupMenu.showForDelegate(recentFileDelegate.index,
                                                                   recentFileDelegate.path)
                }
                TextButton {
                    objectName: "recentFile"
                    anchors.fill: parent
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    text: recentFileDelegate.filename
                    highlighted: recentFileDelegate.popupShown
                    ToolTip.text: "Open " + recentFileDelegate.path
                    onClicked: recentFileDelegate.open(true)
                    onMiddleClicked: recentFileDelegate.open(false)
                }
            }
        }
    }
}
