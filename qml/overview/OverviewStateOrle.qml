import QtQuick
import QtQuick.Controls
import Oscillarium

// The lock state of an Orle, Wold or Welk unit: locked, a clock state of
// 100 and up (reported in factory mode only), or else acquiring lock with
// its progress in per cent. Shown only for units that report Locked.
StatusBarText {
    id: root

    required property Session session
    readonly property Telemetry telemetry: root.session !== null ? root.session.telemetry : null
    property string tooltipText: qsTr("Acquiring Lock...")
    readonly property alias orleLocked: orleLocked
    readonly property alias orleState: orleState
    readonly property alias orleLockProgress: orleLockProgress

    visible: root.session !== null && root.session.device.isConnected && orleLocked.hasValue
    text: orleLockProgress.currentValue + "%"
    icon.name: "unlocked"
    ToolTip.text: root.tooltipText
    Accessible.name: root.text !== "" ? root.tooltipText + " " + root.text : root.tooltipText

    TelemetryParameterProxy {
        id: orleLocked

        telemetry: root.telemetry

        ParameterSelector {
            name: "Locked"
        }
    }

    TelemetryParameterProxy {
        id: orleState

        telemetry: root.telemetry

        ParameterSelector {
            name: "ClockState"
        }
    }

    TelemetryParameterProxy {
        id: orleLockProgress

        telemetry: root.telemetry

        ParameterSelector {
            name: "LockProgress"
        }
    }

    states: [
        State {
            name: "locked"
            when: StatusFormat.isOn(orleLocked.currentValue)

            PropertyChanges {
                target: root
                text: ""
                tooltipText: qsTr("Physics Locked")
                icon.name: "locked"
            }
        },
        State {
            name: "clockState"
            when: orleState.currentValue >= 100 && orleState.hasValue

            PropertyChanges {
                target: root
                text: ""
                tooltipText: qsTr("Clock State ") + orleState.currentValue
                icon.name: "diagnostics"
            }
        }
    ]
}
