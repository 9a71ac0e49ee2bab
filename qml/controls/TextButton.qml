import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// Text that behaves as a link. A plain left click is clicked(); a middle
// click, or a left click with Ctrl, is middleClicked(), the variant that
// does not switch tabs. The right button is not taken, so that an area
// laid over the text can have it.
TextNormal {
    id: root

    property alias cursorShape: mouseArea.cursorShape
    // Forces the hover look without the mouse.
    property bool highlighted: false
    readonly property alias hovered: mouseArea.containsMouse
    readonly property color accentColor: Universal.accent

    signal clicked
    signal middleClicked

    textFormat: Text.PlainText

    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: root.clicked()

    ToolTip.visible: hovered && ToolTip.text.length > 0
    ToolTip.delay: 1000

    MouseArea {
        id: mouseArea

        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.MiddleButton
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: function (mouse) {
            if (mouse.button === Qt.LeftButton && !(mouse.modifiers & Qt.ControlModifier))
                root.clicked()
            else
                root.middleClicked()
        }
    }

    states: State {
        name: "hover"
        when: root.hovered || root.highlighted
        PropertyChanges {
            target: root
            color: root.accentColor
            font.underline: true
        }
    }
}
