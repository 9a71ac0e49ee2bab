import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Oscillarium

// The front panel of a Tarn frequency standard in six items: the power
// supply, the summary status (a click on an error asks for the event log),
// the operation and questionable conditions (a click lists them), the
// blinking continuous-operation lamp (a click resets it) and the remote
// lock (a click releases it). Each shows only while the device is connected
// and its own value calls for it.
RowLayout {
    id: root

    required property Session session
    readonly property bool connected: root.session !== null && root.session.device.isConnected
    readonly property Telemetry telemetry: root.session !== null ? root.session.telemetry : null

    readonly property alias supplyStatusText: supplyStatusText
    readonly property alias globalStatusText: globalStatusText
    readonly property alias operStatusButton: operStatusButton
    readonly property alias quesStatusButton: quesStatusButton
    readonly property alias continuousOpButton: continuousOpButton
    readonly property alias remoteButton: remoteButton
    readonly property alias operPopup: operPopup
    readonly property alias quesPopup: quesPopup

    // Asks for the event log, the tool that explains an error.
    signal requestedTool(string toolId)

    spacing: 0

    // Each value by name, whatever the unit's type.
    component ValueOf: TelemetryParameterProxy {
        property alias name: selector.name

        ParameterSelector {
            id: selector
        }
    }

    ValueOf {
        id: powerSource

        name: "PowerSource"
        telemetry: root.telemetry
        valueDefault: ""
    }
    ValueOf {
        id: globalStatus

        name: "GlobalStatus"
        telemetry: root.telemetry
        valueDefault: ""
    }
    ValueOf {
        id: operStatus

        name: "OperationStatus"
        telemetry: root.telemetry
        valueDefault: 0
    }
    ValueOf {
        id: quesStatus

        name: "QuestionableStatus"
        telemetry: root.telemetry
        valueDefault: 0
    }
    ValueOf {
        id: continuousOp

        name: "ContinuousOp"
        telemetry: root.telemetry
        valueDefault: ""
    }
    ValueOf {
        id: remoteMode

        name: "Remote"
        telemetry: root.telemetry
        valueDefault: false
    }

    BitfieldModel {
        id: operStatusBitModel

        parameter: operStatus.parameter
        value: operStatus.currentValue
    }
    BitfieldModel {
        id: quesStatusBitModel

        parameter: quesStatus.parameter
        value: quesStatus.currentValue
    }

    ScriptTask {
        id: continuousOpTask

        session: root.session
    }
    ScriptTask {
        id: remoteTask

        session: root.session
    }

    StatusBarText {
        id: supplyStatusText

        // Not named "value": the accessibility layer would take it for a
        // value the text shows and report each change, which a text or
        // button cannot carry (Qt's bridge logs every one instead).
        readonly property string supply: String(powerSource.currentValue)

        Layout.fillHeight: true
        visible: root.connected && powerSource.hasValue
        text: "Supply: " + supplyStatusText.supply
        icon.name: powerSource.currentValue === "BATT" ? "battery-full"
                                                       : powerSource.currentValue === "LOW" ? "warning2" : "power"
        ToolTip.text: qsTr("Power supply status")
        backgroundColor: powerSource.currentValue === "LOW" ? "#DA1021" : "transparent"
    }

    StatusBarText {
        id: globalStatusText

        readonly property bool errorStatus: String(globalStatus.currentValue).toLowerCase().indexOf("error") >= 0

        Layout.fillHeight: true
        visible: root.connected && globalStatus.hasValue
        text: String(globalStatus.currentValue)
        ToolTip.text: qsTr("Tarn Summary status")
        backgroundColor: globalStatusText.errorStatus ? "#DA1021" : "transparent"

        onClicked: {
            if (globalStatusText.errorStatus)
                root.requestedTool("tools.eventlog")
        }
    }

    StatusBarButton {
        id: operStatusButton

        readonly property var bits: operStatus.currentValue

        Layout.fillHeight: true
        // Bit 10 alone is normal operation.
        visible: root.connected && typeof operStatusButton.bits === "number" && operStatusButton.bits > 0
                 && operStatusButton.bits !== 1024
        text: "Operation (" + operStatusBitModel.count + ")"
        ToolTip.text: qsTr("Click to view Operation Status conditions")

        onClicked: operPopup.open()

        HoverHandler {
            objectName: "cursor"
            cursorShape: Qt.WhatsThisCursor
        }
    }

    StatusBarButton {
        id: quesStatusButton

        Layout.fillHeight: true
        visible: root.connected && quesStatus.currentValue > 0
        text: "Questionable (" + quesStatusBitModel.count + ")"
        ToolTip.text: qsTr("Click to view Questionable Status conditions")

        onClicked: quesPopup.open()

        HoverHandler {
            objectName: "cursor"
            cursorShape: Qt.WhatsThisCursor
        }
    }

    // Blinks like the front-panel lamp, and holds still while resetting.
    StatusBarButton {
        id: continuousOpButton

        readonly property bool blinking: continuousOp.currentValue === "ENAB"
        property bool blinked: false

        Layout.fillHeight: true
        visible: root.connected && continuousOpButton.blinking
        opacity: continuousOpTask.ready && continuousOpButton.blinked ? 0 : 1
        text: continuousOpTask.ready ? "Continuous Operation" : "Resetting status..."
        ToolTip.text: qsTr("Click to reset Continuous Operation")

        onClicked: continuousOpTask.runScript("tools.statusbar.resetContinuous",
                                              "require('tools.statusbar').resetContinuous()")

        Timer {
            interval: 500
            repeat: true
            triggeredOnStart: true
            running: continuousOpButton.visible
            onTriggered: continuousOpButton.blinked = !continuousOpButton.blinked
        }
    }

    StatusBarButton {
        id: remoteButton

        Layout.fillHeight: true
        visible: root.connected && !!remoteMode.currentValue
        text: remoteTask.ready ? "Remote" : "Disabling..."
        icon.name: "locked"
        ToolTip.text: qsTr("Click to disable Remote Operation (enable front panel operation)")

        // Nothing for a read-only parameter.
        onClicked: remoteTask.setParameter(remoteMode.parameter, false)
    }

    BitsMenu {
        id: operPopup

        heading: "Operation Status Conditions"
        bits: operStatusBitModel
    }

    BitsMenu {
        id: quesPopup

        heading: "Questionable Status Conditions"
        bits: quesStatusBitModel
    }
}
