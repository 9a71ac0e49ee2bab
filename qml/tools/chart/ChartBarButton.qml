import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// An icon-only button of a chart tool's title bar, as high as the bar; its
// text is its tool-tip. It never takes the keyboard focus, which stays on
// the chart.
ToolButton {
    Layout.fillHeight: true
    display: AbstractButton.IconOnly
    padding: 0
    flat: true
    focusPolicy: Qt.NoFocus
    ToolTip.visible: hovered
    ToolTip.delay: 1000
    ToolTip.timeout: 5000
    ToolTip.text: text
}
