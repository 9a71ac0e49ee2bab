import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// The inner field of TextFieldNormal and TextFieldX, with what the two have
// in common: the theme font by its parts, the selection colours, the border
// and the tooltip. The wrapper decides the fill, the text and placeholder
// colours; a field's own theme values would not follow the dark theme while
// it has the focus, so the wrapper reads them.
TextField {
    id: field

    property color fill
    property string toolTipText

    font.family: Theme.font.family
    font.pointSize: Theme.font.pointSize
    placeholderText: ""
    selectedTextColor: "white"
    selectionColor: Universal.accent
    selectByMouse: true

    ToolTip.text: toolTipText
    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.delay: 1000
    ToolTip.timeout: 5000

    // The style's minimum size; focus wins over hover, and a disabled
    // field has no border.
    background: Rectangle {
        implicitWidth: 60
        implicitHeight: 28
        color: field.fill
        border.width: field.enabled ? 2 : 0
        border.color: field.activeFocus ? field.Universal.accent
                                        : field.hovered ? field.Universal.baseMediumColor
                                                        : field.Universal.baseMediumLowColor
    }
}
