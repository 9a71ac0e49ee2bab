import QtQuick
import QtQuick.Controls

// A button of the overview page: it shows only its icon; the text is the
// tooltip and the name a screen reader gives. It keeps nothing.
Button {
    flat: true
    display: AbstractButton.IconOnly
    padding: 0
    Accessible.name: text

    ToolTip.text: text
    ToolTip.visible: hovered
    ToolTip.delay: 1000
    ToolTip.timeout: 5000
}
