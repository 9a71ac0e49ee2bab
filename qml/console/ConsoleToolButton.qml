import QtQuick
import QtQuick.Controls
import Oscillarium

// The form of the console toolbar's icon buttons: square, the icon alone,
// its text as the tool tip, and the keyboard focus only by Tab, so that a
// click leaves the focus and the log's selection where they were.
Button {
    flat: true
    padding: 0
    display: AbstractButton.IconOnly
    focusPolicy: Qt.TabFocus
    implicitHeight: Theme.em(1.2)
    implicitWidth: implicitHeight
    icon.width: implicitHeight
    icon.height: implicitHeight
    ToolTip.text: text
    ToolTip.visible: hovered
    ToolTip.delay: 1000
    ToolTip.timeout: 5000
    Accessible.name: text
}
