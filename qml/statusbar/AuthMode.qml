import QtQuick
import QtQuick.Controls
import Oscillarium

// The authentication mode the connected device reports ("Factory Mode",
// "Customer Mode"), with an icon for the two modes that have one. Hidden
// while the device is not connected or reports no mode.
StatusBarText {
    id: item

    required property Session session
    readonly property string authMode: item.session !== null ? item.session.deviceInfo.authMode : ""

    visible: item.authMode !== "" && item.session.device.isConnected
    text: item.authMode + " Mode"
    icon.name: StatusFormat.authIcon(item.authMode)
    ToolTip.text: qsTr("Device authentication: ") + item.authMode
}
