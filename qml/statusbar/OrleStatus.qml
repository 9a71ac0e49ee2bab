import QtQuick
import QtQuick.Controls
import Oscillarium

// The lock state of an Orle, Wold or Welk unit: locked, in manual operation
// (ClockState 100 and up, reported in factory mode only), or else acquiring
// lock with its progress in per cent.
StatusBarText {
    id: item

    required property Session session
    readonly property Telemetry telemetry: item.session !== null ? item.session.telemetry : null

    visible: item.session !== null && item.session.device.isConnected && locked.hasValue
    text: "Acquiring Lock... " + lockProgress.currentValue + "%"
    icon.name: "unlocked"
    ToolTip.text: qsTr("Operational state")

    TelemetryParameterProxy {
        id: locked

        telemetry: item.telemetry

        ParameterSelector {
            name: "Locked"
        }
    }

    TelemetryParameterProxy {
        id: clockState

        telemetry: item.telemetry

        ParameterSelector {
            name: "ClockState"
        }
    }

    TelemetryParameterProxy {
        id: lockProgress

        telemetry: item.telemetry

        ParameterSelector {
            name: "LockProgress"
        }
    }

    states: [
        State {
            name: "locked"
            when: !!locked.currentValue

            PropertyChanges {
                target: item
                text: "Physics Locked"
                icon.name: "locked"
            }
        },
        State {
            name: "manual"
            when: !locked.currentValue && Number(clockState.currentValue) >= 100

            PropertyChanges {
                target: item
                text: "Manual Operation"
            }
        }
    ]
}
