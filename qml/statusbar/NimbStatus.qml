import QtQuick
import QtQuick.Controls
import Oscillarium

// The operational state of a Nimb unit from its parameter Status: locked,
// sleeping, optimizing, in manual operation, or else acquiring lock.
StatusBarText {
    id: item

    required property Session session

    visible: item.session !== null && item.session.device.isConnected && status.hasValue
    text: "Acquiring Lock..."
    icon.name: "unlocked"
    ToolTip.text: qsTr("Operational state")

    TelemetryParameterProxy {
        id: status

        telemetry: item.session !== null ? item.session.telemetry : null
        // Never shown: the item hides while Status is missing.
        valueDefault: -1

        ParameterSelector {
            name: "Status"
        }
    }

    states: [
        State {
            name: "locked"
            when: status.currentValue === 0

            PropertyChanges {
                target: item
                text: "Physics Locked"
                icon.name: "locked"
            }
        },
        State {
            name: "sleeping"
            when: status.currentValue === 9

            PropertyChanges {
                target: item
                text: "Sleeping"
            }
        },
        State {
            name: "optimizing"
            when: [14, 16].indexOf(status.currentValue) >= 0

            PropertyChanges {
                target: item
                text: "Optimizing"
            }
        },
        State {
            name: "manual"
            when: [10, 11, 12, 13, 15, 17, 20].indexOf(status.currentValue) >= 0

            PropertyChanges {
                target: item
                text: "Manual Operation"
            }
        }
    ]
}
