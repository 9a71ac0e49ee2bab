import QtQuick
import QtQuick.Controls
import Oscillarium

// Whether 1PPS disciplining is on: bit 4 of a Nimb's Mode, the Disciplining
// flag of an Orle, Wold or Welk unit. Faded while off.
StatusBarText {
    id: root

    required property Session session
    property string tooltipText: qsTr("1PPS Disciplining Disabled")
    readonly property alias disciplining: disciplining

    visible: root.session !== null && root.session.device.isConnected && disciplining.hasValue
    text: ""
    icon.name: "satellites"
    opacity: 0.5
    ToolTip.text: root.tooltipText
    Accessible.name: root.tooltipText

    TelemetryParameterProxy {
        id: disciplining

        telemetry: root.session !== null ? root.session.telemetry : null
        valueDefault: 0

        ParameterSelector {
            deviceType: "nimb*"
            name: "Mode"
            valueBitset: 0x0010
        }
        ParameterSelector {
            deviceType: "orle"
            name: "Disciplining"
        }
        ParameterSelector {
            deviceType: "woldb"
            name: "Disciplining"
        }
        ParameterSelector {
            deviceType: "welkb*"
            name: "Disciplining"
        }
    }

    states: State {
        name: "enabled"
        when: StatusFormat.isOn(disciplining.currentValue)

        PropertyChanges {
            target: root
            opacity: 1
            tooltipText: qsTr("1PPS Disciplining Enabled")
        }
    }
}
