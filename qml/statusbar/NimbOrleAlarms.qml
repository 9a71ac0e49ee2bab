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

    visible: item.session !== null && item.session.device.isConnected && !!allAlarms.currentValue
    text: "Alarms (" + alarmsBitModel.count + ")"
    icon.name: "warning2"
    ToolTip.text: qsTr("Click to view active alarms")
    backgroundColor: faultAlarms.currentValue ? "#DA1021" : "transparent"

    onClicked: popup.open()

    TelemetryParameterProxy {
        id: allAlarms

        telemetry: item.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "Alarm"
        }
        ParameterSelector {
            name: "Alarms"
        }
    }

    TelemetryParameterProxy {
        id: faultAlarms

        telemetry: item.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "Alarm"
            valueBitmask: 0xFFF7
        }
        ParameterSelector {
            name: "Alarms"
            valueBitmask: 0xFFFF
        }
    }

    BitfieldModel {
        id: alarmsBitModel

        parameter: allAlarms.parameter
        value: allAlarms.currentValue
    }

    BitsMenu {
        id: popup

        heading: "Alarms"
        bits: alarmsBitModel
    }

    HoverHandler {
        objectName: "cursor"
        cursorShape: Qt.WhatsThisCursor
    }
}
