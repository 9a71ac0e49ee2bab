import QtQuick
import QtQuick.Controls
import Oscillarium

// How many alarm bits a Nimb, Orle, Wold or Welk unit has set: the icon red
// while one of them is a fault, and a click lists them in a menu.
StatusBarText {
    id: root

    required property Session session
    property string tooltipText: qsTr("No active alarms")
    readonly property alias alarms: alarms
    readonly property alias popup: popup
    readonly property alias mouseArea: mouseArea

    visible: root.session !== null && root.session.device.isConnected && alarms.allAlarms.hasValue
    text: ""
    icon.name: "warning2"
    backgroundColor: "transparent"
    ToolTip.text: root.tooltipText
    Accessible.name: root.text !== "" ? root.tooltipText + " " + root.text : root.tooltipText

    NimbOrleAlarmValues {
        id: alarms

        telemetry: root.session !== null ? root.session.telemetry : null
    }

    BitsMenu {
        id: popup

        heading: "Alarms"
        bits: alarms.bits
    }

    // Takes no hover, so the tooltip still shows.
    MouseArea {
        id: mouseArea

        readonly property bool activeAlarms: alarms.allAlarms.currentValue > 0

        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        cursorShape: mouseArea.activeAlarms ? Qt.WhatsThisCursor : Qt.ArrowCursor
        onClicked: {
            if (mouseArea.activeAlarms)
                popup.open()
        }
    }

    // The count is of every set bit; only the tooltip and the colour tell a
    // fault from a warning.
    states: [
        State {
            name: "fault"
            when: alarms.faultAlarms.currentValue > 0

            PropertyChanges {
                target: root
                text: String(alarms.bits.count)
                tooltipText: qsTr("Fault alarms")
                icon.color: "#DA1021"
            }
        },
        State {
            name: "warning"
            when: alarms.allAlarms.currentValue > 0

            PropertyChanges {
                target: root
                text: String(alarms.bits.count)
                tooltipText: qsTr("Warning alarms")
            }
        }
    ]
}
