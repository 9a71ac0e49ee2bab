import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// Ultra-low-power mode, status and heater power of a chip-scale clock. The
// variants differ in what they have: a feature's rows show only while the
// telemetry reports the parameter that carries it. Edits stay in the
// editors until "Apply"; the device's new state comes back through the
// telemetry, never from a task's result.
DeviceTool {
    id: tool

    readonly property bool ulpSupported: ulpAsleep.hasValue
    readonly property bool boostSupported: heatPLimit.hasValue
    readonly property string statusText: {
        const code = status.currentValue
        if (code === 0)
            return "Physics Locked"
        if (code === 9)
            return "Sleeping"
        if (code === 15)
            return "Manual Operation"
        return "Acquiring Lock"
    }
    // The boost box is none of these: it acts only through the limit field.
    readonly property var editors: [heatPLimitField, ulpAsleepField, ulpAwakeField, ulpEnabledCheckbox]
    readonly property var textFields: [heatPLimitField, ulpAsleepField, ulpAwakeField]
    readonly property bool inputModified: editors.some(editor => editor.modified)
    readonly property bool ready: editors.every(editor => editor.ready)
    // An untouched field is never sent: a device limit outside the range
    // the field takes must not hold up a sleep time.
    readonly property bool validInput: textFields.every(field => !field.modified || field.validInput)

    // Each editor starts its own task; the device port takes their calls
    // one at a time.
    function applyInput() {
        for (const editor of editors)
            editor.applyInput()
    }

    function discardInput() {
        heatPLimitField.discardInput()
        boostEnabledCheckbox.checked = Qt.binding(() => Number(heatPLimit.currentValue) > 50)
        ulpAsleepField.discardInput()
        ulpAwakeField.discardInput()
        ulpEnabledCheckbox.discardInput()
    }

    enabled: !(tool.session && tool.session.device.blocked)

    onActiveToolChanged: {
        if (activeTool)
            discardInput()
    }

    TelemetryParameterProxy {
        id: ulpEnabled

        telemetry: tool.telemetry

        ParameterSelector {
            name: "Mode"
            valueBitset: 32
        }
    }

    TelemetryParameterProxy {
        id: ulpAsleep

        telemetry: tool.telemetry

        ParameterSelector {
            name: "UlpAsleep"
        }
    }

    TelemetryParameterProxy {
        id: ulpAwake

        telemetry: tool.telemetry

        ParameterSelector {
            name: "UlpAwake"
        }
    }

    TelemetryParameterProxy {
        id: status

        telemetry: tool.telemetry

        ParameterSelector {
            name: "Status"
        }
    }

    // The device names it "HeaterP" in factory mode.
    TelemetryParameterProxy {
        id: heatP

        telemetry: tool.telemetry

        ParameterSelector {
            name: "HeatP"
        }
        ParameterSelector {
            name: "HeaterP"
        }
    }

    TelemetryParameterProxy {
        id: heatPLimit

        telemetry: tool.telemetry

        ParameterSelector {
            name: "HeatPLimit"
        }
    }

    ScrollableToolFrame {
        anchors.fill: parent
        widthPixels: Theme.em(48)

        TextH1 {
            text: "Power Management"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Universal.baseHighColor
        }

        GridLayout {
            id: grid

            objectName: "settingsGrid"
            Layout.fillWidth: false
            Layout.alignment: Qt.AlignLeft
            columns: 3
            columnSpacing: Theme.em(1)

            RowLabel {
                text: "Ultra-Low Power Mode:"
                visible: ulpEnabledCheckbox.visible
            }
            ParameterCheckBox {
                id: ulpEnabledCheckbox

                objectName: "ulpEnabledCheckbox"
                Layout.columnSpan: 2
                Layout.alignment: Qt.AlignBaseline
                session: tool.session
                enabled: tool.ready
                text: "Enabled"
                parameterValue: Number(ulpEnabled.currentValue)
                supported: tool.ulpSupported
                applyScript: "require('tools.power').enableULP(...)"
                Accessible.name: "Ultra-Low Power Mode"
                ToolTip.text: "Enable/disable Ultra-Low Power (ULP) mode"
            }

            RowLabel {
                text: "Sleep Time:"
                visible: ulpAsleepField.visible
            }
            SecondsField {
                id: ulpAsleepField

                objectName: "ulpAsleepField"
                parameterValue: Number(ulpAsleep.currentValue)
                supported: tool.ulpSupported
                placeholderText: "1800 to 65535"
                applyScript: "return device:setParam('UlpAsleep',...)"
                tooltip: "Sleep time before reacquiring a lock"
            }
            UnitText {
                text: "seconds"
                visible: ulpAsleepField.visible
            }

            RowLabel {
                text: "Wake Time:"
                visible: ulpAwakeField.visible
            }
            SecondsField {
                id: ulpAwakeField

                objectName: "ulpAwakeField"
                parameterValue: Number(ulpAwake.currentValue)
                supported: tool.ulpSupported
                placeholderText: "10 to 65535"
                applyScript: "return device:setParam('UlpAwake',...)"
                tooltip: "Time to stay locked before returning to sleep"
            }
            UnitText {
                text: "seconds"
                visible: ulpAwakeField.visible
            }

            // Transparent without a status, so that the rows keep their place.
            RowLabel {
                text: "Status:"
            }
            ValueText {
                objectName: "statusText"
                Layout.columnSpan: 2
                Layout.alignment: Qt.AlignBaseline
                opacity: status.hasValue ? 1 : 0
                text: tool.statusText + " (" + status.valueFormatted + ")"
            }

            Item {
                Layout.columnSpan: 3
                implicitHeight: Theme.em(1)
            }

            RowLabel {
                text: "Heater Power Consumption:"
            }
            ValueText {
                objectName: "heatPText"
                Layout.columnSpan: 2
                text: heatP.parameter ? heatP.valueFormatted : ""
            }

            RowLabel {
                text: "Heater Boost:"
                visible: heatPLimitField.visible
            }
            CheckBox {
                id: boostEnabledCheckbox

                objectName: "boostEnabledCheckbox"
                Layout.columnSpan: 2
                Layout.alignment: Qt.AlignBaseline
                visible: heatPLimitField.visible
                enabled: tool.ready
                checked: Number(heatPLimit.currentValue) > 50
                text: "Enabled"
                Accessible.name: "Heater Boost"
                ToolTip.text: "Enable/disable heater boost"
                ToolTip.visible: hovered
                ToolTip.delay: 1000
                ToolTip.timeout: 5000

                // A click changes the state underneath its binding: the
                // assignment drops it, so the box stays as the user left it
                // until the next discard. Without boost the limit goes back
                // to the lowest, as if the user had typed it.
                onToggled: {
                    checked = checked
                    if (!checked && heatPLimitField.text !== "50") {
                        heatPLimitField.text = "50"
                        heatPLimitField.textEdited()
                    }
                }
            }

            RowLabel {
                text: "Heater Power Limit:"
                visible: heatPLimitField.visible
            }
            ParameterTextField {
                id: heatPLimitField

                objectName: "heatPLimitField"
                Layout.preferredWidth: Theme.em(8)
                session: tool.session
                enabled: tool.ready && boostEnabledCheckbox.checked
                parameterValue: Number(heatPLimit.currentValue)
                minValid: 50
                maxValid: 250
                supported: tool.boostSupported
                placeholderText: "50 to 250"
                applyScript: "return device:setParam('HeatPLimit',...)"
                tooltip: "Maximum allowed heater power"
            }
            UnitText {
                text: "mW"
                visible: heatPLimitField.visible
            }

            Rectangle {
                Layout.columnSpan: 3
                Layout.fillWidth: true
                implicitHeight: 1
                color: Universal.baseMediumLowColor
            }

            RowLayout {
                Layout.columnSpan: 3
                Layout.fillWidth: true

                Button {
                    objectName: "discardButton"
                    Layout.preferredWidth: Theme.em(8)
                    text: "Discard"
                    enabled: tool.ready && tool.inputModified
                    onClicked: tool.discardInput()
                }
                Item {
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "applyButton"
                    Layout.preferredWidth: Theme.em(8)
                    text: "Apply"
                    enabled: tool.ready && tool.inputModified && tool.validInput
                    onClicked: tool.applyInput()
                }
            }
        }

        Item {
            implicitHeight: Theme.em(1)
        }

        ToolChartLoader {
            objectName: "heatPChart"
            session: tool.session
            proxy: heatP
        }
    }

    component RowLabel: TextH3 {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignBaseline
        horizontalAlignment: Text.AlignRight
    }

    component UnitText: TextNormal {
        Layout.alignment: Qt.AlignBaseline
    }

    component ValueText: SelectableText {
        font: Theme.boldFont
        color: Universal.accent
    }

    component SecondsField: ParameterTextField {
        Layout.preferredWidth: Theme.em(8)
        session: tool.session
        enabled: tool.ready
        minValid: 0
        maxValid: 65535
    }
}
