import QtQuick
import QtQuick.Controls
import Oscillarium

// The clock state of a Nimb unit from its Status number: locked, sleeping,
// optimizing, a state of its own (sweeps, servos, manual operation, the
// board tester), or else acquiring lock with the number shown.
StatusBarText {
    id: root

    required property Session session
    readonly property Telemetry telemetry: root.session !== null ? root.session.telemetry : null
    property string tooltipText: qsTr("Acquiring Lock...")
    readonly property alias nimbStatus: nimbStatus

    visible: root.session !== null && root.session.device.isConnected && nimbStatus.hasValue
    text: String(nimbStatus.currentValue)
    icon.name: "unlocked"
    ToolTip.text: root.tooltipText
    Accessible.name: root.text !== "" ? root.tooltipText + " " + root.text : root.tooltipText

    TelemetryParameterProxy {
        id: nimbStatus

        telemetry: root.telemetry
        // Never shown: the column hides while Status is missing.
        valueDefault: -1

        ParameterSelector {
            name: "Status"
        }
    }

    states: [
        State {
            name: "locked"
            when: nimbStatus.currentValue === 0

            PropertyChanges {
                target: root
                text: ""
                tooltipText: qsTr("Physics Locked")
                icon.name: "locked"
            }
        },
        State {
            name: "sleeping"
            when: nimbStatus.currentValue === 9

            PropertyChanges {
                target: root
                text: ""
                tooltipText: qsTr("Sleeping")
                icon.name: "sleeping"
            }
        },
        State {
            name: "optimizing"
            when: [14, 16].indexOf(nimbStatus.currentValue) >= 0

            PropertyChanges {
                target: root
                tooltipText: qsTr("Optimizing")
            }
        },
        State {
            name: "clockState"
            when: [10, 11, 12, 13, 15, 17, 20].indexOf(nimbStatus.currentValue) >= 0

            PropertyChanges {
                target: root
                text: ""
                tooltipText: qsTr("Clock State ") + nimbStatus.currentValue
                icon.name: "diagnostics"
            }
        }
    ]
}
