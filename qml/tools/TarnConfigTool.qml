import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The output frequencies and the RS-232 settings of a cesium standard, and
// storing them in its non-volatile memory. Every change goes to the unit as
// a Lua task; the boxes show what the telemetry reports, never a task's
// result.
DeviceTool {
    id: tool

    enabled: !(tool.session && tool.session.device.blocked)

    // Unapplied edits never survive leaving the tool and coming back.
    onActiveToolChanged: {
        if (activeTool) {
            portFreq.discardInput()
            serialTask.discardInput()
        }
    }

    TelemetryParameterProxy {
        id: port1Freq

        telemetry: tool.session ? tool.session.telemetry : null
        valueDefault: 5000000

        ParameterSelector {
            name: "Port1Freq"
        }
    }
    TelemetryParameterProxy {
        id: port2Freq

        telemetry: tool.session ? tool.session.telemetry : null
        valueDefault: 5000000

        ParameterSelector {
            name: "Port2Freq"
        }
    }
    TelemetryParameterProxy {
        id: serialBaud

        telemetry: tool.session ? tool.session.telemetry : null
        valueDefault: 9600

        ParameterSelector {
            name: "SerialBaud"
        }
    }
    TelemetryParameterProxy {
        id: serialBits

        telemetry: tool.session ? tool.session.telemetry : null
        valueDefault: 8

        ParameterSelector {
            name: "SerialBits"
        }
    }
    TelemetryParameterProxy {
        id: serialParity

        telemetry: tool.session ? tool.session.telemetry : null
        valueDefault: "NONE"

        ParameterSelector {
            name: "SerialParity"
        }
    }
    TelemetryParameterProxy {
        id: serialStop

        telemetry: tool.session ? tool.session.telemetry : null
        valueDefault: 1

        ParameterSelector {
            name: "SerialStop"
        }
    }

    // Each port box runs its own task.
    ToolActionGroup {
        id: portFreq

        objectName: "portFreq"
        editors: [port1Combo, port2Combo]
    }

    // The four serial settings go to the unit together, changed or not.
    ToolActionGroup {
        id: serialTask

        objectName: "serialTask"
        session: tool.session
        editors: [baudCombo, dataBitsCombo, parityCombo, stopBitsCombo]
        taskName: "tools.config.setSerial"
        code: "require('tools.config').setSerial(...)"
    }

    ScriptTask {
        id: storeTask

        objectName: "storeTask"
        session: tool.session

        function storeConfig() {
            return runScript("tools.config.storeConfig", "require('tools.config').storeConfig()")
        }
    }

    ScrollableToolFrame {
        anchors.fill: parent
        widthPixels: Theme.em(48)

        TextH1 {
            text: qsTr("Outputs")
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Rule {}

        GridLayout {
            Layout.fillWidth: true
            columns: 3
            columnSpacing: Theme.em(1)

            RowLabel {
                text: qsTr("Port 1 Frequency:")
            }
            ConfigCombo {
                id: port1Combo

                objectName: "port1Combo"
                parameterValue: port1Freq.currentValue
                applyScript: "device:setParam('Port1Freq',...)"
                model: [{text: "5", value: 5000000}, {text: "10", value: 10000000}]
                textRole: "text"
                valueRole: "value"
                enabled: port1Freq.hasValue && portFreq.ready
                ToolTip.text: qsTr("Set the output frequency of Port 1 (MHz)")
                Accessible.name: qsTr("Port 1 Frequency")
            }
            UnitText {
                text: qsTr("MHz")
            }

            RowLabel {
                text: qsTr("Port 2 Frequency:")
            }
            ConfigCombo {
                id: port2Combo

                objectName: "port2Combo"
                parameterValue: port2Freq.currentValue
                applyScript: "device:setParam('Port2Freq',...)"
                model: [{text: "5", value: 5000000}, {text: "10", value: 10000000}]
                textRole: "text"
                valueRole: "value"
                enabled: port2Freq.hasValue && portFreq.ready
                ToolTip.text: qsTr("Set the output frequency of Port 2 (MHz)")
                Accessible.name: qsTr("Port 2 Frequency")
            }
            UnitText {
                text: qsTr("MHz")
            }

            ThinRule {
                Layout.columnSpan: 3
            }
            ButtonRow {
                Layout.columnSpan: 3
                group: portFreq
                name: "outputs"
                discardTip: qsTr("Discard changes to output port frequencies")
                applyTip: qsTr("Apply selected output port frequencies")
            }
        }

        Spacer {}

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 0
            spacing: 0

            TextH1 {
                text: qsTr("Serial Port")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            // The unit's own settings, not the unapplied choices.
            SelectableText {
                objectName: "serialSummary"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                horizontalAlignment: Text.AlignRight
                font: Theme.H3Font
                visible: serialBaud.hasValue
                text: tool.session.device.address + ":" + String(serialBaud.currentValue) + ","
                      + String(serialBits.currentValue) + String(serialParity.currentValue).charAt(0)
                      + String(serialStop.currentValue)
            }
        }
        Rule {}

        GridLayout {
            Layout.fillWidth: true
            columns: 4
            columnSpacing: Theme.em(1)

            RowLabel {
                Layout.columnSpan: 2
                text: qsTr("RS-232 Configuration:")
            }
            ConfigCombo {
                id: baudCombo

                objectName: "baudCombo"
                parameterValue: serialBaud.currentValue
                model: [9600, 4800, 2400, 1200, 600, 300]
                enabled: serialBaud.hasValue && serialTask.ready
                ToolTip.text: qsTr("Set the RS-232 baud rate")
                Accessible.name: qsTr("Baud rate")
            }
            UnitText {
                text: qsTr("baud")
            }

            Filler {}
            ConfigCombo {
                id: dataBitsCombo

                objectName: "dataBitsCombo"
                parameterValue: serialBits.currentValue
                model: [8, 7]
                enabled: serialBits.hasValue && serialTask.ready
                ToolTip.text: qsTr("Set the RS-232 data bits")
                Accessible.name: qsTr("Data bits")
            }
            UnitText {
                text: qsTr("data bits")
            }

            Filler {}
            ConfigCombo {
                id: parityCombo

                objectName: "parityCombo"
                parameterValue: serialParity.currentValue
                model: [{text: qsTr("None"), value: "NONE"}, {text: qsTr("Odd"), value: "ODD"},
                    {text: qsTr("Even"), value: "EVEN"}]
                textRole: "text"
                valueRole: "value"
                enabled: serialParity.hasValue && serialTask.ready
                ToolTip.text: qsTr("Set the RS-232 parity")
                Accessible.name: qsTr("Parity")
            }
            UnitText {
                text: qsTr("parity")
            }

            Filler {}
            ConfigCombo {
                id: stopBitsCombo

                objectName: "stopBitsCombo"
                parameterValue: serialStop.currentValue
                model: [1, 2]
                enabled: serialStop.hasValue && serialTask.ready
                ToolTip.text: qsTr("Set the RS-232 stop bits")
                Accessible.name: qsTr("Stop bits")
            }
            UnitText {
                text: qsTr("stop bits")
            }

            ThinRule {
                Layout.columnSpan: 4
            }
            ButtonRow {
                Layout.columnSpan: 4
                group: serialTask
                name: "serial"
                discardTip: qsTr("Discard changes to the RS-232 configuration")
                applyTip: qsTr("Apply changes to the RS-232 configuration")
            }
        }

        Spacer {}

        Button {
            id: storeButton

            readonly property string tip: qsTr("Writes the configuration to non-volatile memory, to be restored after a power cycle.")

            objectName: "storeButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Theme.em(12)
            text: qsTr("Store Configuration")
            enabled: !portFreq.inputModified && !serialTask.inputModified && storeTask.ready
            Accessible.name: text
            Accessible.description: tip
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: 5000
            ToolTip.text: tip
            onClicked: storeTask.storeConfig()
        }
        TextNormal {
            objectName: "storeHint"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Apply or discard changes above before storing configuration to non-volatile memory.")
            opacity: portFreq.inputModified || serialTask.inputModified ? 1 : 0
        }
    }

    component Rule: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Universal.baseHighColor
    }

    component ThinRule: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Universal.baseMediumLowColor
    }

    component Spacer: Item {
        implicitWidth: 1
        implicitHeight: Theme.em(2)
    }

    component Filler: Item {
        Layout.columnSpan: 2
        Layout.fillWidth: true
        implicitWidth: 1
    }

    // Flush against its box.
    component RowLabel: TextH3 {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignBaseline
        horizontalAlignment: Text.AlignRight
    }

    component UnitText: TextNormal {
        Layout.preferredWidth: Theme.em(4)
        Layout.alignment: Qt.AlignBaseline
    }

    component ConfigCombo: ParameterComboBox {
        session: tool.session
        Layout.preferredWidth: Theme.em(6)
        Layout.alignment: Qt.AlignBaseline
    }

    // Discard at the left edge, Apply at the right edge of a group's grid.
    component ButtonRow: RowLayout {
        id: row

        required property ToolActionGroup group
        required property string name
        required property string discardTip
        required property string applyTip

        Layout.fillWidth: true

        GroupButton {
            objectName: row.name + "Discard"
            text: qsTr("Discard")
            tip: row.discardTip
            enabled: row.group.canDiscard
            onClicked: row.group.discardInput()
        }
        Item {
            Layout.fillWidth: true
        }
        GroupButton {
            objectName: row.name + "Apply"
            text: qsTr("Apply")
            tip: row.applyTip
            enabled: row.group.canApply
            onClicked: row.group.applyInput()
        }
    }

    component GroupButton: Button {
        required property string tip

        Layout.preferredWidth: Theme.em(8)
        Accessible.name: text
        Accessible.description: tip
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: 5000
        ToolTip.text: tip
    }
}
