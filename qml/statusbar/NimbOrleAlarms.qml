import QtQuick
import QtQuick.Controls
import Oscillarium

// The active alarm bits of a Nimb unit (parameter Alarm) or of an Orle,
// Wold or Welk unit (Alarms): how many are set, red while a fault bit is
// set, and a click opens a menu that names each. Every set bit counts and is
// listed, the boosted state of a Nimb (bit 3) and the warnings of an Orle
// (bits 16 and up) included; only the red leaves them out.
StatusBarButton {
    id: item

    required property Session session
    readonly property Telemetry telemetry: item.session !== null ? item.session.telemetry : null
    readonly property alias popup: popup

    visible: item.session !== null && item.session.device.isConnected && alarms.active
    text: "Alarms (" + alarms.bits.count + ")"
    icon.name: "warning2"
    ToolTip.text: qsTr("Click to view active alarms")
    backgroundColor: alarms.fault ? "#DA1021" : "transparent"

    onClicked: popup.open()

    NimbOrleAlarmValues {
        id: alarms

        telemetry: item.telemetry
    }

    BitsMenu {
        id: popup

        heading: "Alarms"
        bits: alarms.bits
    }

    HoverHandler {
        objectName: "cursor"
        cursorShape: Qt.WhatsThisCursor
    }
}
