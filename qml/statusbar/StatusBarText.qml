import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// An entry of the status bar that mainly shows a state: flat on the bar's
// colour (or a colour of its own), with no hover or press look, never
// underlined and never focused. It still emits clicked.
Button {
    id: control

    property color backgroundColor: "transparent"

    flat: true
    display: AbstractButton.TextBesideIcon
    verticalPadding: 0
    horizontalPadding: Theme.em(1 / 2)
    focusPolicy: Qt.NoFocus

    ToolTip.visible: control.hovered && ToolTip.text.length > 0

    background: Rectangle {
        implicitWidth: 10
        implicitHeight: 10
        color: control.backgroundColor
    }
}
