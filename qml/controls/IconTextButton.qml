import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// A theme icon and a one-line link text. Only the text reacts: the icon
// shows no hover look and takes no clicks.
RowLayout {
    id: root

    property alias iconColor: icon.color
    property alias iconName: icon.name
    property alias iconSize: icon.size
    property alias text: button.text
    property string tooltipText
    property alias cursorShape: button.cursorShape
    readonly property alias hovered: button.hovered

    signal clicked
    signal middleClicked

    ImageOfIcon {
        id: icon

        objectName: "icon"
        name: ""
        size: Theme.em(1.25)
        visible: name !== ""
    }

    TextButton {
        id: button

        objectName: "text"
        Layout.fillWidth: true
        maximumLineCount: 1
        elide: Text.ElideRight
        ToolTip.text: root.tooltipText
        onClicked: root.clicked()
        onMiddleClicked: root.middleClicked()
    }
}
