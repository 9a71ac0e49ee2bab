import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Oscillarium

// Shown while files are dragged over the main window: they will be opened.
Dialog {
    id: dialog

    modal: true
    contentWidth: parent ? Math.floor(parent.width / 2) : 0
    contentHeight: Theme.em(16)
    anchors.centerIn: parent
    padding: Theme.em(1)
    // The style keeps a vertical padding of its own.
    verticalPadding: Theme.em(1)

    contentItem: Item {
        RowLayout {
            anchors.centerIn: parent
            spacing: Theme.em(3)

            ImageOfIcon {
                name: "open"
                size: Theme.em(6)
            }
            TextH1 {
                text: qsTr("Drop file(s) to open...")
            }
        }
    }
}
