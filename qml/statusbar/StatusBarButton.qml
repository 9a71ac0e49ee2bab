import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// An entry of the status bar that acts when clicked: flat on the bar's
// colour (or a colour of its own, the red of an alarm), white over it while
// hovered, black while pressed, and underlined while hovered or focused.
// The Tab key reaches it, a click leaves the focus where it was.
Button {
    id: control

    property color backgroundColor: "transparent"

    flat: true
    display: AbstractButton.TextBesideIcon
    verticalPadding: 0
    horizontalPadding: Theme.em(1 / 2)
    focusPolicy: Qt.TabFocus
    font.underline: control.hovered || control.activeFocus

    // A hidden entry (opacity 0) keeps its place but shows no tooltip.
    ToolTip.visible: control.opacity > 0 && control.hovered && ToolTip.text.length > 0

    background: Rectangle {
        implicitWidth: 10
        implicitHeight: 10
        color: control.backgroundColor

        Rectangle {
            objectName: "shade"

            anchors.fill: parent
            visible: control.pressed || (control.hovered && control.enabled)
            color: control.pressed ? "black" : "white"
            opacity: control.pressed ? 0.4 : 0.2
        }
    }
}
