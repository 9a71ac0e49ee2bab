import QtQuick
import QtQuick.Controls
import Oscillarium

// The state of a Tessel3 clock from its parameter State, red for the two
// fault states.
StatusBarText {
    id: item

    required property Session session

    // Declared by status items; this one asks for no tool.
    signal requestedTool(string toolId)

    visible: item.session !== null && item.session.device.isConnected && deviceState.hasValue
    text: "Unknown State"
    ToolTip.text: qsTr("Device State")
    backgroundColor: "transparent"

    TelemetryParameterProxy {
        id: deviceState

        telemetry: item.session !== null ? item.session.telemetry : null
        // Never shown: the item hides while State is missing.
        valueDefault: -1

        ParameterSelector {
            name: "State"
        }
    }

    states: [
        State {
            name: "operating"
            when: deviceState.currentValue === 0

            PropertyChanges {
                target: item
                text: "Operating"
            }
        },
        State {
            name: "warmingUp"
            when: deviceState.currentValue === 1

            PropertyChanges {
                target: item
                text: "Warming Up..."
            }
        },
        State {
            name: "minorFault"
            when: deviceState.currentValue === 16

            PropertyChanges {
                target: item
                text: "Minor Fault"
                backgroundColor: "#DA1021"
            }
        },
        State {
            name: "majorFault"
            when: deviceState.currentValue === 17

            PropertyChanges {
                target: item
                text: "Major Fault"
                backgroundColor: "#DA1021"
            }
        }
    ]
}
