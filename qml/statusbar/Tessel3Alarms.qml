import QtQuick
import QtQuick.Controls
import Qt.labs.platform as Platform
import Oscillarium

// The alarms of a Tessel3 clock, from its five slots Alarm1 to Alarm5 (each
// the code of one active alarm, 0 when empty): how many slots hold one, red
// in the major fault state, and a click opens a menu that lists each code
// with the pack's text for it and offers to reset the alarms. Shows while
// Alarm1 holds an alarm.
StatusBarButton {
    id: item

    required property Session session
    readonly property int alarmCount: [alarm1, alarm2, alarm3, alarm4, alarm5].filter(
                                          slot => Number(slot.currentValue) > 0).length
    // State 17 is the major fault.
    readonly property bool majorAlarms: deviceState.currentValue === 17
    readonly property alias popup: popup
    readonly property alias resetAlarmsTask: resetAlarmsTask

    // Declared by status items; this one asks for no tool.
    signal requestedTool(string toolId)

    visible: item.session !== null && item.session.device.isConnected && !!alarm1.currentValue
    text: "Alarms (" + (resetAlarmsTask.ready ? item.alarmCount : "Resetting...") + ")"
    icon.name: "warning2"
    ToolTip.text: qsTr("Click to view active alarms")
    backgroundColor: item.majorAlarms ? "#DA1021" : "transparent"

    onClicked: popup.open()

    readonly property Telemetry telemetry: item.session !== null ? item.session.telemetry : null
    readonly property DeviceInfo deviceInfo: item.session !== null ? item.session.deviceInfo : null

    // One alarm slot, and the pack's text for the code it holds.
    component AlarmSlot: TelemetryParameterProxy {
        property alias name: selector.name
        property alias deviceInfo: capability.deviceInfo
        // The code as a whole number: 26 is "alarm.0x1a".
        readonly property int condition: currentValue | 0
        readonly property alias description: capability.value

        valueDefault: 0

        ParameterSelector {
            id: selector
        }

        property DeviceCapability capability: DeviceCapability {
            id: capability

            defaultValue: ""
            name: "alarm.0x" + condition.toString(16)
        }
    }

    AlarmSlot {
        id: alarm1

        name: "Alarm1"
        telemetry: item.telemetry
        deviceInfo: item.deviceInfo
    }
    AlarmSlot {
        id: alarm2

        name: "Alarm2"
        telemetry: item.telemetry
        deviceInfo: item.deviceInfo
    }
    AlarmSlot {
        id: alarm3

        name: "Alarm3"
        telemetry: item.telemetry
        deviceInfo: item.deviceInfo
    }
    AlarmSlot {
        id: alarm4

        name: "Alarm4"
        telemetry: item.telemetry
        deviceInfo: item.deviceInfo
    }
    AlarmSlot {
        id: alarm5

        name: "Alarm5"
        telemetry: item.telemetry
        deviceInfo: item.deviceInfo
    }

    TelemetryParameterProxy {
        id: deviceState

        telemetry: item.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "State"
        }
    }

    ScriptTask {
        id: resetAlarmsTask

        session: item.session

        function resetAlarms() {
            resetAlarmsTask.runScript("tessel3.resetAlarms", "require('tessel3').new():resetAlarms()")
        }
    }

    // A slot's row: its code in at least two hexadecimal digits, a tab, a
    // blank and the text.
    component AlarmRow: Platform.MenuItem {
        required property AlarmSlot slot
        readonly property int condition: slot.condition

        visible: condition > 0
        text: "0x" + (condition < 16 ? "0" : "") + condition.toString(16) + "\t " + slot.description
    }

    Platform.Menu {
        id: popup

        Platform.MenuItem {
            text: "Reset Alarms"
            enabled: item.alarmCount > 0 && resetAlarmsTask.ready
            onTriggered: resetAlarmsTask.resetAlarms()
        }
        Platform.MenuSeparator {}
        AlarmRow {
            slot: alarm1
        }
        AlarmRow {
            slot: alarm2
        }
        AlarmRow {
            slot: alarm3
        }
        AlarmRow {
            slot: alarm4
        }
        AlarmRow {
            slot: alarm5
        }
    }

    HoverHandler {
        objectName: "cursor"
        cursorShape: Qt.WhatsThisCursor
    }
}
