import QtQuick
import QtQuick.Controls
import Oscillarium

// The authentication mode of a row's connected device as an icon, the mode
// named in the tooltip; a mode without an icon shows only the tooltip.
// Hidden while the device is not connected or reports no mode.
StatusBarText {
    id: root

    required property Session session
    readonly property string authMode: root.session !== null ? root.session.deviceInfo.authMode : ""

    visible: root.session !== null && root.session.device.isConnected && root.authMode !== ""
    text: ""
    icon.name: StatusFormat.authIcon(root.authMode)
    ToolTip.text: root.authMode + " Mode"
    Accessible.name: ToolTip.text
}
